// The setter contract on a table of setters, and the sign, angle and zoom conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "document/preview_test_helpers.h"
#include "engine/object_3d.h"

using namespace preview_test;

namespace {

// Checks how the setters of the preview control treat unchanged, interactive and silent values,
// and which sign, angle and range conventions they apply. A table pairs a call that changes a
// setting with one that sets it to what it already holds. The contract tests run the table row by
// row on one shared fixture, so changes pile up in the view and the counters and flags have to be
// cleared before each row. The remaining tests cover nested undo suspension, side effects between
// settings, a failed image reload and the state before and after set-up.
struct CSetterCase {
    const char* name;
    // Applies a value different from the current one.
    std::function<void(CStaticGLView&, int interactive)> change;
    // Applies the value the scene already holds.
    std::function<void(CStaticGLView&)> same;
    // The expected m_shadowStale after a silent change. It is true for the shadow's angle and
    // intensity and for an object's position, scale and size preset, but false for shadow opacity.
    bool affectsShadow;
};

// The "same" calls read the current value when they run, so they hold whatever earlier rows have
// changed. CameraRotation adds a full turn, which must count as the same angle. A new row's
// "change" value must differ from what the rows before it leave behind, or the change tests see no
// change.
std::vector<CSetterCase> SetterCases() {
    return {
        {"CameraRotation", [](CStaticGLView& v, int i) { v.SetCameraRotation(1, 40.0, i); },
         [](CStaticGLView& v) { v.SetCameraRotation(1, v.GetCameraRotation(1) + 360.0, 1); }, false},
        {"Zoom", [](CStaticGLView& v, int i) { v.SetZoom(70.0f, i); },
         [](CStaticGLView& v) { v.SetZoom(v.GetZoom(), 1); }, false},
        {"Perspective", [](CStaticGLView& v, int i) { v.SetPerspective(0.9, i); },
         [](CStaticGLView& v) { v.SetPerspective(v.GetScene().GetPerspective(), 1); }, false},
        {"FocusBlur", [](CStaticGLView& v, int i) { v.SetFocusBlur(0.5f, i); },
         [](CStaticGLView& v) { v.SetFocusBlur(v.GetScene().GetFocusBlur(), 1); }, false},
        {"LightEnabled", [](CStaticGLView& v, int i) { v.SetLightEnabled(1, 0, i); },
         [](CStaticGLView& v) { v.SetLightEnabled(1, v.GetScene().GetLightEnabled(1), 1); }, false},
        {"LightIntensity", [](CStaticGLView& v, int i) { v.SetLightIntensity(0, 0.8f, i); },
         [](CStaticGLView& v) { v.SetLightIntensity(0, v.GetScene().GetLightParam(0, 3), 1); }, false},
        {"ShadowAngle", [](CStaticGLView& v, int i) { v.SetShadowAngle(0, 100.0f, i); },
         [](CStaticGLView& v) { v.SetShadowAngle(0, v.GetScene().GetShadowAngle(0), 1); }, true},
        {"ShadowIntensity", [](CStaticGLView& v, int i) { v.SetShadowIntensity(0.7f, i); },
         [](CStaticGLView& v) { v.SetShadowIntensity(v.GetScene().GetShadowIntensity() * (1 + 1e-8f), 1); }, true},
        {"ShadowOpacity", [](CStaticGLView& v, int i) { v.SetShadowOpacity(0.2f, i); },
         [](CStaticGLView& v) { v.SetShadowOpacity(v.GetScene().GetShadowOpacity(), 1); }, false},
        {"ReflectionEnabled", [](CStaticGLView& v, int i) { v.SetReflectionEnabled(0, i); },
         [](CStaticGLView& v) { v.SetReflectionEnabled(v.GetScene().GetReflectionEnabled(), 1); }, false},
        {"ObjectPosition", [](CStaticGLView& v, int i) { v.SetObjectPosition(0, 0.5, -1, i); },
         [](CStaticGLView& v) { v.SetObjectPosition(1, v.GetObjectPosition(1, -1), -1, 1); }, true},
        {"ObjectScale", [](CStaticGLView& v, int i) { v.SetObjectScale(1.5f, 7, i); },
         [](CStaticGLView& v) { v.SetObjectScaleX(v.GetObjectScaleX(-1), -1, 1); }, true},
        {"ObjectColor", [](CStaticGLView& v, int i) { v.SetObjectColor(0xFF00FF00, -1, i); },
         [](CStaticGLView& v) { v.SetObjectColor(v.GetObjectColor(-1), -1, 1); }, false},
        {"SizePreset", [](CStaticGLView& v, int i) { v.SetObjectSizePreset(1, -1, i); },
         [](CStaticGLView& v) { v.SetObjectSizePreset(v.GetObjectSizePreset(-1), -1, 1); }, true},
        {"BackgroundColor", [](CStaticGLView& v, int i) { v.SetBackgroundColor(0xFF202020, i); },
         [](CStaticGLView& v) { v.SetBackgroundColor(v.GetBackgroundColor(), 1); }, false},
        {"TransparentBackground", [](CStaticGLView& v, int i) { v.SetTransparentBackground(1, i); },
         [](CStaticGLView& v) { v.SetTransparentBackground(v.GetTransparentBackground(), 1); }, false},
    };
}

}  // namespace

TEST(SetterContract, UnchangedValueDoesNothing) {
    CPreviewFixture f;
    for (const auto& c : SetterCases()) {
        f.ResetRecords();
        // With automatic preview on, an unset render timer shows that the setter did nothing, not
        // that previews are off.
        f.view->m_autoPreview = 1;
        c.same(*f.view);
        EXPECT_EQ(f.view->IsModified(), 0) << c.name;
        EXPECT_EQ(f.host.titleUpdates, 0) << c.name;
        EXPECT_EQ(f.host.repaints, 0) << c.name;
        EXPECT_EQ(f.undoStates, 0) << c.name;
        EXPECT_FALSE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender)) << c.name;
    }
}

TEST(SetterContract, InteractiveChangeMarksTitlesRendersAndRecordsOnce) {
    CPreviewFixture f;
    f.view->m_autoPreview = 1;
    for (const auto& c : SetterCases()) {
        // The row before left the flag at 1. Clearing it ahead of ResetRecords keeps anything this
        // call reports out of the row's counts.
        f.view->SetModified(0, 0);
        f.ResetRecords();
        c.change(*f.view, 1);
        EXPECT_EQ(f.view->IsModified(), 1) << c.name;
        EXPECT_GE(f.host.titleUpdates, 1) << c.name;
        EXPECT_GT(f.host.repaints, 0) << c.name << ": no quick preview";
        // Exactly one state per change, whereas title updates and repaints only have a lower
        // bound.
        EXPECT_EQ(f.undoStates, 1) << c.name;
        EXPECT_TRUE(f.clock.IsTimerSet(CStaticGLView::kTimerStartRender)) << c.name;
    }
}

TEST(SetterContract, SilentChangeOnlyMarksTheShadowItAffects) {
    CPreviewFixture f;
    for (const auto& c : SetterCases()) {
        f.view->SetModified(0, 0);
        f.ResetRecords();
        // Needed for each row: ShadowAngle leaves this at 1, and ShadowOpacity two rows later
        // expects 0.
        f.view->m_shadowStale = 0;
        c.change(*f.view, 0);
        EXPECT_EQ(f.view->IsModified(), 1) << c.name;
        EXPECT_EQ(f.host.titleUpdates, 0) << c.name;
        EXPECT_EQ(f.host.repaints, 0) << c.name;
        // The interactive argument governs the title and the repaint, not the undo history: a
        // silent change still records its state.
        EXPECT_EQ(f.undoStates, 1) << c.name;
        EXPECT_EQ(f.view->m_shadowStale, c.affectsShadow ? 1 : 0) << c.name;
    }
}

TEST(SetterContract, SuspendedUndoRecordsOneStateAtTheLastResume) {
    CPreviewFixture f;
    f.view->SuspendUndo(1, 0);
    f.view->SuspendUndo(1, 0);
    f.view->SetShadowOpacity(0.1f, 0);
    f.view->SetShadowBlur(1.0f, 0);
    EXPECT_EQ(f.undoStates, 0);
    // Suspensions nest. This call takes the count from 2 to 1, so nothing is recorded yet; the
    // next one reaches 0 and records both changes as one state.
    f.view->SuspendUndo(0, 1);
    EXPECT_EQ(f.undoStates, 0);
    EXPECT_EQ(f.view->SuspendUndo(0, 1), 0);
    EXPECT_EQ(f.undoStates, 1);
}

TEST(SetterConventions, SignsAnglesAndZoom) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    // The scene holds this axis with the opposite sign: 0.25 is stored as -0.25, and the getter
    // turns it back.
    v.SetObjectPosition(1, 0.25, 0, 0);
    EXPECT_DOUBLE_EQ(v.GetScene().GetObjectTransform(0)->GetPosition(1), -0.25);
    EXPECT_DOUBLE_EQ(v.GetObjectPosition(1, 0), 0.25);
    v.SetObjectPosition(1, 0.0, 0, 0);
    // Negating 0.0 gives -0.0, which compares equal to 0.0, so only the sign bit can show the
    // difference.
    EXPECT_FALSE(std::signbit(v.GetScene().GetObjectTransform(0)->GetPosition(1))) << "0 must not become -0";

    // 190 is the same angle as -170, which the scene holds negated as 170. The getter therefore
    // returns -170, not the 190 passed in.
    v.SetObjectRotation(0, 190.0, 0, 1);
    EXPECT_DOUBLE_EQ(v.GetScene().GetObjectTransform(0)->GetRotation(0), 170.0);
    EXPECT_DOUBLE_EQ(v.GetObjectRotation(0, 0), -170.0);

    // A negative zoom ends up as 0, for which the scene's own value is still positive, 10/220 or
    // about 0.045.
    v.SetZoom(-5.0f, 1);
    EXPECT_FLOAT_EQ(v.GetScene().GetZoom(), 10.0f / 220.0f);
    EXPECT_NEAR(v.GetZoom(), 0.0f, 1e-5f);

    EXPECT_DOUBLE_EQ(NormalizeAngle(180.0), 180.0);
    // Both ends of the range are kept as they are, so -180 does not become 180; 540 loses one full
    // turn and gives 180.
    EXPECT_DOUBLE_EQ(NormalizeAngle(-180.0), -180.0);
    EXPECT_DOUBLE_EQ(NormalizeAngle(540.0), 180.0);
    // In float, 1 + 1e-7 rounds to the next value above 1, which still passes as equal; 1 + 1e-6
    // lies about eight such steps away and does not.
    EXPECT_TRUE(NearlyEqual(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(NearlyEqual(1.0f, 1.0f + 1e-6f));
    EXPECT_TRUE(NearlyEqual(0.0, 0.0));
}

TEST(SetterConventions, ShadowTypeOffIsNotStaleOnIs) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    ASSERT_EQ(v.GetScene().GetShadowEnabled(), 1);
    v.m_shadowStale = 0;
    // Type 0 switches the shadow off and leaves nothing to recompute. Type 2 switches it on again
    // and marks it stale.
    v.SetShadowType(0, 0);
    EXPECT_EQ(v.GetScene().GetShadowEnabled(), 0);
    EXPECT_EQ(v.m_shadowStale, 0);
    v.SetShadowType(2, 0);
    EXPECT_EQ(v.GetScene().GetShadowEnabled(), 1);
    EXPECT_EQ(v.GetScene().GetShadowType(), 2);
    EXPECT_EQ(v.m_shadowStale, 1);
    f.ResetRecords();
    // Setting the held type returns 0 and records nothing, even interactively.
    EXPECT_EQ(v.SetShadowType(2, 1), 0);
    EXPECT_EQ(f.undoStates, 0);
}

TEST(SetterConventions, VariationResetsThePresetInOneStep) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    v.SetObjectSizePreset(1, -1, 0);
    // Drops the state recorded for the preset, so that only the variation's step is counted below.
    f.ResetRecords();
    v.SetObjectVariation(1, -1, 1);
    EXPECT_EQ(v.GetObjectVariation(-1), 1);
    EXPECT_EQ(v.GetObjectSizePreset(-1), 0);
    // The preset's own state already holds the new variation: the variation's final state equals it and
    // the history drops it, so the user sees one undo step.
    EXPECT_EQ(f.undoStates, 1);
}

TEST(SetterConventions, SlotCropFailureRestoresTheFlag) {
    CPreviewFixture f;
    CStaticGLView& v = *f.view;
    // A side showing an image whose file has gone: its reload fails.
    const std::string path = std::string(LUMIVEX_BINARY_DIR) + "/preview_side.png";
    CDib image;
    image.Create(4, 4, true);
    image.Fill(0xFF00FF00);
    ASSERT_TRUE(image.SavePng(path, 24, 72));
    // The file has to exist for this call to succeed; it is removed afterwards so that the crop's
    // reload finds nothing.
    ASSERT_NE(v.SetSideImage(0, path, 0, -1, 0), 0);
    std::remove(path.c_str());
    f.ResetRecords();
    EXPECT_EQ(v.SetSlotCrop(0, -1, RECT{1, 2, 3, 4}, 1, 1), 0);
    // Only bit 0 is checked. After the failure the view counts as modified, but no undo state is
    // recorded.
    EXPECT_EQ(v.GetSlotFlags(0, -1) & 1, 0);
    EXPECT_EQ(v.IsModified(), 1);
    EXPECT_EQ(f.undoStates, 0);
}

TEST(PreviewControl, UndoRecordingStartsWithInitPreview) {
    {
        CStaticGLView bare;
        int states = 0;
        bare.SetUndoRecorder([&] { ++states; });
        bare.SetShadowOpacity(0.1f, 0);
        EXPECT_EQ(states, 0) << "nothing is recorded before the set-up";
        // A new view starts with one suspension, which is why the setter above records nothing. In
        // the fixture, after set-up, the count is 0 and one state has been recorded.
        EXPECT_EQ(bare.GetUndoSuspendCount(), 1);
    }
    CPreviewFixture f;
    EXPECT_EQ(f.undoStatesAtInit, 1);
    EXPECT_EQ(f.view->GetUndoSuspendCount(), 0);
    // A reset of a scene that has its defaults changes nothing but still clears the modified flag.
    f.view->ResetScene(0);
    // The first reset has already brought the scene to its defaults, so this flag is what the
    // second reset has left to clear.
    f.view->SetModified(1, 0);
    f.ResetRecords();
    f.view->ResetScene(0);
    EXPECT_EQ(f.view->IsModified(), 0);
    EXPECT_FLOAT_EQ(f.view->GetScene().GetShadowOpacity(), 0.6f);
    EXPECT_EQ(f.view->GetScene().GetShadowType(), 4);
    EXPECT_NEAR(f.view->GetZoom(), 50.0f, 1e-4f);
}

// The Transformation and Camera pages on the real main window with the card sample: typed numbers and
// their delayed application, caption resets, bar steps, one undo step per drag, presets, the projection
// rule, the zoom operation, and screenshots at 96 and 144 DPI.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>

#include <cmath>

#include "controls/edit_ex.h"
#include "engine/pellanor_view.h"
#include "page_test_fixture.h"
#include "pages/camera_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"

namespace {

constexpr int kWidth = 0, kDepth = 2, kVertical = 3, kX = 6, kZ = 8;

class TransformationPageTest : public PageTest {
protected:
    // The page as the user sees it: its tab shown (a hidden page's captions take no clicks).
    CTransformationPage& Page() {
        ShowTab(1);
        return *m_dlg->GetTransformationPage();
    }
};

TEST_F(TransformationPageTest, TypedNumbersApplyOnce600msAfterTheLastKeystroke) {
    Start();
    CTransformationPage& page = Page();
    ShowTab(1);
    // 600 in X: the bar goes to its end at once, the position follows after the wait, beyond the bar's
    // reach of 10.
    Type(page.GetField(kX), "6");
    Type(page.GetField(kX), "60");
    Type(page.GetField(kX), "600");
    EXPECT_EQ(page.GetBar(kX)->GetPos(), 2000);
    EXPECT_TRUE(page.IsApplyPending());
    EXPECT_DOUBLE_EQ(View().GetObjectPosition(0, -1), 0.0);
    const int undoBefore = View().GetUndoIndex();
    ASSERT_TRUE(WaitFor([&] { return !page.IsApplyPending(); }));
    EXPECT_DOUBLE_EQ(View().GetObjectPosition(0, -1), 12.0);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    EXPECT_EQ(page.GetField(kX)->GetValue(), "600");

    // Limits: 0 in Width empties the field and keeps the width; 1500 in Z is written back as 1000.
    const float width = View().GetScene().GetObjectScaleX(-1);
    Type(page.GetField(kWidth), "0");
    EXPECT_EQ(page.GetField(kWidth)->GetValue(), "");
    Type(page.GetField(kZ), "1500");
    EXPECT_EQ(page.GetField(kZ)->GetValue(), "1000");
    Type(page.GetField(kVertical), "-200");
    EXPECT_EQ(page.GetField(kVertical)->GetValue(), "-180");
    ASSERT_TRUE(WaitFor([&] { return !page.IsApplyPending(); }));
    EXPECT_FLOAT_EQ(View().GetScene().GetObjectScaleX(-1), width);
    EXPECT_DOUBLE_EQ(View().GetObjectPosition(2, -1), 20.0);
    EXPECT_NEAR(std::fabs(View().GetObjectRotation(1, -1)), 180.0, 1e-6);  // -180 and 180 are one angle
}

TEST_F(TransformationPageTest, CaptionsResetAndBarsStep) {
    Start();
    CTransformationPage& page = Page();
    // The card is scaled 2 in every direction; Depth resets to 10 %, Width to 100 %.
    Click(page.GetCaption(kDepth));
    EXPECT_FLOAT_EQ(View().GetScene().GetObjectScaleZ(-1), 0.1f);
    EXPECT_EQ(page.GetField(kDepth)->GetValue(), "10");
    Click(page.GetCaption(kWidth));
    EXPECT_FLOAT_EQ(View().GetScene().GetObjectScaleX(-1), 1.0f);
    EXPECT_EQ(page.GetBar(kWidth)->GetPos(), 100);

    // One arrow step of a position bar moves by 0.02, a page step by 0.1.
    wxScrollBar* x = page.GetBar(kX);
    Scroll(x, wxEVT_SCROLL_LINEDOWN);
    EXPECT_NEAR(View().GetObjectPosition(0, -1), 0.02, 1e-9);
    Scroll(x, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_NEAR(View().GetObjectPosition(0, -1), 0.12, 1e-9);
    EXPECT_EQ(page.GetField(kX)->GetValue(), "6");
    Scroll(x, wxEVT_SCROLL_TOP);
    EXPECT_NEAR(View().GetObjectPosition(0, -1), -10.0, 1e-9);
}

TEST_F(TransformationPageTest, OneUndoStepPerDrag) {
    Start();
    CTransformationPage& page = Page();
    wxScrollBar* vertical = page.GetBar(kVertical);
    const double before = View().GetObjectRotation(1, -1);
    const int undoBefore = View().GetUndoIndex();
    // The toolkit's bar starts at 0: thumb position 180 + 40 is 40 degrees.
    for (int p : {190, 200, 210, 220}) Scroll(vertical, wxEVT_SCROLL_THUMBTRACK, p);
    Scroll(vertical, wxEVT_SCROLL_THUMBRELEASE, 220);
    PumpEvents(20);
    EXPECT_NEAR(View().GetObjectRotation(1, -1), 40.0, 1e-6);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    EXPECT_EQ(View().GetDragMode(), 0);
    m_dlg->OnUndoRedo(true);
    PumpEvents(20);
    EXPECT_NEAR(View().GetObjectRotation(1, -1), before, 1e-4);
}

TEST_F(TransformationPageTest, PresetsRestoreOneOrSeveralObjects) {
    Start();
    CTransformationPage& page = Page();
    ASSERT_TRUE(page.SaveTransformationPreset("Tilted"));
    EXPECT_EQ(GetProfileString("Transformation\\Tilted", "Scale X", ""), "200");
    EXPECT_EQ(GetProfileString("Transformation\\Tilted", "Rotation vertical", ""), "20");
    Click(page.GetCaption(kVertical));
    Click(page.GetCaption(kWidth));
    const int undoBefore = View().GetUndoIndex();
    page.ApplyTransformationPreset("Tilted");
    EXPECT_NEAR(View().GetObjectRotation(1, -1), 20.0, 1e-4);
    EXPECT_FLOAT_EQ(View().GetScene().GetObjectScaleX(-1), 2.0f);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    // Applying it again changes nothing and records nothing.
    page.ApplyTransformationPreset("Tilted");
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);

    // A preset of three objects on a scene of two: both take their numbered values, the selection stays.
    m_dlg->OnObjectDuplicate();
    PumpEvents(20);
    ASSERT_EQ(View().GetScene().GetObjectCount(), 2);
    const int current = View().GetScene().GetCurrentObject();
    WriteProfileInt("Transformation\\Pair", "Objects", 3);
    WriteProfileString("Transformation\\Pair", "1 Position x", "-200");
    WriteProfileString("Transformation\\Pair", "2 Position x", "400");
    page.ApplyTransformationPreset("Pair");
    EXPECT_DOUBLE_EQ(View().GetObjectPosition(0, 0), -1.0);
    EXPECT_DOUBLE_EQ(View().GetObjectPosition(0, 1), 2.0);
    EXPECT_EQ(View().GetScene().GetCurrentObject(), current);
}

TEST_F(TransformationPageTest, Screenshot) {
    Start();
    ShowTab(1);
    SaveShot(m_dlg, "transformation_page");
}

TEST_F(TransformationPageTest, Screenshot_Dpi144) {
    Start();
    ShowTab(1);
    SaveShot(m_dlg, "transformation_page");
}

class CameraPageTest : public PageTest {
protected:
    CCameraPage& Page() {
        ShowTab(2);
        return *m_dlg->GetCameraPage();
    }
};

constexpr int kZoom = 2, kShift = 4, kPerspective = 5;

TEST_F(CameraPageTest, OrthographicGreysPerspective) {
    Start();
    CCameraPage& page = Page();
    EXPECT_TRUE(page.GetBar(kPerspective)->IsThisEnabled());
    page.GetProjectionList()->SetSelection(1);
    wxCommandEvent event(wxEVT_CHOICE, CCameraPage::kProjectionList);
    event.SetEventObject(page.GetProjectionList());
    event.SetInt(1);
    page.GetProjectionList()->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(View().GetScene().GetProjectionMode(), 1);
    EXPECT_FALSE(page.GetBar(kPerspective)->IsThisEnabled());
    EXPECT_FALSE(page.GetCaption(kPerspective)->IsThisEnabled());
    // The strength stays and comes back with perspective.
    page.SetProjection(0);
    EXPECT_TRUE(page.GetCaption(kPerspective)->IsThisEnabled());
    EXPECT_DOUBLE_EQ(View().GetScene().GetPerspective(), 0.3);
}

TEST_F(CameraPageTest, ZoomCaptionAndZoomSteps) {
    Start();
    CCameraPage& page = Page();
    page.SetZoom(120, true, true);
    EXPECT_EQ(GetProfileInt("", "Default zoom", 0), 120);
    Click(page.GetCaption(kZoom));
    EXPECT_FLOAT_EQ(View().GetZoom(), 50.0f);
    EXPECT_EQ(GetProfileInt("", "Default zoom", 0), 50);
    EXPECT_EQ(page.GetBar(kZoom)->GetPos(), 50);
    EXPECT_EQ(page.GetLabel(kZoom)->GetLabel(), "50");
    // A relative step of 6 on 49.6 gives 56; the bar moves only when asked.
    View().SetZoom(49.6f, 0);
    page.SetZoom(6, false, false);
    EXPECT_FLOAT_EQ(View().GetZoom(), 56.0f);
    EXPECT_EQ(page.GetBar(kZoom)->GetPos(), 50);
    // The focus-shift thumb at 40 sets -0.8 and shows 40, also after a refresh.
    wxScrollBar* shift = page.GetBar(kShift);
    Scroll(shift, wxEVT_SCROLL_THUMBTRACK, 140);
    Scroll(shift, wxEVT_SCROLL_THUMBRELEASE, 140);
    EXPECT_FLOAT_EQ(View().GetScene().GetFocusShift(), -0.8f);
    EXPECT_EQ(page.GetLabel(kShift)->GetLabel(), "40");
    page.UpdateControls(1);
    EXPECT_EQ(page.GetBar(kShift)->GetPos(), 40);
    EXPECT_EQ(page.GetLabel(kShift)->GetLabel(), "40");
}

TEST_F(CameraPageTest, PresetsKeepTheCameraButNotTheStartZoom) {
    Start();
    CCameraPage& page = Page();
    View().SetFocusShift(0.5f, 0);
    View().SetCameraRotation(1, -170.6, 0);
    page.SetZoom(80, true, true);
    ASSERT_TRUE(page.SaveCameraPreset("Low"));
    EXPECT_EQ(GetProfileInt("Camera\\Low", "Focus shift", 0), -25);
    EXPECT_EQ(GetProfileInt("Camera\\Low", "Rotation y", 0), 190);
    EXPECT_EQ(GetProfileInt("Camera\\Low", "Zoom", 0), 80);
    Click(page.GetCaption(kShift));
    Click(page.GetCaption(kZoom));
    const int undoBefore = View().GetUndoIndex();
    page.ApplyCameraPreset("Low");
    EXPECT_FLOAT_EQ(View().GetScene().GetFocusShift(), 0.5f);
    EXPECT_NEAR(View().GetCameraRotation(1), -170.0, 1e-3);
    EXPECT_FLOAT_EQ(View().GetZoom(), 80.0f);
    EXPECT_EQ(GetProfileInt("", "Default zoom", 0), 50);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
}

TEST_F(CameraPageTest, Screenshot) {
    Start();
    View().SetFocusBlur(0.2f, 1);
    Page().UpdateControls(1);
    ShowTab(2);
    SaveShot(m_dlg, "camera_page");
}

TEST_F(CameraPageTest, Screenshot_Dpi144) {
    Start();
    View().SetFocusBlur(0.2f, 1);
    Page().UpdateControls(1);
    ShowTab(2);
    SaveShot(m_dlg, "camera_page");
}

}  // namespace

/*
 * Feeds ordinary, boundary and out-of-range values to the setters of a scene view and reads back
 * what was stored or derived from them. Only the automatic camera distance test needs an object
 * and so builds a CTestScene; the others work on a bare CPellanorView. The table tests run their
 * rows on one view, so each row is set and read before the next one overwrites it. Where a table
 * checks the shadow's dirty flag, it clears the flag before each call, so that the value read
 * belongs to that call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/scene_test_helpers.h"

using engine_test::CTestScene;

namespace {

// Field 0 is wrapped as an angle, field 1 is clamped to -90..90, and fields 2 and 3 come back as
// given.
TEST(SceneSetters, LightAngleWrapsAndClamps) {
    CPellanorView v;
    struct Case {
        int field;
        float value;
        float stored;
    };
    // The wrap of field 0 turns at 359, not at 360: 359 is kept, while 359.5 has 360 taken off and
    // is stored as -0.5. Low values gain whole turns, so -400 becomes -400 + 720 = 320.
    const Case cases[] = {
        {0, -30.0f, 330.0f},  {0, 720.0f, 0.0f},  {0, 359.5f, -0.5f},  {0, 359.0f, 359.0f},
        {0, -400.0f, 320.0f}, {1, 100.0f, 90.0f}, {1, -95.0f, -90.0f}, {1, 45.0f, 45.0f},
        {2, 7.5f, 7.5f},      {3, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        v.SetLightAngle(2, c.field, c.value);
        EXPECT_FLOAT_EQ(v.GetLightParam(2, c.field), c.stored) << c.field << " " << c.value;
    }
}

TEST(SceneSetters, LightPositionFromAngles) {
    CPellanorView v;
    // Angle 1 = 180, angle 2 = 0: on the viewer's side at (0, 0, 30); w holds the distance.
    v.SetLightAngle(1, 0, 180.0f);
    v.SetLightAngle(1, 1, 0.0f);
    // The distance goes into w alone: with 2 set here, z is still the fixed radius of 30.
    v.SetLightDistance(1, 2.0f);
    const float* p = v.GetLightPosition(1);
    EXPECT_NEAR(p[0], 0.0f, 1e-4);
    EXPECT_NEAR(p[1], 0.0f, 1e-4);
    EXPECT_NEAR(p[2], 30.0f, 1e-4);
    EXPECT_FLOAT_EQ(p[3], 2.0f);
    // A positive angle 2 raises the light: -y is up.
    v.SetLightAngle(1, 1, 90.0f);
    // At 90 degrees the whole radius of 30 goes into the height.
    EXPECT_NEAR(v.GetLightPosition(1)[1], -30.0f, 1e-4);
    // The first light's defaults are already turned into a position.
    CPellanorView fresh;
    // No setter is called on this view, so a constructor that stored the angles without computing
    // the position would fail here.
    EXPECT_NEAR(fresh.GetLightPosition(0)[1], -15.0f, 1e-4);
}

// Angle 0 may run past a full turn up to 450, which keeps 400 as it is; 450 and 810 both come down
// to 90. Angle 1 ends up in 30..90.
TEST(SceneSetters, ShadowAngleWrapsBelow450AndElevationClamps) {
    CPellanorView v;
    struct Case {
        int n;
        float value;
        float stored;
    };
    // For angle 1 the wrap comes before the clamp, with the same limit of 450. So 420 is not
    // reduced to 60 but clamped to 90, 480 becomes 120 and then 90, and -300 becomes 60, which is
    // in range.
    const Case cases[] = {
        {0, 400.0f, 400.0f}, {0, 450.0f, 90.0f}, {0, -10.0f, 350.0f}, {0, 810.0f, 90.0f},
        {1, 10.0f, 30.0f},   {1, 95.0f, 90.0f},  {1, 60.0f, 60.0f},   {1, 400.0f, 90.0f},
        {1, 420.0f, 90.0f},  {1, 480.0f, 90.0f}, {1, -300.0f, 60.0f},
    };
    for (const Case& c : cases) {
        v.SetShadowDirty(0);
        v.SetShadowAngle(c.n, c.value);
        EXPECT_FLOAT_EQ(v.GetShadowAngle(c.n), c.stored) << c.n << " " << c.value;
        EXPECT_EQ(v.GetShadowDirty(), 1);
    }
    v.SetShadowAngle(0, 0.0f);
    v.SetShadowAngle(1, 90.0f);
    // Straight overhead gives +30 here, the opposite sign to the y of a light's position at the
    // same elevation.
    EXPECT_NEAR(v.GetShadowLightVector()[1], 30.0f, 1e-4);
    EXPECT_NEAR(v.GetShadowLightVector()[0], 0.0f, 1e-4);
}

// Pairs each setter with its getter through member pointers, so a new clamped property needs only
// a new row.
TEST(SceneSetters, ClampTables) {
    CPellanorView v;
    struct Case {
        void (CPellanorView::*set)(float);
        float (CPellanorView::*get)() const;
        float value;
        float stored;
    };
    // NAN must be stored as 0: it compares false with both limits, so a clamp of plain comparisons
    // would let it through. Shadow blur and focus shift have values outside 0..1 that come back
    // unchanged.
    const Case cases[] = {
        {&CPellanorView::SetFocusBlur, &CPellanorView::GetFocusBlur, 1.5f, 1.0f},
        {&CPellanorView::SetFocusBlur, &CPellanorView::GetFocusBlur, -0.2f, 0.0f},
        {&CPellanorView::SetFocusBlur, &CPellanorView::GetFocusBlur, NAN, 0.0f},
        {&CPellanorView::SetShadowOpacity, &CPellanorView::GetShadowOpacity, 2.0f, 1.0f},
        {&CPellanorView::SetShadowOpacity, &CPellanorView::GetShadowOpacity, -1.0f, 0.0f},
        {&CPellanorView::SetShadowIntensity, &CPellanorView::GetShadowIntensity, 0.3f, 0.3f},
        {&CPellanorView::SetShadowIntensity, &CPellanorView::GetShadowIntensity, 7.0f, 1.0f},
        {&CPellanorView::SetReflectionBlur, &CPellanorView::GetReflectionBlur, 1.2f, 1.0f},
        {&CPellanorView::SetReflectionIntensity, &CPellanorView::GetReflectionIntensity, -3.0f, 0.0f},
        {&CPellanorView::SetReflectionOpacity, &CPellanorView::GetReflectionOpacity, 0.75f, 0.75f},
        {&CPellanorView::SetShadowBlur, &CPellanorView::GetShadowBlur, 55.0f, 55.0f},
        {&CPellanorView::SetFocusShift, &CPellanorView::GetFocusShift, -4.0f, -4.0f},
    };
    for (const Case& c : cases) {
        (v.*c.set)(c.value);
        EXPECT_FLOAT_EQ((v.*c.get)(), c.stored) << c.value;
    }
    v.SetShadowDirty(0);
    v.SetShadowIntensity(0.5f);
    EXPECT_EQ(v.GetShadowDirty(), 1);
}

// The upper limit depends on the index: 360 for 0 and 120 for 1.
TEST(SceneSetters, ShadowSpreadClamps) {
    CPellanorView v;
    struct Case {
        int n;
        float value;
        float stored;
    };
    const Case cases[] = {{1, 200.0f, 120.0f}, {0, 500.0f, 360.0f}, {0, -5.0f, 0.0f}, {1, 60.0f, 60.0f}};
    for (const Case& c : cases) {
        v.SetShadowDirty(0);
        v.SetShadowDepthBlur(c.n, c.value);
        EXPECT_FLOAT_EQ(v.GetShadowDepthBlur(c.n), c.stored) << c.n << " " << c.value;
        // Unlike the shadow's angles and intensity, this setter must leave the shadow clean.
        EXPECT_EQ(v.GetShadowDirty(), 0);
    }
}

// A yaw lowers the angle of light 0 and raises the shadow's by the same amount. Over three turns
// the light goes 180, 90, 0, 270 and the shadow 220, 310, 400, 130, where 490 has passed the limit
// of 450. Light 2 keeps its 100.
TEST(SceneSetters, RotateSceneYawTurnsCameraLightsAndShadow) {
    CPellanorView v;
    v.SetLightAngle(0, 0, 180.0f);
    v.SetLightAngle(2, 0, 100.0f);
    v.SetShadowAngle(0, 220.0f);
    v.RotateSceneYaw(90.0f);
    EXPECT_FLOAT_EQ(v.GetLightParam(0, 0), 90.0f);
    EXPECT_FLOAT_EQ(v.GetLightParam(2, 0), 100.0f);
    EXPECT_FLOAT_EQ(v.GetShadowAngle(0), 310.0f);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_rotY, 90.0);
    EXPECT_EQ(v.GetShadowDirty(), 1);
    v.RotateSceneYaw(90.0f);
    EXPECT_FLOAT_EQ(v.GetShadowAngle(0), 400.0f);
    EXPECT_FLOAT_EQ(v.GetLightParam(0, 0), 0.0f);
    v.RotateSceneYaw(90.0f);
    EXPECT_FLOAT_EQ(v.GetShadowAngle(0), 130.0f);
    EXPECT_FLOAT_EQ(v.GetLightParam(0, 0), 270.0f);
    // The light's position follows its new angle.
    CPellanorView check;
    // Setting the final angle directly must give the same position, which shows that the yaw
    // recomputes it.
    check.SetLightAngle(0, 0, 270.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.GetLightPosition(0)[i], check.GetLightPosition(0)[i], 1e-4);
}

TEST(SceneSetters, AutoCameraDistance) {
    CTestScene scene;
    CPellanorView& v = scene.view;
    v.AddObject(CTestScene::kBoxType, 0);
    v.SetObjectSizePreset(1, 0);
    ASSERT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -10.0);

    // Real sizes off: no recompute; floor offsets refreshed and the camera distance copied.
    v.SetUseRealSizes(0);
    CTransform3D cam = v.GetCameraTransform();
    // A distance that the automatic computation would not give here, so that a kept value can be
    // told from a new one.
    cam.m_posZ = -6.0;
    v.SetCameraTransform(&cam);
    v.Get3DO(0)->m_transform.SetRotation(0, 0, 90);
    v.Get3DO(0)->m_sizeFactorX = 2.0f;
    // The call returns the setting it replaces, as the next two calls show: 1 after this one, then
    // 0 after the switch is turned off.
    EXPECT_EQ(v.SetAutoCameraDistance(1, 1), 1);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -6.0);
    EXPECT_FLOAT_EQ(v.GetShadowCameraDistance(), -6.0f);
    // Turned by 90 degrees, the width factor 2 stands in for the height: 1 - 2 = -1.
    EXPECT_NEAR(v.Get3DO(0)->m_floorOffset, -1.0f, 1e-5);

    v.SetUseRealSizes(1);
    EXPECT_EQ(v.SetAutoCameraDistance(0, 1), 1);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -6.0);
    // Both switches are on again, so the large preset's -10 replaces the -6 set by hand.
    EXPECT_EQ(v.SetAutoCameraDistance(1, 1), 0);
    EXPECT_DOUBLE_EQ(v.GetCameraTransform().m_posZ, -10.0);
}

TEST(SceneSetters, CameraTransformIsCopiedWhole) {
    CPellanorView v;
    CTransform3D t;
    t.SetRotation(1, 2, 3);
    t.SetPosition(4, 5, -6);
    t.SetScale(1, 1, 1);
    v.SetCameraTransform(&t);
    EXPECT_EQ(v.GetCameraTransform(), t);
    // A null pointer is ignored and the stored transform stays.
    v.SetCameraTransform(nullptr);
    EXPECT_EQ(v.GetCameraTransform(), t);
}

}  // namespace

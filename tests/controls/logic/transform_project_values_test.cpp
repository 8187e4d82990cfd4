// The arithmetic of the Transformation, Camera and Project pages: bar and field mappings, typed limits,
// camera preset encodings and the sizes fitted to side images.
#include <gtest/gtest.h>

#include "controls/logic/project_size_logic.h"
#include "controls/logic/transform_camera_values.h"

TEST(TransformValues, BarAndFieldMappings) {
    struct Case {
        ETransformKind kind;
        double value;
        int bar;
        double field;
    };
    const Case cases[] = {
        {ETransformKind::Scale, 1.0, 100, 100.0},
        {ETransformKind::Scale, 0.1234, 12, 12.3},
        {ETransformKind::Scale, 10.0, 1000, 1000.0},  // the bar clamps at its end (100)
        {ETransformKind::Rotation, -90.5, -91, -90.5},
        {ETransformKind::Position, 12.0, 2400, 600.0},
        {ETransformKind::Position, -0.02, -4, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransformBarFromValue(c.kind, c.value), c.bar) << c.value;
        EXPECT_DOUBLE_EQ(TransformFieldFromValue(c.kind, c.value), c.field) << c.value;
    }
    // One arrow click on a position bar (4 units) moves by 0.02, a page step (20 units) by 0.1.
    const STransformKind pos = TransformKindInfo(ETransformKind::Position);
    EXPECT_DOUBLE_EQ(TransformValueFromBar(ETransformKind::Position, pos.lineStep), 0.02);
    EXPECT_DOUBLE_EQ(TransformValueFromBar(ETransformKind::Position, 5 * pos.lineStep), 0.1);
    EXPECT_EQ(TransformKindInfo(ETransformKind::Scale).lineStep, 1);
}

TEST(TransformValues, TypedNumbersAreLimited) {
    // Scale: 0 empties the field and keeps the old value; 1500 shows 1000; an equal number does nothing.
    STypedValue s = TypeScale(0.0, 100.0);
    EXPECT_TRUE(s.apply);
    EXPECT_TRUE(s.empty);
    EXPECT_DOUBLE_EQ(s.value, 100.0);
    s = TypeScale(1500.0, 100.0);
    EXPECT_TRUE(s.writeBack);
    EXPECT_DOUBLE_EQ(s.value, 1000.0);
    EXPECT_EQ(s.bar, 1000);
    EXPECT_FALSE(TypeScale(100.0, 100.0).apply);
    // Position X: 600 moves the bar to 2400 (clamped by the bar to 2000) without a write-back; Z is
    // limited to 1000 and written back.
    STypedValue p = TypePosition(600.0, 0.0, 2000);
    EXPECT_TRUE(p.apply);
    EXPECT_FALSE(p.writeBack);
    EXPECT_EQ(p.bar, 2400);
    p = TypePosition(1500.0, 0.0, 1000);
    EXPECT_TRUE(p.writeBack);
    EXPECT_DOUBLE_EQ(p.value, 1000.0);
    // Rotation beyond 180 is written back as 180.
    const STypedValue r = TypeRotation(200.0, 0.0);
    EXPECT_TRUE(r.writeBack);
    EXPECT_DOUBLE_EQ(r.value, 180.0);
    EXPECT_FALSE(TypeRotation(45.0, 45.0).apply);
}

TEST(CameraValues, BarsLabelsAndPresets) {
    // Focus shift: the bar at 40 gives -0.8, which gives the bar 40 and the label "40" back.
    EXPECT_DOUBLE_EQ(CameraValueFromBar(ECameraValue::FocusShift, 40), -0.8);
    EXPECT_EQ(CameraBarFromValue(ECameraValue::FocusShift, static_cast<float>(-0.8)), 40);
    EXPECT_EQ(CameraLabel(ECameraValue::FocusShift, -0.8, ""), "40");
    // A bar position survives the round trip through the scene (0.29 x 100 is not 28).
    for (int p = 10; p <= 170; ++p)
        EXPECT_EQ(CameraBarFromValue(ECameraValue::Perspective, CameraValueFromBar(ECameraValue::Perspective, p)), p);
    EXPECT_EQ(CameraBarFromValue(ECameraValue::VerticalRotation, 30.7), -30);
    EXPECT_EQ(CameraLabel(ECameraValue::HorizontalRotation, -12.25, "\xC2\xB0"), "-12.2\xC2\xB0");
    EXPECT_EQ(CameraLabel(ECameraValue::Zoom, 49.6, ""), "50");
    // Presets: a shift of 0.5 stores -25 and restores 0.5; -170.6 degrees stores 190 and restores -170.
    EXPECT_EQ(CameraPresetFromValue(ECameraValue::FocusShift, 0.5), -25);
    EXPECT_DOUBLE_EQ(CameraValueFromPreset(ECameraValue::FocusShift, -25), 0.5);
    EXPECT_EQ(CameraPresetFromValue(ECameraValue::HorizontalRotation, -170.6), 190);
    EXPECT_DOUBLE_EQ(CameraValueFromPreset(ECameraValue::HorizontalRotation, 190), -170.0);
}

TEST(ProjectSizes, BarsTypedSizesAndParameters) {
    // Inches move in tenths: 2.25 in puts the bar at 23, the range runs to ceil(R x 10).
    EXPECT_EQ(SizeBarPosition(2.25, kSizeUnitInch), 23);
    EXPECT_EQ(SizeBarMax(100.0 / 25.4, kSizeUnitInch), 40);
    EXPECT_EQ(SizeBarMax(100.0, kSizeUnitPercent), 100);
    // Typed sizes: 0 keeps the old value and empties the field; 20000 percent shows 10000.
    STypedSize t = TypeSize(0.0, 80.0, 100.0);
    EXPECT_TRUE(t.changed && t.empty);
    EXPECT_DOUBLE_EQ(t.stored, 80.0);
    t = TypeSize(20000.0, 80.0, 100.0);
    EXPECT_TRUE(t.showLimit);
    EXPECT_DOUBLE_EQ(t.stored, 10000.0);
    EXPECT_FALSE(TypeSize(80.0, 80.0, 100.0).changed);
    // Parameters: a corner radius (kind 0, 0..50 %) of 0.08 in percent shows 8; a percentage stores /100.
    const SParamRow row = ParamRowFromStored(0, 0, 50, 0.08, kSizeUnitPercent, 100.0);
    EXPECT_EQ(row.barMin, 0);
    EXPECT_EQ(row.barMax, 50);
    EXPECT_DOUBLE_EQ(row.shown, 8.0);
    EXPECT_EQ(row.barPos, 8);
    EXPECT_DOUBLE_EQ(ParamStoredFromBar(0, 0, 50, 12, kSizeUnitPercent, 100.0), 0.12);
    EXPECT_DOUBLE_EQ(ParamStoredFromBar(0, 0, 50, 90, kSizeUnitPercent, 100.0), 0.5);  // clamped
    EXPECT_DOUBLE_EQ(ParamStoredFromBar(1, 10, 90, 50, kSizeUnitPercent, 100.0), 0.5);
    EXPECT_DOUBLE_EQ(ParamStoredFromBar(3, 3, 64, 100, kSizeUnitPercent, 100.0), 64.0);
    EXPECT_DOUBLE_EQ(LimitTypedParam(0, 0, 50, 80, 100.0), 50.0);
    EXPECT_DOUBLE_EQ(LimitTypedParam(3, 3, 64, 2, 100.0), 3.0);
    EXPECT_DOUBLE_EQ(ParamStoredFromField(1, 25, 100.0), 0.25);
}

TEST(ProjectSizes, FitSizesToSideImages) {
    // Only a front image of 800 x 400, no depth sides: width 100, height 50, depth 100.
    SFitInput in;
    in.current = {70, 70, 70};
    in.counts = {true, false, false, false};
    in.imageWidth = {800, 0, 0, 0};
    in.imageHeight = {400, 0, 0, 0};
    std::array<double, 3> r = FitSizesToImages(in);
    EXPECT_DOUBLE_EQ(r[0], 100.0);
    EXPECT_DOUBLE_EQ(r[1], 50.0);
    EXPECT_DOUBLE_EQ(r[2], 100.0);
    // With a side image 300 x 400 the depth follows the front's height: 300 x 50 / 400.
    in.depthSidesTakeImages = true;
    in.counts = {true, false, true, false};
    in.imageWidth = {800, 0, 300, 0};
    in.imageHeight = {400, 0, 400, 0};
    r = FitSizesToImages(in);
    EXPECT_DOUBLE_EQ(r[0], 100.0);
    EXPECT_DOUBLE_EQ(r[1], 50.0);
    EXPECT_DOUBLE_EQ(r[2], 37.5);
    // Nothing counts: the fields' values stay (cut to two decimals); a linked axis follows another.
    SFitInput none;
    none.current = {12.345, 20, 30};
    none.factors = {1, 2, 1};
    none.multipliers = {1, -1, 1};
    r = FitSizesToImages(none);
    EXPECT_DOUBLE_EQ(r[0], 12.34);
    EXPECT_DOUBLE_EQ(r[1], 24.69);  // 2 x 12.345, cut
    EXPECT_DOUBLE_EQ(r[2], 30.0);
}

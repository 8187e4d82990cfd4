/*
 * Pins down how text, spin clicks and page steps become values for the design and gradient fields,
 * and how stored numbers become field values. The typing functions return a FieldEdit, where the
 * value to apply and the text to write back are separate, so a field may show one number while
 * another is applied. The tests call plain functions with literal input and share no state, so
 * their order does not matter.
 */
#include "controls/logic/design_fields.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(DesignFields, LineSpacingTyping) {
    struct Case {
        const char* text;
        int previous;
        int value;
        bool rewrite;
        const char* field;
        bool timer;
    };
    const Case cases[] = {
        {"120", 90, 120, false, "", true},
        {"90", 90, 90, false, "", false},     // the value already held: nothing
        {"350", 90, 300, true, "300", true},  // capped, field rewritten
        {"0", 90, 90, true, "", true},        // below 1: emptied, previous kept
        {"", 90, 90, false, "", true},        // already empty: percent kept, apply later reads 0
        {"abc", 90, 90, true, "", true},
        {"99999999999", 90, 300, true, "300", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FieldEdit e = LineSpacingTyped(c.text, c.previous);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.rewriteField, c.rewrite);
        // The replacement text counts only when a rewrite is requested; in the other rows the
        // empty string is just a filler.
        if (c.rewrite) EXPECT_EQ(e.fieldText, c.field);
        EXPECT_EQ(e.restartTimer, c.timer);
    }
}

TEST(DesignFields, SpinsStayInTheirRanges) {
    // A click moves by 5 and then clamps: 298 would become 303 and stops at 300, 3 would become -2
    // and stops at 0.
    EXPECT_EQ(LineSpacingSpin(90, 1), 95);
    EXPECT_EQ(LineSpacingSpin(298, 1), 300);
    EXPECT_EQ(LineSpacingSpin(3, -1), 0);
    // Adding 5 to INT_MAX in an int would overflow, so the limit has to hold without relying on
    // that sum.
    EXPECT_EQ(LineSpacingSpin(INT_MAX, 1), 300);
    EXPECT_EQ(CharacterSizeSpin("50", 1), 55);
    EXPECT_EQ(CharacterSizeSpin("98", 1), 100);
    EXPECT_EQ(CharacterSizeSpin("7", -1), 5);
    EXPECT_EQ(CharacterSizeSpin("", -1), 5);
    EXPECT_EQ(BaselineOffsetSpin("0", 1), 1);
    EXPECT_EQ(BaselineOffsetSpin("100", 1), 100);
    EXPECT_EQ(BaselineOffsetSpin("-100", -1), -100);
}

// Only the upper limit is written back into the field. Doing the same at the lower limit would
// turn the "2" of a half-typed "25" into "5".
TEST(DesignFields, SizeAndOffsetTyping) {
    FieldEdit e = CharacterSizeTyped("150");
    EXPECT_EQ(e.value, 100);
    EXPECT_TRUE(e.rewriteField);
    EXPECT_EQ(e.fieldText, "100");
    e = CharacterSizeTyped("2");  // the field keeps "2", the size applied is 5
    EXPECT_EQ(e.value, 5);
    EXPECT_FALSE(e.rewriteField);
    e = CharacterSizeTyped("xyz");
    EXPECT_EQ(e.value, 5);
    e = BaselineOffsetTyped("150");
    EXPECT_EQ(e.value, 100);
    EXPECT_EQ(e.fieldText, "100");
    e = BaselineOffsetTyped("-150");
    EXPECT_EQ(e.value, -100);
    EXPECT_FALSE(e.rewriteField);
    EXPECT_EQ(BaselineOffsetTyped("junk").value, 0);
}

TEST(DesignFields, StoredSpacingRoundsToPercent) {
    EXPECT_EQ(LineSpacingPercent(0.9), 90);
    // 100.4 rounds down and 100.6 rounds up, while a negative spacing becomes 0.
    EXPECT_EQ(LineSpacingPercent(1.004), 100);
    EXPECT_EQ(LineSpacingPercent(1.006), 101);
    EXPECT_EQ(LineSpacingPercent(-1.0), 0);
}

TEST(GradientFields, PageStepsGoToTheNextMultiple) {
    EXPECT_EQ(PageStepRight(37, 15), 45);
    // A position already on a multiple still moves a whole step, here from 30 to 15.
    EXPECT_EQ(PageStepLeft(30, 15), 15);
    EXPECT_EQ(PageStepLeft(37, 15), 30);
    EXPECT_EQ(PageStepRight(45, 15), 60);
    // Integer division truncates toward zero, so -37 / 15 gives -2, or -30. That is the right stop
    // for a step right, but a step left has to reach -45.
    EXPECT_EQ(PageStepLeft(-37, 15), -45);
    EXPECT_EQ(PageStepRight(-37, 15), -30);
}

TEST(GradientFields, ValuesAndStops) {
    const GradientValueRange& angle = GradientValueInfo(kGradAngle);
    EXPECT_EQ(ScrollPositionFor(12.6, angle), 13);
    EXPECT_EQ(ScrollPositionFor(500, angle), 180);
    EXPECT_EQ(ScrollPositionFor(2.0, GradientValueInfo(kGradScale)), 5);
    // A count of 256 is held in the field as 0 and read back as 256; 12 passes through unchanged.
    EXPECT_EQ(ColorsFieldToText(256), 0);
    EXPECT_EQ(ColorsTextToField(0), 256);
    EXPECT_EQ(ColorsTextToField(12), 12);
    // 12.345 percent is kept to one decimal.
    EXPECT_DOUBLE_EQ(StopLocationPercent(0.12345), 12.3);
    EXPECT_DOUBLE_EQ(StopPositionFromPercent(150), 1.0);
    EXPECT_DOUBLE_EQ(StopPositionFromPercent(-5), 0.0);
    EXPECT_DOUBLE_EQ(StopPositionFromPercent(42), 0.42);
}

// The font box names the selection's own face: listed, it is selected; not installed, it is named with
// the face that draws it; a selection over several faces names none.
TEST(DesignFields, FontBoxNamesTheSelectionsOwnFace) {
    const std::vector<std::string> listed = {"C059", "DejaVu Sans", "Liberation Serif"};
    // The first pattern takes the face and then its substitute, the second only the face.
    const std::string substituted = "%s (drawn in %s)", missing = "%s (not installed)";
    struct Case {
        const char* face;
        const char* substitute;
        int item;
        const char* note;
    };
    // An item of -1 means no list entry is selected. "Bitmap Only" gets itself as substitute,
    // differing only in case, and counts as not installed; otherwise the note would say it is
    // drawn in itself.
    const Case cases[] = {
        {"DejaVu Sans", "DejaVu Sans", 1, ""},
        {"dejavu sans", "DejaVu Sans", 1, ""},
        {"Times New Roman", "Liberation Serif", -1, "Times New Roman (drawn in Liberation Serif)"},
        {"Gone Font", "", -1, "Gone Font (not installed)"},
        {"Bitmap Only", "bitmap only", -1, "Bitmap Only (not installed)"},
        {"", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const FontBoxState state = FontBoxFor(c.face, listed, c.substitute, substituted, missing);
        EXPECT_EQ(state.item, c.item);
        EXPECT_EQ(state.note, c.note);
    }
}

}  // namespace

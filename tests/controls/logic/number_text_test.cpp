/*
 * Runs a table of strings through the int and double readers, and passes each double on to the
 * clamping rounder, so one row covers all three conversions. A second test repeats a fractional
 * read under a comma-decimal locale.
 */
#include "controls/logic/number_text.h"

#include <clocale>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

TEST(NumberText, ReadsLikeStrtolAndStrtod) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
        int rounded;
    };
    const Case cases[] = {
        {"12abc", 12, 12.0, 12},
        {"2.5", 2, 2.5, 3},
        {"-2.5", -2, -2.5, -3},
        {"  +7", 7, 7.0, 7},
        {"", 0, 0.0, 0},
        {"abc", 0, 0.0, 0},
        {"nan", 0, 0.0, 0},
        {"0.49999", 0, 0.49999, 0},
        {"-0.5", 0, -0.5, -1},
        {"1e3", 1, 1000.0, 1000},
        {"99999999999", INT_MAX, 99999999999.0, INT_MAX},  // clamped, not wrapped
        {"-99999999999", INT_MIN, -99999999999.0, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadIntText(c.text), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(ReadDoubleText(c.text), c.asDouble) << c.text;
        EXPECT_EQ(RoundToIntClamped(ReadDoubleText(c.text)), c.rounded) << c.text;
    }
    // NaN cannot be clamped to either end, so it has its own result, 0.
    EXPECT_EQ(RoundToIntClamped(std::nan("")), 0);
    EXPECT_EQ(RoundToIntClamped(INFINITY), INT_MAX);
    EXPECT_EQ(RoundToIntClamped(-INFINITY), INT_MIN);
}

TEST(NumberText, DecimalPointUnderACommaLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_DOUBLE_EQ(ReadDoubleText("2.5"), 2.5);
    EXPECT_EQ(RoundToIntClamped(ReadDoubleText("2.5")), 3);
    // The locale is process-wide; left in place, it would change number parsing and printing in
    // later tests.
    std::setlocale(LC_ALL, "C");
}

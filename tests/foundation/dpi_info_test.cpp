/*
 * Checks how a CDpiInfo record picks its DPI and scales pixel sizes by it, how MulDiv rounds, and
 * how numbers and text are converted. The forced DPI and the provider are set for all records and
 * outlive a single one, so each is reset before the test moves on or ends. A record's DPI and
 * scaling are read here after its Update.
 */
#include "foundation/dpi_info.h"

#include <gtest/gtest.h>

#include "foundation/string_conversions.h"

namespace {

class CFakeDpi : public IDpiProvider {
public:
    void GetSystemDpi(int* x, int* y) override {
        ++m_systemReads;
        *x = 120;
        *y = 110;
    }
    bool GetWindowDpi(void* window, int* x, int* y) override {
        if (window == nullptr) return false;  // on no monitor
        *x = *y = 144;
        return true;
    }
    int m_systemReads = 0;
};

}  // namespace

TEST(DpiInfo, MulDivRoundsHalfAwayFromZero) {
    // 32 at 120 DPI gives 32*120/96 = 40. A zero divisor and a result beyond int both give -1,
    // while 0x7FFFFFFF*2/2 fits again, so the product needs more than 32 bits.
    const struct {
        int a, b, c, expected;
    } cases[] = {
        {32, 144, 96, 48}, {32, 120, 96, 40},      {5, 1, 2, 3},
        {-5, 1, 2, -3},    {5, -1, 2, -3},         {7, 1, 3, 2},
        {1, 1, 0, -1},     {0x7FFFFFFF, 2, 1, -1}, {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DpiInfo, HeadlessSetAndProvidedDpi) {
    CDpiInfo plain;
    plain.Update();
    EXPECT_TRUE(plain.m_initialised);
    EXPECT_EQ(plain.m_dpiX, 96);
    EXPECT_EQ(plain.ScaleX(32), 32);

    CDpiInfo::SetForcedDpi(192);
    CDpiInfo set;
    set.Update();
    EXPECT_EQ(set.m_dpiX, 192);
    EXPECT_EQ(set.m_dpiY, 192);
    EXPECT_EQ(set.ScaleY(24), 48);
    CDpiInfo::SetForcedDpi(0);

    CFakeDpi fake;
    SetDpiProvider(&fake);
    CDpiInfo onWindow;
    // The fake only compares the window with null, so the address of a plain int will do.
    int window = 0;
    onWindow.m_window = &window;
    onWindow.Update();
    EXPECT_EQ(onWindow.m_systemDpiX, 120);
    EXPECT_EQ(onWindow.m_systemDpiY, 110);
    EXPECT_EQ(onWindow.m_dpiX, 144);
    EXPECT_EQ(onWindow.m_dpiY, 144);
    onWindow.Update();
    EXPECT_EQ(fake.m_systemReads, 1) << "a record reads the system DPI once";

    CDpiInfo nowhere;  // no window: the system DPI stays
    nowhere.Update();
    EXPECT_EQ(nowhere.m_dpiX, 120);
    EXPECT_EQ(nowhere.m_dpiY, 110);
    EXPECT_EQ(nowhere.SetThreadDpiAwarenessContext(-4), 0);

    // A forced DPI wins over the provider, for the screen and for windows alike.
    CDpiInfo::SetForcedDpi(144);
    CDpiInfo forced;
    forced.m_window = &window;
    forced.Update();
    EXPECT_EQ(forced.m_systemDpiX, 144);
    EXPECT_EQ(forced.m_dpiX, 144);
    EXPECT_EQ(forced.m_dpiY, 144);
    CDpiInfo::SetForcedDpi(0);
    // The fake is a local object, so it is unregistered before it goes out of scope.
    SetDpiProvider(nullptr);
}

TEST(StringConversions, FormatsWithTheCallersFormat) {
    EXPECT_EQ(IntToString(-1, "%u"), "4294967295");
    EXPECT_EQ(IntToString(255, "%02X"), "FF");
    EXPECT_EQ(IntToString(7, "%02d"), "07");
    std::string out;
    EXPECT_EQ(IntToString(out, 42, "%d"), "42");
    EXPECT_EQ(out, "42");
    EXPECT_EQ(DoubleToString(0.1234567, "%g"), "0.123457");
    // 2.25 is exact in binary, so the tie goes to the even digit: 2.2, not 2.3.
    EXPECT_EQ(DoubleToString(2.25, "%.1f"), "2.2");
    // 301 digits, the point and six decimals make 308 characters.
    EXPECT_EQ(DoubleToString(1e300, "%f").size(), 308u);  // longer than any fixed buffer
    EXPECT_EQ(ToWideString("caf\xC3\xA9", 0), u"caf\u00e9");
    EXPECT_EQ(ToWideString("caf\xE9", 1252), u"caf\u00e9");
    EXPECT_DOUBLE_EQ(StrToDoubleC("1.5e2x"), 150.0);
}

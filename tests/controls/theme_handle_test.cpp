/*
 * Takes a theme handle through its states: null, open on a window, emptied by a Reopen without a
 * window, opened again, and closed. Close returns 0 only for an open handle.
 */
#include "controls/theme_handle.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

TEST(ThemeHandle, StandsOverTheNativeRenderer) {
    wxDialog dlg(nullptr, wxID_ANY, "Theme");
    EXPECT_TRUE(CThemeHandle::IsAppThemed());
    CThemeHandle none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_NE(none.Close(), 0);
    CThemeHandle grip(&dlg, L"SCROLLBAR");
    EXPECT_FALSE(grip.IsNull());
    EXPECT_NE(grip.Renderer(), nullptr);
    EXPECT_FALSE(grip.Reopen(nullptr, L"BUTTON"));
    EXPECT_TRUE(grip.IsNull());
    EXPECT_TRUE(grip.Reopen(&dlg, L"BUTTON"));
    EXPECT_EQ(grip.Close(), 0);
    EXPECT_TRUE(grip.IsNull());
}

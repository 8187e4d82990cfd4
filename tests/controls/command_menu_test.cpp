#include "controls/command_menu.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

namespace {

int g_Assertions = 0;

void CountAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_Assertions;
}

// Menu items refuse command ids past 32767 with an assertion (a message box in the program); the guard
// lets them through while it lives and puts the previous handler back after.
TEST(CommandMenu, WideIdsPassWhileTheGuardLives) {
    g_Assertions = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(CountAssertion);
    {
        const CWideCommandIds wideIds;
        wxMenu menu;
        menu.Append(32899, "Recent folder");
        menu.AppendCheckItem(57666, "Help");
        EXPECT_EQ(menu.FindItem(32899)->GetId(), 32899);
    }
    EXPECT_EQ(g_Assertions, 0);
    {
        wxMenu menu;
        menu.Append(32899, "Recent folder");
    }
    EXPECT_EQ(g_Assertions, 1) << "the counting handler is back";
    wxSetAssertHandler(previous);
}

}  // namespace

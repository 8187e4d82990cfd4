#include "app/logic/window_title.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase {
    int percent;
    bool modified;
    const char* path;
    const char* title;
};

TEST(WindowTitle, PiecesInOrder) {
    const TitleCase cases[] = {
        {-1, false, "/home/ann/cover.lvp", "cover.lvp - Tellivar Lumivex"},
        {42, true, "/home/ann/cover.lvp", "42% - * cover.lvp - Tellivar Lumivex"},
        {-1, true, "newproject.lvp", "* Tellivar Lumivex"},
        {0, false, "C:\\work\\card.lvp", "card.lvp - Tellivar Lumivex"},
        {100, false, "card.lvp", "100% - card.lvp - Tellivar Lumivex"},
        // The never-saved path counts in any letter case; a user's file of that name in a folder is a
        // saved project.
        {-1, false, "NEWPROJECT.LVP", "Tellivar Lumivex"},
        {-1, false, "/tmp/NEWPROJECT.LVP", "NEWPROJECT.LVP - Tellivar Lumivex"},
        {-1, true, "/home/ann/newproject.lvp", "* newproject.lvp - Tellivar Lumivex"},
        {-1, false, "/tmp/newproject.lvp.bak", "newproject.lvp.bak - Tellivar Lumivex"},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(BuildWindowTitle(c.percent, c.modified, c.path), c.title) << c.path << " " << c.percent;
}

TEST(BusyCounter, NestsAndIgnoresUnmatchedOff) {
    CBusyCounter busy;
    // An "off" that no "on" preceded must not switch anything (the window would be enabled twice).
    EXPECT_FALSE(busy.Leave());
    EXPECT_FALSE(busy.IsBusy());
    EXPECT_TRUE(busy.Enter());
    EXPECT_FALSE(busy.Enter());  // nested: already busy
    EXPECT_FALSE(busy.Leave());  // inner end: still busy
    EXPECT_TRUE(busy.IsBusy());
    EXPECT_TRUE(busy.Leave());  // outer end switches back
    EXPECT_FALSE(busy.IsBusy());
    EXPECT_FALSE(busy.Leave());
    EXPECT_EQ(busy.Depth(), 0);
}

}  // namespace

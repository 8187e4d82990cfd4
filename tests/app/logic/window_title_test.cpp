#include "app/logic/window_title.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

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

TEST(CommandTitle, MenuTextsBecomeTitles) {
    const std::pair<const char*, const char*> cases[] = {
        {"Save Project &As...\tCtrl+Shift+S", "Save Project As"},
        {"Projekt speichern &unter...\tCtrl+Shift+S", "Projekt speichern unter"},
        {"&Open Project...\tCtrl+O", "Open Project"},
        {"Fish && Chips", "Fish & Chips"},
        {"Export\u2026 ", "Export\u2026"},
        {"&Save", "Save"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& [menu, title] : cases) EXPECT_EQ(CommandTitle(menu), title) << menu;
}

TEST(ProjectDialogFolder, ProjectFolderThenLastFolderThenFallback) {
    const std::string temp = std::filesystem::temp_directory_path().string();
    const std::string gone = temp + "/no-such-folder-of-lumivex";
    struct Case {
        std::string project, last, expected;
    };
    const Case cases[] = {
        // A saved project's own folder wins over the history.
        {temp + "/cover.lvp", "/", temp + "/"},
        // A new project, or one whose folder went away, takes the last project folder.
        {"newproject.lvp", temp, temp},
        {"NEWPROJECT.LVP", temp, temp},
        {gone + "/cover.lvp", temp, temp},
        // Neither: the fallback, never an empty folder (the toolkit would take the current one).
        {"newproject.lvp", "", "/home/ann"},
        {"newproject.lvp", gone, "/home/ann"},
        {"cover.lvp", "", "/home/ann"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectDialogFolder(c.project, c.last, "/home/ann"), c.expected) << c.project << " | " << c.last;
}

/*
 * Checks how a help request becomes a page on disk. One lookup turns a request's data number and
 * command into a page name and a context; the other looks for such a page under the data folder's
 * help folder, first in the language's own subfolder. The second half runs against a small help
 * tree built in a scratch folder, so it needs no installed help.
 */
#include "app/logic/help_topics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_folder.h"

namespace {

TEST(HelpTopics, RequestsMapToPagesAndContexts) {
    struct Case {
        unsigned data;
        unsigned command;
        const char* page;
        const char* context;
    } cases[] = {
        {0x20000 + 141, 1, "save-image.html", "dialog"},
        {0x20000 + 299, 1, "save-image.html", "dialog"},
        {0x20000 + 193, 1, "save-animation.html", "dialog"},
        {0x20000 + 195, 1, "save-animation.html", "dialog"},
        {0x20000 + 316, 1, "recommended-sizes.html", "dialog"},
        {0x20000 + 321, 1, "batch-processing.html", "dialog"},
        {0x20000 + 322, 1, "index.html", "dialog"},   // a dialog without a page of its own (crop)
        {0x20000 + 141, 3, "index.html", "dialog"},   // not a context request
        {0, 3, "index.html", "main_menu"},
        {141, 1, "index.html", "main_menu"},          // no dialog bit: not a dialog's number
    };
    for (const Case& c : cases) {
        const SHelpTopic topic = HelpTopicForRequest(c.data, c.command);
        EXPECT_EQ(topic.page, c.page) << c.data << " " << c.command;
        EXPECT_EQ(topic.context, c.context) << c.data << " " << c.command;
    }
}

// Only the index page exists in German here, so asking for save-image.html with "de" falls back to
// the copy directly under help. A page found in neither place gives an empty string.
TEST(HelpTopics, ShippedPagesPreferTheLanguagesOwn) {
    CScratchFolder scratch;
    const std::string data = scratch.Path() + "/";
    std::filesystem::create_directories(data + "help/de");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the first lookup.
    std::ofstream(data + "help/index.html") << "en";
    std::ofstream(data + "help/save-image.html") << "en";
    std::ofstream(data + "help/de/index.html") << "de";
    EXPECT_EQ(LocalHelpPage(data, "", "index.html"), data + "help/index.html");
    // An empty page name stands for the index page.
    EXPECT_EQ(LocalHelpPage(data, "", ""), data + "help/index.html");
    EXPECT_EQ(LocalHelpPage(data, "de", "index.html"), data + "help/de/index.html");
    EXPECT_EQ(LocalHelpPage(data, "de", "save-image.html"), data + "help/save-image.html");
    EXPECT_EQ(LocalHelpPage(data, "", "missing.html"), "");
    // A topic or suffix never leaves the help folder.
    EXPECT_EQ(LocalHelpPage(data, "", "../help/index.html"), "");
    EXPECT_EQ(LocalHelpPage(data, "..", "index.html"), data + "help/index.html");
}

}  // namespace

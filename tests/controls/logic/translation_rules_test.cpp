/*
 * Checks the text rules behind translated controls as plain functions on strings, lists and a menu
 * tree, so no window is created. Hint values and combo lists run through case tables, while
 * shortcut formatting and UTF-8 cutting are compared directly. The popup search fetches its texts
 * through a callback, which lets the test supply translations by key and record the order in which
 * keys are asked.
 */
#include "controls/logic/translation_rules.h"

#include <gtest/gtest.h>

TEST(TranslationRules, HintValuesSplitAtTheLastCommaNotFollowedByASpace) {
    const struct {
        const char* value;
        bool ok;
        // Parts that don't start with a number are dropped, and trailing letters are ignored:
        // "abc,7x" yields only 7.
        std::vector<int> ids;
        const char* text;
    } cases[] = {
        {"101,Copy", true, {101}, "Copy"},
        {"101,102,Copy, paste, and more", true, {101, 102}, "Copy, paste, and more"},
        {"101, 102,Both", true, {101, 102}, "Both"},
        {"101,2 apples", true, {101}, "2 apples"},  // the ids end at the separating comma
        {"101,Text,", true, {101}, ""},
        {",Text", true, {}, "Text"},  // no control: nothing to install, nothing stalls
        {"abc,7x,Text", true, {7}, "Text"},
        {"Copy, paste", false, {}, ""},
        {"101", false, {}, ""},
        {", a, b", false, {}, ""},
    };
    for (const auto& c : cases) {
        // A fresh hint per case keeps ids from an earlier row out of the rows that expect a failed
        // parse to leave it empty.
        SHintValue hint;
        EXPECT_EQ(ParseHintValue(c.value, &hint), c.ok) << c.value;
        EXPECT_EQ(hint.ids, c.ids) << c.value;
        EXPECT_EQ(hint.text, c.text) << c.value;
    }
}

TEST(TranslationRules, ShortcutAfterATabInParentheses) {
    EXPECT_EQ(FormatHintShortcut("Copy\tCtrl+C"), "Copy (Ctrl+C)");
    EXPECT_EQ(FormatHintShortcut("Copy \tCtrl+C"), "Copy (Ctrl+C)");
    EXPECT_EQ(FormatHintShortcut("\tCtrl+C"), "\tCtrl+C");
    EXPECT_EQ(FormatHintShortcut("Copy"), "Copy");
}

TEST(TranslationRules, ComboListReplacesOnlyWhenTheCountsAgree) {
    using List = std::vector<std::string>;
    const struct {
        List items;
        int comboCount;
        bool replace;
        // The list is edited in place even when the answer is false: "<3>", "a", "b" loses its
        // marker, then two items fail to match a count of 3.
        List after;
    } cases[] = {
        {{"Rot", "Gr\xC3\xBCn", "Blau"}, 3, true, {"Rot", "Gr\xC3\xBCn", "Blau"}},
        {{"Rot", "Gr\xC3\xBCn", "Blau"}, 4, false, {"Rot", "Gr\xC3\xBCn", "Blau"}},
        {{"<3>", "a", "b", "c"}, 3, true, {"a", "b", "c"}},
        {{"< 3 >", "a", "b", "c"}, 3, true, {"a", "b", "c"}},
        {{"<3>", "a", "b"}, 3, false, {"a", "b"}},
        {{"<0>", "a", "b"}, 3, true, {"<0>", "a", "b"}},  // <0> is an ordinary item
        {{"<x>", "a"}, 2, true, {"<x>", "a"}},
        {{}, 0, false, {}},
    };
    for (const auto& c : cases) {
        List items = c.items;
        EXPECT_EQ(PrepareComboItems(items, c.comboCount), c.replace) << c.items.size();
        EXPECT_EQ(items, c.after);
    }
}

TEST(TranslationRules, PopupTitleFromTheFirstCommandWithAKeyThenDeeper) {
    // popup { 101, separator, sub { 201, sub { 301 } }, 102 }
    SMenuNode deepest{0, true, {{301, false, {}}}};
    SMenuNode sub{0, true, {{201, false, {}}, deepest}};
    SMenuNode popup{0, true, {{101, false, {}}, {0, false, {}}, sub, {102, false, {}}, {-5, false, {}}}};

    std::vector<std::string> asked;
    auto none = [&](const std::string& key) {
        asked.push_back(key);
        return std::string();
    };
    EXPECT_EQ(FindPopupText(popup, 0, none), "");
    // All commands of one level are asked before any sub-popup is entered, and the number before
    // the plus grows with the depth. The separator (0) and the negative id ask for nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"0+101", "0+102", "1+201", "2+301"}));

    auto secondCommand = [](const std::string& key) {
        return key == "0+102" ? std::string("Edit") : std::string();
    };
    EXPECT_EQ(FindPopupText(popup, 0, secondCommand), "Edit");
    auto deeper = [](const std::string& key) { return key == "2+301" ? std::string("Deep") : std::string(); };
    EXPECT_EQ(FindPopupText(popup, 0, deeper), "Deep");
    EXPECT_EQ(FindPopupText(sub, 0, deeper), "");  // the same command is 1+301 seen from the sub-popup
    EXPECT_EQ(PopupKey(1, 32771), "1+32771");
}

TEST(TranslationRules, Utf8TruncationKeepsWholeCharacters) {
    EXPECT_EQ(TruncateUtf8("abc", 5), "abc");
    EXPECT_EQ(TruncateUtf8("abc", 2), "ab");
    // The limit counts bytes, so one byte can't hold this two-byte character and nothing remains.
    // The literal is split because "b" and "c" would otherwise be read as further hex digits of
    // the escape.
    EXPECT_EQ(TruncateUtf8("\xC3\xA4"
                           "bc",
                           1),
              "");
    EXPECT_EQ(TruncateUtf8("\xC3\xA4"
                           "bc",
                           2),
              "\xC3\xA4");
    // Three bytes would hold "a" and two thirds of the euro sign, so the cut moves back to 1.
    EXPECT_EQ(TruncateUtf8("a\xE2\x82\xAC", 3), "a");
}

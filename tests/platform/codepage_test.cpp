/*
 * Checks conversion between byte code pages, UTF-8 and UTF-16, with expected results written as
 * exact bytes or code units. Decoding and encoding have separate tables, since encoding can lose
 * characters; a UTF-16 round trip then covers text beyond 16 bits. The last tests cover lead-byte
 * and name lookups and strict UTF-8 validation.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, DecodesWindowsCodePagesToUtf8) {
    struct Case {
        int codePage;
        std::string bytes;
        std::string utf8;
    };
    // kAnsiCodePage and CP_ACP are not interchangeable: the first must turn 0x93 and 0x94 into
    // curly quotes, the second must read UTF-8.
    const Case cases[] = {
        {1252, "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
        {kAnsiCodePage, "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {932, "\x82\xA0\x93\xFA", "\xE3\x81\x82\xE6\x97\xA5"},  // hiragana a, "sun"
        {936, "\xC4\xE3", "\xE4\xBD\xA0"},
        {1251, "\xC4\xE0", "\xD0\x94\xD0\xB0"},
        {CP_UTF8, "ok \xC3\xA9", "ok \xC3\xA9"},
        {CP_ACP, "bad \xFF end", "bad \xEF\xBF\xBD end"},  // the program's strings are UTF-8; junk is marked
        {9999, "\xE9", "\xC3\xA9"},                        // an unknown code page reads as Windows-1252
        {1252, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage;
}

TEST(CodePage, EncodesAndMarksWhatTheCodePageLacks) {
    EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9 \xE2\x82\xAC", 1252), "caf\xE9 \x80");
    // The literal is split because a hex escape takes every hex digit after it, so "b" would join
    // \xA5. The three bytes form one character, hence one question mark.
    EXPECT_EQ(Utf8ToCodePage("a\xE6\x97\xA5"
                             "b",
                             1252),
              "a?b");
    EXPECT_EQ(Utf8ToCodePage("\xE6\x97\xA5", 932), "\x93\xFA");
}

TEST(CodePage, Utf16RoundTripKeepsSurrogatePairs) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e acute, euro, an emoji
    const std::u16string wide = Utf8ToUtf16(text);
    // The emoji is U+1F600: less 0x10000 leaves 0xF600, whose upper bits 0x3D give 0xD83D and
    // lower ten bits 0x200 give 0xDE00.
    EXPECT_EQ(wide, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    EXPECT_EQ(CodePageToUtf16("\x80", 1252), std::u16string(1, 0x20AC));
}

TEST(CodePage, LeadBytesOfDoubleByteSets) {
    EXPECT_TRUE(IsDbcsLeadByte(932, 0x82));
    EXPECT_FALSE(IsDbcsLeadByte(932, 0xA0));  // half-width katakana stand alone
    EXPECT_TRUE(IsDbcsLeadByte(936, 0xC4));
    EXPECT_FALSE(IsDbcsLeadByte(1252, 0xC4));
    EXPECT_EQ(CodePageName(950), "CP950");
    EXPECT_EQ(CodePageName(28592), "ISO-8859-2");
    // An unknown page has an empty name, although decoding with one falls back to Windows-1252.
    EXPECT_EQ(CodePageName(12345), "");
}

TEST(CodePage, TellsWellFormedUtf8) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rejected sequences have plausible lead bytes but forbidden values: C0 AF would spell
    // 0x2F in two bytes, ED A0 80 gives U+D800, and F4 90 80 80 gives U+110000.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"Gr\xC3\xBC\xC3\x9F" "e", true},    // Grüße
        {"\xE2\x82\xAC", true},              // euro sign
        {"\xF0\x9F\x98\x80", true},          // outside the basic plane
        {"Gr\xFC\xDF" "e", false},           // the same word in Windows-1252
        {"\xC3", false},                     // cut short
        {"\xC0\xAF", false},                 // overlong
        {"\xE0\x80\xAF", false},             // overlong
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\x80", false},                     // a continuation byte alone
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

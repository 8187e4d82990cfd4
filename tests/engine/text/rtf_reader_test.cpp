#include "engine/text/rtf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Tok {
    std::string text;
    int flag;
    int value;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{\"" << t.text << "\", " << t.flag << ", " << t.value << "}";
}

std::vector<Tok> Tokens(CRtfReader& r, size_t max = 10000) {
    std::vector<Tok> out;
    for (size_t i = 0; i < max; ++i) {
        int f = -7, v = -7;
        std::string t = r.NextToken(&f, &v);
        if (t.empty()) {
            EXPECT_EQ(f, 0);
            EXPECT_EQ(v, 0);
            break;
        }
        out.push_back({t, f, v});
    }
    return out;
}

std::vector<Tok> Tokens(const std::string& rtf) {
    CRtfReader r(rtf);
    return Tokens(r);
}

// The characters of a text as the layout sees them: one-byte tokens, with their UTF-16 code
// when they carry one.
std::u16string Chars(const std::string& rtf) {
    CRtfReader r(rtf);
    std::u16string out;
    for (const Tok& t : Tokens(r))
        if (t.text.size() == 1)
            out += static_cast<char16_t>(t.flag ? (t.value & 0xFFFF) : static_cast<unsigned char>(t.text[0]));
    return out;
}

}  // namespace

TEST(RtfReader, TokenTable) {
    struct Case {
        const char* rtf;
        std::vector<Tok> tokens;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"ab", {{"a", 0, 0}, {"b", 0, 0}}},
        {"{x}", {{"\\{", 0, 0}, {"x", 0, 0}, {"\\}", 0, 0}}},
        {"\\\\\\{\\}", {{"\\", 0, 0}, {"{", 0, 0}, {"}", 0, 0}}},
        {"\\par x", {{"\\par", 0, 0}, {"x", 0, 0}}},                 // the delimiting space is consumed
        {"\\fs48  x", {{"\\fs", 1, 48}, {" ", 0, 0}, {"x", 0, 0}}},  // only one space is
        {"\\up6\\dn0x", {{"\\up", 1, 6}, {"\\dn", 1, 0}, {"x", 0, 0}}},
        {"\\'e9", {{"\xE9", 0, 0}}},
        {"\\*\\foo x", {{"\\foo", 0, 0}, {"x", 0, 0}}},
        {"\\u8364?x", {{"?", 1, 8364}, {"x", 0, 0}}},
        {"\\u-3913?x", {{"?", 1, -3913}, {"x", 0, 0}}},  // low 16 bits: U+F0B7
        {"\\uc2\\u8364??x", {{"\\uc", 1, 2}, {"?", 1, 8364}, {"x", 0, 0}}},
        {"\\u8364\\'80x", {{"?", 1, 8364}, {"x", 0, 0}}},  // an escaped fallback byte is one character
        {"\\u8364 ?x", {{"?", 1, 8364}, {"x", 0, 0}}},     // a space delimits the number
        {"\\~\\-x", {{"\\~", 0, 0}, {"\\-", 0, 0}, {"x", 0, 0}}},
        {"a\\", {{"a", 0, 0}}},  // a trailing backslash ends the text
        {"\\b", {{"\\b", 0, 0}}},
        {"\\fs12", {{"\\fs", 0, 0}}},  // the text ends after the digits: no effect, no parameter
        {"\\'4", {{"\\'", 0, 0}, {"4", 0, 0}}},
        {"{\\*\\generator Riched20 10.0;}x", {{"x", 0, 0}}},  // unknown destinations leave no letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.rtf), c.tokens) << c.rtf;
    }
    EXPECT_EQ(Chars("\\u-3913?"), std::u16string(1, u'\uF0B7'));
}

TEST(RtfReader, NullOutPointersAndHugeParameters) {
    CRtfReader r("\\u99999999999999999999?\\fs4294967295 x");
    EXPECT_EQ(r.NextToken(nullptr, nullptr), "?");
    int f = 0, v = 0;
    EXPECT_EQ(r.NextToken(&f, &v), "\\fs");
    EXPECT_EQ(f, 1);
    EXPECT_EQ(v, -1);  // wraps at 32 bits
    EXPECT_EQ(r.NextToken(&f, &v), "x");
    EXPECT_EQ(r.NextToken(&f, &v), "");
    EXPECT_EQ(r.NextToken(&f, &v), "");  // and stays at the end
}

TEST(RtfReader, CharacterStateAndGroups) {
    CRtfReader r("\\b0 x\\b y{\\i\\ul\\strike\\f2\\cf3 z}w\\ul0\\ulnone}}}");
    int f, v;
    EXPECT_EQ(r.NextToken(&f, &v), "\\b");
    EXPECT_EQ(r.IsBold(), 0);
    EXPECT_EQ(r.NextToken(&f, &v), "x");  // the space after \b0 was consumed
    EXPECT_EQ(r.NextToken(&f, &v), "\\b");
    EXPECT_EQ(r.IsBold(), 1);
    EXPECT_EQ(r.NextToken(&f, &v), "y");
    for (int i = 0; i < 6; ++i) r.NextToken(&f, &v);  // { \i \ul \strike \f2 \cf3
    EXPECT_EQ(r.NextToken(&f, &v), "z");
    EXPECT_EQ(r.IsItalic(), 1);
    EXPECT_EQ(r.IsUnderline(), 1);
    EXPECT_EQ(r.IsStrike(), 1);
    EXPECT_EQ(r.GetFont(), 2);
    EXPECT_EQ(r.GetColorIndex(), 3);
    EXPECT_EQ(r.GetStyleBits(), 1 + 2 + 4 + 8);
    EXPECT_EQ(r.NextToken(&f, &v), "\\}");
    EXPECT_EQ(r.GetStyleBits(), 2);
    EXPECT_EQ(r.GetFont(), 0);
    EXPECT_EQ(r.GetColorIndex(), 0);
    // Unbalanced closing braces change nothing.
    for (std::string t; !(t = r.NextToken(&f, &v)).empty();) {
    }
    EXPECT_EQ(r.IsBold(), 1);
}

TEST(RtfReader, FontColourAndStyleTables) {
    const char* rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman\\fcharset0{\\*\\panose 02020603050405020304}Times New Roman;}"
        "{\\f1\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 Gothic;}{\\f2 Plain;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;;\\red1\\green0\\blue7;}"
        "{\\stylesheet{\\s0 Normal;}{\\*\\cs10\\additive Default Paragraph Font;}"
        "{\\s1\\sbasedon0{\\*\\keycode \\shift n}Heading 1;}}"
        "\\pard\\cs10 x\\s1 y\\s7 z\\par}";
    CRtfReader r(rtf);
    std::string chars;
    int styles[3] = {};
    int n = 0;
    int f, v;
    for (std::string t; !(t = r.NextToken(&f, &v)).empty();)
        if (t.size() == 1) {
            chars += t;
            styles[n++ % 3] = r.GetStyle();
        }
    EXPECT_EQ(chars, "xyz");
    ASSERT_EQ(r.GetFontCount(), 3);
    EXPECT_EQ(r.GetFontName(0), "Times New Roman");
    EXPECT_EQ(r.GetFontCharset(0), 0);
    EXPECT_EQ(r.GetFontName(1), "\x82\x6c\x82\x72 Gothic");  // names keep their bytes
    EXPECT_EQ(r.GetFontCharset(1), 128);
    EXPECT_EQ(r.GetFontCharset(2), 1);  // no \fcharset
    EXPECT_EQ(r.GetFontCharset(3), 1);
    EXPECT_EQ(r.GetFontCharset(-1), 1);
    EXPECT_EQ(r.GetFontName(9), "");
    EXPECT_EQ(r.GetColors(), (std::vector<COLORREF>{0, RGB(255, 0, 0), RGB(255, 0, 0), RGB(1, 0, 7)}));
    EXPECT_EQ(r.GetColor(4), 0u);
    ASSERT_EQ(r.GetStyles().size(), 3u);
    EXPECT_EQ(r.GetStyles()[1].kind, "\\cs");
    EXPECT_EQ(r.GetStyles()[1].number, 10);
    EXPECT_EQ(r.GetStyles()[2].name, "Heading 1");
    EXPECT_EQ(r.FindStyle("\\s", 1), 2);
    EXPECT_EQ(r.FindStyle("\\S", 1), -1);
    EXPECT_EQ(styles[0], 1);
    EXPECT_EQ(styles[1], 2);
    EXPECT_EQ(styles[2], -1);
}

TEST(RtfReader, FontTableWithoutEntryGroups) {
    CRtfReader r("{\\fonttbl\\f0\\fswiss Arial;\\f1\\fcharset204 Courier New;}x");
    int f, v;
    EXPECT_EQ(r.NextToken(&f, &v), "\\{");
    EXPECT_EQ(r.NextToken(&f, &v), "\\fonttbl");
    EXPECT_EQ(r.NextToken(&f, &v), "x");
    ASSERT_EQ(r.GetFontCount(), 2);
    EXPECT_EQ(r.GetFontName(1), "Courier New");
    EXPECT_EQ(r.GetFontCharset(1), 204);
}

TEST(RtfReader, DoubleByteCharacters) {
    const std::string table = "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 MS Gothic;}}";
    // A Shift-JIS pair, escaped or literal, becomes one token with the UTF-16 code (U+3042).
    EXPECT_EQ(Chars(table + "\\f1\\'82\\'a0\\'82\\'a2"), u"\u3042\u3044");
    EXPECT_EQ(Chars(table + "\\f1 \x82\xa0"), u"\u3042");
    // A single byte of the double-byte code page: half-width katakana and ASCII.
    EXPECT_EQ(Chars(table + "\\f1 \\'b1A"), u"\uFF71A");
    // In a single-byte font the bytes come back unchanged and without a code.
    EXPECT_EQ(Chars(table + "\\f0\\'82\\'a0"), u"\x82\xa0");
    // A control word after the lead byte: the byte alone, flag 0, then the word.
    {
        CRtfReader r(table + "\\f1\\'82\\par x");
        std::vector<Tok> t = Tokens(r);
        ASSERT_GE(t.size(), 3u);
        const size_t n = t.size();
        EXPECT_EQ(t[n - 3], (Tok{"\x82", 0, 0}));
        EXPECT_EQ(t[n - 2], (Tok{"\\par", 0, 0}));
        EXPECT_EQ(t[n - 1], (Tok{"x", 1, 'x'}));  // ASCII of the double-byte font carries its code
    }
    // A lead byte before a group brace keeps the groups intact.
    {
        CRtfReader r(table + "{\\b\\f1\\'82}x");
        int f, v;
        for (std::string t; !(t = r.NextToken(&f, &v)).empty();)
            if (t == "x") break;
        EXPECT_EQ(r.IsBold(), 0);
        EXPECT_EQ(r.GetFont(), 0);
    }
    // ... and before an opening brace: the group is opened once, not twice.
    {
        CRtfReader r(table + "{\\f1\\'82{\\b x}y}z");
        int f, v;
        std::string seen;
        for (std::string t; !(t = r.NextToken(&f, &v)).empty();)
            if (t == "y" || t == "z") {
                seen += t;
                seen += static_cast<char>('0' + r.GetFont());
                EXPECT_EQ(r.IsBold(), 0);
            }
        EXPECT_EQ(seen, "y1z0");
    }
    // A lead byte at the very end.
    EXPECT_EQ(Chars(table + "\\f1\\'82"), u"\x82");
    // Null out pointers: no decoding, the caller gets bytes.
    {
        CRtfReader r(table + "\\f1\\'82\\'a0");
        std::string bytes;
        for (std::string t; !(t = r.NextToken(nullptr, nullptr)).empty();)
            if (t.size() == 1) bytes += t;
        EXPECT_EQ(bytes, "\x82\xa0");
    }
    EXPECT_EQ(CharsetToCodePage(128), 932);
    EXPECT_EQ(CharsetToCodePage(129), 949);
    EXPECT_EQ(CharsetToCodePage(130), 1361);
    EXPECT_EQ(CharsetToCodePage(134), 936);
    EXPECT_EQ(CharsetToCodePage(136), 950);
    EXPECT_EQ(CharsetToCodePage(0), 0);
    EXPECT_EQ(CharsetToCodePage(204), 0);
    EXPECT_EQ(CharsetToCodePage(-128), 0);
}

TEST(RtfReader, SaveAndRestoreRewind) {
    CRtfReader r("{\\b ab\\par cd}");
    r.RestoreState(true);  // the start record
    EXPECT_EQ(r.GetPosition(), 0);
    r.RestoreState(true);  // empty: nothing happens
    int f, v;
    r.NextToken(&f, &v);
    r.NextToken(&f, &v);
    EXPECT_EQ(r.NextToken(&f, &v), "a");
    r.SaveState();
    EXPECT_EQ(r.NextToken(&f, &v), "b");
    EXPECT_EQ(r.NextToken(&f, &v), "\\par");
    EXPECT_EQ(r.NextToken(&f, &v), "c");
    r.RestoreState(true);
    EXPECT_EQ(r.NextToken(&f, &v), "b");
    EXPECT_EQ(r.IsBold(), 1);
    r.SaveState();
    r.RestoreState(false);  // dropped, position unchanged
    EXPECT_EQ(r.NextToken(&f, &v), "\\par");
}

TEST(RtfReader, SimplifiedMarkup) {
    const std::string head = "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}}";
    CRtfReader r(head +
                 "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\f0\\fs100\\b a\\b0\\i\\ul b\\ulnone\\strike "
                 "\\{\\u8364?\\up30\\dn\\line\\cf1 c\\par}");
    EXPECT_EQ(r.GetSimplifiedText(),
              "{\\f\\Arial\\0}{\\fs100}{\\b1}a{\\b0}{\\i1}{\\ul1}b{\\ulnone0}{\\strike1}{\\br_o}{\\u8364}{"
              "\\up30}\nc\n");

    // Colours and the colour table do not change the markup.
    CRtfReader a(head + "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\cf1 Hi\\cf0 !\\par}");
    CRtfReader b(head + "{\\colortbl ;\\red0\\green0\\blue255;\\red9\\green9\\blue9;}\\pard Hi\\cf2 !\\par}");
    EXPECT_EQ(a.GetSimplifiedText(), b.GetSimplifiedText());
    // A font index past the table gives an empty name and charset 1.
    CRtfReader c("\\f5 x");
    EXPECT_EQ(c.GetSimplifiedText(), "{\\f\\\\1}x");
}

// Destinations the text cannot show leave no letters, and a picture among them comes back as the word
// "\pict"; the raw bytes of "\binN" are skipped, braces among them too; what follows the closing brace
// of a document is no part of it.
TEST(RtfReader, DestinationsBinaryDataAndTheDocumentsEnd) {
    struct Case {
        std::string rtf;
        std::u16string chars;
        bool picture;
        std::string trailing;
    } cases[] = {
        {"{\\rtf1 Lumi{\\pict\\pngblip\\picw10 89504e47}vex}", u"Lumivex", true, ""},
        {"{\\rtf1 Lumi{\\pict\\bin4 a}{b}vex}", u"Lumivex", true, ""},
        {"{\\rtf1 Lumi{\\pict\\bin99 ab}vex}", u"Lumi", true, ""},  // the count runs past the end
        {"{\\rtf1 Lumi{\\*\\shppict{\\pict 0100}}{\\nonshppict{\\pict 01}}vex}", u"Lumivex", true, ""},
        {"{\\rtf1 Lumi{\\b\\object\\objemb{\\*\\objdata 0102}{\\result x}}vex}", u"Lumivex", true, ""},
        {"{\\rtf1 Lumi{\\info{\\title Secret}}{\\header 1}{\\*\\bkmkstart x}vex}", u"Lumivex", false, ""},
        {"{\\rtf1 Lumi{\\fldinst HYPERLINK}{\\*\\fldinst{x}}vex}", u"Lumivex", false, ""},
        {"{\\rtf1 Lu\\bin3 a}bmi}", u"Lumi", false, ""},  // outside a picture as well
        {"{\\rtf1 Lu\\bin0 mi}", u"Lumi", false, ""},
        {"{\\rtf1 Lumi}}vex\\par}", u"Lumi", false, "}vex\\par}"},
        {"{\\rtf1 Lumi\\}}junk", u"Lumi}", false, "junk"},
        {"{\\rtf1 Lumi\\par}\r\n", u"Lumi", false, "\r\n"},
        {"{\\rtf1 {\\pict\\bin2 }}}Lumi}vex", u"Lumi", true, "vex"},
        {"{\\rtf1 Lumi", u"Lumi", false, ""},  // never closed: all of it is the document
        {"Lumi}vex", u"Lumivex", false, ""},   // no RTF document: no end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        CRtfReader r(c.rtf);
        const std::vector<Tok> tokens = Tokens(r);
        std::u16string chars;
        for (const Tok& t : tokens)
            if (t.text.size() == 1) chars += static_cast<char16_t>(static_cast<unsigned char>(t.text[0]));
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), Tok{"\\pict", 0, 0}) > 0, c.picture);
        EXPECT_EQ(r.GetTrailingText(), c.trailing);
    }
    // The skipped part is inside its group: the group's end restores the state as usual.
    CRtfReader r("{\\rtf1 {\\b\\pict 00}x}");
    int f, v;
    for (std::string t; !(t = r.NextToken(&f, &v)).empty() && t != "x";) {
    }
    EXPECT_EQ(r.IsBold(), 0);
    // A broken escape is the symbol \' and the bytes after it.
    EXPECT_EQ(Tokens("\\'zz"), (std::vector<Tok>{{"\\'", 0, 0}, {"z", 0, 0}, {"z", 0, 0}}));
}

// Object names come from the plain text: UTF-8 of the characters as drawn, on one line.
TEST(RtfReader, PlainText) {
    const std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\viewkind4\\uc1";
    struct Case {
        std::string rtf;
        const char* plain;
    } cases[] = {
        {"{\\rtf1\\pard Hello\\par\r\nWorld\\par}", "Hello World"},
        {"{\\rtf1\\pard Hello\\par World\\line again\\tab x\\par}", "Hello World again x"},
        {"", ""},
        {"{\\rtf1\\pard caf\\'e9  au   lait\\par  }", "caf\u00e9 au lait"},
        // As the program writes typed text: \u codes with one fallback character each.
        {head + "\\pard\\f0 Caf\\u233? M\\u252?ller\\par\r\n}", "Caf\u00e9 M\u00fcller"},
        {head + "\\pard\\f0 \\u196?\\u214?\\u220? Gr\\u246?\\u223?e\\par\r\n}", "\u00c4\u00d6\u00dc Gr\u00f6\u00dfe"},
        // The fallback is as long as \uc says; an escaped byte counts as one character.
        {"{\\rtf1\\pard\\uc2\\u8364 EUx\\uc1\\u8364\\'80y\\uc0\\u8364 z\\par}", "\u20acx\u20acy\u20acz"},
        {"{\\rtf1\\pard\\u-10179?\\u-8704?\\par}", "\U0001F600"},  // a surrogate pair
        // Bytes through the code page of their font: the document's ANSI page, a charset's own page,
        // a double-byte set.
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 A;}}\\pard\\'c4\\'e0\\par}", "\u0414\u0430"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset238 A;}}\\pard\\'9a\\par}", "\u0161"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 A;}}\\pard\\'82\\'a0\\par}", "\u3042"},
        // Font names and ignorable groups are no text.
        {"{\\rtf1{\\fonttbl{\\f0 Caf\\'e9;}}{\\*\\generator W;}\\pard Hi\\par}", "Hi"},
    };
    for (const Case& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.plain) << c.rtf;
}

// Cut every prefix of a rich text and flip bytes: the reader always ends, and the tables stay
// within what the text holds.
TEST(RtfReader, TruncatedAndMutatedInputEnds) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 A;}{\\f1 B;}}{\\colortbl ;\\red1\\green0\\blue7;}"
        "{\\stylesheet{\\s1 H;}}\\pard\\f0\\'82\\'a0\\u12354?\\uc3\\u-1?\\'41{\\b\\f1 x}{\\pict\\bin3 a}b}"
        "{\\*\\shppict{\\pict 00}}{\\info{\\title T}}\\bin2 {}\\par}tail\\par";
    for (size_t n = 0; n <= rtf.size(); ++n) {
        CRtfReader r(rtf.substr(0, n));
        Tokens(r);
        RtfToPlainText(rtf.substr(0, n));
        CRtfReader s(rtf.substr(0, n));
        s.GetSimplifiedText();
    }
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string m = rtf;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const size_t at = (seed >> 8) % m.size();
            static const char kBytes[] = "{}\\'*;0a-9\x82 b";
            m[at] = kBytes[(seed >> 24) % (sizeof kBytes - 1)];
        }
        CRtfReader r(m);
        const auto tokens = Tokens(r, 100000);
        ASSERT_LT(tokens.size(), m.size() + 1) << m;
        ASSERT_LE(r.GetTrailingText().size(), m.size()) << m;
        EXPECT_LE(r.GetFontCount(), static_cast<int>(std::count(m.begin(), m.end(), ';')));
    }
}

// The words that stand for a character come to the layout, the drawing and the simplified markup as that
// character, the way a "\u" word does; a tab, as a word or as a character, comes as a space. NextToken
// itself still gives the words, for the editor.
TEST(RtfReader, SymbolWordsReadAsTheirCharacters) {
    const struct {
        const char* rtf;
        Tok expected;
    } cases[] = {
        {"\\emdash x", {"?", 1, 0x2014}},   {"\\endash x", {"?", 1, 0x2013}},  {"\\bullet x", {"?", 1, 0x2022}},
        {"\\lquote x", {"?", 1, 0x2018}},   {"\\rquote x", {"?", 1, 0x2019}},  {"\\ldblquote x", {"?", 1, 0x201C}},
        {"\\rdblquote x", {"?", 1, 0x201D}}, {"\\~x", {"?", 1, 0x00A0}},        {"\\_x", {"?", 1, 0x2011}},
        {"\\emspace x", {"?", 1, 0x2003}},  {"\\tab x", {" ", 0, 0}},          {"\tx", {" ", 0, 0}},
        {"\\'09x", {" ", 0, 0}},            {"\\par x", {"\\par", 0, 0}},      {"\\zwj x", {"\\zwj", 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        CRtfReader r(c.rtf);
        int f = -7, v = -7;
        const std::string t = r.NextTextToken(&f, &v);
        EXPECT_EQ((Tok{t, f, v}), c.expected);
        // The word's delimiting space is taken, the letter after it is next.
        EXPECT_EQ(r.NextTextToken(nullptr, nullptr), "x");
    }
    EXPECT_EQ(Tokens("\\emdash x"), (std::vector<Tok>{{"\\emdash", 0, 0}, {"x", 0, 0}}));
    // In a double-byte font the tab is the space as that font reads it.
    CRtfReader sjis("{\\fonttbl{\\f0\\fcharset128 Gothic;}}\\f0\\tab  ");
    int f = 0, v = 0;
    std::vector<Tok> read;
    for (std::string t; !(t = sjis.NextTextToken(&f, &v)).empty();) read.push_back({t, f, v});
    ASSERT_GE(read.size(), 2u);
    EXPECT_EQ(read[read.size() - 2], read.back());
    EXPECT_EQ(read.back().text, " ");

    // A text that differs only by such a word changes the markup; the word and its "\u" form do not.
    const std::string head = "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}}\\pard\\f0 ";
    auto markup = [&](const std::string& body) { return CRtfReader(head + body + "\\par}").GetSimplifiedText(); };
    EXPECT_NE(markup("Lu\\emdash mi"), markup("Lumi"));
    EXPECT_EQ(markup("Lu\\emdash mi"), markup("Lu\\u8212?mi"));
    EXPECT_EQ(markup("Lu\\~mi"), markup("Lu\\u160?mi"));
    EXPECT_EQ(markup("Lu\\tab mi"), markup("Lu mi"));
}

// A colour component beyond a byte is kept as its low byte, as the table always did, and is told with the
// number of its entry; an entry without components repeats the colour before it.
TEST(RtfReader, ColourComponentsOutsideAByteAreTold) {
    CRtfReader r("{\\colortbl ;\\red300\\green0\\blue0;;\\red-5\\green255\\blue256;\\red255;}x");
    while (!r.NextToken(nullptr, nullptr).empty()) {
    }
    EXPECT_EQ(r.GetColors(),
              (std::vector<COLORREF>{0, RGB(44, 0, 0), RGB(44, 0, 0), RGB(251, 255, 0), RGB(255, 255, 0)}));
    EXPECT_EQ(r.GetColorComponentsOutOfRange(),
              (std::vector<RtfColorComponent>{{1, "\\red300"}, {3, "\\red-5"}, {3, "\\blue256"}}));
    CRtfReader sound("{\\colortbl ;\\red255\\green0\\blue0;;\\red0\\green0\\blue255;}x");
    while (!sound.NextToken(nullptr, nullptr).empty()) {
    }
    EXPECT_TRUE(sound.GetColorComponentsOutOfRange().empty());
}

// The document model of a text object's formatted text: RTF read and written back, edits by position,
// find and replace, and the inline-texture markers.
#include "engine/text/rich_text_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/text/rtf_reader.h"
#include "engine/text/textured_text.h"
#include "support/text_mutations.h"

namespace fs = std::filesystem;

namespace {

// Exercises the text model and the texture layer on top of it by reading RTF, editing by character
// position, and checking plain text, run formats and the RTF written back. The recurring check is
// stability: RTF written once must come out identical when read and written again, though it may
// differ from the source. Positions count characters of the whole text, and a paragraph break
// takes one position. Textures travel through the same model as marker colours, RGB(1, 0, id),
// while a separate slot list maps each id to its picture, so those tests check text, colours and
// slots together.
std::string RoundTrip(const std::string& rtf) {
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    return doc.GetRtf();
}

CRichTextDocument Read(const std::string& rtf) {
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    return doc;
}

// The reference points into the document, so the document must outlive it. An index past the end
// throws from at() and fails the test instead of reading stray memory.
const CRichTextRun& RunAt(const CRichTextDocument& doc, size_t paragraph, size_t run) {
    return doc.Paragraphs().at(paragraph).runs.at(run);
}

// Leaves both the document group and the font table open. A case must therefore add any further
// font entries first, then close the table with "}", and close the document with a last "}".
const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}";

// Texts the editor or older versions wrote, and hand-made ones with every attribute the model keeps.
struct RtfCase {
    const char* name;
    std::string rtf;
    std::string text;  // the plain text, UTF-8, paragraphs joined by "\n"
};

// The order matters: the mutation test at the end picks its seeds from this list by index (0, 6,
// 9, 14 and 15), so a case inserted in the middle silently changes which texts are mutated.
std::vector<RtfCase> HandWrittenCases() {
    return {
        {"default object",
         kHeader + "}\n\r{\\colortbl ;\\red85\\green170\\blue255;\\red117\\green221\\blue255;}\n\r"
                   "\\pard\\qc\\f0\\fs100\\cf1 Lumivex \\cf2 Text\\par\n\r}\n\r",
         "Lumivex Text"},
        {"new object",
         kHeader +
             "}{\\colortbl "
             ";\\red85\\green170\\blue255;}\n\r\n\r\\viewkind4\\uc1\\pard\\qc\\cf1\\lang1049\\f0\\fs100 "
             "Text 3\\par\n\r}\n\r\n\r",
         "Text 3"},
        {"fonts and sizes",
         kHeader + "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fmodern\\fcharset0 Courier "
                   "New;}}\r\n\\pard\\f0\\fs100 A\\f1\\fs48 "
                   "B\\f2\\fs12 C\\f0\\fs7 D\\par}",
         "ABCD"},
        {"offsets", kHeader + "}\\pard\\fs40 H\\dn8 2\\up0 O\\up12 x\\dn0 y\\par}", "H2Oxy"},
        {"styles",
         kHeader + "}\\pard\\b bold\\b0  \\i it\\i0  \\ul un\\ulnone  \\strike st\\strike0  plain\\par}",
         "bold it un st plain"},
        {"groups restore the format", kHeader + "}\\pard\\fs30 a{\\b\\fs60 b}c\\par}", "abc"},
        {"\\u escapes",
         kHeader + "}\\pard Gr\\u252?\\u223?e \\u8364?\\u-10179?\\u-8704?\\uc2\\u26085\\'93\\'fa\\par}",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\xF0\x9F\x98\x80\xE6\x97\xA5"},
        {"code page 1252", kHeader + "}\\pard caf\\'e9 \\'80\\'96\\par}",
         "caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93"},
        {"cyrillic charset",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\pard\\f0 "
         "\\'cf\\'f0\\'e8\\par}",
         "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"shift-jis charset",
         "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}}\\pard\\f0 "
         "\\'93\\'fa\\'96\\'7b\\par}",
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"escaped characters", kHeader + "}\\pard a\\\\b\\{c\\}d\\tab e\\line f\\~g\\emdash\\par}",
         "a\\b{c}d\te\vf\xC2\xA0g\xE2\x80\x94"},
        {"paragraphs and alignment",
         kHeader + "}\\pard\\qr one\\par\\pard\\qc two\\par\\par\\pard three\\par}", "one\ntwo\n\nthree"},
        {"text after the last paragraph mark", kHeader + "}\\pard one\\par two}", "one\ntwo"},
        {"languages", kHeader + "}\\pard\\lang1033 en\\lang1031 de\\par}", "ende"},
        {"ignored groups",
         kHeader + "}{\\*\\generator Riched20 10.0;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}\\pard "
                   "x{\\*\\bkmkstart a}y{\\pict\\pngblip 89504e47}\\par}",
         "xy"},
        {"binary picture data and text after the end",
         kHeader + "}\\pard x{\\pict\\bin3 }{a}y{\\b\\pict 00}z\\par}tail\\par", "xyz"},
        {"plain resets", kHeader + "}\\pard\\b\\fs60 a\\plain b\\par}", "ab"},
        {"empty", "", ""},
        {"no body", kHeader + "}}", ""},
    };
}

// The first write may renumber fonts and colours and drop what is not kept, so the source is never
// compared with it. Only the first and second output must match byte for byte.
TEST(RichTextModel, HandWrittenTextsKeepTheirTextAndAreStableOnTheSecondPass) {
    for (const RtfCase& c : HandWrittenCases()) {
        SCOPED_TRACE(c.name);
        // The trace above names the case in a failure message, as the loop itself would not tell
        // which text failed.
        const CRichTextDocument doc = Read(c.rtf);
        EXPECT_EQ(doc.GetTextUtf8(), c.text);
        const std::string first = doc.GetRtf();
        const std::string second = RoundTrip(first);
        EXPECT_EQ(second, first);
        // The writer's text reads the same in the renderer's reader.
        EXPECT_EQ(Read(first).GetTextUtf8(), c.text);
    }
}

TEST(RichTextModel, RunsKeepEveryAttribute) {
    // The first run sets each attribute to a value other than its default and the second resets or
    // changes it, so an attribute that leaks from one run into the next shows up. Colour numbers
    // count the empty first entry as 0, which makes \cf2 the colour (200, 10, 20).
    const CRichTextDocument doc = Read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset204 "
        "Arial;}}"
        "{\\colortbl ;\\red1\\green0\\blue7;\\red200\\green10\\blue20;}"
        "\\pard\\qr\\cf2\\lang1049\\f1\\fs72\\b\\i\\ul\\strike\\up9 "
        "A\\cf1\\dn4\\f0\\fs20\\b0\\i0\\ulnone\\strike0\\lang0 B\\par}");
    ASSERT_EQ(doc.Paragraphs().size(), 1u);
    // Alignment 2 stands for \qr; \qc reads as 1.
    EXPECT_EQ(doc.Paragraphs()[0].alignment, 2);
    const CRichTextFormat& a = RunAt(doc, 0, 0).format;
    EXPECT_EQ(a.face, "Arial");
    EXPECT_EQ(a.charset, 204);
    // The size is the \fs number itself, in half points, so 72 means 36 points.
    EXPECT_EQ(a.size, 72);
    EXPECT_TRUE(a.bold && a.italic && a.underline && a.strike);
    EXPECT_FALSE(a.autoColor);
    EXPECT_EQ(a.color, RGB(200, 10, 20));
    EXPECT_EQ(a.offset, 9);
    EXPECT_EQ(a.language, 1049);
    const CRichTextFormat& b = RunAt(doc, 0, 1).format;
    EXPECT_EQ(b.face, "Times New Roman");
    EXPECT_EQ(b.size, 20);
    EXPECT_FALSE(b.bold || b.italic || b.underline || b.strike);
    EXPECT_EQ(b.color, RGB(1, 0, 7));
    EXPECT_EQ(b.offset, -4);
    EXPECT_EQ(b.language, 0);
    // Written back, the same runs come out.
    const CRichTextDocument again = Read(doc.GetRtf());
    // Formats hold the face name and the colour value, not table numbers, so they compare equal
    // even if the writer numbers its tables differently.
    EXPECT_EQ(RunAt(again, 0, 0).format, a);
    EXPECT_EQ(RunAt(again, 0, 1).format, b);
}

TEST(RichTextModel, WriterListsExactlyTheFontsAndColoursInUse) {
    CRichTextDocument doc = Read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Unused;}{\\f1\\fnil\\fcharset0 Arial;}}"
        "{\\colortbl ;\\red9\\green9\\blue9;\\red10\\green20\\blue30;\\red40\\green50\\blue60;}"
        "\\pard\\f1\\cf3 ab\\cf2 cd\\par}");
    std::string rtf = doc.GetRtf();
    // Tables are numbered by first use in the text. Source colour 3 appears first and becomes
    // \cf1, colour 2 stays \cf2, and font 1 becomes \f0 because the unused font is gone. The
    // source gives no size, so \fs24 is the model's default.
    EXPECT_EQ(rtf,
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
              "{\\colortbl ;\\red40\\green50\\blue60;\\red10\\green20\\blue30;}\r\n"
              "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 ab\\cf2 cd\\par\r\n}\r\n");
    // A colour no character shows any more leaves the table.
    doc.SetColor(0, 4, false, RGB(10, 20, 30));
    rtf = doc.GetRtf();
    EXPECT_NE(rtf.find("{\\colortbl ;\\red10\\green20\\blue30;}"), std::string::npos) << rtf;
    // With the automatic flag set no character needs a table entry, so the whole colour table
    // disappears, not just its entries.
    doc.SetColor(0, 4, true, 0);
    EXPECT_EQ(doc.GetRtf().find("colortbl"), std::string::npos);
    CRtfReader reader(doc.GetRtf());
    // Simplified markup carries no colours, so the text with a colour table and the one without
    // must give the same markup.
    EXPECT_EQ(reader.GetSimplifiedText(), CRtfReader(rtf).GetSimplifiedText());
}

// Every sample project's text and the old project fixtures: stable after one pass, same plain text.
TEST(RichTextModel, SampleProjectTextsRoundTrip) {
    std::vector<fs::path> files;
    for (const char* dir : {"/examples", "/tests"})
        for (const auto& e : fs::recursive_directory_iterator(std::string(LUMIVEX_SOURCE_DIR) + dir))
            if (e.path().extension() == ".ini") files.push_back(e.path());
    // Counts the texts actually checked, so the test cannot pass merely because no project file or
    // no matching line was found.
    int texts = 0;
    for (const fs::path& file : files) {
        // Binary mode leaves bytes and line ends as stored; getline then removes only the "\n",
        // which is why a trailing "\r" is cut below.
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. The 6 below is the length of "Text3=".
            if (line.rfind("Text3=", 0) != 0) continue;
            std::string rtf = line.substr(6);
            if (!rtf.empty() && rtf.back() == '\r') rtf.pop_back();
            // A project line holds the RTF with its line breaks replaced by this 14-character
            // marker. Each pass turns one marker back into a line break, and the loop ends because
            // the replacement contains no marker.
            for (size_t p; (p = rtf.find("{_LUMIVEX_BR_}")) != std::string::npos;) rtf.replace(p, 14, "\r\n");
            SCOPED_TRACE(file.string());
            const CRichTextDocument doc = Read(rtf);
            const std::string first = doc.GetRtf();
            EXPECT_EQ(RoundTrip(first), first);
            // Goes through the separate plain-text function, so an error the model makes in both
            // reading and writing cannot hide itself.
            EXPECT_EQ(RtfToPlainText(first), RtfToPlainText(rtf));
            // The letters' geometry reads the same from the written text (apart from the word order
            // of the font words, which the markup records where they stand).
            EXPECT_EQ(Read(first).GetText(), doc.GetText());
            ++texts;
        }
    }
    EXPECT_GE(texts, 3);
}

TEST(RichTextModel, ReplaceTakesTheFormatOfTheRangesFirstCharacter) {
    const std::string rtf = kHeader +
                            "}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                            "\\pard\\qc\\cf1\\fs100 Lumivex \\cf2 Text\\par\\pard second\\par}";
    // "Lumivex Text" fills positions 0 to 11, the break is 12 and "second" is 13 to 18. The range
    // 7 to 14 thus removes the space, "Text", the break and the "s". The end is exclusive, equal
    // bounds insert, and "\r\n" in the new text makes one break, not two.
    struct Case {
        int start, end;
        std::string text;
        std::string expect;
        int paragraphs;
    } cases[] = {
        {0, 7, "Brand", "Brand Text\nsecond", 2},
        {8, 12, "A\r\nB", "Lumivex A\nB\nsecond", 3},
        {0, 19, "all\nnew", "all\nnew", 2},
        {12, 12, "s", "Lumivex Texts\nsecond", 2},
        {7, 14, "", "Lumivexecond", 1},  // across the paragraph break: the paragraphs join
        {-5, 99, "x", "x", 1},           // clamped to the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CRichTextDocument doc = Read(rtf);
        CRichTextFormat first;
        doc.GetRangeFormat(std::max(c.start, 0), std::max(c.start, 0) + 1, first);
        doc.Replace(c.start, c.end, c.text);
        EXPECT_EQ(doc.GetTextUtf8(), c.expect);
        EXPECT_EQ(static_cast<int>(doc.Paragraphs().size()), c.paragraphs);
        // Stability must hold after an edit too, when runs and paragraphs have been split or
        // joined.
        EXPECT_EQ(RoundTrip(doc.GetRtf()), doc.GetRtf());
    }
    // Typed after "Text" (blue): blue; over "Lumivex" (red): red; new paragraphs keep the centring.
    CRichTextDocument doc = Read(rtf);
    doc.Replace(12, 12, "s");
    CRichTextFormat f;
    doc.GetRangeFormat(12, 13, f);
    EXPECT_EQ(f.color, RGB(0, 0, 255));
    // The text now starts "X", break, "Y", so position 2 is the "Y". It must be red like the
    // replaced word although it stands in a new paragraph.
    doc.Replace(0, 7, "X\nY");
    doc.GetRangeFormat(2, 3, f);
    EXPECT_EQ(f.color, RGB(255, 0, 0));
    // The paragraph made by the inserted break copies the alignment of the one it was split from;
    // 1 is \qc.
    EXPECT_EQ(doc.Paragraphs()[1].alignment, 1);
}

TEST(RichTextModel, FindAndReplace) {
    // The colour change splits "Lumivex" into two runs, so finding the whole word proves that the
    // search works on the joined text.
    const std::string rtf = kHeader +
                            "}{\\colortbl ;\\red255\\green0\\blue0;}"
                            "\\pard\\fs100 Lumi\\cf1 vex Text text\\par\\pard Two\\par}";
    struct Case {
        std::string find, replacement;
        // An end of -1 means the end of the text. A match must lie wholly inside the range: "Text"
        // covers 8 to 12, so a start of 9 or an end of 11 misses it.
        int start, end, flags;
        bool found;
        std::string expect;
    } cases[] = {
        {"Text", "Word", 0, -1, kFindDown | kFindMatchCase, true, "Lumivex Word text\nTwo"},
        {"text", "word", 0, -1, kFindDown | kFindMatchCase, true, "Lumivex Text word\nTwo"},
        {"text", "word", 0, -1, kFindDown, true, "Lumivex word text\nTwo"},             // without case
        {"text", "word", 0, -1, 0, true, "Lumivex Text word\nTwo"},                     // upward: the last
        {"Lumivex", "L", 0, -1, kFindDown | kFindMatchCase, true, "L Text text\nTwo"},  // across runs
        {"text\r\nTwo", "!", 0, -1, kFindDown | kFindMatchCase, true, "Lumivex Text !"},
        {"Text", "x", 9, -1, kFindDown | kFindMatchCase, false,
         "Lumivex Text text\nTwo"},  // before the range
        {"Text", "x", 0, 11, kFindDown | kFindMatchCase, false, "Lumivex Text text\nTwo"},  // past its end
        {"ex", "x", 0, -1, kFindDown | kFindWholeWord, false, "Lumivex Text text\nTwo"},
        {"par", "x", 0, -1, kFindDown, false, "Lumivex Text text\nTwo"},  // control words are no text
        {"", "x", 0, -1, kFindDown, false, "Lumivex Text text\nTwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find + " -> " + c.replacement);
        CRichTextDocument doc = Read(rtf);
        // One call replaces at most one match. When nothing is found, an empty search text
        // included, it returns false and the text stays as it was.
        EXPECT_EQ(doc.FindReplace(c.find, c.replacement, c.start, c.end, c.flags), c.found);
        EXPECT_EQ(doc.GetTextUtf8(), c.expect);
    }
    // The replacement takes the format of the match's first character.
    CRichTextDocument doc = Read(rtf);
    doc.FindReplace("vex", "VEX", 0, -1, kFindDown | kFindMatchCase);
    CRichTextFormat f;
    // The returned mask has a bit for each attribute that is the same over the whole range. The
    // colour bit is checked first because the colour read afterwards stands for the range only if
    // that bit is set.
    EXPECT_EQ(doc.GetRangeFormat(4, 7, f) & kRtfColor, kRtfColor);
    EXPECT_EQ(f.color, RGB(255, 0, 0));
}

TEST(RichTextModel, RangeFormatReportsMixedAttributes) {
    CRichTextDocument doc = Read(kHeader + "}\\pard\\fs40 ab\\fs60\\up3 cd\\par}");
    CRichTextFormat f;
    // "ab" has size 40 and no offset, "cd" has size 60 and offset 3, so over all four characters
    // the size and offset bits are clear while bold, equally off everywhere, stays set.
    unsigned uniform = doc.GetRangeFormat(0, 4, f);
    EXPECT_EQ(uniform & (kRtfSize | kRtfOffset), 0u);
    EXPECT_EQ(uniform & kRtfBold, kRtfBold);
    EXPECT_EQ(doc.GetRangeFormat(2, 4, f), static_cast<unsigned>(kRtfAll));
    EXPECT_EQ(f.size, 60);
    // An empty range answers the insertion format: the character before it.
    doc.GetRangeFormat(2, 2, f);
    EXPECT_EQ(f.size, 40);
    // Nothing stands before position 0, so the answer comes from the first character instead.
    doc.GetRangeFormat(0, 0, f);
    EXPECT_EQ(f.size, 40);
    CRichTextFormat bold;
    bold.bold = true;
    // A size that must not arrive: the mask passed below names bold only.
    bold.size = 99;
    doc.ApplyFormat(1, 3, bold, kRtfBold);
    EXPECT_EQ(doc.GetText(), U"abcd");
    doc.GetRangeFormat(1, 3, f);
    EXPECT_TRUE(f.bold);
    // Characters 1 and 2 still have sizes 40 and 60. Had the 99 been applied, the range would be
    // uniform and this bit would be set.
    EXPECT_EQ(doc.GetRangeFormat(1, 3, f) & kRtfSize, 0u);  // only bold changed
    doc.GetRangeFormat(0, 1, f);
    EXPECT_FALSE(f.bold);
}

// ---- Textures ---------------------------------------------------------------------------------------

CTexturedText Textured(const std::string& rtf) {
    CTexturedText t;
    // Only the document is filled. Marker colours in the RTF do not create slots here, so tests
    // that start from markers add the slots themselves.
    t.Document().SetRtf(rtf);
    return t;
}

// The words cover positions 0 to 3, 4 to 7 and 8 to 13. Their colour (200, 0, 0) is an ordinary
// one, not a marker.
const std::string kWords = kHeader + "}{\\colortbl ;\\red200\\green0\\blue0;}\\pard\\cf1 one two three\\par}";

TEST(TexturedText, ApplyingTexturesReusesSpecsAndDropsUnusedOnes) {
    CTexturedText t = Textured(kWords);
    // The return value is the texture's id, the blue part of its marker colour, not its place in
    // the slot list.
    EXPECT_EQ(t.ApplyTexture(0, 3, "/img/a.png"), 1);
    EXPECT_EQ(t.ApplyTexture(8, 13, "/img/a.png"), 1);  // the same picture again
    ASSERT_EQ(t.Textures().size(), 1u);
    EXPECT_EQ(t.Textures()[0].m_spec, "/img/a.png");
    EXPECT_EQ(t.GetRangeTextureId(0, 3), 1);
    EXPECT_EQ(t.GetRangeTextureId(8, 13), 1);
    // The range takes in the space after "one", which still has the ordinary colour, so no single
    // id describes it.
    EXPECT_EQ(t.GetRangeTextureId(0, 4), -1);  // mixed colours
    EXPECT_EQ(t.GetRangeTextureId(4, 7), -1);  // a real colour
    // A second picture on all letters of the first: the first leaves the list at once.
    EXPECT_EQ(t.ApplyTexture(4, 7, "/img/b.png"), 2);
    // This overwrites the last characters marked with id 1, and the unused slot is dropped. The
    // remaining slot keeps id 2 although it is now first in the list, since the characters refer
    // to the id.
    EXPECT_EQ(t.ApplyTexture(0, 13, "/img/b.png"), 2);
    ASSERT_EQ(t.Textures().size(), 1u);
    EXPECT_EQ(t.Textures()[0].m_slotId, 2);
    // The written text has exactly the colours in use: the marker alone.
    EXPECT_NE(t.Document().GetRtf().find("{\\colortbl ;\\red1\\green0\\blue2;}"), std::string::npos);
    // The smallest free id is given next.
    EXPECT_EQ(t.ApplyTexture(0, 3, "/img/c.png"), 1);
    // ApplyTextureIndex takes a place in the list, so the id must first be turned into one. An
    // index outside the list, as below, is refused.
    EXPECT_TRUE(t.ApplyTextureIndex(3, 7, t.FindTextureIndex(1)));
    EXPECT_EQ(t.GetRangeTextureId(0, 7), 1);
    EXPECT_FALSE(t.ApplyTextureIndex(0, 3, 5));
    EXPECT_FALSE(t.ApplyTextureIndex(0, 3, -1));
}

TEST(TexturedText, AllIdsTakenLeavesTheTextUnchanged) {
    std::string rtf = kHeader + "}{\\colortbl ;";
    std::string body;
    // Uses up each id from 1 to 255, the range one colour byte leaves once 0 is excluded, with one
    // character per id. The space after the colour number is only its delimiter, so the text is
    // exactly 255 letters.
    for (int id = 1; id <= 255; ++id) {
        rtf += "\\red1\\green0\\blue" + std::to_string(id) + ";";
        body += "\\cf" + std::to_string(id) + " x";
    }
    rtf += "}\\pard" + body + "\\par}";
    CTexturedText t = Textured(rtf);
    for (int id = 1; id <= 255; ++id) {
        CTextureSlot s;
        s.m_slotId = id;
        s.m_spec = "t" + std::to_string(id);
        t.Textures().push_back(s);
    }
    const std::string before = t.Document().GetRtf();
    // A new picture needs a free id and there is none. The call must fail before touching either
    // the text or the list, as the next two checks confirm.
    EXPECT_EQ(t.ApplyTexture(0, 1, "new"), -1);
    EXPECT_EQ(t.Document().GetRtf(), before);
    EXPECT_EQ(t.Textures().size(), 255u);
    // No new id is needed here. Character 0 moves from marker 1 to marker 7, which leaves id 1
    // without characters, so its slot goes and 254 remain.
    EXPECT_EQ(t.ApplyTexture(0, 1, "t7"), 7);  // an existing spec still works
    EXPECT_EQ(t.Textures().size(), 254u);      // and texture 1 lost its only character
}

TEST(TexturedText, RemovingATextureEditsTheModelOnly) {
    // Colour 2 is the marker of texture 5; the user typed the literal text "\cf2 " and "\cf3\".
    CTexturedText t = Textured(kHeader +
                               "}{\\colortbl ;\\red10\\green0\\blue0;\\red1\\green0\\blue5;"
                               "\\red30\\green0\\blue0;\\red40\\green0\\blue0;}"
                               "\\pard\\cf1 a\\cf2 b\\cf3 c\\cf4 d\\cf0  \\\\cf2 \\\\cf3\\\\\\cf2 e\\par}");
    // Gives both ids a slot, but only 5 has characters in the text.
    for (int id : {5, 6}) {
        CTextureSlot s;
        s.m_slotId = id;
        s.m_spec = "s" + std::to_string(id);
        t.Textures().push_back(s);
    }
    // The marker is used by "b" and "e". The typed "\cf2" and "\cf3\" are plain characters that
    // merely look like control words; they must survive, as must the numbering of the other
    // colours.
    EXPECT_TRUE(t.RemoveTexture(5));
    EXPECT_EQ(t.Document().GetTextUtf8(), "abcd \\cf2 \\cf3\\e");
    EXPECT_TRUE(t.Textures().empty());  // 6 was never used: purged too
    CRichTextFormat f;
    // Positions 0, 2 and 3 are "a", "c" and "d". Their colours must stay correct even though the
    // marker entry between them has left the table and later entries may get new numbers.
    const int expect[][2] = {{0, RGB(10, 0, 0)}, {2, RGB(30, 0, 0)}, {3, RGB(40, 0, 0)}};
    for (const auto& [pos, colour] : expect) {
        t.Document().GetRangeFormat(pos, pos + 1, f);
        EXPECT_EQ(f.color, static_cast<COLORREF>(colour)) << pos;
    }
    t.Document().GetRangeFormat(1, 2, f);
    EXPECT_TRUE(f.autoColor);  // the texture's characters get the default colour
    t.Document().GetRangeFormat(16, 17, f);
    EXPECT_TRUE(f.autoColor);
    EXPECT_EQ(t.Document().GetRtf().find("blue5"), std::string::npos);
    // The id has no slot any more, so a second removal reports false.
    EXPECT_FALSE(t.RemoveTexture(5));
    EXPECT_FALSE(t.RemoveTexture(-1));
}

// Pictures whose names differ only in letter case are two files: each part of the text keeps its own.
TEST(TexturedText, NamesInOtherLetterCaseAreOtherPictures) {
    CTexturedText t = Textured(kWords);
    EXPECT_EQ(t.ApplyTexture(0, 3, "tex/A.png"), 1);
    EXPECT_EQ(t.ApplyTexture(4, 7, "tex/a.png"), 2);
    ASSERT_EQ(t.Textures().size(), 2u);
    EXPECT_EQ(t.Textures()[1].m_spec, "tex/a.png");
    EXPECT_EQ(t.GetRangeTextureId(0, 3), 1);
    EXPECT_EQ(t.GetRangeTextureId(4, 7), 2);
}

TEST(TexturedText, LookupsAndPaths) {
    CTexturedText t = Textured(kWords);
    t.ApplyTexture(0, 3, "a");
    t.ApplyTexture(4, 7, "b");
    // Lookup by id and by spec both return a place in the list, here 1 for the second picture, and
    // -1 when nothing matches.
    EXPECT_EQ(t.FindTextureIndex(2), 1);
    EXPECT_EQ(t.FindTextureIndex(-1), -1);
    EXPECT_EQ(t.FindTextureIndex(9), -1);
    EXPECT_EQ(t.FindTextureBySpec("b"), 1);
    EXPECT_EQ(t.FindTextureBySpec("B"), -1);  // another file
    EXPECT_EQ(t.FindTextureBySpec("c"), -1);
    // SetTexturePath takes an id, so this changes the second slot. The ids -1 and 9 in the next
    // calls belong to no slot and change nothing.
    t.SetTexturePath(2, "c");
    t.SetTexturePath(-1, "x");
    t.SetTexturePath(9, "x");
    EXPECT_EQ(t.Textures()[1].m_spec, "c");
    EXPECT_EQ(t.Textures()[0].m_spec, "a");
    // Purging keeps the one asked for even without characters.
    t.ApplyTexture(0, 7, "c");
    // "c" is found under id 2 and used again, which takes the last characters from "a", so only
    // one slot is left.
    EXPECT_EQ(t.Textures().size(), 1u);
    // An ordinary colour with red 1 and green 0 would read as a marker, so its red is lowered to
    // 0. Green 1 already rules out a marker, and the next colour stays as it is.
    EXPECT_EQ(CTexturedText::RealColor(RGB(1, 0, 200)), RGB(0, 0, 200));
    EXPECT_EQ(CTexturedText::RealColor(RGB(1, 1, 200)), RGB(1, 1, 200));
}

// Project files hold the RTF: damaged texts must never crash the model, and what it writes is stable.
TEST(RichTextModel, MutatedRtfIsReadSafelyAndWrittenStably) {
    // A fixed seed makes each run try the same texts, so a failure can be repeated.
    std::mt19937 random(20261215);
    const std::string seeds[] = {HandWrittenCases()[0].rtf, HandWrittenCases()[6].rtf,
                                 HandWrittenCases()[9].rtf, HandWrittenCases()[14].rtf,
                                 HandWrittenCases()[15].rtf};
    // Characters that steer the reader, plus a null byte and a lone UTF-8 lead byte. Because of
    // the null, the view below is built with an explicit size; a length found by scanning would
    // stop there.
    const char specials[] = {'\\', '{', '}', '\'', ' ', '\0', '\xC3', 'u', '-', '9', '*'};
    for (int round = 0; round < 3000; ++round) {
        std::string rtf = seeds[round % std::size(seeds)];
        MutateText(rtf, random, std::string_view(specials, sizeof specials));
        CRichTextDocument doc = Read(rtf);
        const std::string first = doc.GetRtf();
        // Stops at the first failure and prints the damaged text that caused it.
        ASSERT_EQ(RoundTrip(first), first) << rtf;
        doc.FindReplace("e", "\xE2\x82\xAC\r\n", 0, -1, kFindDown);
        // Damage can leave fewer than three characters, so this also relies on Replace clamping
        // its range to the text.
        doc.Replace(1, 3, "x");
        ASSERT_EQ(RoundTrip(doc.GetRtf()), doc.GetRtf());
    }
}

}  // namespace

#include "engine/text/text_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/load_account.h"
#include "engine/object_3d.h"
#include "engine/scene_test_helpers.h"
#include "engine/text/font_3d.h"
#include "engine/text/glyph_geometry.h"
#include "platform/fonts.h"
#include "text_test_helpers.h"

using engine_test::CTestScene;

namespace {

std::string Rtf(const std::string& body, const std::string& fonts = "{\\f0\\fnil\\fcharset0 Arial;}") {
    return "{\\rtf1\\ansi{\\fonttbl" + fonts + "}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n\\pard\\f0 " +
           body + "}\r\n";
}

// Counts the glyph lists the layout compiles, while the geometry goes to GL as usual.
class CCountingSink : public CForwardingSink {
public:
    using CForwardingSink::CForwardingSink;
    void NewList(GLuint list) override {
        ++lists;
        CForwardingSink::NewList(list);
    }
    int lists = 0;
};

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene = std::make_unique<CTestScene>(64, 64);
        m_object = std::make_unique<C3DObject>();
    }
    void TearDown() override {
        m_object.reset();
        m_scene.reset();
    }
    C3DFont& Font(int id) {
        const int i = m_object->FindFontIndex(id);
        EXPECT_GE(i, 0);
        return m_object->m_fonts[i];
    }
    std::unique_ptr<CTestScene> m_scene;
    std::unique_ptr<C3DObject> m_object;
};

}  // namespace

TEST_F(TextLayout, DefaultTextIsLaidOutInTheLiberationSerifFace) {
    // A new object carries its default text, in Times New Roman.
    C3DObject& o = *m_object;
    ASSERT_EQ(o.m_fonts.size(), 1u);
    EXPECT_EQ(o.m_fonts[0].m_faceName, "Times New Roman");
    ASSERT_NE(Get3DFontFace(o.m_fonts[0]), nullptr);
    EXPECT_NE(Get3DFontFace(o.m_fonts[0])->GetMatch().path.find("LiberationSerif"), std::string::npos);
    EXPECT_EQ(o.m_lineCount, 1);
    EXPECT_EQ(o.m_tallestFontId, o.m_fonts[0].m_id);
    EXPECT_GT(o.m_textWidth, 3.0f);
    // The line height is about one outline height; ascent and descent split it.
    const C3DFont& f = o.m_fonts[0];
    EXPECT_NEAR(f.m_height, 1.0f, 0.1f);
    EXPECT_NEAR(f.m_ascent + f.m_descent, f.m_height, 0.1f);
    EXPECT_GT(f.m_ascent, 2 * f.m_descent);
}

TEST_F(TextLayout, OneAndTwoParagraphMeasurements) {
    C3DObject& o = *m_object;
    o.SetRtfText(Rtf("\\fs100 AV\\par"), nullptr, 0);
    ASSERT_EQ(o.m_fonts.size(), 1u);
    const C3DFont& f = o.m_fonts[0];
    EXPECT_EQ(o.m_lineCount, 1);
    EXPECT_FLOAT_EQ(o.m_textHeight, 0.5f * f.m_height);
    EXPECT_FLOAT_EQ(o.m_textWidth, f.Advance('A') + f.Advance('V'));
    EXPECT_GT(f.Advance('A'), 0.5f);
    EXPECT_EQ(f.Advance('B'), 0.0f);  // only the glyphs the text uses are built

    // Two paragraphs, the second wider at size 200; the last one without \par does not count.
    o.m_lineSpacing = 0.9f;
    o.SetRtfText(Rtf("A\\par\\fs200 AA\\par AAAAAAAAAA"), nullptr, 0);
    EXPECT_EQ(o.m_lineCount, 2);
    EXPECT_FLOAT_EQ(o.m_textHeight, 0.9f * f.m_height + 0.5f * f.m_height);
    EXPECT_FLOAT_EQ(o.m_textWidth, 4 * o.m_fonts[0].Advance('A'));

    // Without \fs the size is 100; \u characters use their code.
    o.SetRtfText(Rtf("\\u8364?\\par"), nullptr, 0);
    EXPECT_GT(o.m_fonts[0].Advance(0x20AC), 0.4f);
    EXPECT_FLOAT_EQ(o.m_textWidth, o.m_fonts[0].Advance(0x20AC));
}

TEST_F(TextLayout, GlyphListsAreBuiltOnce) {
    C3DObject& o = *m_object;
    CCountingSink counter(GetGlyphSink());
    IGlyphSink* old = SetGlyphSink(&counter);
    o.SetRtfText(Rtf("Hello\\par"), nullptr, 0);
    EXPECT_EQ(counter.lists, 4);  // H e l o
    counter.lists = 0;
    o.SetRtfText(Rtf("Hello\\par"), nullptr, 0);
    EXPECT_EQ(counter.lists, 0);
    o.SetRtfText(Rtf("Help\\par"), nullptr, 0);
    EXPECT_EQ(counter.lists, 1);  // p
    SetGlyphSink(old);
}

TEST_F(TextLayout, StylesMakeFontsAndUnusedOnesAreFreed) {
    C3DObject& o = *m_object;
    o.SetRtfText(Rtf("plain {\\b bold} {\\i\\ul it}\\par"), nullptr, 0);
    // Every style word resolves a font: \i alone makes one before \ul makes the next.
    ASSERT_EQ(o.m_fonts.size(), 4u);
    ASSERT_EQ(o.m_styleTable.size(), 1u);
    EXPECT_EQ(Font(o.m_styleTable[0][1]).m_italic, 1);
    const int plain = o.m_styleTable[0][0];
    const int bold = o.m_styleTable[0][2];
    const int italicUnderline = o.m_styleTable[0][1 + 8];
    EXPECT_NE(plain, bold);
    EXPECT_NE(bold, italicUnderline);
    EXPECT_EQ(Font(bold).m_bold, 1);
    EXPECT_EQ(Font(italicUnderline).m_italic, 1);
    EXPECT_EQ(Font(italicUnderline).m_underline, 1);
    EXPECT_EQ(o.m_styleTable[0][4], -1);

    // The same request gives the same key; another flag another record; keys are never reused.
    EXPECT_EQ(Find3DFont(o, nullptr, "Arial", 0, 0, 1, 0, 0), bold);
    const int strike = Find3DFont(o, nullptr, "Arial", 0, 0, 1, 0, 1);
    EXPECT_NE(strike, bold);
    EXPECT_GT(strike, italicUnderline);

    o.SetRtfText(Rtf("plain again\\par"), nullptr, 0);
    ASSERT_EQ(o.m_fonts.size(), 1u);
    EXPECT_EQ(o.m_fonts[0].m_id, plain);
    EXPECT_EQ(o.FindFontIndex(bold), -1);
}

TEST_F(TextLayout, TallestFontAndFontsOutsideTheTable) {
    C3DObject& o = *m_object;
    // A font the table does not list still gets a record and a style entry; its name is empty, so
    // fontconfig's default face stands in.
    o.SetRtfText(Rtf("a\\f1 b\\par", "{\\f0 Arial;}"), nullptr, 0);
    EXPECT_EQ(o.m_styleTable.size(), 2u);
    EXPECT_EQ(o.m_fonts.size(), 2u);
    EXPECT_EQ(o.m_lineCount, 1);
    // A text without a font table is laid out too.
    o.SetRtfText("abc\\par", nullptr, 0);
    EXPECT_EQ(o.m_lineCount, 1);
    EXPECT_GT(o.m_textWidth, 1.0f);
}

TEST_F(TextLayout, DoubleByteFontUsesItsUnicodeRanges) {
    C3DObject& o = *m_object;
    const int key = Find3DFont(o, nullptr, "MS Gothic", 128, 0, 0, 0, 0);
    const C3DFont& f = Font(key);
    // No Japanese face is installed: fontconfig's choice answers with its own ranges, which end
    // below 65536, and the glyphs that may be built cover them.
    EXPECT_GT(f.m_glyphCount, 0x2000);
    EXPECT_LT(f.m_glyphCount, 65536);
    EXPECT_NE(f.m_glyphs, nullptr);
    o.SetRtfText(Rtf("\\f0\\'82\\'a0A\\par", "{\\f0\\fcharset128 MS Gothic;}"), nullptr, 0);
    EXPECT_EQ(o.m_lineCount, 1);
    const C3DFont& g = o.m_fonts.back();
    EXPECT_GT(g.Advance('A'), 0.3f);  // the ASCII byte of the double-byte font, built wide
}

namespace {
std::vector<std::string> g_Loaded;
void RecordingLoader(CTextureSlot& slot, const std::string& spec) {
    g_Loaded.push_back(spec);
    slot.m_spec = spec;
}
}  // namespace

TEST_F(TextLayout, InlineTexturesFollowTheEditorsList) {
    C3DObject& o = *m_object;
    g_Loaded.clear();
    SetInlineTextureLoader(&RecordingLoader);
    CTextureSlot a, b;
    a.m_slotId = 3;
    a.m_spec = "a.png";
    b.m_slotId = 7;
    b.m_spec = "b.png";
    std::vector<CTextureSlot*> list{&a, &b};
    o.SetRtfText(Rtf("x\\par"), &list, 0);
    ASSERT_EQ(o.m_inlineTextures.size(), 2u);
    EXPECT_EQ(o.m_inlineTextures[0].m_wrapS, GL_REPEAT);
    EXPECT_EQ(o.m_inlineTextures[1].m_slotId, 7);
    EXPECT_EQ(g_Loaded, (std::vector<std::string>{"a.png", "b.png"}));

    b.m_spec = "c.png";
    o.SetRtfText(Rtf("x\\par"), &list, 0);  // no recheck: kept
    EXPECT_EQ(g_Loaded.size(), 2u);
    o.SetRtfText(Rtf("x\\par"), &list, 1);  // recheck: the changed one is rebuilt
    EXPECT_EQ(g_Loaded.back(), "c.png");
    EXPECT_EQ(g_Loaded.size(), 3u);

    std::vector<CTextureSlot*> onlyB{&b};
    o.SetRtfText(Rtf("x\\par"), &onlyB, 0);
    ASSERT_EQ(o.m_inlineTextures.size(), 1u);
    EXPECT_EQ(o.m_inlineTextures[0].m_slotId, 7);

    const int lines = o.m_lineCount;
    const size_t fonts = o.m_fonts.size();
    o.SetRtfText("", &list, 0);  // empty text: textures go, the rest stays
    EXPECT_TRUE(o.m_inlineTextures.empty());
    EXPECT_EQ(o.m_lineCount, lines);
    EXPECT_EQ(o.m_fonts.size(), fonts);
    SetInlineTextureLoader(nullptr);
}

// Display lists are made for the glyphs a text uses, not for a whole code page per font, and objects of
// the same font share them: a hundred text objects must not cost a hundred font loads and millions of
// reserved list names.
TEST_F(TextLayout, GlyphListsAreMadePerGlyphAndSharedBetweenObjectsOfOneFont) {
    const std::string text = Rtf("AVA\\par");
    std::vector<std::unique_ptr<C3DObject>> objects;
    for (int i = 0; i < 100; ++i) {
        objects.push_back(std::make_unique<C3DObject>());
        objects.back()->SetRtfText(text, nullptr, 0);
        ASSERT_EQ(objects.back()->m_fonts.size(), 1u);
        EXPECT_EQ(objects.back()->m_glyphFailures, 0);
    }
    std::shared_ptr<C3DGlyphSet> shared = objects[0]->m_fonts[0].m_glyphs;
    ASSERT_NE(shared, nullptr);
    for (const auto& o : objects) EXPECT_EQ(o->m_fonts[0].m_glyphs, shared);
    EXPECT_EQ(shared->BuiltGlyphs(), 2u);  // 'A' and 'V', once for all objects
    EXPECT_FLOAT_EQ(objects[99]->m_textWidth, 2 * shared->Advance('A') + shared->Advance('V'));

    // Only a handful of list names are taken: the next free name is a small number.
    const GLuint next = glGenLists(1);
    EXPECT_GT(next, 0u);
    EXPECT_LT(next, 1000u);
    glDeleteLists(next, 1);

    // The lists go with the last object that uses them.
    std::weak_ptr<C3DGlyphSet> watch = shared;
    const GLuint listA = shared->List('A');
    EXPECT_TRUE(glIsList(listA));
    shared.reset();
    objects.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(glIsList(listA));
}

TEST_F(TextLayout, ObjectsOfOtherFontsOrStylesGetTheirOwnGlyphSets) {
    C3DObject other;
    m_object->SetRtfText(Rtf("A\\par"), nullptr, 0);
    other.SetRtfText(Rtf("\\b A\\par"), nullptr, 0);
    ASSERT_FALSE(m_object->m_fonts.empty());
    ASSERT_FALSE(other.m_fonts.empty());
    EXPECT_NE(m_object->m_fonts[0].m_glyphs, other.m_fonts.back().m_glyphs);
}

// A font measured again once its glyph sets are gone (a project loaded anew) gets the metrics of its
// first measuring, and each font and style its own.
TEST_F(TextLayout, MeasuredAgainAFontKeepsItsOwnMetrics) {
    struct Font {
        const char* face;
        int bold;
    };
    const Font fonts[] = {{"Liberation Serif", 0}, {"Liberation Serif", 1}, {"DejaVu Sans", 0}};
    auto measure = [](const Font& f) {
        const std::shared_ptr<C3DGlyphSet> set = FindGlyphSet(f.face, 0, 0, f.bold, 0, 0);
        return std::vector<float>{static_cast<float>(set->m_glyphCount), set->m_height, set->m_ascent,
                                  set->m_descent, set->m_maxCharWidth};
    };
    std::vector<std::vector<float>> first;
    for (const Font& f : fonts) first.push_back(measure(f));  // each set is gone again at once
    EXPECT_NE(first[0], first[1]) << "bold letters are wider";
    EXPECT_NE(first[0], first[2]);
    for (int k = 2; k >= 0; --k) EXPECT_EQ(measure(fonts[k]), first[k]) << fonts[k].face << " " << fonts[k].bold;
}

// What a text cannot show is named in the load account: letters coloured as an inline texture the
// object does not have (the colour \red1\green0\blueN names texture N), and characters after the last
// line end, which are never drawn (a text that is not RTF at all has none).
TEST_F(TextLayout, LettersTheTextCannotShowAreNamed) {
    C3DObject& o = *m_object;
    SetInlineTextureLoader(&RecordingLoader);
    auto textured = [](int id, const std::string& body) {
        return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}{\\colortbl ;\\red1\\green0\\blue" +
               std::to_string(id) + ";\\red9\\green9\\blue9;}\\pard\\f0 " + body + "}";
    };
    CTextureSlot one;
    one.m_slotId = 1;
    one.m_spec = "one.png";
    const std::vector<CTextureSlot*> withOne{&one};
    struct Case {
        const char* what;
        std::string rtf;
        const std::vector<CTextureSlot*>* textures;
        std::vector<CLoadFailure> expected;
    };
    const std::string undrawnRtf = "the text's last line has no line end, so it is not drawn";
    const std::string notRtf = "the text is not RTF and has no line end, so nothing of it is drawn";
    const std::string noTexture = "the text's colours name it, but the project has no such texture";
    const std::string noFont = "the text's letters use it, but its font table has no such font";
    const std::string noSize = "a letter size of 0 or less leaves nothing to draw";
    const Case cases[] = {
        {"texture present", textured(1, "\\cf1 Ab\\par"), &withOne, {}},
        {"texture missing", textured(1, "\\cf1 Ab\\par"), nullptr,
         {{CLoadFailure::kTextTexture, "Texture id 1", noTexture}}},
        {"id 0", textured(0, "\\cf1 Ab\\par"), &withOne, {{CLoadFailure::kTextTexture, "Texture id 0", noTexture}}},
        {"id 255", textured(255, "\\cf1 Ab\\par"), &withOne,
         {{CLoadFailure::kTextTexture, "Texture id 255", noTexture}}},
        // Only letters drawn with it count: a blank, or a colour word that is followed by another.
        {"unused colour", textured(5, "\\cf1 \\cf2 Ab\\par"), &withOne, {}},
        {"blank only", textured(5, "A\\cf1  \\par"), &withOne, {}},
        {"no line end", Rtf("Lumi\\par Vex"), nullptr, {{CLoadFailure::kText, "\"Vex\"", undrawnRtf}}},
        {"trailing blanks and braces", Rtf("Lumi\\par  {}  "), nullptr, {}},
        {"plain text", "Lumivex plain", nullptr, {{CLoadFailure::kText, "\"Lumivex plain\"", notRtf}}},
        {"broken RTF", "{garbage", nullptr, {{CLoadFailure::kText, "\"garbage\"", notRtf}}},
        {"plain text with line ends", "Lumi\\par", nullptr, {}},
        // A colour number beyond the colour table; colour 0 is the automatic one, table or not.
        {"colour beyond the table", Rtf("\\cf9 Ab\\par"), nullptr,
         {{CLoadFailure::kText, "Colour 9", "the text's letters use it, but its colour table has no such colour"}}},
        {"automatic colour", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\pard\\f0\\cf0 Ab\\par}", nullptr,
         {}},
        // A font number beyond the font table would draw in a face nobody chose; a text without a font
        // table is drawn in the default face, whatever font it names.
        {"font beyond the table", Rtf("\\f3 Ab\\par {\\f1 c}\\par"), nullptr,
         {{CLoadFailure::kText, "Font 3", noFont}, {CLoadFailure::kText, "Font 1", noFont}}},
        {"font beyond the table, not used", Rtf("\\f3 \\f0 Ab\\par"), nullptr, {}},
        {"second font", Rtf("\\f1 Ab\\par", "{\\f0 Arial;}{\\f1 DejaVu Sans;}"), nullptr, {}},
        {"no font table", "{\\rtf1\\pard\\f2 Ab\\par}", nullptr, {}},
        // A size below 1 leaves nothing of the letters to see.
        {"size 0", Rtf("\\fs0 Ab\\par"), nullptr, {{CLoadFailure::kText, "\\fs0", noSize}}},
        {"negative size", Rtf("\\fs-20 Ab\\fs20 c\\par"), nullptr, {{CLoadFailure::kText, "\\fs-20", noSize}}},
        {"size 0, blanks only", Rtf("A\\fs0  \\fs1 b\\par"), nullptr, {}},
        // A colour component beyond a byte would draw its low byte, in any entry of the table; an entry
        // without components repeats the colour before it, as written.
        {"colour components beyond a byte",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red300\\green0\\blue0;\\red9\\green-5\\blue9;}\\pard\\f0 Ab\\par}",
         nullptr,
         {{CLoadFailure::kText, "Colour table entry 1", "\\red300 is outside 0..255"},
          {CLoadFailure::kText, "Colour table entry 2", "\\green-5 is outside 0..255"}}},
        {"entry repeating the colour before it",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;;}\\pard\\f0\\cf2 Ab\\par}", nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_LoadAccount.Clear();
        o.SetRtfText(c.rtf, c.textures, 1);
        EXPECT_EQ(g_LoadAccount.Entries(), c.expected);
    }
    g_LoadAccount.Clear();
    SetInlineTextureLoader(nullptr);
}

// What the reader meets that the text cannot draw fails the text by name: pictures and binary data,
// letters after the document's end, sizes that leave nothing to draw, codes that are no characters,
// broken escapes and an unknown code page. Destinations that are never text (document information,
// ignorable groups) and blanks after the end are left out without a word. Where a text is drawn,
// it is laid out as the letters it shows: the skipped parts take no room.
TEST_F(TextLayout, WhatTheReaderCannotDrawIsNamed) {
    C3DObject& o = *m_object;
    const std::string sjis = "{\\f0\\fnil\\fcharset128 MS Gothic;}";
    auto withCodePage = [](int codePage, const std::string& body) {
        return "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage) +
               "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\pard\\f0 " + body + "}";
    };
    auto text = [](const std::string& subject, const std::string& reason) {
        return CLoadFailure{CLoadFailure::kText, subject, reason};
    };
    const std::string picture = "pictures inside a text are not drawn";
    const std::string afterEnd = "it follows the end of the RTF text, so it is not drawn";
    const std::string noLineEnd = "the text's last line has no line end, so it is not drawn";
    const std::string noCharacter = "not a character, so nothing can be drawn for it";
    const std::string badEscape = "a character escape needs two hexadecimal digits";
    const std::string badSize = "a letter size of 0 or less leaves nothing to draw";
    struct Case {
        const char* what;
        std::string rtf;
        std::vector<CLoadFailure> expected;
        const char* drawn;  // the letters the text is laid out as, when checked
    };
    const Case cases[] = {
        {"picture", Rtf("Lumi{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}vex\\par"),
         {text("A picture", picture)}, "Lumivex"},
        {"picture of binary data", Rtf("Lumi{\\pict\\bin4 a}{b}vex\\par"), {text("A picture", picture)}, "Lumivex"},
        {"picture in an ignorable group", Rtf("Lumi{\\*\\shppict{\\pict\\emfblip 0100}}vex\\par"),
         {text("A picture", picture)}, "Lumivex"},
        {"binary data outside a picture", Rtf("Lumi\\bin3 a{}vex\\par"),
         {text("Binary data", "data inside a text is not drawn")}, "Lumivex"},
        {"document information", Rtf("Lumi{\\info{\\title Secret}{\\author Me}}vex\\par"), {}, "Lumivex"},
        {"headers and ignorable groups", Rtf("{\\header Page}{\\*\\generator W;}Lumi{\\footer 1}vex\\par"), {},
         "Lumivex"},
        {"document closed early", Rtf("Lumi}}vex\\par"),
         {text("\"Lumi\"", noLineEnd), text("\"vex\"", afterEnd)}, nullptr},
        {"text after the end", Rtf("Lumi\\par") + "junk {\\b text}\\par", {text("\"junk text\"", afterEnd)}, "Lumi"},
        {"a second document after the end", Rtf("Lumi\\par") + "{\\rtf1 x\\par}", {text("\"x\"", afterEnd)}, "Lumi"},
        {"blanks and empty groups after the end", Rtf("Lumi\\par") + " \r\n{}\\par ", {}, "Lumi"},
        {"negative size", Rtf("Lumi\\fs-20 vex\\par"), {text("\\fs-20", badSize)}, nullptr},
        {"size 0", Rtf("Lumi\\fs0 vex\\par"), {text("\\fs0", badSize)}, nullptr},
        {"size 0 without letters", Rtf("Lumi\\fs0\\fs100 vex\\par\\fs0\\par"), {}, nullptr},
        {"\\u0", Rtf("Lumi\\u0?vex\\par"), {text("U+0000", noCharacter)}, nullptr},
        {"lone high surrogate", Rtf("Lumi\\u55296?vex\\par"), {text("U+D800", noCharacter)}, nullptr},
        {"high surrogate at the end", Rtf("Lumi\\u55296?\\par"), {text("U+D800", noCharacter)}, nullptr},
        {"two high surrogates", Rtf("\\u-10179?\\u-10179?\\u-8704?\\par"),
         {{CLoadFailure::kGlyphs, "\U0001F600 (U+1F600)", "no installed font can draw them"},
          text("U+D83D", noCharacter)},
         nullptr},
        {"lone low surrogate", Rtf("Lumi\\u-9216?vex\\par"), {text("U+DC00", noCharacter)}, nullptr},
        {"control byte", Rtf("Lumi\\'07vex\\par"), {text("U+0007", noCharacter)}, nullptr},
        {"byte the code page lacks", Rtf("Lumi\\'81vex\\par"), {text("U+0081", noCharacter)}, nullptr},
        {"double-byte pair that forms no character", Rtf("\\'81\\'20vex\\par", sjis), {text("\\'81", noCharacter)},
         nullptr},
        {"broken escape", Rtf("Lumi\\'zzvex\\par"), {text("\\'zz", badEscape)}, nullptr},
        {"escape with one digit", Rtf("Lumi\\'4vex\\par"), {text("\\'4v", badEscape)}, nullptr},
        {"escape before a word", Rtf("Lumi\\'\\par"), {text("\\'", badEscape)}, nullptr},
        {"unknown code page", withCodePage(99999, "Lumi\\'e9\\par"),
         {text("Code page 99999", "the text's letters are written in it, but it is not known")}, nullptr},
        {"unknown code page, ASCII letters", withCodePage(99999, "Lumi\\u233?\\par"), {}, nullptr},
        {"known code page", withCodePage(1251, "Lumi\\'e9\\par"), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_LoadAccount.Clear();
        o.SetRtfText(c.rtf, nullptr, 1);
        EXPECT_EQ(g_LoadAccount.Entries(), c.expected);
        if (!c.drawn) continue;
        const float width = o.m_textWidth;
        const int lines = o.m_lineCount;
        o.SetRtfText(Rtf(std::string(c.drawn) + "\\par"), nullptr, 1);
        EXPECT_FLOAT_EQ(width, o.m_textWidth);
        EXPECT_EQ(lines, o.m_lineCount);
    }
    g_LoadAccount.Clear();
}

// The words a word processor writes for dashes, quotes, bullets and blanks are laid out as the characters
// they stand for, as their "\\u" form is; a tab, as the word or as a character, takes the room of a
// space (a text in 3D has no tab stops).
TEST_F(TextLayout, SymbolWordsAreLaidOutAsTheirCharacters) {
    C3DObject& o = *m_object;
    const struct {
        const char* word;
        const char* same;  // the same text written another way
        unsigned code;     // the glyph built for it
    } cases[] = {
        {"\\emdash ", "\\u8212?", 0x2014},    {"\\endash ", "\\u8211?", 0x2013},
        {"\\bullet ", "\\u8226?", 0x2022},    {"\\lquote ", "\\u8216?", 0x2018},
        {"\\rquote ", "\\u8217?", 0x2019},    {"\\ldblquote ", "\\u8220?", 0x201C},
        {"\\rdblquote ", "\\u8221?", 0x201D}, {"\\~", "\\u160?", 0xA0},
        {"\\tab ", " ", 0x20},                {"\t", " ", 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        g_LoadAccount.Clear();
        o.SetRtfText(Rtf(std::string("Lu") + c.same + "mi\\par"), nullptr, 1);
        const float width = o.m_textWidth;
        const auto account = g_LoadAccount.Entries();
        g_LoadAccount.Clear();
        o.SetRtfText(Rtf(std::string("Lu") + c.word + "mi\\par"), nullptr, 1);
        EXPECT_TRUE(g_LoadAccount.Entries().empty());
        EXPECT_EQ(g_LoadAccount.Entries(), account);
        EXPECT_FLOAT_EQ(o.m_textWidth, width);
        ASSERT_EQ(o.m_fonts.size(), 1u);
        EXPECT_GT(o.m_fonts[0].Advance(c.code), 0.0f);
        EXPECT_GT(o.m_textWidth, o.m_fonts[0].Advance('L') + o.m_fonts[0].Advance('u') +
                                     o.m_fonts[0].Advance('m') + o.m_fonts[0].Advance('i'));
    }
    g_LoadAccount.Clear();
}

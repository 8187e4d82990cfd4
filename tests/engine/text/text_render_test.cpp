#include "engine/text/text_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"
#include "engine/scene_test_helpers.h"
#include "engine/text/glyph_geometry.h"
#include "engine/text/text_layout.h"
#include "text_test_helpers.h"
#include "engine/texture_slot.h"
#include "imaging/mask8.h"
#include "support/image_compare.h"

using engine_test::CTestScene;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 120;

std::string RenderRtf(const std::string& body,
                const std::string& fonts = "{\\f0\\fnil\\fcharset0 Liberation Sans;}",
                const std::string& colours = "") {
    return "{\\rtf1\\ansi{\\fonttbl" + fonts + "}\r\n{\\colortbl ;" + colours + "}\r\n\\pard\\f0\\fs100 " +
           body + "}";
}

// What a rendered frame shows: the box of its dark (ink) pixels and their mean colour.
struct Ink {
    int count = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    double r = 0, g = 0, b = 0;
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

Ink FindInk(const std::vector<std::uint8_t>& rgba, int w, int h, int x0 = 0, int x1 = -1) {
    Ink ink;
    if (x1 < 0) x1 = w;
    for (int y = 0; y < h; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            if (p[3] < 128 || p[0] + p[1] + p[2] > 3 * 235) continue;  // background
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.r += p[0];
            ink.g += p[1];
            ink.b += p[2];
        }
    if (ink.count) {
        ink.r /= ink.count;
        ink.g /= ink.count;
        ink.b /= ink.count;
    }
    return ink;
}

// Mean x of the ink in the top third of the ink box minus that in the bottom third.
double Slant(const std::vector<std::uint8_t>& rgba) {
    const Ink ink = FindInk(rgba, kWidth, kHeight);
    const int third = (ink.bottom - ink.top + 1) / 3;
    double sums[2] = {0, 0};
    int counts[2] = {0, 0};
    for (int part = 0; part < 2; ++part) {
        const int y0 = part == 0 ? ink.top : ink.bottom - third + 1;
        for (int y = y0; y < y0 + third; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] >= 128) {
                    sums[part] += x;
                    ++counts[part];
                }
    }
    return (counts[0] ? sums[0] / counts[0] : 0) - (counts[1] ? sums[1] / counts[1] : 0);
}

// A scene with one text object in front of a white background, the text drawing hooked in.
class TextRender : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene = std::make_unique<CTestScene>(512, 512);
        engine_test::RegisterTextType(m_textType);
        CPellanorView& v = m_scene->view;
        v.DeleteAllObjects();
        m_index = v.AddObject(CPellanorView::kTextType, 0);
        // A fixed camera close enough for the word to fill most of the frame, the text at its own size.
        v.SetUseRealSizes(0);
        v.SetAutoCameraDistance(0, 0);
        CTransform3D camera = v.GetCameraTransform();
        camera.m_posZ = -2.6;
        v.SetCameraTransform(&camera);
        v.SetBackgroundColor(0xFFFFFFFF);
        v.SetShadowEnabled(0);
        v.SetReflectionEnabled(0);
        m_scene->SetFrame(kWidth, kHeight);
    }
    void TearDown() override {
        m_scene.reset();
        g_ModelTypes.erase(CPellanorView::kTextType);
    }
    C3DObject& Object() { return *m_scene->view.Get3DO(m_index); }
    std::vector<std::uint8_t> Render(const std::string& rtf, int quality = 0) {
        CPellanorView& v = m_scene->view;
        v.SetObjectText(rtf, nullptr, 0, m_index);
        Object().DeleteDisplayLists();
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, quality, 0, 0, nullptr, 0), 1);
        return m_scene->ReadRgba();
    }
    // The preview render leaves the background transparent: composed over white for looking at it.
    void Save(const std::vector<std::uint8_t>& rgba, const std::string& name) {
        lumivex_test::WritePngRgba(std::string(LUMIVEX_BINARY_DIR) + "/test-output/" + name + ".png",
                                   OverWhite(rgba).data(), kWidth, kHeight);
    }
    static std::vector<std::uint8_t> OverWhite(std::vector<std::uint8_t> rgba) {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const int a = rgba[i + 3];
            for (int c = 0; c < 3; ++c)
                rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 255 * (255 - a)) / 255);
            rgba[i + 3] = 255;
        }
        return rgba;
    }

    std::unique_ptr<CTestScene> m_scene;
    CModelType m_textType;
    int m_index = 0;
};

}  // namespace

TEST_F(TextRender, WordRendersAsSolidLettersCentredInTheFrame) {
    const auto rgba = Render(RenderRtf("Lumivex\\par"));
    Save(rgba, "text_lumivex");
    const Ink ink = FindInk(rgba, kWidth, kHeight);
    ASSERT_GT(ink.count, kWidth * kHeight / 30);
    EXPECT_NEAR(ink.CentreX(), kWidth / 2.0, kWidth * 0.04);
    EXPECT_NEAR(ink.CentreY(), kHeight / 2.0, kHeight * 0.1);
    // Seven letters side by side: wide, not tall.
    EXPECT_GT(ink.right - ink.left, 2 * (ink.bottom - ink.top));
    // Solid: the stem of the 'L' is a run of ink several pixels wide, not a line.
    int longest = 0;
    const int y = (ink.top + ink.bottom) / 2;
    for (int x = ink.left, run = 0; x <= ink.left + 20; ++x) {
        const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        run = (p[3] >= 128) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 3);
}

// Lines much wider than the frame: most glyphs lie outside it, and those in the middle of a frame with
// a sample hole inside it. Leaving them out changes no pixel that is kept, in the quick preview and in
// an accumulated render whose later samples replay the first one's lists.
TEST_F(TextRender, GlyphsThatCannotShowAreLeftOutWithoutChangingThePicture) {
    CPellanorView& v = m_scene->view;
    std::string lines;
    for (int i = 0; i < 8; ++i)
        lines += "Quartz glyphs wave by the frozen fjord " + std::to_string(i) + "\\par ";
    const std::string rtf = RenderRtf("\\fs40 " + lines);
    const RECT hole{20, 15, 220, 105};
    int skippedWithoutHole = 0;
    for (int quality : {0, 1})
        for (bool withHole : {false, true}) {
            if (withHole && quality == 0) continue;  // the quick preview has no hole
            SCOPED_TRACE("quality " + std::to_string(quality) + (withHole ? ", with a hole" : ""));
            v.SetSampleHole(withHole ? hole : RECT{});
            v.SetDrawCulling(false);
            const auto all = Render(rtf, quality);
            Save(all, "cull_dbg_" + std::to_string(quality) + std::to_string(withHole));
            EXPECT_EQ(g_ObjectDrawHooks.cull.skipped, 0);
            v.SetDrawCulling(true);
            const auto culled = Render(rtf, quality);
            const int skipped = g_ObjectDrawHooks.cull.skipped;
            EXPECT_GT(skipped, 20);
            if (!withHole) {
                EXPECT_TRUE(all == culled);
                skippedWithoutHole = skipped;
                continue;
            }
            // The glyphs wholly inside the hole go as well.
            EXPECT_GT(skipped, skippedWithoutHole + 5);
            // Inside the hole the render leaves the frame undefined; everything around it must agree.
            int differing = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom) continue;
                    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
                    differing += !std::equal(&all[at], &all[at + 4], &culled[at]);
                }
            EXPECT_EQ(differing, 0);
        }
    v.SetSampleHole(RECT{});
    // The renders differ where a glyph was kept: the last one had some.
    EXPECT_GT(FindInk(Render(rtf, 0), kWidth, kHeight).count, kWidth * kHeight / 10);
}

// The floor shadow of lines far wider than the shadow image: the glyphs whose shadow falls outside it
// are left out of the capture, and the captured image stays the same byte for byte, for each shadow
// type (the multi-sample ones replay lists and leave nothing out).
TEST_F(TextRender, ShadowCaptureLeavesOutGlyphsOutsideItsImage) {
    CPellanorView& v = m_scene->view;
    std::string lines;
    for (int i = 0; i < 4; ++i)
        lines += "Quartz glyphs wave by the frozen fjord again and again " + std::to_string(i) + "\\par ";
    v.SetObjectText(RenderRtf("\\fs60 " + lines), nullptr, 0, m_index);
    v.SetShadowEnabled(1);
    auto capture = [&](bool culling) {
        v.SetDrawCulling(culling);
        Object().DeleteDisplayLists();
        g_ObjectDrawHooks.cull.skipped = 0;
        v.CreateShadowTexture();
        const CMask8& m = *v.m_shadowImage;
        return std::vector<std::uint8_t>(m.m_data,
                                         m.m_data + static_cast<std::size_t>(m.m_width) * m.m_height);
    };
    for (int type = 1; type <= 4; ++type) {
        SCOPED_TRACE("shadow type " + std::to_string(type));
        v.SetShadowType(type);
        const auto all = capture(false);
        EXPECT_EQ(g_ObjectDrawHooks.cull.skipped, 0);
        ASSERT_GT(std::count_if(all.begin(), all.end(), [](std::uint8_t a) { return a != 0; }), 1000);
        const auto culled = capture(true);
        if (type == 1 || type == 2)
            EXPECT_GT(g_ObjectDrawHooks.cull.skipped, 40);
        else
            EXPECT_EQ(g_ObjectDrawHooks.cull.skipped, 0);
        EXPECT_TRUE(all == culled);
        // Outside a capture the allowance is back as the scene render left it.
        EXPECT_FALSE(g_ObjectDrawHooks.cull.active);
    }
    v.SetDrawCulling(true);
}

TEST_F(TextRender, StylesColoursAndAlignmentChangeThePicture) {
    const auto plain = Render(RenderRtf("Lumivex\\par"));
    const Ink plainInk = FindInk(plain, kWidth, kHeight);

    const auto bold = Render(RenderRtf("\\b Lumivex\\par"));
    Save(bold, "text_bold");
    const Ink boldInk = FindInk(bold, kWidth, kHeight);
    EXPECT_GT(boldInk.count, plainInk.count * 11 / 10);

    const auto italic = Render(RenderRtf("\\i Lumivex\\par"));
    Save(italic, "text_italic");
    // Slanted: the ink of the letters' upper part lies further right than that of their lower part.
    EXPECT_GT(Slant(italic), Slant(plain) + 2.0);

    // Colours per run: the first half red, the second blue.
    const auto coloured = Render(RenderRtf("\\cf1 Lumi\\cf2 vex\\par", "{\\f0\\fnil\\fcharset0 Liberation Sans;}",
                                     "\\red220\\green0\\blue0;\\red0\\green0\\blue220;"));
    Save(coloured, "text_colours");
    const Ink all = FindInk(coloured, kWidth, kHeight);
    const Ink left = FindInk(coloured, kWidth, kHeight, all.left, all.left + (all.right - all.left) / 4);
    const Ink right =
        FindInk(coloured, kWidth, kHeight, all.right - (all.right - all.left) / 4, all.right + 1);
    EXPECT_GT(left.r, left.b + 40);
    EXPECT_GT(right.b, right.r + 40);

    // Right alignment: the short line ends where the long one ends.
    Object().m_alignment = 2;
    const auto aligned = Render(RenderRtf("Lumivex\\par ab\\par"));
    Save(aligned, "text_right");
    const Ink top =
        FindInk(std::vector<std::uint8_t>(aligned.begin(), aligned.begin() + kWidth * kHeight * 2), kWidth,
                kHeight / 2);
    const Ink whole = FindInk(aligned, kWidth, kHeight);
    std::vector<std::uint8_t> lower(aligned.begin() + kWidth * kHeight * 2, aligned.end());
    const Ink bottom = FindInk(lower, kWidth, kHeight / 2);
    ASSERT_GT(top.count, 0);
    ASSERT_GT(bottom.count, 0);
    EXPECT_NEAR(bottom.right, whole.right, 4);
    EXPECT_GT(bottom.left, whole.left + (whole.right - whole.left) / 2);
}

// A dash written as the word a word processor writes is drawn as its "\\u" form is, and a tab as a space;
// the line is centred with their room (with the word left out, the picture differs).
TEST_F(TextRender, SymbolWordsAreDrawnAsTheirCharacters) {
    const struct {
        const char* word;
        const char* same;
    } cases[] = {{"Lu\\emdash mi", "Lu\\u8212?mi"}, {"Lu\\bullet mi", "Lu\\u8226?mi"}, {"Lu\\tab mi", "Lu mi"}};
    const auto dropped = Render(RenderRtf("Lumi\\par"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto expected = Render(RenderRtf(std::string(c.same) + "\\par"));
        const auto drawn = Render(RenderRtf(std::string(c.word) + "\\par"));
        EXPECT_TRUE(drawn == expected);
        EXPECT_FALSE(drawn == dropped);
    }
    Save(Render(RenderRtf("Lu\\emdash mi\\par")), "text_emdash");
}

// The reflection gives every glyph its own fade plane on the second texture unit while the colour
// runs bind their textures on the first: each run keeps its colour in the mirror image, in the quick
// preview and in an accumulated render that replays the lists of its first sample.
TEST_F(TextRender, ReflectedColourRunsKeepTheirColours) {
    CPellanorView& v = m_scene->view;
    v.SetReflectionEnabled(1);
    v.SetReflectionIntensity(1.0f);
    v.SetReflectionOpacity(1.0f);
    CTransform3D camera = v.GetCameraTransform();
    camera.m_rotX = -20.0;  // look down on the floor, so that the mirror image shows below the text
    camera.m_posZ = -3.4;
    v.SetCameraTransform(&camera);
    const std::string rtf = RenderRtf("\\cf1 Lumi\\cf2 vex\\par", "{\\f0\\fnil\\fcharset0 Liberation Sans;}",
                                "\\red220\\green0\\blue0;\\red0\\green0\\blue220;");
    v.SetObjectText(rtf, nullptr, 0, m_index);
    for (const int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        Object().DeleteDisplayLists();
        ASSERT_EQ(v.RenderScene(CPellanorView::kLayerReflection, quality, 0, 0, nullptr, 0), 1);
        const auto mirrored = m_scene->ReadRgba();
        Save(mirrored, "text_reflected_colours_" + std::to_string(quality));
        const Ink all = FindInk(mirrored, kWidth, kHeight);
        ASSERT_GT(all.count, 200);
        const Ink left = FindInk(mirrored, kWidth, kHeight, all.left, all.left + (all.right - all.left) / 4);
        const Ink right =
            FindInk(mirrored, kWidth, kHeight, all.right - (all.right - all.left) / 4, all.right + 1);
        EXPECT_GT(left.r, left.b + 40);
        EXPECT_GT(right.b, right.r + 40);
    }
}

namespace {

// Inline pictures of the contact sheet: a small checkerboard texture made here.
void CheckerLoader(CTextureSlot& slot, const std::string& spec) {
    slot.m_spec = spec;
    std::uint32_t pixels[8 * 8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = ((x / 2 + y / 2) % 2) ? 0xFF20A020u : 0xFFF0C000u;
    glGenTextures(1, &slot.m_texture);
    glBindTexture(GL_TEXTURE_2D, slot.m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    slot.m_kind = CTextureSlot::kKindImage;
}

}  // namespace

// Every style on one picture: faces (TrueType and CFF), bold and italic, colours per run and an
// inline picture, sizes, raised and lowered characters, a \u character, and the three alignments.
TEST_F(TextRender, ContactSheetMatchesTheGolden) {
    const std::string fonts =
        "{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
        "{\\f2\\fmodern\\fcharset0 Courier New;}{\\f3\\fnil\\fcharset0 FreeSans;}";
    const std::string colours =
        "\\red200\\green20\\blue20;\\red20\\green150\\blue40;\\red30\\green60\\blue210;"
        "\\red1\\green0\\blue5;\\red90\\green90\\blue110;";
    const std::string body =
        "\\cf5 Plain {\\b Bold} {\\i Italic} {\\b\\i Both}\\par "
        "{\\f1 Serif} {\\f2 Mono} {\\f3 CFF}\\par "
        "\\cf1 Red \\cf2 Green \\cf3 Blue \\cf4 Tex\\cf5\\par "
        "\\fs60 small \\fs140 big\\fs100  x\\up40 2\\up0  H\\dn25 2\\dn0 O \\u8364?\\par ";
    SetInlineTextureLoader(&CheckerLoader);
    CTextureSlot picture;
    picture.m_slotId = 5;
    picture.m_spec = "checker";
    std::vector<CTextureSlot*> textures{&picture};
    CPellanorView& v = m_scene->view;
    v.SetObjectText(RenderRtf(body, fonts, colours), &textures, 0, m_index);
    ASSERT_EQ(Object().m_inlineTextures.size(), 1u);
    ASSERT_NE(Object().m_inlineTextures[0].m_texture, 0u);
    EXPECT_EQ(Object().m_lineCount, 4);

    constexpr int kCellW = 320, kCellH = 200;
    m_scene->SetFrame(kCellW, kCellH);
    CTransform3D camera = v.GetCameraTransform();
    camera.m_posZ = -7.0;
    v.SetCameraTransform(&camera);
    // Lifted off the floor, whose clip plane would cut the last line's descenders.
    Object().m_transform.SetPosition(0.0, -0.6, 0.0);
    std::vector<std::uint8_t> sheet;
    for (int alignment : {0, 1, 2}) {
        Object().m_alignment = alignment;
        Object().DeleteDisplayLists();
        ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 3, 0, 0, nullptr, 0), 1);
        const auto cell = OverWhite(m_scene->ReadRgba());
        sheet.insert(sheet.end(), cell.begin(), cell.end());
    }
    SetInlineTextureLoader(nullptr);
    lumivex_test::WritePngRgba(std::string(LUMIVEX_BINARY_DIR) + "/test-output/text_contact_sheet.png",
                               sheet.data(), kCellW, kCellH * 3);
    lumivex_test::ExpectMatchesGolden(
        sheet.data(), kCellW, kCellH * 3,
        std::string(LUMIVEX_TEST_DATA) + "/engine/text/golden/contact_sheet.png");
}

namespace {

// The vertices that reach the window when `object` is drawn in mode 0, through GL feedback with an
// identity projection (window coordinates are then the object's coordinates plus one).
std::vector<std::array<float, 2>> GlyphFeedback(C3DObject& object) {
    std::vector<GLfloat> buffer(1 << 20);
    glViewport(0, 0, 2, 2);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    Render3DRtfText(object, 0, 0);
    const int n = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    std::vector<std::array<float, 2>> out;
    for (int i = 0; i < n;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int count = static_cast<int>(buffer[i++]);
            for (int k = 0; k < count; ++k, i += 3) out.push_back({buffer[i] - 1.0f, buffer[i + 1] - 1.0f});
        } else if (token == GL_POINT_TOKEN) {
            i += 3;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 6;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        }
    }
    return out;
}

struct Span {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float Height() const { return maxY - minY; }
};
Span SpanOf(const std::vector<std::array<float, 2>>& v, float fromX = -1e9f, float toX = 1e9f) {
    Span s;
    for (const auto& p : v)
        if (p[0] >= fromX && p[0] <= toX) {
            s.minX = std::min(s.minX, p[0]);
            s.maxX = std::max(s.maxX, p[0]);
            s.minY = std::min(s.minY, p[1]);
            s.maxY = std::max(s.maxY, p[1]);
        }
    return s;
}

}  // namespace

// GL feedback in this Mesa crashes on a glyph list whose vertices run in one block from the front face
// to the back face, as the glyph builder makes them. Built through this sink, which gives the last
// normal again after every primitive and so ends the block there, the glyphs of a feedback test keep
// their geometry and feedback works.
class CFeedbackGlyphSink final : public CForwardingSink {
public:
    CFeedbackGlyphSink() : CForwardingSink(GetGlyphSink()), m_old(SetGlyphSink(this)) {}
    ~CFeedbackGlyphSink() override { SetGlyphSink(m_old); }
    void End() override {
        m_next.End();
        m_next.Normal(m_normal[0], m_normal[1], m_normal[2]);
    }
    void Normal(float x, float y, float z) override {
        m_normal = {x, y, z};
        m_next.Normal(x, y, z);
    }

private:
    IGlyphSink* m_old;
    std::array<float, 3> m_normal{0.0f, 0.0f, 1.0f};
};

// The placement arithmetic of the drawing, read back through GL feedback: line pitch, raised
// characters and size changes.
TEST_F(TextRender, LinePitchShiftsAndSizesPlaceTheGlyphs) {
    const CFeedbackGlyphSink feedbackGlyphs;
    C3DObject& o = Object();
    o.m_sizeFactorX = o.m_sizeFactorY = o.m_sizeFactorZ = 0.05f;  // 2 x 0.05: one text unit is 0.1
    o.m_alignment = 0;
    auto draw = [&](const std::string& body) {
        o.SetRtfText(RenderRtf(body), nullptr, 0);
        return GlyphFeedback(o);
    };
    const Span one = SpanOf(draw("I\\par"));
    ASSERT_GT(one.Height(), 0.0f);
    const C3DFont& font = o.m_fonts[o.FindFontIndex(o.m_tallestFontId)];
    const float L = font.m_height;

    // Three lines at spacing 1.5: the lines are 1.5 L apart.
    o.m_lineSpacing = 1.5f;
    const Span three = SpanOf(draw("I\\par I\\par I\\par"));
    EXPECT_NEAR(three.Height() - one.Height(), 2 * 1.5f * L * 0.1f, 1e-4);
    o.m_lineSpacing = 0.9f;

    // The block starts at -W/2: from the single letter its left bearing and width follow.
    const float adv = o.m_fonts[0].Advance('I') * 0.1f;
    const float lsb = one.minX + adv / 2, width = one.maxX - one.minX;

    // \up50 raises what follows by half the ascent; the letters keep their size.
    const auto raised = draw("I\\up50 I\\par");
    const float splitRaised = -adv + (lsb + width + adv + lsb) / 2;
    const Span first = SpanOf(raised, -1e9f, splitRaised);
    const Span second = SpanOf(raised, splitRaised);
    EXPECT_NEAR(std::fabs(second.maxY - first.maxY), 0.5f * o.m_fonts[0].m_ascent * 0.1f, 1e-4);
    EXPECT_NEAR(second.Height(), first.Height(), 1e-4);

    // \fs200 then \fs100: the second letter has the normal size again, exactly.
    const auto sized = draw("\\fs200 I\\fs100 I\\par");
    const float splitSized = -1.5f * adv + (2 * (lsb + width) + 2 * adv + lsb) / 2;
    const Span big = SpanOf(sized, -1e9f, splitSized);
    const Span normal = SpanOf(sized, splitSized);
    EXPECT_NEAR(big.Height(), 2 * one.Height(), 1e-4);
    EXPECT_NEAR(normal.Height(), one.Height(), 1e-5);
}

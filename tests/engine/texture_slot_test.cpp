#include "engine/texture_slot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/catalogue_test_helpers.h"
#include "engine/color_token.h"
#include "engine/engine_globals.h"
#include "engine/load_account.h"
#include "engine/object_3d.h"
#include "engine/scene_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/gradient_text.h"

using catalogue_test::CDataFolder;
using engine_test::CTestScene;

namespace {

TEST(ColorTokens, ParseIsAndFormat) {
    struct Parse {
        const char* text;
        std::uint32_t expected;
    };
    const Parse parses[] = {
        {"<COLOR_FF0000>", 0xFFFF0000u}, {"{COLOR_00FF00}", 0xFF00FF00u}, {"<COLOR_0000ff>", 0xFF0000FFu},
        {"<COLOR_FF0000", 0xFFFFFFFFu},  // 13 characters: read as a number, 0 means white
        {"0", 0xFFFFFFFFu},              {"255", 0x000000FFu},           {"4278190335", 0xFF0000FFu},
        {"<COLOR_000000>", 0xFF000000u}, {"", 0xFFFFFFFFu},             {"<COLOR_12345X>", 0xFF123405u},
    };
    for (const Parse& p : parses) EXPECT_EQ(ParseColorToken(p.text), p.expected) << p.text;

    EXPECT_TRUE(IsColorToken("<COLOR_ABCDEF>"));
    EXPECT_FALSE(IsColorToken("{COLOR_ABCDEF}"));
    EXPECT_FALSE(IsColorToken("<COLOR_ABCDEF}"));
    EXPECT_FALSE(IsColorToken("<COLOR_ABCDE>"));
    EXPECT_FALSE(IsColorToken("<COLOR_ABCDEF>x"));
    EXPECT_TRUE(IsWellFormedColorToken("<COLOR_abcDEF>"));
    EXPECT_FALSE(IsWellFormedColorToken("<COLOR_12345X>"));
    EXPECT_FALSE(IsWellFormedColorToken("<COLOR_ 12345>"));
    EXPECT_FALSE(IsWellFormedColorToken("{COLOR_ABCDEF}"));

    EXPECT_EQ(FormatColorToken(0x80123456u), "<COLOR_123456>");
    EXPECT_EQ(FormatColorToken(0xFFFFFFFFu), "<COLOR_FFFFFF>");
    EXPECT_EQ(FormatColorToken(0x00abcdefu), "<COLOR_ABCDEF>");
}

// A w x h picture whose pixel (x, y) is 0xFF000000 | (x << 8) | y, so that every move is visible.
void FillCoded(CDib& image, int w, int h) {
    image.Create(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.SetPixelCopy(x, y, 0xFF000000u | (x << 8) | y);
}

std::uint32_t Coded(int x, int y) {
    return 0xFF000000u | (x << 8) | y;
}

TEST(TextureSlot, CropRotationAndFlipResults) {
    CTestScene scene;
    CDib source;
    FillCoded(source, 4, 2);
    struct Case {
        int flags;
        RECT crop;
        int w, h;
        // Expected source coordinates of the result's top-left and bottom-right pixels.
        int tlx, tly, brx, bry;
    };
    const Case cases[] = {
        {0, {}, 4, 2, 0, 0, 3, 1},
        {0x1, {1, 0, 3, 2}, 2, 2, 1, 0, 2, 1},
        {0x2, {}, 2, 4, 0, 1, 3, 0},       // clockwise: the bottom-left corner comes to the top-left
        {0x4, {}, 2, 4, 3, 0, 0, 1},       // counter-clockwise
        {0x8, {}, 4, 2, 3, 1, 0, 0},       // half turn
        {0x2 | 0x8, {}, 2, 4, 0, 1, 3, 0}, // only the clockwise turn
        {0x10, {}, 4, 2, 3, 0, 0, 1},      // mirror left-right
        {0x20, {}, 4, 2, 0, 1, 3, 0},      // flip top-bottom
        {0x1 | 0x10, {0, 0, 2, 1}, 2, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CTextureSlot slot;
        slot.m_flags = c.flags;
        slot.m_cropRect = c.crop;
        ASSERT_TRUE(slot.Upload(source, "coded", CTextureSlot::kKindImage, 1, 1));
        EXPECT_EQ(slot.m_width, c.w);
        EXPECT_EQ(slot.m_height, c.h);
        EXPECT_NE(slot.m_texture, 0u);
        const auto image = slot.GetImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), Coded(c.tlx, c.tly));
        EXPECT_EQ(image->GetPixel(c.w - 1, c.h - 1), Coded(c.brx, c.bry));
        EXPECT_EQ(slot.m_mainColor, Coded(c.tlx, c.tly));
        // The source picture is never changed.
        EXPECT_EQ(source.GetPixel(0, 0), Coded(0, 0));
        slot.Clear(1);
        EXPECT_EQ(slot.m_texture, 0u);
        EXPECT_EQ(slot.m_flags, 0);
    }
    // An empty picture fails and leaves the slot alone; a crop outside the picture fails and clears.
    CTextureSlot slot;
    ASSERT_TRUE(slot.Upload(source, "coded", CTextureSlot::kKindImage, 1, 1));
    EXPECT_FALSE(slot.Upload(CDib(), "none", CTextureSlot::kKindImage, 1, 1));
    EXPECT_EQ(slot.m_spec, "coded");
    slot.m_flags = CTextureSlot::kFlagCrop;
    slot.m_cropRect = RECT{3, 1, 3, 1};
    EXPECT_FALSE(slot.Upload(source, "empty crop", CTextureSlot::kKindImage, 1, 1));
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindNone);
    slot.Clear(1);
}

TEST(TextureSlot, LargePicturesAreLimitedToTheTextureSize) {
    CTestScene scene;
    SetMaxTextureSizeOverride(64);
    CTextureSlot slot;
    CDib wide;
    FillCoded(wide, 100, 10);
    ASSERT_TRUE(slot.Upload(wide, "wide", CTextureSlot::kKindImage, 1, 1));
    EXPECT_EQ(slot.m_width, 64);
    EXPECT_EQ(slot.m_height, 10);
    SetMaxTextureSizeOverride(0);
    slot.Clear(1);
}

TEST(TextureSlot, ColoursAndGradients) {
    CTestScene scene;
    CTextureSlot slot;
    slot.m_flags = 0x13;
    EXPECT_EQ(slot.LoadImageSpec("<COLOR_336699>", 1), 1);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindSolidColor);
    EXPECT_EQ(slot.m_spec, "<COLOR_336699>");
    EXPECT_EQ(slot.m_width, 8);
    EXPECT_EQ(slot.m_mainColor, 0xFF336699u);
    EXPECT_EQ(slot.m_flags, 0);
    slot.SetColor(0, nullptr);
    EXPECT_EQ(slot.m_spec, "<COLOR_FFFFFF>");
    EXPECT_EQ(slot.GetImage()->GetPixel(7, 7), 0xFFFFFFFFu);

    CDib target;
    slot.SetColor(0xFF102030u, &target);
    EXPECT_EQ(target.GetWidth(), 8);
    EXPECT_EQ(target.GetPixel(3, 3), 0xFF102030u);
    EXPECT_EQ(slot.m_spec, "<COLOR_FFFFFF>");  // a target leaves the slot alone

    // Plain gradients render at 1024, fine scales and noise at 2048.
    const std::vector<GradientStop> stops = {{0xFFFF0000u, 0.0}, {0xFF0000FFu, 1.0}};
    const std::string plain = WriteGradientString(stops, 0.0, 100.0, 0.0, 0.0, 0);
    const std::string fine = WriteGradientString(stops, 0.0, 5.0, 0.0, 0.0, 0);
    CDib rendered;
    slot.LoadGradient(plain, &rendered);
    EXPECT_EQ(rendered.GetWidth(), 1024);
    slot.LoadGradient(fine, &rendered);
    EXPECT_EQ(rendered.GetWidth(), 2048);
    EXPECT_EQ(slot.LoadImageSpec(plain, 1), 1);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindGradient);
    EXPECT_EQ(slot.m_spec, plain);
    EXPECT_EQ(slot.m_width, 1024);
    EXPECT_EQ(slot.m_gradientStops.size(), 2u);
    slot.Clear(1);
}

// Slots showing one gradient (the sides of a box) share one rendered picture, which is the picture a
// render of its own gives, noise included; another gradient or size gets its own.
TEST(TextureSlot, SlotsWithOneGradientShareItsPicture) {
    CTestScene scene;
    const std::vector<GradientStop> stops = {{0xFFFF8A00u, 0.0}, {0xFFE52E71u, 1.0}};
    for (const double noise : {0.0, 30.0}) {
        SCOPED_TRACE(noise);
        const std::string text = WriteGradientString(stops, 90.0, 100.0, noise, noise, 0);
        const std::string other = WriteGradientString(stops, 0.0, 100.0, noise, noise, 0);
        CTextureSlot a, b, c;
        ASSERT_EQ(a.LoadImageSpec(text, 1), 1);
        ASSERT_EQ(b.LoadImageSpec(text, 1), 1);
        ASSERT_EQ(c.LoadImageSpec(other, 1), 1);
        ASSERT_TRUE(a.GetImage());
        EXPECT_EQ(a.GetImage(), b.GetImage());
        EXPECT_NE(a.GetImage(), c.GetImage());
        EXPECT_EQ(a.m_texture, b.m_texture) << "one upload serves both slots";
        EXPECT_NE(a.m_texture, c.m_texture);

        CDib fresh;
        a.LoadGradient(text, &fresh);
        const CDib& shared = *b.GetImage();
        ASSERT_EQ(fresh.GetWidth(), shared.GetWidth());
        ASSERT_EQ(fresh.GetHeight(), shared.GetHeight());
        long long differing = 0;
        for (int y = 0; y < fresh.GetHeight(); ++y)
            for (int x = 0; x < fresh.GetWidth(); ++x) differing += fresh.GetPixel(x, y) != shared.GetPixel(x, y);
        EXPECT_EQ(differing, 0);

        // Once no slot holds it, the picture stays among the recent ones: the next load takes it.
        const CDib* const kept = a.GetImage().get();
        a.Clear(1);
        b.Clear(1);
        CTextureSlot d;
        ASSERT_EQ(d.LoadImageSpec(text, 1), 1);
        EXPECT_EQ(d.GetImage().get(), kept);
        c.Clear(1);
        d.Clear(1);
    }
}

// A shared gradient texture lives while a slot uses it; a slot with other wrap modes gets its own, and
// a slot that takes new pixels leaves the shared texture as it was.
TEST(TextureSlot, SharedGradientTexturesLiveWhileASlotUsesThem) {
    CTestScene scene;
    const std::vector<GradientStop> stops = {{0xFF102030u, 0.0}, {0xFFF0E0D0u, 1.0}};
    const std::string text = WriteGradientString(stops, 30.0, 100.0, 0.0, 0.0, 0);
    CTextureSlot a, b, repeated;
    repeated.m_wrapS = repeated.m_wrapT = GL_REPEAT;
    ASSERT_EQ(a.LoadImageSpec(text, 1), 1);
    ASSERT_EQ(b.LoadImageSpec(text, 1), 1);
    ASSERT_EQ(repeated.LoadImageSpec(text, 1), 1);
    ASSERT_EQ(a.m_texture, b.m_texture);
    EXPECT_NE(repeated.m_texture, a.m_texture) << "wrap modes belong to the texture";
    EXPECT_EQ(a.GetImage(), repeated.GetImage()) << "the picture is shared all the same";
    const GLuint shared = a.m_texture;

    // b takes a colour: its own texture, the shared one keeps the gradient for a.
    b.SetColor(0xFF00FF00u, nullptr);
    EXPECT_NE(b.m_texture, shared);
    EXPECT_TRUE(glIsTexture(shared));
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, shared);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, a.m_width);

    a.Clear(1);
    EXPECT_FALSE(glIsTexture(shared)) << "the last slot to let go deletes it";
    b.Clear(1);
    repeated.Clear(1);
}

// Gradients no slot holds are kept four deep: the fifth other gradient pushes the oldest out, and its
// next load renders it again, with the same pixels.
TEST(TextureSlot, ReleasedGradientsAreKeptFourDeep) {
    CTestScene scene;
    auto gradient = [](int k) {
        const std::vector<GradientStop> stops = {{0xFF000000u | (0x101010u * static_cast<unsigned>(k)), 0.0},
                                                 {0xFFFFFFFFu, 1.0}};
        return WriteGradientString(stops, 45.0, 100.0, 0.0, 0.0, 0);
    };
    // A slot shows a gradient and lets it go, as an object does when it is deleted.
    auto showOnce = [&](int k) {
        CTextureSlot slot;
        EXPECT_EQ(slot.LoadImageSpec(gradient(k), 1), 1);
        std::weak_ptr<const CDib> image = slot.GetImage();
        slot.Clear(1);
        return image;
    };
    const std::weak_ptr<const CDib> first = showOnce(0);
    ASSERT_FALSE(first.expired());
    const std::uint32_t pixel = first.lock()->GetPixel(300, 600);
    for (int k = 1; k <= 3; ++k) showOnce(k);
    EXPECT_FALSE(first.expired()) << "four gradients are kept";
    showOnce(4);
    EXPECT_TRUE(first.expired()) << "the fifth pushes the oldest out";
    CTextureSlot again;
    ASSERT_EQ(again.LoadImageSpec(gradient(0), 1), 1);
    EXPECT_EQ(again.GetImage()->GetPixel(300, 600), pixel);
}

class TextureSpecs : public ::testing::Test {
protected:
    void SetUp() override {
        CDib picture;
        FillCoded(picture, 4, 2);
        picture.SavePng(data.folder + "pic.png", 32, 96);
        // Overlay 8 x 4 opaque red, mask white on the left half (base shows) and black on the right.
        CDib overlay;
        overlay.Create(8, 4, true);
        overlay.FillRectCopy(0, 0, 7, 3, 0xFFFF0000u);
        std::filesystem::create_directories(data.folder + "overlays");
        overlay.SavePng(data.folder + "overlays/frame.png", 32, 96);
        CDib mask;
        mask.Create(8, 4, true);
        mask.FillRectCopy(0, 0, 3, 3, 0xFFFFFFFFu);
        mask.FillRectCopy(4, 0, 7, 3, 0xFF000000u);
        mask.SavePng(data.folder + "overlays/mask.png", 32, 96);
    }
    CDataFolder data;
    CTestScene scene;
};

TEST_F(TextureSpecs, PictureFilesEffectsFormAndFailures) {
    const std::string pic = data.folder + "pic.png";
    CTextureSlot slot;
    EXPECT_EQ(slot.LoadImageSpec(pic, 1), 1);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindImage);
    EXPECT_EQ(slot.m_width, 4);

    // "file;flags;crop": the flags and the crop rectangle come with the file name.
    EXPECT_EQ(slot.LoadImageSpec(pic + ";3;1,0,3,2", 1), 1);
    EXPECT_EQ(slot.m_flags, 3);
    EXPECT_EQ(slot.m_spec, pic + ";3;1,0,3,2");
    EXPECT_EQ(slot.m_width, 2);  // cropped to 2 x 2, turned clockwise
    EXPECT_EQ(slot.m_height, 2);
    EXPECT_EQ(slot.GetImage()->GetPixel(0, 0), Coded(1, 1));
    EXPECT_EQ(slot.LoadImageSpec(pic + ";16", 1), 1);
    EXPECT_EQ(slot.m_flags, 16);
    EXPECT_EQ(slot.GetImage()->GetPixel(0, 0), Coded(3, 0));

    // A missing file: without clear-on-failure the old picture stays, with it the slot empties.
    EXPECT_EQ(slot.LoadImageSpec(data.folder + "missing.png", 0), 0);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindImage);
    EXPECT_EQ(slot.LoadImageSpec(data.folder + "missing.png", 1), 0);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindNone);
    EXPECT_EQ(slot.m_texture, 0u);
    EXPECT_EQ(slot.LoadImageSpec("", 1), 1);
    slot.Clear(1);
}

// A colour or gradient token that does not say what it means is named as the failure and loads nothing,
// as a spec of its own, with effect flags and as the base of a composed picture; a gradient without
// stops renders nothing rather than throwing. Sound tokens, and every gradient the program ships, load.
TEST_F(TextureSpecs, UnreadableColourAndGradientTokensAreNamed) {
    const std::string parts = ";overlays/frame.png;overlays/mask.png";
    const std::string badColour = "not a colour: six hexadecimal digits are expected";
    const std::string badGradient = "not a readable gradient: each of its stops needs a colour and a position";
    struct Case {
        std::string spec;
        std::string subject;
        std::string reason;
        int result = 0;  // a composed picture still shows its overlay, as over a base file that does not load
    };
    const Case cases[] = {
        {"<COLOR_zzzzzz>", "<COLOR_zzzzzz>", badColour},
        {"<COLOR_12345X>;3", "<COLOR_12345X>", badColour},
        {"<COLOR_zzzzzz>" + parts, "<COLOR_zzzzzz>", badColour, 1},
        {"<GRADIENT_0,0>", "<GRADIENT_0,0>", badGradient},
        {"<GRADIENT_garbage>", "<GRADIENT_garbage>", badGradient},
        {"<GRADIENT_0,-1,x>", "<GRADIENT_0,-1,x>", badGradient},
        {"<GRADIENT_0,2,ZZZZZZ,0,0000FF,100>", "<GRADIENT_0,2,ZZZZZZ,0,0000FF,100>", badGradient},
        {"<GRADIENT_0,9,FF0000,0,0000FF,100>;3", "<GRADIENT_0,9,FF0000,0,0000FF,100>", badGradient},
        {"<GRADIENT_0,2,FF0000,abc,0000FF,100>" + parts, "<GRADIENT_0,2,FF0000,abc,0000FF,100>", badGradient, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        CTextureSlot slot;
        EXPECT_EQ(slot.LoadImageSpec(c.spec, 1), c.result);
        if (c.result == 0) EXPECT_EQ(slot.m_kind, CTextureSlot::kKindNone);
        ASSERT_EQ(slot.m_failures.size(), 1u);
        EXPECT_EQ(slot.m_failures[0].m_subject, c.subject);
        EXPECT_EQ(slot.m_failures[0].m_reason, c.reason);
    }

    CTextureSlot slot;
    CDib target;
    EXPECT_NO_THROW(slot.LoadGradient("<GRADIENT_0,0>", &target));
    EXPECT_NO_THROW(slot.LoadGradient("<GRADIENT_garbage>", nullptr));
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindNone);

    const std::string goods[] = {"<COLOR_33aa99>", "<GRADIENT_0,2,ff0000,0,0000FF,100,90,100,0,0,0>;3",
                                 "<GRADIENT_0,1,00FF00,50>" + parts};
    for (const std::string& good : goods) {
        EXPECT_EQ(slot.LoadImageSpec(good, 1), 1) << good;
        EXPECT_TRUE(slot.m_failures.empty()) << good;
    }
    slot.Clear(1);

    // The gradients of the shipped templates, examples and default settings.
    int shipped = 0;
    for (const char* folder : {"/data", "/examples"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(LUMIVEX_SOURCE_DIR) + folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || (name != "project.ini" && entry.path().extension() != ".reg")) continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::size_t at = text.find("<GRADIENT_"); at != std::string::npos;
                 at = text.find("<GRADIENT_", at + 1)) {
                const std::string token = text.substr(at, text.find('>', at) + 1 - at);
                EXPECT_TRUE(IsWellFormedGradientString(token)) << entry.path() << ": " << token;
                ++shipped;
            }
        }
    }
    EXPECT_GT(shipped, 3);
}

TEST_F(TextureSpecs, ComposedPictures) {
    const std::string pic = data.folder + "pic.png";
    CTextureSlot slot;
    ASSERT_EQ(slot.LoadImageSpec(pic + ";overlays/frame.png;overlays/mask.png", 1), 1);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindImage);
    EXPECT_EQ(slot.m_width, 8);  // the larger of base and overlay
    EXPECT_EQ(slot.m_height, 4);
    const auto image = slot.GetImage();
    // Left: the base (its blue channel is the row, 0..1, green the column), right: the red overlay.
    EXPECT_EQ(image->GetPixel(7, 0), 0xFFFF0000u);
    EXPECT_EQ(image->GetPixel(0, 0) & 0x00FF0000u, 0u);
    EXPECT_EQ(slot.m_spec, pic + ";overlays/frame.png;overlays/mask.png");

    ASSERT_EQ(slot.LoadImageSpec("<COLOR_00FF00>;overlays/frame.png;overlays/mask.png", 1), 1);
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindSolidColor);
    EXPECT_EQ(slot.GetImage()->GetPixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(slot.GetImage()->GetPixel(7, 3), 0xFFFF0000u);

    // Overlay and mask names may not leave the data folder; one ";" leaves no overlay.
    data.WriteFile("../outside-frame.png", "");
    for (const std::string& bad :
         {pic + ";../overlays/frame.png;overlays/mask.png", pic + ";overlays/frame.png;/etc/passwd",
          pic + ";" + data.folder + "overlays/frame.png;overlays/mask.png", pic + ";overlays/frame.png",
          pic + ";overlays\\..\\..\\x.png;overlays/mask.png"}) {
        EXPECT_EQ(slot.LoadImageSpec(bad, 1), 0) << bad;
        EXPECT_EQ(slot.m_kind, CTextureSlot::kKindNone) << bad;
    }
    EXPECT_TRUE(IsSafeDataRelativeName("models.dat|frames/a.png"));
    EXPECT_FALSE(IsSafeDataRelativeName("C:\\a.png"));
    EXPECT_FALSE(IsSafeDataRelativeName("a/../../b.png"));
    slot.Clear(1);
}

// Every part of a composed picture that cannot be used is named with its reason: a base that does not
// load still lets the overlay show, but the load is not the picture asked for; an overlay or a mask that
// is missing, empty or outside the data folder fails it. A mask of another size is resampled.
TEST_F(TextureSpecs, ComposedPicturesNameEveryPartTheyCannotUse) {
    const std::string pic = data.folder + "pic.png";
    const std::string parts = ";overlays/frame.png;overlays/mask.png";
    data.WriteFile("broken.png", "\x89PNG not really");
    CDib small;
    small.Create(2, 2, true);
    small.Fill(0xFFFFFFFFu);
    small.SavePng(data.folder + "overlays/small_mask.png", 32, 96);
    struct Case {
        std::string spec;
        int result;
        std::vector<std::pair<std::string, std::string>> failures;  // subject, reason
    };
    const std::string outside = "overlay and mask pictures must lie in the data folder";
    const Case cases[] = {
        {pic + parts, 1, {}},
        {pic + ";overlays/frame.png;overlays/small_mask.png", 1, {}},
        {";overlays/frame.png;overlays/mask.png", 1, {}},  // no base: the overlay alone, as asked
        {data.folder + "missing.png" + parts, 1, {{data.folder + "missing.png", "not found"}}},
        {data.folder + "broken.png" + parts, 1, {{data.folder + "broken.png", "damaged"}}},
        {data.folder + "missing.png;overlays/gone.png;overlays/mask.png", 0,
         {{data.folder + "missing.png", "not found"}, {data.folder + "overlays/gone.png", "not found"}}},
        {pic + ";overlays/frame.png;overlays/gone.png", 0, {{data.folder + "overlays/gone.png", "not found"}}},
        {pic + ";;overlays/mask.png", 0,
         {{pic + ";;overlays/mask.png", "the composed picture names no overlay or mask picture"}}},
        {pic + ";../x.png;/etc/passwd", 0, {{"../x.png", outside}, {"/etc/passwd", outside}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        CTextureSlot slot;
        EXPECT_EQ(slot.LoadImageSpec(c.spec, 1), c.result);
        std::vector<std::pair<std::string, std::string>> failures;
        for (const CLoadFailure& f : slot.m_failures) failures.emplace_back(f.m_subject, f.m_reason);
        EXPECT_EQ(failures, c.failures);
        slot.Clear(1);
    }

    // Sides and inline textures report every part to the load account, also for a load that showed.
    C3DObject box;
    box.m_type = 12345;  // a model the catalogue does not know, with one side
    box.m_slots.resize(1);
    g_LoadAccount.Clear();
    EXPECT_EQ(box.SetSideImage(0, data.folder + "missing.png" + parts, 1), 1);
    EXPECT_EQ(g_LoadAccount.Entries(),
              (std::vector<CLoadFailure>{{CLoadFailure::kPicture, data.folder + "missing.png", "not found"}}));
    g_LoadAccount.Clear();
    CTextureSlot inlineSlot;
    LoadInlineTexture(inlineSlot, data.folder + "missing.png;overlays/gone.png;overlays/mask.png");
    EXPECT_EQ(g_LoadAccount.Entries(),
              (std::vector<CLoadFailure>{{CLoadFailure::kTextTexture, data.folder + "missing.png", "not found"},
                                         {CLoadFailure::kTextTexture, data.folder + "overlays/gone.png", "not found"}}));
    inlineSlot.Clear(1);
    box.m_slots[0].Clear(1);
    g_LoadAccount.Clear();
}

TEST_F(TextureSpecs, ImageCacheReadsAFileOnceWhileOn) {
    const std::string pic = data.folder + "pic.png";
    CTextureSlot a, b;
    BeginImageCache();
    EXPECT_EQ(g_ImageCacheName, "?");
    ASSERT_EQ(a.LoadImageSpec(pic, 1), 1);
    std::filesystem::remove(pic);
    EXPECT_EQ(b.LoadImageSpec(pic, 1), 1);  // served from the cache
    EndImageCache();
    EXPECT_EQ(g_ImageCacheName, "");
    EXPECT_FALSE(g_ImageCacheDib.IsValid());
    EXPECT_EQ(b.LoadImageSpec(pic, 1), 0);
    a.Clear(1);
    b.Clear(1);
}

TEST_F(TextureSpecs, SceneSlotOperations) {
    CPellanorView& view = scene.view;
    view.AddObject(CTestScene::kBoxType, -1);
    const std::string pic = data.folder + "pic.png";

    // Read-back: nothing for an empty slot, the uploaded picture otherwise.
    CDib target;
    target.Create(3, 3, true);
    RECT out{1, 1, 1, 1};
    view.ReadSlotTexture(out, 0, target, 0);
    EXPECT_EQ(out.right, 0);
    EXPECT_EQ(target.GetWidth(), 3);
    ASSERT_EQ(view.SetSideImage(0, pic + ";2", 1, 0), 1);
    view.ReadSlotTexture(out, 0, target, 0);
    EXPECT_EQ(out.right, 2);
    EXPECT_EQ(out.bottom, 4);
    EXPECT_EQ(target.GetPixel(0, 0), Coded(0, 1));

    // A new file keeps the effects and crop part.
    CDib other;
    FillCoded(other, 6, 6);
    other.SavePng(data.folder + "other.png", 32, 96);
    EXPECT_EQ(view.ReplaceSlotImageFile(0, data.folder + "other.png", 1, 0), 1);
    EXPECT_EQ(view.GetSlotSpec(0, 0), data.folder + "other.png;2");
    view.SetSideImage(1, pic, 1, 0);
    EXPECT_EQ(view.ReplaceSlotImageFile(1, data.folder + "other.png", 1, 0), 1);
    EXPECT_EQ(view.GetSlotSpec(1, 0), data.folder + "other.png");

    // Flag changes: rotations replace each other, flips replace each other, the crop bit stays.
    struct FlagCase {
        int before, bits, set, after;
    };
    const FlagCase flags[] = {{3, 4, 1, 5},      {0x11, 0x20, 1, 0x21}, {0x0B, 0x2, 1, 0x3},
                              {0x2B, 0x10, 1, 0x1B}, {0x3F, 0x30, 0, 0x0F}, {0x5, 0x1, 0, 0x4}};
    for (const FlagCase& f : flags) {
        view.SetSlotFlags(0, 0, f.before);
        // The answer is the flags before the change, less the two flip bits.
        EXPECT_EQ(view.ChangeSlotFlags(0, 0, f.bits, f.set), f.before & ~0x30) << f.before << " " << f.bits;
        EXPECT_EQ(view.GetSlotFlags(0, 0), f.after) << f.before << " " << f.bits;
    }
    CTextureSlot* s = view.SetSlotCrop(0, 0, 1, 2, 3, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(view.GetSlotFlags(0, 0) & 1, 1);
    EXPECT_EQ(view.GetSlotCropRect(0, 0).bottom, 4);
    view.ResetSlotCrop(0, 0);
    EXPECT_EQ(view.GetSlotFlags(0, 0), 0);
    EXPECT_EQ(view.SetSlotCrop(99, 0, 0, 0, 1, 1), nullptr);

    view.SetSlotColor(2, 0xFF0000FFu, 0);
    EXPECT_EQ(view.GetSlotKind(2, 0), CTextureSlot::kKindSolidColor);
    EXPECT_EQ(view.GetSlotSpec(2, 0), "<COLOR_0000FF>");
    view.ClearSlotTexture(2, 0, 1);
    EXPECT_EQ(view.GetSlotKind(2, 0), CTextureSlot::kKindNone);
    EXPECT_EQ(view.ReloadSlotImage(1, 0), 1);
    EXPECT_EQ(view.SetSideImage(0, "*wood", 1, 0), 0);  // no model texture without a model cache
    EXPECT_EQ(view.SetSideImage(0, pic, 1, 7), 1);        // an index beyond the list: the current object
}

TEST_F(TextureSpecs, TemplateStripsAndInlineTextures) {
    CDib strip;
    int cell = 0, fallback = 0;
    EXPECT_FALSE(LoadTemplateImages("3", strip, cell, fallback));
    EXPECT_EQ(fallback, 255);
    EXPECT_EQ(cell, 128);
    CDib picture;
    FillCoded(picture, 12, 4);
    picture.SavePng(data.folder + "strip.png", 32, 96);
    EXPECT_TRUE(LoadTemplateImages("strip.png", strip, cell, fallback));
    EXPECT_EQ(cell, 4);
    EXPECT_EQ(strip.GetWidth() / cell, 3);

    CTextureSlot slot;
    LoadInlineTexture(slot, data.folder + "missing.png");
    EXPECT_EQ(slot.m_kind, CTextureSlot::kKindImage);
    EXPECT_EQ(slot.m_width, 8);
    EXPECT_EQ(slot.m_mainColor, 0xFF000000u);
    EXPECT_EQ(slot.m_spec, data.folder + "missing.png");
    LoadInlineTexture(slot, data.folder + "pic.png");
    EXPECT_EQ(slot.m_width, 4);
    slot.Clear(1);
}

}  // namespace

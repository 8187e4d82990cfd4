// Still-image render and save: sizes, margins, background per format, DPI, cancel and failures,
// on a small preview control that draws one box.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/object_draw_hooks.h"
#include "imaging/image_files.h"
#include "output/format_tables.h"
#include "output/image_save.h"
#include "output/process_log.h"
#include "platform/message_sink.h"
#include "support/scratch_folder.h"
#include "support/unit_cube.h"
#include "support/recording_sink.h"
#include "support/test_box_type.h"

namespace {

// Key of the fixture's box in g_ModelTypes. SetObjectModel in SetUp names the same number, so both
// must change together.
constexpr int kBoxType = 0;
// Alpha is the top byte. The three colour bytes 20, 40 and A0 differ from each other, so a swapped
// channel fails the pixel comparisons.
constexpr std::uint32_t kBackground = 0xFF2040A0;

// Takes the place of the drawModel hook and draws the unit cube scaled by sx, sy and sz in one
// reddish colour. That colour is far from kBackground, so a pixel tells box from background.
void DrawBox(CModelType&, int, C3DObject&, float sx, float sy, float sz, const std::vector<float>&,
             const std::vector<GLuint>&, int) {
    // With texturing left on, a texture still bound from earlier drawing would change the plain
    // colour set next.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.9f, 0.2f, 0.1f, 1.0f);
    glBegin(GL_QUADS);
    for (const CCubeFace& f : kUnitCubeFaces) {
        // One normal serves the four corners of a face, because GL keeps the current normal until
        // it is set again.
        glNormal3fv(f.n);
        for (const auto& v : f.v) glVertex3f(v[0] * sx, v[1] * sy, v[2] * sz);
    }
    glEnd();
}

// Binary mode keeps the bytes as they are on disk, which the header offsets used by the tests rely
// on. A file that cannot be opened gives an empty string.
std::string ReadSavedFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A preview control of 512 x 512 pixels whose one object is a box, without shadow and reflection.
class ImageSaveTest : public ::testing::Test {
protected:
    // Registers the box type before SetObjectModel refers to it, and saves the whole hook set
    // before DrawBox replaces one entry, so that TearDown can put everything back.
    void SetUp() override {
        SetMessageSink(&m_sink);
        m_box.m_typeId = kBoxType;
        m_box.m_variations.push_back(TestBoxVariation());
        m_box.m_sideSlotIds = {0, 1, 2, 3, 4, 5};
        m_box.m_sideTextureNames.assign(6, "");
        g_ModelTypes[kBoxType] = &m_box;
        m_savedHooks = g_ObjectDrawHooks;
        view = std::make_unique<CStaticGLView>(512);
        view->SetClientRect(RECT{0, 0, 160, 120});
        view->InitPreview();
        g_ObjectDrawHooks.drawModel = DrawBox;
        // Recording is held off while the scene is set up. The matching SuspendUndo(0, 0) below
        // must stay, since tests expect a suspend count of 0 after a save.
        view->SuspendUndo(1, 0);
        view->SetObjectModel(kBoxType, 0, 0, 0);
        view->SetShadowType(0, 0);
        view->SetReflectionEnabled(0, 0);
        view->SetBackgroundColor(kBackground, 0);
        view->SuspendUndo(0, 0);
        view->m_imageDpi = 0;
    }
    // The view goes first, while its hooks and its model type are still in place. The type and the
    // sink are members of the fixture, so the global pointers to them must be gone before the
    // fixture is destroyed.
    void TearDown() override {
        view.reset();
        g_ObjectDrawHooks = m_savedHooks;
        g_ModelTypes.erase(kBoxType);
        SetMessageSink(nullptr);
    }

    // A job for the view's current settings, written to `name` in the scratch folder.
    CImageSaveJob Job(const std::string& name, CProcessLog* log = nullptr) {
        // The job takes its settings from the view, so a test calls Custom and sets format or DPI
        // before it asks for a job.
        view->m_imageFileName = folder / name;
        CImageSaveJob job;
        job.LoadFromView(*view, "", log);
        return job;
    }
    // The width and height include the margins: Custom(120, 80, 10) leaves an inner area of 100 x
    // 60. Keep proportion is off so that both sides are taken as given.
    void Custom(int w, int h, int margin) {
        view->m_imageCustomSize = 1;
        view->m_imageKeepProportion = 0;
        view->m_imageWidth = w;
        view->m_imageHeight = h;
        view->m_imageMarginX1 = view->m_imageMarginY1 = view->m_imageMarginX2 = view->m_imageMarginY2 = margin;
    }

    CQuietSink m_sink;
    CModelType m_box;
    CObjectDrawHooks m_savedHooks;
    std::unique_ptr<CStaticGLView> view;
    CScratchFolder folder;
};

// With 120 x 80 and margins of 10, the inner area covers x 10 to 109 and y 10 to 69. The six
// points sampled for background lie outside it, one in each corner region tested and one in each
// margin strip.
TEST_F(ImageSaveTest, CustomSizeRendersTheInnerSizeAndAddsMargins) {
    Custom(120, 80, 10);
    CProcessLog log;
    // Text already in the log must survive: the save adds its own line after a blank one.
    log.SetLogText("earlier");
    CImageSaveJob job = Job("a.png", &log);
    ASSERT_EQ(RenderAndSaveImage(*view, job, &log), kImageSaveWritten);
    // The output rectangle covers the whole image with its margins, not just the rendered 100 x
    // 60.
    EXPECT_EQ(job.outputRect, (RECT{0, 0, 120, 80}));
    EXPECT_EQ(log.GetLogText(), "earlier\r\n\r\nRendering custom size image... (120 x 80)");
    EXPECT_EQ(job.width, 120);  // the margins come back
    CDib image;
    ASSERT_GT(LoadImageFile(image, folder / "a.png"), 0);
    ASSERT_EQ(image.GetWidth(), 120);
    ASSERT_EQ(image.GetHeight(), 80);
    // The margins hold the background; the box is in the middle, touching the inner area.
    for (const auto& [x, y] : {std::pair{0, 0}, {119, 79}, {5, 40}, {60, 5}, {114, 40}, {60, 75}})
        EXPECT_EQ(image.GetPixel(x, y) & 0xFFFFFF, kBackground & 0xFFFFFF) << x << "," << y;
    // The centre pixel must differ from the background, otherwise an image without the box would
    // pass the margin checks.
    EXPECT_NE(image.GetPixel(60, 40) & 0xFFFFFF, kBackground & 0xFFFFFF);
    // No undo state is recorded and recording is resumed.
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
}

TEST_F(ImageSaveTest, WithoutCustomSizeTheContentIsCutOutOfThePreview) {
    view->m_imageCustomSize = 0;
    view->m_imageMarginX1 = 3;
    view->m_imageMarginX2 = 5;
    view->m_imageMarginY1 = view->m_imageMarginY2 = 0;
    view->m_imageCenterScene = 0;
    CImageSaveJob job = Job("cut.bmp");
    // Counted after the job is loaded, so a render started by loading would not be mistaken for
    // one started by the save.
    const int starts = view->GetFullRenderStarts();
    // The row is set on the job itself, as the view's format was not changed; id 3 is BMP.
    job.formatRow = ImageFormatRowFromId(3);
    ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
    EXPECT_EQ(view->GetFullRenderStarts(), starts);  // nothing rendered again
    CDib image;
    ASSERT_GT(LoadImageFile(image, folder / "cut.bmp"), 0);
    // The extra 8 columns are the left margin of 3 and the right margin of 5. The vertical margins
    // are 0, so the height is that of the content.
    EXPECT_EQ(image.GetWidth(), job.content.Width() + 8);
    EXPECT_EQ(image.GetHeight(), job.content.Height());
    // An empty cut-out could satisfy the two size checks above, so the content must also have a
    // real width.
    EXPECT_GT(job.content.Width(), 10);
}

TEST_F(ImageSaveTest, TransparentBackgroundPerFormat) {
    view->SetTransparentBackground(1, 0);
    Custom(60, 40, 6);
    struct Case {
        int formatId;
        const char* name;
        bool marginTransparent;
    };
    // The ids stand for PNG, JPEG, GIF and WebP in this order. JPEG has no alpha channel, which
    // makes it the one case with an opaque margin.
    const Case cases[] = {{0, "t.png", true}, {1, "t.jpg", false}, {2, "t.gif", true}, {4, "t.webp", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format goes on the view before Job is called, because the job is loaded from there.
        view->m_imageFormat = c.formatId;
        CImageSaveJob job = Job(c.name);
        ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
        CDib image;
        ASSERT_GT(LoadImageFile(image, folder / c.name), 0);
        ASSERT_EQ(image.GetWidth(), 60);
        // Pixel (1, 1) lies inside the margin of 6, so it shows how the margin was filled and not
        // the rendered scene.
        const std::uint32_t corner = image.GetPixel(1, 1);
        if (c.marginTransparent) {
            EXPECT_EQ(corner >> 24, 0u);
        } else {
            // JPEG: the margin takes the background colour (within the codec's error).
            for (int s = 0; s < 24; s += 8)
                EXPECT_NEAR(static_cast<int>((corner >> s) & 0xFF), static_cast<int>((kBackground >> s) & 0xFF), 6);
        }
    }
}

// A still PNG is compressed at zlib level 7: its data stream's header says so (levels 7 to 9).
TEST_F(ImageSaveTest, StillPngsAreCompressedAtLevelSeven) {
    Custom(40, 30, 0);
    CImageSaveJob job = Job("level.png");
    ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
    const std::string png = ReadSavedFile(folder / "level.png");
    // The chunk type takes four bytes, then the zlib header follows: its first byte is at +4 and
    // its flag byte at +5.
    const size_t at = png.find("IDAT");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(png.size(), at + 6);
    const auto flags = static_cast<unsigned char>(png[at + 5]);
    // The top two bits of the flag byte hold the level class. 0xDA gives 3, while the 0x9C of
    // zlib's default level 6 gives 2 and would fail.
    EXPECT_EQ(flags >> 6, 3);
}

TEST_F(ImageSaveTest, DpiIsWrittenWhereTheFormatHasIt) {
    Custom(40, 30, 0);
    view->m_imageDpi = 300;
    CImageSaveJob job = Job("dpi.png");
    ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
    const std::string png = ReadSavedFile(folder / "dpi.png");
    const size_t at = png.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    // After the chunk type come two big-endian 32-bit densities, x then y, and one unit byte. 300
    // dpi is 300 / 0.0254 = 11811 pixels per metre.
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at + 4);
    EXPECT_EQ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3], 11811);  // 300 dpi in pixels per metre
    // The unit byte follows the two densities, at offset 8; 1 means metre.
    EXPECT_EQ(p[8], 1);

    view->m_imageFormat = 1;
    job = Job("dpi.jpg");
    ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
    const std::string jpg = ReadSavedFile(folder / "dpi.jpg");
    // The identifier is five bytes with its zero and the version two, so the unit is at +7 and the
    // x density at +8 and +9, high byte first: 300 is 01 2C.
    const size_t jfif = jpg.find("JFIF");
    ASSERT_NE(jfif, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(jpg[jfif + 7]), 1);  // dots per inch
    EXPECT_EQ((static_cast<unsigned char>(jpg[jfif + 8]) << 8) | static_cast<unsigned char>(jpg[jfif + 9]), 300);

    // BMP: biXPelsPerMeter and biYPelsPerMeter of the info header.
    view->m_imageFormat = 3;
    job = Job("dpi.bmp");
    ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
    const std::string bmp = ReadSavedFile(folder / "dpi.bmp");
    // A BMP file header has 14 bytes and the info header 40, so the fields read below need at
    // least 54 bytes.
    ASSERT_GE(bmp.size(), 54u);
    auto le32 = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bmp.data() + at);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
    };
    // Offset 38 is 14 bytes of file header plus 24 into the info header; the y value follows four
    // bytes later.
    EXPECT_EQ(le32(38), 11811);
    EXPECT_EQ(le32(42), 11811);
    CDib back;
    EXPECT_GT(LoadImageFile(back, folder / "dpi.bmp"), 0) << "the header still reads";
}

TEST_F(ImageSaveTest, CancelAndFailuresWriteNothingAndKeepTheOldFile) {
    const std::string target = folder / "keep.png";
    // The cancelled save and the next two failing ones aim at this file. Its text is compared
    // after the third, so a save that truncates the target first would show.
    CScratchFolder::Write(target, "old contents");
    Custom(50, 50, 0);

    CProcessLog cancelled;
    // The flag is set before the save starts, so the outcome does not depend on timing.
    cancelled.cancelled = 1;
    CImageSaveJob job = Job("keep.png", &cancelled);
    EXPECT_EQ(RenderAndSaveImage(*view, job, &cancelled), kImageSaveCancelled);
    EXPECT_TRUE(job.outputRect.IsEmpty());
    EXPECT_EQ(job.width, 50);

    // A format id without a writer is a failure, not a success.
    view->m_imageFormat = 7;
    job = Job("keep.png");
    // The job is loaded normally and then given row -1, so the save itself has to refuse it.
    job.formatRow = -1;
    EXPECT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveFailed);

    // Margins that leave no inner area.
    view->m_imageFormat = 0;
    // 20 minus two margins of 10 leaves 0 pixels in both directions.
    Custom(20, 20, 10);
    job = Job("keep.png");
    EXPECT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveFailed);

    EXPECT_EQ(ReadSavedFile(target), "old contents");

    // A writer failure (no such folder) leaves no file and an empty output rectangle.
    Custom(30, 30, 0);
    job = Job("missing/x.png");
    EXPECT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveFailed);
    EXPECT_TRUE(job.outputRect.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // No temporary file is left beside the targets.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path())) ++files;
    // The one file is keep.png; a leftover from one of the four saves would raise the count.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(view->GetUndoSuspendCount(), 0);
}

TEST_F(ImageSaveTest, SizeRulesKeepTheProportionAndCapAt4000) {
    struct Case {
        // Driving 0 means the width is the wanted side and 1 the height. The other side is set to
        // 1 to show that it is ignored and derived from the content.
        int width, height, driving;
        RECT content;
        int expectW, expectH;
    };
    // Width 3000 with content 200 x 400 asks for a height of 6000; that is capped at 4000 and the
    // width follows down to 2000.
    const Case cases[] = {
        {1000, 1, 0, {0, 0, 400, 200}, 1000, 500},
        {5000, 1, 0, {0, 0, 400, 200}, 4000, 2000},  // longer in the driving direction: capped first
        {1000, 1, 0, {0, 0, 200, 400}, 1000, 2000},
        {3000, 1, 0, {0, 0, 200, 400}, 2000, 4000},  // the other side would pass 4000
        {1, 500, 1, {0, 0, 400, 200}, 1000, 500},
        {1, 9000, 1, {0, 0, 200, 400}, 2000, 4000},
    };
    for (const Case& c : cases) {
        // The job is filled by hand instead of through Job, so that the content rectangle can be
        // chosen without rendering.
        CImageSaveJob job;
        job.clip = 1;
        job.custom = 1;
        job.keepProportion = 1;
        job.drivingDimension = c.driving;
        job.content = c.content;
        view->m_imageWidth = c.width;
        view->m_imageHeight = c.height;
        job.ApplySizeRules(*view);
        EXPECT_EQ(job.width, c.expectW) << c.width << "x" << c.height;
        EXPECT_EQ(job.height, c.expectH) << c.width << "x" << c.height;
    }
    // Without keep proportion each side is only capped; margins are added back.
    CImageSaveJob job;
    job.custom = 1;
    job.keepProportion = 0;
    job.marginX1 = job.marginX2 = 5;
    view->m_imageWidth = 6000;
    view->m_imageHeight = 300;
    job.ApplySizeRules(*view);
    // 6000 is capped at 4000 and then both margins of 5 are added, so the total may pass the cap.
    // The height of 300 stays as it is.
    EXPECT_EQ(job.width, 4010);
    EXPECT_EQ(job.height, 300);
}

// The side nearer to the edge decides and the rectangle is widened. In a width of 4096, 1000 to
// 2500 leaves 1000 on the left and 1596 on the right, so the right side moves to 4096 - 1000 =
// 3096. The rows stay unchanged.
TEST(ImageSaveRect, MadeSymmetricAboutTheCentreColumn) {
    const std::pair<RECT, RECT> cases[] = {
        {{1000, 10, 2500, 20}, {1000, 10, 3096, 20}},
        {{3000, 10, 3500, 20}, {596, 10, 3500, 20}},
        {{1000, 0, 3095, 5}, {1000, 0, 3095, 5}},  // distances differ by less than 2
        {{1000, 0, 3098, 5}, {998, 0, 3098, 5}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MakeSymmetric(in, 4096), out);
}

}  // namespace

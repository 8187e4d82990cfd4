// The arithmetic of the save dialogs: margin fields, proportional sizes, the print size, the preview frame,
// the refused sizes and the coupling of frames, frame rate and duration.
#include "output/save_dialog_logic.h"

#include <gtest/gtest.h>

#include <set>

#include "output/format_tables.h"
#include "output/image_save.h"

namespace {

struct MarginCase {
    const char* typed;
    int step;
    const char* clean;
    int value;
};

TEST(SaveDialogLogic, MarginFieldKeepsDigitsAndCaps) {
    const MarginCase cases[] = {
        {"1a2", 0, "12", 12},   {"5000", 0, "5000", 1000}, {"-5", 0, "-5", -5},  {"5-", 0, "5", 5},
        {"", 0, "", 0},         {"999", 1, "999", 1000},   {"1000", 1, "1000", 1000}, {"0", -1, "0", -1},
        {"x-3", 0, "3", 3},     {"99999999999999999999", 0, "99999999999999999999", 1000},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(FilterMarginText(c.typed), c.clean);
        EXPECT_EQ(MarginFieldValue(c.clean, c.step), c.value);
    }
}

TEST(SaveDialogLogic, KeepProportionFollowsTheDrivingSideAndCaps) {
    // A 400 x 200 source: height = width / 2, width = height * 2.
    const RECT src{1000, 1000, 1400, 1200};
    auto propH = [](int w) { return w / 2; };
    auto propW = [](int h) { return h * 2; };
    CImageSaveJob job;
    job.custom = 1;
    job.keepProportion = 1;
    job.drivingDimension = 0;
    job.width = 1000;
    job.height = 7;
    ApplyKeepProportion(job, src, propH, propW);
    EXPECT_EQ(job.width, 1000);
    EXPECT_EQ(job.height, 500);

    // The longer source side drives and is capped first: 9000 wide becomes 4000 x 2000.
    job.width = 9000;
    ApplyKeepProportion(job, src, propH, propW);
    EXPECT_EQ(job.width, 4000);
    EXPECT_EQ(job.height, 2000);

    // The height drives the shorter side: 3000 high gives 6000 wide, capped at 4000 and the height recomputed.
    job.drivingDimension = 1;
    job.height = 3000;
    ApplyKeepProportion(job, src, propH, propW);
    EXPECT_EQ(job.width, 4000);
    EXPECT_EQ(job.height, 2000);

    // Margins are added back around the inner size.
    job.drivingDimension = 0;
    job.marginX1 = job.marginX2 = job.marginY1 = job.marginY2 = 10;
    job.width = 1020;
    ApplyKeepProportion(job, src, propH, propW);
    EXPECT_EQ(job.width, 1020);
    EXPECT_EQ(job.height, 520);

    // Without keep proportion only the caps apply.
    job.keepProportion = 0;
    job.width = 5000;
    job.height = 30;
    ApplyKeepProportion(job, src, propH, propW);
    EXPECT_EQ(job.width, 4020);
    EXPECT_EQ(job.height, 30);
}

TEST(SaveDialogLogic, PrintSizeInInchesAndCentimetres) {
    EXPECT_EQ(PrintSizeText(3000, 1500, 300, "inches", "cm"), "10.00 x 5.00 inches, 25.40 x 12.70 cm");
    EXPECT_EQ(PrintSizeText(3000, 1500, 0, "inches", "cm"), "");
    EXPECT_EQ(PrintSizeText(0, 0, 72, "in", "cm"), "0.00 x 0.00 in, 0.00 x 0.00 cm");
}

TEST(SaveDialogLogic, PreviewFrameAroundTheSavedArea) {
    const RECT src{1000, 1000, 1400, 1200};
    CImageSaveJob job;
    job.marginX1 = 10;
    job.marginY1 = 20;
    job.marginX2 = 30;
    job.marginY2 = 40;
    // Without a custom size: the source widened by the margins.
    RECT r = PreviewFrameRect(job, src);
    EXPECT_EQ(r.left, 990);
    EXPECT_EQ(r.top, 980);
    EXPECT_EQ(r.right, 1430);
    EXPECT_EQ(r.bottom, 1240);

    // Custom 800 x 800 with margins 0 around a 400 x 200 source: scale 0.5, the height grows by 200.
    job = CImageSaveJob();
    job.custom = 1;
    job.width = 800;
    job.height = 800;
    r = PreviewFrameRect(job, src);
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.right, 1400);
    EXPECT_EQ(r.top, 900);
    EXPECT_EQ(r.bottom, 1300);

    // Margins that leave no inner area: the frame falls back to the source and its margins.
    job.marginX1 = job.marginX2 = 500;
    r = PreviewFrameRect(job, src);
    EXPECT_EQ(r.left, 500);
    EXPECT_EQ(r.right, 1900);
}

// The Save Image dialog opens beside the framed area, on the screen: right of it when there is room,
// else left, below or above; with no room anywhere, where it covers the least of the area.
TEST(SaveDialogLogic, ADialogOpensBesideTheFramedArea) {
    const RECT screen{0, 0, 1280, 800};
    const struct {
        const char* what;
        RECT area;
        POINT expected;
    } cases[] = {
        {"room on the right", {200, 200, 600, 500}, {608, 250}},
        {"right too narrow: left", {700, 200, 1100, 500}, {92, 250}},
        {"held on the screen vertically", {100, 0, 400, 60}, {408, 0}},
        {"wide area: below", {0, 100, 1280, 400}, {340, 408}},
        {"wide area near the bottom: above", {0, 600, 1280, 780}, {340, 392}},
        // The area fills the screen but its right part: the dialog hangs over as little as it can.
        {"no room: least covered", {0, 0, 1200, 800}, {680, 300}},
    };
    for (const auto& c : cases) {
        const POINT p = PlaceBesideArea(600, 200, c.area, screen, 8);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_GE(p.x, screen.left) << c.what;
        EXPECT_LE(p.x + 600, screen.right) << c.what;
    }
}

// The file name and the format row agree, so that no file holds another format's data under its name:
// an extension a row has (any case, ".jpeg" for ".jpg") chooses that row; one that no row has is named
// for the refusal box; a name without one keeps the chosen row and gets its extension appended. Image
// rows: PNG, WebP, JPEG, GIF, BMP; animation rows: three HTML pages (0-2), WebP, APNG, GIF, SWF, AVI, MP4.
TEST(SaveDialogLogic, FileNameAndFormatAgree) {
    const struct {
        bool animation;
        int chosen;
        const char* name;
        int row;
        const char* saved;
        const char* unoffered;
    } cases[] = {
        {false, 3, "/out/a.png", 0, "/out/a.png", ""},
        {false, 0, "/out/a.WebP", 1, "/out/a.WebP", ""},
        {false, 3, "/out/a.jpeg", 2, "/out/a.jpeg", ""},
        {false, 0, "/out/a.JPEG", 2, "/out/a.JPEG", ""},
        {false, 0, "/out/a.jpg", 2, "/out/a.jpg", ""},
        {false, 2, "out.BMP", 4, "out.BMP", ""},
        {false, 4, "/out/x.tif", 4, "/out/x.tif", ".tif"},
        {false, 0, "/out/logo.TIFF", 0, "/out/logo.TIFF", ".TIFF"},
        {false, 0, "/out/logo.xyz", 0, "/out/logo.xyz", ".xyz"},
        {false, 3, "/out/v1.2", 3, "/out/v1.2.gif", ""},
        {false, 0, "/out/take.one two", 0, "/out/take.one two.png", ""},
        {false, 0, "/out/a.toolong", 0, "/out/a.toolong.png", ""},
        {false, 1, "/out/a", 1, "/out/a.webp", ""},
        {false, 0, "/out.gif/a", 0, "/out.gif/a.png", ""},
        {false, 0, "/out/a.png.tmp", 0, "/out/a.png.tmp", ".tmp"},
        {false, -1, "/out/a.gif", 3, "/out/a.gif", ""},
        {false, -1, "/out/a.tif", -1, "/out/a.tif", ".tif"},
        {false, 2, "", 2, "", ""},
        {true, 3, "/out/grand_anim.gif", 5, "/out/grand_anim.gif", ""},
        {true, 5, "/out/a.WEBP", 3, "/out/a.WEBP", ""},
        {true, 3, "/out/a.apng", 4, "/out/a.apng", ""},
        {true, 8, "/out/a.avi", 7, "/out/a.avi", ""},
        {true, 7, "/out/a.mp4", 8, "/out/a.mp4", ""},
        {true, 3, "/out/a.swf", 6, "/out/a.swf", ""},
        {true, 5, "/out/page.html", 0, "/out/page.html", ""},
        {true, 2, "/out/page.html", 2, "/out/page.html", ""},
        {true, 3, "/out/a6.png", 3, "/out/a6.png", ".png"},
        {true, 3, "/out/a.jpeg", 3, "/out/a.jpeg", ".jpeg"},
        {true, 8, "/out/a", 8, "/out/a.mp4", ""},
        {true, -1, "/out/a.tif", -1, "/out/a.tif", ".tif"},
    };
    for (const auto& c : cases) {
        const CSaveTarget target =
            c.animation ? AnimationSaveTarget(c.chosen, c.name) : ImageSaveTarget(c.chosen, c.name);
        EXPECT_EQ(target.row, c.row) << c.name << " with row " << c.chosen;
        EXPECT_EQ(target.fileName, c.saved) << c.name << " with row " << c.chosen;
        EXPECT_EQ(target.unoffered, c.unoffered) << c.name << " with row " << c.chosen;
    }
    EXPECT_EQ(OfferedImageExtensions(), ".png, .webp, .jpg, .gif, .bmp");
    EXPECT_EQ(OfferedAnimationExtensions(), ".html, .webp, .apng, .gif, .swf, .avi, .mp4");
}

// Shown numbers take the language's separator; typed ones are read back with it or with a point.
TEST(SaveDialogLogic, DecimalSeparatorOfShownNumbers) {
    EXPECT_EQ(PrintSizeText(3000, 1500, 300, "Zoll", "cm", ","), "10,00 x 5,00 Zoll, 25,40 x 12,70 cm");
    EXPECT_EQ(PrintSizeText(3000, 1500, 300, "in.", "cm"), "10.00 x 5.00 in., 25.40 x 12.70 cm");
    EXPECT_EQ(PrintSizeText(768, 140, 96, "in.", "cm", ","), "8,00 x 1,46 in., 20,32 x 3,70 cm");
    const std::string longUnit(300, 'u');
    EXPECT_EQ(PrintSizeText(96, 96, 96, longUnit, "cm"), "1.00 x 1.00 " + longUnit + ", 2.54 x 2.54 cm");
    const struct {
        const char* shown;
        const char* separator;
        const char* read;
    } numbers[] = {
        {"2,5", ",", "2.5"}, {"2.5", ",", "2.5"}, {"25", ",", "25"}, {"1,2,3", ",", "1.2,3"},
        {"2,5", ".", "2,5"}, {"", ",", ""},
    };
    for (const auto& n : numbers) EXPECT_EQ(WithDecimalPoint(n.shown, n.separator), n.read) << n.shown;
    EXPECT_EQ(WithDecimalSeparator("12.5", ","), "12,5");
    EXPECT_EQ(WithDecimalSeparator("20", ","), "20");
    EXPECT_EQ(WithDecimalSeparator("1.5e+07", ","), "1,5e+07");
}

TEST(SaveDialogLogic, SizesThatCannotBeSaved) {
    CImageSaveJob job;
    job.width = 100;
    job.height = 100;
    EXPECT_EQ(CheckImageSaveSizes(job), 0);
    job.marginX1 = job.marginX2 = 50;
    EXPECT_EQ(CheckImageSaveSizes(job), 1);
    job.marginX2 = 49;
    EXPECT_EQ(CheckImageSaveSizes(job), 0);
    job.marginY2 = -1;
    EXPECT_EQ(CheckImageSaveSizes(job), 2);
}

TEST(SaveDialogLogic, FramesRateAndDuration) {
    EXPECT_EQ(FramesForDuration(3, 20), 60);
    EXPECT_EQ(FramesForDuration(1.25, 20), 25);
    EXPECT_EQ(FramesForDuration(0.125, 20), 3);  // 2.5 rounds away from zero
    EXPECT_EQ(FramesForDuration(3, 0), 0);
    double duration = -1;
    ASSERT_TRUE(DurationForFrames(45, 20, duration));
    EXPECT_DOUBLE_EQ(duration, 2.25);
    ASSERT_TRUE(DurationForFrames(25, 20, duration));
    EXPECT_DOUBLE_EQ(duration, 1.25);
    ASSERT_TRUE(DurationForFrames(10, 3, duration));
    EXPECT_DOUBLE_EQ(duration, 3.33);
    // A rate of 0 or below is never divided by.
    duration = 7;
    EXPECT_FALSE(DurationForFrames(45, 0, duration));
    EXPECT_FALSE(DurationForFrames(45, -20, duration));
    EXPECT_DOUBLE_EQ(duration, 7);
}

// The overwrite box of the page kinds lists only the files that are there to be replaced: none for a
// first export, the strip or the frame pictures that exist (a long run shortened).
TEST(SaveDialogLogic, HtmlExportFilesThatExistAreListed) {
    std::set<std::string> present;
    const auto exists = [&](const std::string& path) { return present.count(path) > 0; };
    EXPECT_TRUE(ExistingHtmlExportFiles("/tmp/a/a7.html", true, 40, exists).empty());
    EXPECT_TRUE(ExistingHtmlExportFiles("/tmp/a/a7.html", false, 40, exists).empty());
    present = {"/tmp/a/a7.png"};
    EXPECT_EQ(ExistingHtmlExportFiles("/tmp/a/a7.html", true, 40, exists),
              (std::vector<std::string>{"/tmp/a/a7.png"}));
    present = {"/tmp/a/anim.html", "/tmp/a/anim_017.png"};
    EXPECT_EQ(ExistingHtmlExportFiles("/tmp/a/anim.html", false, 40, exists),
              (std::vector<std::string>{"/tmp/a/anim.html", "/tmp/a/anim_017.png"}));
    present.clear();
    for (int frame = 0; frame < 40; ++frame) present.insert(MultiPngFrameName("/tmp/a/anim", frame));
    EXPECT_EQ(ExistingHtmlExportFiles("/tmp/a/anim.html", false, 40, exists),
              (std::vector<std::string>{"/tmp/a/anim_001.png", "/tmp/a/anim_002.png", "...",
                                        "/tmp/a/anim_040.png"}));
    // Frames beyond this export's count are not its files.
    EXPECT_EQ(ExistingHtmlExportFiles("/tmp/a/anim.html", false, 2, exists),
              (std::vector<std::string>{"/tmp/a/anim_001.png", "/tmp/a/anim_002.png"}));
}

}  // namespace

/*
 * Checks the lookup tables and helpers used to export images and animations: format rows, ids,
 * combo texts, dialog filters, file names, frame timing and AVI pixel packing. A stored format id
 * is first turned into a row, and that row then indexes the format list, so the tests follow the
 * same id-to-row-to-properties path. Expected values are written out as literals, so reordering
 * rows or renumbering ids in the tables needs matching edits here. The tests share no state and
 * can run in any order.
 */
#include "output/format_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "output/html_pages.h"

// Rows and format ids are two numbering schemes; a dialog that opens with a stored id must land on the
// row of that id, and an unknown id on row 0.
TEST(FormatTables, RowFromStoredFormatId) {
    struct Case {
        int id;
        int imageRow;
        int animationRow;
    };
    // Id 4 is image row 1 but animation row 3, so a row must not be stored in place of an id. Ids
    // 5 to 8 exist just for animations, so the image lookup treats them as unknown and gives row
    // 0. Ids 42 and -1 are unknown to both.
    const Case cases[] = {
        {0, 0, 6}, {1, 2, 5}, {2, 3, 7}, {3, 4, 4},  {4, 1, 3},  {5, 0, 1},
        {6, 0, 2}, {7, 0, 0}, {8, 0, 8}, {42, 0, 0}, {-1, 0, 0},
    };
    // Row 0 is also a real format, so callers cannot tell an unknown id from a genuine match by
    // the result.
    for (const Case& c : cases) {
        EXPECT_EQ(ImageFormatRowFromId(c.id), c.imageRow) << "id " << c.id;
        EXPECT_EQ(AnimationFormatRowFromId(c.id), c.animationRow) << "id " << c.id;
    }
    // Every row round-trips through its id.
    for (int row = 0; row < static_cast<int>(ImageFormatList.size()); ++row)
        EXPECT_EQ(ImageFormatRowFromId(ImageFormatList[row].formatId), row);
    for (int row = 0; row < static_cast<int>(AnimationFormatList.size()); ++row)
        EXPECT_EQ(AnimationFormatRowFromId(AnimationFormatList[row].formatId), row);
}

TEST(FormatTables, IdsAreDistinctAndPropertiesMatchWriters) {
    std::set<int> ids;
    // insert().second is false when the id is already in the set, so a duplicated id fails here.
    // Two rows sharing an id could not both round-trip.
    for (const auto& row : AnimationFormatList) EXPECT_TRUE(ids.insert(row.formatId).second);
    const auto& avi = AnimationFormatList[AnimationFormatRowFromId(kAnimFormatAvi)];
    const auto& mp4 = AnimationFormatList[AnimationFormatRowFromId(kAnimFormatMp4)];
    EXPECT_EQ(avi.sizeDivisor, 4);
    EXPECT_EQ(mp4.sizeDivisor, 2);
    EXPECT_FALSE(AnimationFormatList[AnimationFormatRowFromId(kAnimFormatSwf)].transparency);
    // Only the page kinds have a frame limit, and only the multi-PNG page writes one file per frame.
    for (const auto& row : AnimationFormatList) {
        // A non-null template is what marks a format as a page kind; the frame limit and the .html
        // extension must agree with it in both directions.
        const bool page = AnimationPageTemplate(row.formatId) != nullptr;
        EXPECT_EQ(row.frameLimit != 0, page) << row.description;
        EXPECT_EQ(row.extension == ".html", page) << row.description;
        if (page) EXPECT_EQ(row.singlePngFile, row.formatId != kAnimFormatMultiPngJs);
    }
}

TEST(FormatTables, ImageRowFromExtensionIsExact) {
    // Unlike the id lookup, a miss gives -1 rather than row 0, so the result must be checked
    // before it is used as an index. The match needs the leading dot and the exact case, and .jpeg
    // is no alias for .jpg.
    EXPECT_EQ(ImageFormatRowFromExtension(".png"), 0);
    EXPECT_EQ(ImageFormatRowFromExtension(".webp"), 1);
    EXPECT_EQ(ImageFormatRowFromExtension(".jpg"), 2);
    EXPECT_EQ(ImageFormatRowFromExtension(".bmp"), 4);
    EXPECT_EQ(ImageFormatRowFromExtension(".PNG"), -1);
    EXPECT_EQ(ImageFormatRowFromExtension("png"), -1);
    EXPECT_EQ(ImageFormatRowFromExtension(".jpeg"), -1);
    EXPECT_EQ(ImageFormatRowFromExtension(""), -1);
}

// Without a language file the combo items read as the English defaults.
TEST(FormatTables, ComboItemTexts) {
    const std::vector<std::string> images = {"PNG / Transparency supported", "WebP / Transparency supported",
                                             "JPEG", "GIF / 1-bit transparency",
                                             "BMP / Transparency supported"};
    for (int row = 0; row < static_cast<int>(images.size()); ++row)
        EXPECT_EQ(ImageFormatItemText(row), images[row]);
    const std::vector<std::string> animations = {"Single PNG + CSS / Transparency supported",
                                                 "Single PNG + JavaScript / Transparency supported",
                                                 "Multi PNG + JavaScript / Transparency supported",
                                                 "WebP / Transparency supported",
                                                 "APNG / Transparency supported",
                                                 "GIF / 1-bit transparency",
                                                 "SWF",
                                                 "AVI",
                                                 "MP4"};
    for (int row = 0; row < static_cast<int>(animations.size()); ++row)
        EXPECT_EQ(AnimationFormatItemText(row), animations[row]);
    // Rows outside the table give an empty text instead of reading out of bounds: 5 is one past
    // the last image row, and -1 is below the first.
    EXPECT_EQ(ImageFormatItemText(5), "");
    EXPECT_EQ(AnimationFormatItemText(-1), "");
}

TEST(FormatTables, FileDialogFilters) {
    const auto images = ImageFormatFilters();
    // Filters run parallel to the format list, one per row in the same order, so a filter index
    // can serve as a row. ASSERT stops the test on a size mismatch, before the indexing below.
    ASSERT_EQ(images.size(), ImageFormatList.size());
    EXPECT_EQ(images[3].caption, "GIF image (256 colors)");
    EXPECT_EQ(images[3].pattern, "*.gif");
    const auto animations = AnimationFormatFilters();
    ASSERT_EQ(animations.size(), AnimationFormatList.size());
    // The filter caption is the bare description, without the transparency note that the combo
    // item adds after the slash.
    EXPECT_EQ(animations[0].caption, "Single PNG + CSS");
    EXPECT_EQ(animations[0].pattern, "*.html");
    EXPECT_EQ(animations[6].caption, "SWF");
    EXPECT_EQ(animations[8].pattern, "*.mp4");
}

TEST(FormatTables, ChangeFileExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Just the part after the last dot of the file name is replaced, so a.b.png becomes a.b.jpg.
    // Dots in directory names must survive, with either slash or backslash as separator, and a
    // name without a dot gets the extension appended.
    const Case cases[] = {
        {"anim", ".gif", "anim.gif"},
        {"anim.webp", ".gif", "anim.gif"},
        {"/home/u/my.project/anim", ".mp4", "/home/u/my.project/anim.mp4"},
        {"C:\\out.d\\anim.avi", ".swf", "C:\\out.d\\anim.swf"},
        {"a.b.png", ".jpg", "a.b.jpg"},
        {"", ".png", ".png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangeFileExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(AnimationFrames, TimingFromFrameRate) {
    struct Case {
        float fps;
        int rate;
        int delayMs;
        int gifDelay;
    };
    // Delays come from the unrounded frame rate: 7.5 fps gives 1000 / 7.5 = 133 ms, whereas the
    // rounded rate 8 would give 125. The GIF delay counts hundredths of a second, so 100 / 7.5
    // becomes 13. Zero and negative rates yield all zeros instead of a division by zero.
    const Case cases[] = {
        {10.0f, 10, 100, 10}, {7.5f, 8, 133, 13}, {25.0f, 25, 40, 4},
        {30.0f, 30, 33, 3},   {40.0f, 40, 25, 3},  // 100 / 40 = 2.5: halves away from zero
        {0.5f, 1, 2000, 200}, {0.0f, 0, 0, 0},    {-5.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const CAnimationTiming t = AnimationTiming(c.fps);
        EXPECT_EQ(t.rate, c.rate) << c.fps;
        EXPECT_EQ(t.delayMs, c.delayMs) << c.fps;
        EXPECT_EQ(t.gifDelay, c.gifDelay) << c.fps;
    }
    // 1000 / 1e-12 is about 1e15 ms, far beyond an int, so the delay saturates at the maximum.
    EXPECT_EQ(AnimationTiming(1e-12f).delayMs, INT32_MAX);
}

TEST(AnimationFrames, PageFilesAndStrip) {
    EXPECT_STREQ(AnimationPageTemplate(kAnimFormatOnePngJs), kAnimPageOnePng);
    EXPECT_STREQ(AnimationPageTemplate(kAnimFormatOnePngCss), kAnimPageCss);
    EXPECT_STREQ(AnimationPageTemplate(kAnimFormatMultiPngJs), kAnimPageMultiPng);
    EXPECT_EQ(AnimationPageTemplate(kAnimFormatGif), nullptr);

    // The frame index is zero-based but file numbers start at 1. Three digits are a minimum width,
    // so index 999 gives 1000 in full.
    EXPECT_EQ(MultiPngFrameName("/out/anim", 0), "/out/anim_001.png");
    EXPECT_EQ(MultiPngFrameName("/out/anim", 35), "/out/anim_036.png");
    EXPECT_EQ(MultiPngFrameName("anim", 999), "anim_1000.png");

    int strip = 0;
    // The strip puts the frames side by side: 100 pixels times 400 frames is 40000. The width is
    // returned through the last argument, and the return value tells whether it is usable.
    ASSERT_TRUE(PngStripWidth(100, 400, strip));
    EXPECT_EQ(strip, 40000);
    EXPECT_FALSE(PngStripWidth(100000, 100000, strip));  // would overflow an int
    EXPECT_FALSE(PngStripWidth(0, 400, strip));
}

// A 3 x 2 frame: rows of 9 bytes padded to 12, blue-green-red, bottom-up unless flipped.
TEST(AnimationFrames, AviFrameLayout) {
    // The top byte of a pixel is dropped and the rest is written lowest byte first, so 0xFF010203
    // becomes 3, 2, 1. The fourth value in each row must never reach the output.
    const std::uint32_t pixels[] = {
        0xFF010203, 0xFF040506, 0xFF070809, 0xDEAD,  // top row, one pixel of stride padding
        0x00112233, 0x00445566, 0x00778899, 0xBEEF,  // bottom row
    };
    const std::vector<std::uint8_t> top = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
    const std::vector<std::uint8_t> bottom = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0};
    ASSERT_EQ(AviRowBytes(3), 12u);
    ASSERT_EQ(AviFrameBytes(3, 2), 24u);

    for (bool flip : {false, true}) {
        // The non-zero fill proves that the packer writes the zero padding bytes itself rather
        // than relying on a cleared buffer.
        std::vector<std::uint8_t> out(24, 0xCC);
        // The stride argument, 4, counts pixels and not bytes. Flipping swaps the row order alone;
        // bytes within a row stay the same.
        ASSERT_TRUE(PackAviFrame(pixels, 3, 2, 4, flip, out.data(), out.size()));
        const auto& first = flip ? top : bottom;
        const auto& second = flip ? bottom : top;
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 12), first) << "flip " << flip;
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 12, out.end()), second) << "flip " << flip;
    }

    // One byte less than the 24 needed must be refused.
    std::vector<std::uint8_t> small(23);
    EXPECT_FALSE(PackAviFrame(pixels, 3, 2, 4, false, small.data(), small.size()));
    std::vector<std::uint8_t> out(24);
    EXPECT_FALSE(PackAviFrame(pixels, 3, 2, 2, false, out.data(), out.size()));  // stride shorter than a row
    // Zero is the failure value, both for an empty frame and for a size too large: 100000 x 100000
    // would need about 3e10 bytes, more than 32 bits can hold.
    EXPECT_EQ(AviFrameBytes(0, 2), 0u);
    EXPECT_EQ(AviFrameBytes(100000, 100000), 0u);
}

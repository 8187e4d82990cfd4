// Animated PNG and WebP writing: chunk layout, sequence numbers and delays of the APNG, frame
// counts and durations seen by ffprobe and webpmux, and the abort paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "image_file_test_helpers.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

using namespace imgtest;

namespace {

// Fills the frame opaque with green 0x30, blue 0x80 and red index * 40, so index 0 gives
// 0xFF003080 and index 2 gives 0xFF503080. Keep index at 6 or below: 7 * 40 = 280 no longer fits
// in the red byte. The optional clear corner is the single pixel through which the tests observe
// transparency.
void MakeFrame(CDib& frame, int width, int height, int index, bool transparentCorner) {
    frame.Create(width, height, true);
    frame.Fill(0xFF000000u | uint32_t(index * 40) << 16 | 0x3080);
    if (transparentCorner) frame.GetRow(0)[0] = 0x00000000;
}

}  // namespace

TEST(ImageAnimation, ApngChunksSequenceAndDelays) {
    CScratchDir dir;
    const std::string path = dir.File("a.png");
    CDib holder;
    ASSERT_TRUE(holder.BeginApng(path, 20, 10, 3, 0, 32, 300));
    for (int i = 0; i < 3; ++i) {
        CDib frame;
        MakeFrame(frame, 20, 10, i, true);
        ASSERT_TRUE(holder.AddApngFrame(&frame, 33));
    }
    // The listing is taken after the last frame but before FinishApng, the moment at which a
    // writer working directly on the target name would be caught.
    const auto during = dir.List();
    EXPECT_EQ(std::count(during.begin(), during.end(), "a.png"), 0) << "the file appears only when finished";
    ASSERT_TRUE(holder.FinishApng(true));

    auto chunks = ReadPngChunks(ReadBytes(path));
    std::vector<std::string> order;
    // fcTL and fdAT share one counter while IDAT carries no number. With one data chunk per frame,
    // the three frames run fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    uint32_t expectedSequence = 0;
    for (const auto& c : chunks) {
        EXPECT_TRUE(c.crcOk) << c.type;
        // Runs of the same type are folded into one entry, so the order check below holds however
        // many IDAT or fdAT chunks the writer splits a frame into.
        if (order.empty() || order.back() != c.type) order.push_back(c.type);
        if (c.type == "fcTL") {
            // Five 32-bit fields, two 16-bit delay fields and two single bytes make 26. This has
            // to be an ASSERT because the checks below index up to byte 25.
            ASSERT_EQ(c.data.size(), 26u);
            EXPECT_EQ(BigEndian32(&c.data[0]), expectedSequence++);
            EXPECT_EQ(BigEndian32(&c.data[4]), 20u);
            EXPECT_EQ(BigEndian32(&c.data[8]), 10u);
            EXPECT_EQ(BigEndian32(&c.data[12]), 0u);
            EXPECT_EQ(BigEndian32(&c.data[16]), 0u);
            EXPECT_EQ((c.data[20] << 8) | c.data[21], 33);  // delay 33/1000
            EXPECT_EQ((c.data[22] << 8) | c.data[23], 1000);
            EXPECT_EQ(c.data[24], 0);  // no disposal
            EXPECT_EQ(c.data[25], 0);  // source blending
        } else if (c.type == "fdAT") {
            EXPECT_EQ(BigEndian32(&c.data[0]), expectedSequence++);
        } else if (c.type == "acTL") {
            EXPECT_EQ(BigEndian32(&c.data[0]), 3u);
            EXPECT_EQ(BigEndian32(&c.data[4]), 0u);
        } else if (c.type == "IHDR") {
            EXPECT_EQ(c.data[8], 8);
            EXPECT_EQ(c.data[9], 6);  // RGBA
        } else if (c.type == "pHYs") {
            // pHYs counts pixels per metre: 300 dpi / 0.0254 = 11811.02, stored as 11811.
            EXPECT_EQ(BigEndian32(&c.data[0]), 11811u);
        }
    }
    // An fcTL ahead of IDAT makes the default image the first animation frame; without it, IDAT
    // would be a still picture outside the animation.
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "pHYs", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL",
                                               "fdAT", "IEND"}));

    // The default image is the first frame, readable by any PNG reader.
    CDib first;
    ASSERT_EQ(first.Load(path), 32);
    EXPECT_EQ(first.GetPixel(5, 5), 0xFF003080u);
    // Only alpha is compared, which leaves the colour stored under a clear pixel open.
    EXPECT_EQ(first.GetPixel(0, 0) >> 24, 0u);

    std::string out;
    // The outside tools are optional: where one is missing its checks are skipped and the chunk
    // checks above still count.
    if (HaveTool("pngcheck")) EXPECT_EQ(RunTool({"pngcheck", path}, &out), 0) << out;
    if (HaveTool("ffprobe")) {
        ASSERT_EQ(
            RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path},
                    &out),
            0)
            << out;
        EXPECT_EQ(out, "apng,20,10,3\n");
        ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=pkt_duration_time", "-of", "csv=p=0", path},
                          &out),
                  0)
            << out;
        EXPECT_EQ(out, "0.033000\n0.033000\n0.033000\n");
    }
}

TEST(ImageAnimation, Apng24BitHasNoKeyChunkAndWritesClearPixelsInTheKeyColour) {
    CScratchDir dir;
    const std::string path = dir.File("k.png");
    CDib holder;
    ASSERT_TRUE(holder.BeginApng(path, 4, 4, 2, 1, 24, 0));
    CDib frame;
    MakeFrame(frame, 4, 4, 1, true);
    ASSERT_TRUE(holder.AddApngFrame(&frame, 100));
    // Adding the same frame twice is enough to reach the two frames announced to BeginApng.
    ASSERT_TRUE(holder.AddApngFrame(&frame, 100));
    ASSERT_TRUE(holder.FinishApng(true));
    auto chunks = ReadPngChunks(ReadBytes(path));
    for (const auto& c : chunks) EXPECT_NE(c.type, "tRNS");
    EXPECT_EQ(chunks[0].data[9], 2);  // RGB
    CDib first;
    ASSERT_EQ(first.Load(path), 24);
    EXPECT_EQ(first.GetPixel(0, 0), 0xFF000001u);  // the frame's key colour, opaque without tRNS
}

TEST(ImageAnimation, ApngAbortPaths) {
    CScratchDir dir;
    CDib frame;
    MakeFrame(frame, 8, 8, 0, false);
    {
        // Nine of ten announced frames: finishing fails and no file is left.
        CDib holder;
        ASSERT_TRUE(holder.BeginApng(dir.File("short.png"), 8, 8, 10, 0, 32, 0));
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(holder.AddApngFrame(&frame, 40));
        EXPECT_FALSE(holder.FinishApng(true));
    }
    {
        // A frame of the wrong size aborts the writer; later calls fail.
        CDib holder, wrong;
        MakeFrame(wrong, 9, 8, 0, false);
        ASSERT_TRUE(holder.BeginApng(dir.File("wrong.png"), 8, 8, 2, 0, 32, 0));
        EXPECT_FALSE(holder.AddApngFrame(&wrong, 40));
        // This frame has the announced size, so its refusal shows that the wrong one before it
        // closed the writer.
        EXPECT_FALSE(holder.AddApngFrame(&frame, 40));
        EXPECT_FALSE(holder.FinishApng(true));
    }
    {
        // More frames than announced, and an empty frame.
        CDib holder, empty;
        ASSERT_TRUE(holder.BeginApng(dir.File("many.png"), 8, 8, 1, 0, 32, 0));
        EXPECT_FALSE(holder.AddApngFrame(&empty, 40));
    }
    {
        // The holder's destruction abandons an open writer.
        CDib holder;
        ASSERT_TRUE(holder.BeginApng(dir.File("gone.png"), 8, 8, 2, 0, 32, 0));
        // One of two announced frames is written and FinishApng is not called, so the cleanup has
        // to come from the end of this scope.
        ASSERT_TRUE(holder.AddApngFrame(&frame, 40));
    }
    CDib unopened;
    EXPECT_FALSE(unopened.AddApngFrame(&frame, 40));
    EXPECT_FALSE(unopened.BeginApng(dir.File("missing/x.png"), 8, 8, 1, 0, 32, 0));
    // One check covers all the blocks above. It must come after their holders have gone out of
    // scope, and it also catches leftovers under temporary names.
    EXPECT_TRUE(dir.List().empty());
}

TEST(ImageAnimation, WebPFramesTimestampsAndWebpmux) {
    CScratchDir dir;
    const std::string path = dir.File("a.webp");
    // Both rounds write to the same path, so the second also replaces an existing file.
    for (int quality : {100, 75}) {
        SCOPED_TRACE(quality);
        CDib holder;
        ASSERT_TRUE(holder.BeginWebPAnimation(16, 12, 0));
        std::vector<int> stamps;
        for (int i = 0; i < 3; ++i) {
            // Read before the frame is added, the timestamp is that frame's start: 0, 40, 80.
            // After the third frame it stands at the total length, 120.
            stamps.push_back(holder.m_webpTimestamp);
            CDib frame;
            // The reds are 40, 80 and 120, so no two frames are equal and merging of identical
            // frames cannot lower the count of 3.
            MakeFrame(frame, 16, 12, i + 1, true);
            ASSERT_TRUE(holder.AddWebPFrame(&frame, quality, 40));
        }
        EXPECT_EQ(stamps, (std::vector<int>{0, 40, 80}));
        EXPECT_EQ(holder.m_webpTimestamp, 120);
        ASSERT_TRUE(holder.FinishWebPAnimation(path));

        std::string out;
        if (HaveTool("webpmux")) {
            ASSERT_EQ(RunTool({"webpmux", "-info", path}, &out), 0) << out;
            EXPECT_NE(out.find("Canvas size: 16 x 12"), std::string::npos) << out;
            EXPECT_NE(out.find("Number of frames: 3"), std::string::npos) << out;
            // Each frame line lists its duration; all three last 40 ms.
            std::istringstream lines(out);
            std::string line;
            int framesOf40 = 0;
            // The blanks around 40 tie the match to a whole table column, so 140 or 400 would not
            // count. A line is counted once even if 40 occurs in it twice.
            while (std::getline(lines, line))
                if (line.find(":") != std::string::npos && line.find("    40 ") != std::string::npos)
                    ++framesOf40;
            EXPECT_EQ(framesOf40, 3) << out;
            // Neither word contains the other, so a search for one cannot be satisfied by the
            // other.
            EXPECT_NE(out.find(quality == 100 ? "lossless" : "lossy"), std::string::npos) << out;
        }
        if (HaveTool("identify")) {
            ASSERT_EQ(RunTool({"identify", "-format", "%w %h %T\n", path}, &out), 0) << out;
            // identify prints one line per frame, and 40 ms is 4 hundredths.
            EXPECT_EQ(out, "16 12 4\n16 12 4\n16 12 4\n");  // delays in hundredths of a second
        }
    }
}

TEST(ImageAnimation, WebPAbortPaths) {
    CScratchDir dir;
    CDib frame;
    MakeFrame(frame, 8, 8, 0, false);
    {
        CDib holder;
        ASSERT_TRUE(holder.BeginWebPAnimation(8, 8, 0));
        ASSERT_TRUE(holder.AddWebPFrame(&frame, 90, 40));
        EXPECT_FALSE(holder.FinishWebPAnimation(""));                      // empty path: abort, no file
        // The path is usable here, so the failure shows that the empty path before it already
        // closed the encoder.
        EXPECT_FALSE(holder.FinishWebPAnimation(dir.File("after.webp")));  // nothing open any more
    }
    {
        CDib holder, wrong;
        MakeFrame(wrong, 4, 8, 0, false);
        ASSERT_TRUE(holder.BeginWebPAnimation(8, 8, 0));
        EXPECT_FALSE(holder.AddWebPFrame(&wrong, 90, 40));  // the encoder stays open
        EXPECT_FALSE(holder.AddWebPFrame(nullptr, 90, 40));
        // Unlike the APNG writer, which a wrong frame shuts down, the WebP encoder still accepts a
        // good frame after refusing two bad ones.
        EXPECT_TRUE(holder.AddWebPFrame(&frame, 90, 40));
        // Destruction discards the open encoder.
    }
    CDib unopened;
    EXPECT_FALSE(unopened.AddWebPFrame(&frame, 90, 40));
    EXPECT_FALSE(unopened.FinishWebPAnimation(dir.File("x.webp")));
    EXPECT_TRUE(dir.List().empty());
}

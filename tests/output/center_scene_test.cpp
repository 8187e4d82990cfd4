// A wide text saved at a custom size with "center scene" on, as a user saves it: the whole text is in the
// picture, none of it cut at an edge. Uses the shipped data folder and the installed fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"
#include "output/format_tables.h"
#include "output/image_save.h"
#include "platform/message_sink.h"
#include "support/scratch_folder.h"
#include "support/shipped_scene.h"

namespace {

std::string Rtf(const std::string& face, const std::string& text) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 " + face +
           ";}}{\\colortbl ;\\red30\\green40\\blue90;}\n\\pard\\qc\\cf1\\f0\\fs100 " + text + "\\par\n}";
}

class CenterScene : public CShippedSceneTest {
protected:
    void SetUp() override {
        CShippedSceneTest::SetUp();
        if (view) view->SetBackgroundColor(0xFFFFFFFFu, 0);
    }
    CScratchFolder folder;
};

}  // namespace

// The first save after a change made without a preview render (a setter called with interactive 0, as
// scripts and tests do) measured the content box on the picture still in the buffer: the old scene's
// box, so the new text came out as a magnified middle part. Each text is saved twice, tight and with
// the scene centred, right after the change.
TEST_F(CenterScene, WideTextIsNotCutAtTheEdges) {
    view->m_imageCustomSize = 1;
    view->m_imageKeepProportion = 0;
    view->m_imageWidth = 800;
    view->m_imageHeight = 600;
    view->m_imageMarginX1 = view->m_imageMarginY1 = view->m_imageMarginX2 = view->m_imageMarginY2 = 0;
    view->m_imageDpi = 0;
    struct CCase {
        const char* name;
        const char* text;
    };
    for (const CCase c :
         {CCase{"avatar", "AVATAR To"}, CCase{"three_lines", "AVATAR To\\par Second\\par Third"}}) {
        SCOPED_TRACE(c.name);
        // The preview holds a finished render of the scene before the change.
        view->StartRender(1, 0, nullptr, 1);
        view->SetObjectText(Rtf("Liberation Serif", c.text), nullptr, 0, 0, 0);
        int tightHeight = 0, tightWidth = 0;
        for (int centre : {0, 1}) {
            SCOPED_TRACE(centre ? "center scene" : "tight box");
            view->m_imageCenterScene = centre;
            const std::string name = std::string(c.name) + (centre ? "_centred" : "_tight");
            view->m_imageFileName = folder / (name + ".png");
            CImageSaveJob job;
            job.LoadFromView(*view, "", nullptr);
            job.formatRow = ImageFormatRowFromId(0);
            ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
            CDib image;
            ASSERT_GT(LoadImageFile(image, view->m_imageFileName), 0);
            ASSERT_EQ(image.GetWidth(), 800);
            std::filesystem::copy_file(view->m_imageFileName, Screenshot("center_scene_" + name),
                                       std::filesystem::copy_options::overwrite_existing);
            // The ink of the text: none in the outermost rows and columns, and with the scene centred
            // the whole text at about the size of the tight box (not a magnified middle part of it).
            int left = -1, right = -1, top = -1, bottom = -1;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x) {
                    const std::uint32_t p = image.GetPixel(x, y);
                    if (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) >= 3 * 160) continue;
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            ASSERT_GE(left, 0);
            EXPECT_GT(left, 1);
            EXPECT_LT(right, image.GetWidth() - 2);
            EXPECT_GT(top, 1);
            EXPECT_LT(bottom, image.GetHeight() - 2);
            if (!centre) {
                tightWidth = right - left;
                tightHeight = bottom - top;
            } else {
                EXPECT_GE(right - left, tightWidth * 8 / 10);
                EXPECT_LE(bottom - top, tightHeight * 5 / 4);
            }
        }
    }
}

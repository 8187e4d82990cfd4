// A wide text saved at a custom size with "center scene" on, as a user saves it: the whole text is in the
// picture, none of it cut at an edge. Uses the shipped data folder and the installed fonts.
#include <gtest/gtest.h>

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
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

std::string Rtf(const std::string& face, const std::string& text) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 " + face +
           ";}}{\\colortbl ;\\red30\\green40\\blue90;}\n\\pard\\qc\\cf1\\f0\\fs100 " + text + "\\par\n}";
}

class CenterScene : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        const std::string dataFolder = data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (!std::filesystem::exists(dataFolder + "models.dat")) GTEST_SKIP() << "models.dat not built";
        savedData = g_DataFolder;
        g_DataFolder = dataFolder;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        SetMessageSink(&sink);
        view = std::make_unique<CStaticGLView>();
        view->SetClientRect(RECT{0, 0, 800, 600});
        view->InitPreview();
        view->SetBackgroundColor(0xFFFFFFFFu, 0);
        restore = true;
    }
    void TearDown() override {
        if (!restore) return;
        view.reset();
        SetMessageSink(nullptr);
        g_DataFolder = savedData;
    }

    CRecordingSink sink;
    std::unique_ptr<CStaticGLView> view;
    std::string savedData;
    bool restore = false;
    CScratchFolder folder;
};

}  // namespace

TEST_F(CenterScene, WideTextIsNotCutAtTheEdges) {
    view->SetObjectText(Rtf("Liberation Serif", "AVATAR To"), nullptr, 0, 0, 0);
    view->m_imageCustomSize = 1;
    view->m_imageKeepProportion = 0;
    view->m_imageWidth = 800;
    view->m_imageHeight = 600;
    view->m_imageMarginX1 = view->m_imageMarginY1 = view->m_imageMarginX2 = view->m_imageMarginY2 = 0;
    view->m_imageDpi = 0;
    for (int centre : {1, 0}) {
        SCOPED_TRACE(centre ? "center scene" : "tight box");
        view->m_imageCenterScene = centre;
        const std::string name = centre ? "centred.png" : "tight.png";
        view->m_imageFileName = folder / name;
        CImageSaveJob job;
        job.LoadFromView(*view, "", nullptr);
        job.formatRow = ImageFormatRowFromId(0);
        ASSERT_EQ(RenderAndSaveImage(*view, job, nullptr), kImageSaveWritten);
        CDib image;
        ASSERT_GT(LoadImageFile(image, folder / name), 0);
        ASSERT_EQ(image.GetWidth(), 800);
        std::filesystem::create_directories(std::string(LUMIVEX_BINARY_DIR) + "/screenshots");
        std::filesystem::copy_file(folder / name,
                                   std::string(LUMIVEX_BINARY_DIR) + "/screenshots/center_scene_avatar_" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        // No ink in the outermost columns: the text ends inside the picture on both sides.
        for (int x : {0, 1, image.GetWidth() - 2, image.GetWidth() - 1}) {
            int ink = 0;
            for (int y = 0; y < image.GetHeight(); ++y) {
                const std::uint32_t p = image.GetPixel(x, y);
                ink += ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 3 * 160;
            }
            EXPECT_EQ(ink, 0) << "column " << x;
        }
    }
}

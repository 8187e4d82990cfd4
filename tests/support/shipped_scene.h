// A test fixture for scenes as the program shows them: the built data folder (catalogue, fonts' data),
// an 800 x 600 preview on a full-size render buffer, renders read back as RGBA, and screenshots written
// under <build>/screenshots/ for looking at them. Skips the test when models.dat is not built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/static_gl_view.h"
#include "foundation/data_folder.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"
#include "support/recording_sink.h"

class CShippedSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("LUMIVEX_DATA");
        const std::string folder = data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (!std::filesystem::exists(folder + "models.dat")) GTEST_SKIP() << "models.dat not built";
        savedData = g_DataFolder;
        savedTextures = g_TexturesFolder;
        g_DataFolder = folder;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
        // The program's textures folder lies beside the data folder, not inside it.
        g_TexturesFolder = std::string(LUMIVEX_SOURCE_DIR) + "/data/textures/";
        SetMessageSink(&sink);
        view = std::make_unique<CStaticGLView>();
        view->SetClientRect(RECT{0, 0, 800, 600});
        view->InitPreview();
        restore = true;
    }
    void TearDown() override {
        if (!restore) return;
        view.reset();
        SetMessageSink(nullptr);
        g_DataFolder = savedData;
        g_TexturesFolder = savedTextures;
    }

    // Renders the preview area at about width x height (the area's proportions win) and returns it as
    // RGBA; width and height come back as rendered.
    std::vector<std::uint8_t> Render(int& width, int& height) {
        RECT area;
        view->GetPreviewArea(&area);
        view->RecomputeShadowTexture();  // as a full render does after a change
        view->RenderForOutput(width, height, &area, nullptr);
        width = area.Width();
        height = area.Height();
        const CDib& buffer = view->GetRenderBuffer();
        return lumivex_test::BgraToRgba(reinterpret_cast<const std::uint8_t*>(buffer.GetRow(area.top) + area.left),
                                        width, height, buffer.GetStride() * 4);
    }

    static std::string Screenshot(const std::string& name) {
        const std::string dir = std::string(LUMIVEX_BINARY_DIR) + "/screenshots/";
        std::filesystem::create_directories(dir);
        return dir + name + ".png";
    }

    CRecordingSink sink;
    std::unique_ptr<CStaticGLView> view;
    std::string savedData, savedTextures;
    bool restore = false;
};

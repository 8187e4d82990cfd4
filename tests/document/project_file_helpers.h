// A preview control with a catalogue that holds the text type, a two-sided card whose sides take user
// images and the imported-model entry, plus small picture files in a scratch folder, for the project
// reader and writer tests.
#pragma once

#include <memory>
#include <string>

#include "document/preview_test_helpers.h"
#include "engine/model_type.h"
#include "foundation/ini_file.h"
#include "support/scratch_folder.h"

namespace project_test {

class CProjectFixture {
public:
    static constexpr int kCardType = 7;

    CProjectFixture();
    ~CProjectFixture();

    CStaticGLView& View() { return *preview->view; }
    // Writes an 8 x 8 PNG of one colour and returns its path.
    std::string Picture(const std::string& name, std::uint32_t argb);
    // The document in the file form (no project folder), the way a comparison sees it.
    std::string Document();
    // The project text of a saved project file.
    static std::string ProjectText(const std::string& path);
    // Builds a scene of a text block with an inline picture, a card with two side pictures and a box with
    // a custom size, with camera, lights, shadow, reflection, output and batch settings off their defaults.
    void BuildRichScene();
    // The message boxes shown since the last call, joined by "|".
    std::string TakeBoxes();

    std::unique_ptr<preview_test::CPreviewFixture> preview;
    CModelType text;
    CModelType card;
    CModelType imported;
    CScratchFolder folder;
};

// A simple RTF text of two lines, the first ended by CR LF and the second by a lone LF.
extern const char* const kTwoLineRtf;

}  // namespace project_test

/*
 * Extends the preview fixture to whole projects. The constructor registers a text, a card and an
 * imported-model type, then creates the preview control that uses them. BuildRichScene fills that
 * control with values a round trip through a project can be checked against, while Document and
 * ProjectText give the text to compare. The catalogue holds pointers to this fixture's members, so
 * the destructor must take them out again.
 */
#include "document/project_file_helpers.h"

#include <cstdint>
#include <vector>

#include "engine/object_3d.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "imaging/dib.h"

namespace project_test {

// The break after the first paragraph is a lone LF, the other two are CR LF, so code that replaces
// line breaks meets both kinds. In RTF, fs100 counts half points, which makes 50 point letters.
const char* const kTwoLineRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}{\\colortbl "
    ";\\red200\\green20\\blue20;}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\cf1\\f0\\fs100 Ab\\par\n"
    "Cd\\par\r\n}";

namespace {

CModelVariation OneVariation(const char* name) {
    CModelVariation variation;
    variation.m_name = name;
    variation.m_code = "{TEST}";
    CModelSize preset;
    preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
    preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
    preset.m_realSize = 100.0f;
    preset.m_name = "Default";
    // The single preset makes 0 the one valid preset index of a type built from this variation.
    variation.m_sizePresets.push_back(preset);
    return variation;
}

}  // namespace

CProjectFixture::CProjectFixture() {
    text.m_typeId = CPellanorView::kTextType;
    text.m_name = "Text";
    text.m_realSize = 100.0f;
    text.m_variations.push_back(OneVariation("Text"));
    g_ModelTypes[text.m_typeId] = &text;

    card.m_typeId = kCardType;
    card.m_name = "Card";
    card.m_realSize = 100.0f;
    CModelVariation variation = OneVariation("Card");
    variation.m_sideFlags = {1, 1};
    card.m_variations.push_back(variation);
    // The side lists run in parallel: index 0 is the front and index 1 the back, also within the
    // texture set's row of textures.
    card.m_sideSlotIds = {0, 1};
    card.m_sideNames = {"Front", "Back"};
    card.m_sideTextureNames = {"<CUSTOM>", "<CUSTOM>"};
    card.m_textureSetNames = {"Default"};
    card.m_textureSetModels = {-1};
    card.m_textureSetColors = {0};
    card.m_textureSetTextures = {{"<CUSTOM>", "<CUSTOM>"}};
    g_ModelTypes[card.m_typeId] = &card;

    imported.m_typeId = CPellanorView::kImportedModelType;
    imported.m_name = "Model file";
    g_ModelTypes[imported.m_typeId] = &imported;

    // Created after the three types are registered, because its constructor already runs
    // InitPreview and selects a model.
    preview = std::make_unique<preview_test::CPreviewFixture>();
    // A catalogue entry names every side (the texture-set reset reads the names).
    preview->box.m_sideNames.assign(preview->box.m_sideSlotIds.size(), "Side");
}

CProjectFixture::~CProjectFixture() {
    // The control goes first, while the types its objects may refer to are still in the catalogue.
    preview.reset();
    g_ModelTypes.erase(text.m_typeId);
    g_ModelTypes.erase(card.m_typeId);
    g_ModelTypes.erase(imported.m_typeId);
}

std::string CProjectFixture::Picture(const std::string& name, std::uint32_t argb) {
    CDib dib;
    dib.Create(8, 8);
    dib.Fill(argb);
    const std::string path = folder / name;
    dib.SavePng(path, 32, 72);
    return path;
}

std::string CProjectFixture::Document() {
    CIniFile ini;
    // The 1 selects the file form with long keys such as "Rotation y"; 0 would write the undo
    // form, where the same key is "ry".
    View().WriteProject(ini, 1, "", "");
    return ini.GetText();
}

std::string CProjectFixture::ProjectText(const std::string& path) {
    // The part after the bar names the member inside the archive, as in first.lvp|project.ini.
    return LoadArchiveEntryString(path + "|project.ini");
}

void CProjectFixture::BuildRichScene() {
    CStaticGLView& v = View();
    // Holds back undo recording during the many setter calls; the matching call at the end must
    // stay, or recording remains suspended for the test that follows.
    v.SuspendUndo(1, 0);
    const std::string red = Picture("red.png", 0xFFFF0000);
    const std::string green = Picture("green.png", 0xFF00FF00);
    const std::string blue = Picture("blue.png", 0xFF0000FF);

    // Object 0: a text block with an inline picture.
    v.SetObjectModel(CPellanorView::kTextType, 0, 0, 0);
    CTextureSlot inline1;
    inline1.m_slotId = 1;
    inline1.m_spec = blue;
    // The list points at the local inline1, which therefore has to outlive the SetObjectText call.
    std::vector<CTextureSlot*> textures{&inline1};
    v.SetObjectText(kTwoLineRtf, &textures, 1, 0, 0);
    v.SetTextAlign(2, 0, 0);
    v.SetLineSpacing(1.25f, 0, 0);
    v.SetObjectName(0, "Title", 0);
    v.SetObjectPosition(1, 0.75, 0, 0);

    // Object 1: a card with a picture on each side, the back one cropped.
    const int cardIndex = v.AddObject(kCardType, 1, 0);
    v.SetSideImage(0, red, 1, cardIndex, 0);
    v.SetSideImage(1, green, 1, cardIndex, 0);
    // The crop covers 5 x 4 pixels of the 8 x 8 picture: 6 - 1 across and 5 - 1 down.
    v.SetSlotCrop(1, cardIndex, RECT{1, 1, 6, 5}, 1, 0);
    v.SetObjectColor(0xFF336699, cardIndex, 0);
    v.SetObjectRotation(1, 33.5, cardIndex, 0);
    v.SetObjectPosition(0, -0.4, cardIndex, 0);

    // Object 2: a box with its own size.
    const int boxIndex = v.AddObject(preview_test::CPreviewFixture::kBoxType, 1, 0);
    // Preset -1 means the object's own size, which the next call supplies.
    v.SetObjectSizePreset(-1, boxIndex, 0);
    v.SetCustomSize(120.0f, 80.0f, 40.0f, CModelSize::kUnitMillimetre, 150.0f, boxIndex, 0);
    v.SetObjectScaleZ(0.5f, boxIndex, 0);

    v.SetCameraRotation(0, -20.0, 0);
    v.SetCameraRotation(1, 35.0, 0);
    v.SetZoom(64.0f, 0);
    v.SetPerspective(0.7, 0);
    // Values such as 0.25, 0.125 and 0.375 are exact in binary, while 0.55 and 0.3 are not, so the
    // scene also exercises the rounding of written numbers.
    v.SetFocusBlur(0.25f, 0);
    v.SetFocusShift(0.125f, 0);
    v.SetLightsFixed(1, 0);
    v.SetGlobalLight(0.375f, 0);
    v.SetLightAngle(0, 0, 95.0f, 0);
    v.SetLightAngle(1, 1, -40.0f, 0);
    v.SetLightDistance(1, 3.5f, 0);
    v.SetLightIntensity(1, 0.625f, 0);
    v.SetLightEnabled(1, 0, 0);
    v.SetShadowType(2, 0);
    v.SetShadowAngle(0, 200.0f, 0);
    v.SetShadowIntensity(0.55f, 0);
    v.SetShadowBlur(5.0f, 0);
    v.SetShadowDepthBlur(1, 12.0f, 0);
    v.SetReflectionIntensity(0.3f, 0);
    v.SetReflectionBlur(0.2f, 0);
    v.SetBackgroundColor(0xFF204060, 0);

    // The output files lie in the scratch folder, so a project saved there stores them as
    // <PRJ_FOLDER>out.png and the like.
    v.SetImageFileName(folder / "out.png");
    v.SetImageFormat(4);
    v.SetImageWidth(640);
    v.SetImageHeight(360);
    v.SetImageMarginX2(12);
    v.SetImageKeepProportion(1);
    v.SetImageDpi(300);
    v.SetVideoFileName(folder / "spin.mp4");
    v.SetVideoFormat(8);
    v.SetVideoFrames(72);
    v.SetVideoFrameRate(25.0f);
    v.SetVideoMp4Quality(5000000);
    // The comma inside "Hello, world" must not split the parameter in two, and the empty second
    // texture list must come back as an empty list.
    v.SetBatchSettings("batch.lvp", {"-t", "Hello, world"}, {{"a.png", "b.png"}, {}}, 0);
    v.SuspendUndo(0, 0);
}

std::string CProjectFixture::TakeBoxes() {
    std::lock_guard lock(preview->sink.mutex);
    std::string joined;
    // Boxes "a" and "b" give "a|b"; a single box gets no bar, which lets a test tell one box from
    // several.
    for (const std::string& b : preview->sink.boxes) joined += (joined.empty() ? "" : "|") + b;
    // Cleared under the same lock as the reading, so a box added by another thread is not lost in
    // between.
    preview->sink.boxes.clear();
    return joined;
}

}  // namespace project_test

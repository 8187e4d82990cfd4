// Projects of older versions come from users' old files: any text read under the old rules (old zoom and
// size keys, catalogue conversions, the rescale of old scenes, old text blocks, side pictures under the
// side names, old data-folder paths) must be applied or refused without reading out of bounds. The first
// byte picks the version the text is read as (bits 0 to 3: 1 to 16) and whether side pictures are read
// (bit 4); the rest is the text. The string conversions run on every value of the text as well.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/project_legacy.h"
#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/texture_slot.h"
#include "foundation/ini_file.h"
#include "platform/message_sink.h"

namespace {

class CQuietSink : public IMessageSink {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string&) override {}
};

// The types this target makes, kept (and freed at exit) here: the catalogue map only points at them.
std::vector<std::unique_ptr<CModelType>>& OwnedTypes() {
    static std::vector<std::unique_ptr<CModelType>> types;
    return types;
}

void AddType(int id, int variations, float realSize, std::vector<int> slots) {
    CModelType* type = OwnedTypes().emplace_back(std::make_unique<CModelType>()).get();
    type->m_typeId = id;
    type->m_name = "Fuzz";
    type->m_realSize = 100.0f;
    for (int v = 0; v < variations; ++v) {
        CModelVariation variation;
        variation.m_name = "Plain";
        variation.m_code = "{FUZZ}";
        CModelSize preset;
        preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
        preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
        preset.m_realSize = realSize;
        variation.m_sizePresets.push_back(preset);
        variation.m_sideFlags.assign(slots.size(), 1);
        type->m_variations.push_back(variation);
    }
    type->m_sideSlotIds = slots;
    type->m_sideNames.assign(slots.size(), "Side");
    type->m_sideTextureNames.assign(slots.size(), "<CUSTOM>");
    type->m_textureSetNames = {"Default"};
    type->m_textureSetModels = {-1};
    type->m_textureSetColors = {0};
    type->m_textureSetTextures = {std::vector<std::string>(slots.size(), "<CUSTOM>")};
    g_ModelTypes[id] = type;
}

CStaticGLView* MakeView() {
    static CQuietSink sink;
    SetMessageSink(&sink);
    // The types the old conversions name; a preset real size of 0 on type 4 reaches the guarded ratio.
    AddType(0, 1, 100.0f, {0, 1});
    AddType(3, 1, 100.0f, {0, 1, 2, 3, 4, 5, 6, 10});
    AddType(4, 1, 0.0f, {0, 1, 2, 3, 4, 5});
    AddType(5, 2, 100.0f, {0, 1});
    AddType(7, 2, 50.0f, {0, 1});
    AddType(17, 1, 100.0f, {0, 1, 2, 3, 4, 5, 6});
    AddType(36, 3, 100.0f, {0, 1, 2, 3, 4, 5});
    AddType(9999, 1, 100.0f, {});
    auto* view = new CStaticGLView(64);
    view->SetClientRect(RECT{0, 0, 48, 32});
    view->InitPreview();
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CStaticGLView* view = MakeView();
    if (size < 1) return 0;
    const int version = 1 + (data[0] & 15);
    const int loadImages = (data[0] >> 4) & 1;
    CIniFile ini;
    ini.Parse(reinterpret_cast<const char*>(data + 1), size - 1);
    ini.SetInt("Scene", "Version", version);

    for (const auto& [section, keys] : ini.GetSections()) {
        for (const auto& [key, value] : keys) {
            (void)ExpandLegacyPath(value, version);
            (void)RepairLegacySideSpec(value, static_cast<int>(value.size() % 12), 3, version);
            (void)RepairOldDataFolderPath(value);
        }
        std::vector<CTextureSlot*> textures;
        (void)BuildLegacyTextRtf(ini, section, section, 0xFF112233u, textures);
        for (CTextureSlot* t : textures) delete t;
        int width = 400, height = 300;
        AdjustLegacyImageSize(ini, section, version, width, height);
    }

    view->SuspendUndo(1, 0);
    view->ReadProject(ini, 1, std::string(), 0, loadImages, "/nonexistent/");
    view->SuspendUndo(0, 0);
    return 0;
}

// Project texts come from users' files and from template collections: any INI text must be applied to
// the scene or refused without reading out of bounds. The first byte picks the form (bit 0: file form),
// the skip flags (bits 1 to 4) and whether side pictures are read (bit 5); the rest is the text. The
// preview control runs on a small off-screen buffer with a catalogue of a box, the text type and a card
// whose two sides take pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/static_gl_view.h"
#include "engine/load_account.h"
#include "engine/model_type.h"
#include "foundation/ini_file.h"
#include "platform/message_sink.h"

namespace {

class CQuietSink : public IMessageSink {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string&) override {}
};

CModelVariation Variation() {
    CModelVariation v;
    v.m_name = "Plain";
    v.m_code = "{FUZZ}";
    CModelSize preset;
    preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
    preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
    preset.m_realSize = 100.0f;
    v.m_sizePresets.push_back(preset);
    v.m_sideFlags = {1, 1};
    return v;
}

void AddType(int id, bool sides) {
    static CModelType types[3];
    static int used = 0;
    CModelType* type = &types[used++];
    type->m_typeId = id;
    type->m_name = "Fuzz";
    type->m_realSize = 100.0f;
    type->m_variations.push_back(Variation());
    type->m_variations.push_back(Variation());
    if (sides) {
        type->m_sideSlotIds = {0, 1};
        type->m_sideNames = {"Front", "Back"};
        type->m_sideTextureNames = {"<CUSTOM>", "<CUSTOM>"};
        type->m_textureSetNames = {"Default"};
        type->m_textureSetModels = {-1};
        type->m_textureSetColors = {0};
        type->m_textureSetTextures = {{"<CUSTOM>", "<CUSTOM>"}};
    }
    g_ModelTypes[id] = type;
}

CStaticGLView* MakeView() {
    static CQuietSink sink;
    SetMessageSink(&sink);
    // The catalogue is filled here, so the scene set-up does not look for models.dat.
    AddType(0, false);
    AddType(7, true);
    AddType(9999, false);
    auto* view = new CStaticGLView(64);
    view->SetClientRect(RECT{0, 0, 48, 32});
    view->InitPreview();
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CStaticGLView* view = MakeView();
    if (size < 1) return 0;
    const int mode = data[0];
    CIniFile ini;
    ini.Parse(reinterpret_cast<const char*>(data + 1), size - 1);
    // Hundreds of objects are legal but only slow the search down; the count limit itself is plain.
    if (ini.GetInt("Scene", "Count", 1) > 16) return 0;
    view->SuspendUndo(1, 0);
    g_LoadAccount.Clear();
    view->ReadProject(ini, mode & 1, std::string(), (mode >> 1) & 15, (mode >> 5) & 1, "/tmp/");
    view->SuspendUndo(0, 0);
    // A value named as unusable is one the text holds.
    for (const CLoadFailure& entry : g_LoadAccount.Entries()) {
        if (entry.m_kind != CLoadFailure::kValue) continue;
        const std::size_t slash = entry.m_subject.find('/');
        if (slash == std::string::npos ||
            !ini.FindString(entry.m_subject.substr(0, slash), entry.m_subject.substr(slash + 1)))
            std::abort();
    }
    return 0;
}

// The model catalogue and its definition files are read from data archives: any bytes must load
// without reading out of bounds, and every query of every entry must stay inside its vectors.
// Input: models.ini, a zero byte, then the definition "d.ini" that models.ini may name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/color_token.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "support/scratch_folder.h"

namespace {

// The target's own folder under $TMPDIR, removed when the fuzzer exits.
const std::string& ScratchFolder() {
    static const CScratchFolder scratch("lumivex-catalogue-fuzz");
    if (scratch.Path().empty()) std::abort();
    static const std::string folder = scratch.Path() + "/";
    return folder;
}

void NoExit(int) {}

void Exercise(const CModelType& type) {
    const int sides = type.GetSideCount(0);
    for (int set = -2; set < static_cast<int>(type.m_textureSetNames.size()) + 1; ++set)
        for (int side = -1; side <= sides; ++side) {
            type.GetSideTexture(set, side);
            type.ResolveSideTexture(set, side, "D/", "a;b;c");
            for (int v = -1; v <= type.GetVariationCount(); ++v) {
                type.IsSideCustomizable(set, side, false, v);
                type.IsSideCustomizable(set, side, true, v);
                int w = 0, h = 0;
                type.GetRecommendedSideSize(256, 1.0f, 2.0f, 0.5f, side, false, v, w, h);
            }
        }
    for (int side = -1; side <= sides; ++side) {
        type.GetSideName(0, side);
        type.GetSideSlotId(0, side);
    }
    for (const CModelVariation& v : type.m_variations)
        if (v.m_sideFlags.size() != type.m_sideSlotIds.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string ini = input.substr(0, zero);
    const std::string definition = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    ParseColorToken(ini.substr(0, 20));

    g_DataFolder = ScratchFolder();
    const std::string archivePath = g_DataFolder + "models.dat";
    unlink(archivePath.c_str());
    {
        CDataArchive archive(archivePath, 1);
        archive.AddEntryFromMemory(ini.data(), ini.size(), "models.ini");
        archive.AddEntryFromMemory(definition.data(), definition.size(), "d.ini");
        archive.WriteDirectory();
    }
    SetCatalogueExitHandler(NoExit);
    ClearModelCatalogue();
    LoadModelCatalogue();
    for (const auto& [id, type] : g_ModelTypes) Exercise(*type);
    ClearModelCatalogue();

    // The definition read directly, with and without a section key.
    for (const char* key : {"", "k"}) {
        CModelType type(archivePath + "|d.ini", key, 1);
        Exercise(type);
    }
    return 0;
}

// Model files come from users: any bytes, under any extension the model importer reads, must be read and
// handed over by the import helper's own work (run here in-process: read, dump, read the dump back) or
// refused without reading out of bounds, and a model that loads must draw. The first byte picks the
// extension (0 .glb, 1 .gltf, 2 .obj, 3 .ply, then the importer's other extensions in its order); the
// rest is the file. Drawing runs in a small off-screen GL context.
#include <GL/osmesa.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/imported_model.h"
#include "support/scratch_folder.h"

namespace {

// The target's own folder under $TMPDIR, removed when the fuzzer exits.
const std::string& ScratchFolder() {
    static const CScratchFolder scratch("lumivex-model-fuzz");
    if (scratch.Path().empty()) std::abort();
    static const std::string folder = scratch.Path() + "/";
    return folder;
}

bool MakeContext() {
    static std::vector<std::uint32_t> pixels(64 * 64);
    static OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    return context && OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, 64, 64);
}

std::vector<std::string> Extensions() {
    std::vector<std::string> out = {".glb", ".gltf", ".obj", ".ply"};
    for (const std::string& name : ModelImporterExtensions()) {
        const std::string extension = "." + name;
        if (std::find(out.begin(), out.end(), extension) == out.end()) out.push_back(extension);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = MakeContext();
    static const std::vector<std::string> extensions = Extensions();
    if (!ready || size < 1) return 0;
    const std::string path = ScratchFolder() + "model" + extensions[data[0] % extensions.size()];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    CModelImportOptions options;
    options.mode = EModelImport::kInProcessThroughDump;
    CModel model(path, options);
    if (model.IsLoaded()) {
        const std::vector<GLuint> textures(4, 0);
        model.Draw(true, 1.0f, 0.5f, 0.25f, nullptr, &textures);
        model.Draw(false, 0.5f, 0.5f, 0.5f, nullptr, nullptr);
    }
    std::remove(path.c_str());
    return 0;
}

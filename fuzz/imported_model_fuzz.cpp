// Model files come from users: any bytes, read as a .glb, a .gltf or an .obj, must be imported or
// refused without reading out of bounds, and a model that loads must draw. The first byte picks the
// extension; the rest is the file. Drawing runs in a small off-screen GL context.
#include <GL/osmesa.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = MakeContext();
    if (!ready || size < 1) return 0;
    static const char* const kExtensions[] = {".glb", ".gltf", ".obj", ".ply"};
    const std::string path = ScratchFolder() + "model" + kExtensions[data[0] % 4];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    CModel model(path);
    if (model.IsLoaded()) {
        const std::vector<GLuint> textures(4, 0);
        model.Draw(true, 1.0f, 0.5f, 0.25f, nullptr, &textures);
        model.Draw(false, 0.5f, 0.5f, 0.5f, nullptr, nullptr);
    }
    return 0;
}

// Fuzz target: the ASE mesh reader and the mesh model's preparation on arbitrary text.
#include <cstddef>
#include <cstdint>

#include "engine/mesh/mesh_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int mode = 0; mode < 3; ++mode) {
        CMeshModel mesh;
        if (mesh.LoadText(reinterpret_cast<const char*>(data), size, mode, size % 2 ? 3 : 7) != kAseOk) continue;
        mesh.SwapAxes(1 + static_cast<int>(size % 3), 1);
        mesh.SortFaces(0x442, 0, 0, 0);
        mesh.SortFaces(8, 10, 20, 30);
    }
    return 0;
}

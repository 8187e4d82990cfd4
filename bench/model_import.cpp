// Importing a model through the import helper (its own process, the scene handed back in the importer's
// dump format) against importing it in this process, as the program did before the helper: a model of
// about 200,000 triangles as OBJ and as glTF (GLB), and a small OBJ of 12 triangles, each loaded whole by
// CModel (read, centred and scaled, walked). bench/run-model-import prints the ratios helper/in-process
// (budget 1.3 for the large models) and the difference for the small one (budget 30 ms). Wall-clock
// times: the helper's work is not this process's processor time.
#include "engine/model/model_import.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/imported_model.h"
#include "foundation/data_folder.h"

namespace {

constexpr int kGrid = 317;  // (kGrid - 1)^2 * 2 = 199,712 triangles

// Owns one temporary folder for the run's model files. The folder goes with the object, so a copy
// would delete it while the other still uses it; the one instance is the member of CModels.
struct CScratch {
    CScratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumivex-bench-model-XXXXXX";
        // mkdtemp fills in the X's inside pattern's own buffer, so path can only be taken after
        // the call. If it fails, path stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~CScratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Gives both writers the same bumpy surface without random numbers. The remainder runs from 0 to
// 16, so heights lie between 0 and about 0.094; x = 1, y = 1 gives 20 % 17 = 3, about 0.018.
float Height(int x, int y) {
    return 0.1f * static_cast<float>((x * 7 + y * 13) % 17) / 17.0f;
}

std::string WriteObj(const std::string& folder) {
    const std::string path = folder + "/grid.obj";
    std::ofstream out(path);
    out << "o grid\n";
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
            out << "v " << x * 0.01f << ' ' << Height(x, y) << ' ' << y * 0.01f << '\n';
    // Written in the same order as the positions, so one index serves both in the faces below.
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) out << "vt " << x / float(kGrid) << ' ' << y / float(kGrid) << '\n';
    out << "vn 0 1 0\n";
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // OBJ counts from 1, hence the + 1. The first quad has a = 1, b = 2, c = 318, d = 319
            // and becomes the triangles 1 2 319 and 1 319 318, which share the diagonal a-d and
            // the single normal.
            const int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid, d = c + 1;
            out << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << d << '/' << d << "/1\n";
            out << "f " << a << '/' << a << "/1 " << d << '/' << d << "/1 " << c << '/' << c << "/1\n";
        }
    return path;
}

// Appends the bytes as they lie in memory. GLB is little-endian, so the file comes out right on a
// little-endian host.
void Put(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

// Lays the attributes out one after another in bin, noting where each block starts, then describes
// those blocks in the JSON. The blocks must keep this order, since each byteLength is the
// difference of two neighbouring offsets.
std::string WriteGlb(const std::string& folder) {
    std::string bin;
    // 317 * 317 = 100,489 vertices, more than 16 bits can index, so the indices are 32-bit.
    const std::uint32_t vertices = kGrid * kGrid;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float p[3] = {x * 0.01f, Height(x, y), y * 0.01f};
            Put(bin, p, sizeof p);
        }
    // 100,489 * 12 = 1,205,868 bytes of positions come before this point.
    const std::size_t normalsAt = bin.size();
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const float n[3] = {0, 1, 0};
        Put(bin, n, sizeof n);
    }
    const std::size_t uvAt = bin.size();
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float uv[2] = {x / float(kGrid), y / float(kGrid)};
            Put(bin, uv, sizeof uv);
        }
    const std::size_t indicesAt = bin.size();
    std::uint32_t indices = 0;
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // The same corners as in WriteObj, but counted from 0 as glTF does: the first quad is
            // 0, 1, 317, 318.
            const std::uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            for (std::uint32_t i : {a, b, d, a, d, c}) Put(bin, &i, 4), ++indices;
        }
    // Bounds for the position accessor: side is 316 * 0.01 = 3.16, and top lies just above the
    // largest Height.
    const float top = 0.1f, side = (kGrid - 1) * 0.01f;
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},"
        "\"indices\":3,\"material\":0}]}],\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0."
        "5,0,1]}}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
        std::to_string(vertices) + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[" + std::to_string(side) +
        "," + std::to_string(top) + "," + std::to_string(side) +
        "]},{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
        ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
        ",\"type\":\"VEC2\"},{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(indices) +
        ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
        std::to_string(normalsAt) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(normalsAt) +
        ",\"byteLength\":" + std::to_string(uvAt - normalsAt) +
        "},{\"buffer\":0,\"byteOffset\":" + std::to_string(uvAt) +
        ",\"byteLength\":" + std::to_string(indicesAt - uvAt) +
        "},{\"buffer\":0,\"byteOffset\":" + std::to_string(indicesAt) +
        ",\"byteLength\":" + std::to_string(bin.size() - indicesAt) +
        "}],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]}";
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    std::string glb = "glTF";
    // The total length covers the 12-byte header and two chunks with 8-byte heads, so it has to be
    // taken after both chunks are padded to a multiple of 4.
    const std::uint32_t head[2] = {2, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size())};
    Put(glb, head, sizeof head);
    const std::uint32_t jsonHead[2] = {static_cast<std::uint32_t>(json.size()), 0x4E4F534A};
    Put(glb, jsonHead, sizeof jsonHead);
    glb += json;
    const std::uint32_t binHead[2] = {static_cast<std::uint32_t>(bin.size()), 0x004E4942};
    Put(glb, binHead, sizeof binHead);
    glb += bin;
    const std::string path = folder + "/grid.glb";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << glb;
    return path;
}

std::string WriteSmall(const std::string& folder) {
    const std::string path = folder + "/cube.obj";
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                           "f 1 2 3\nf 1 3 4\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
                           "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
    return path;
}

// scratch is declared first, so the folder exists before the constructor body writes into it.
struct CModels {
    CModels() {
        // The helper lives in the build folder, above the benchmark's own.
        if (const char* env = std::getenv("LUMIVEX_DATA"); !env || !*env) {
            std::error_code ec;
            const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
            // Goes up two levels from the executable: /b/bench/x gives /b/Data_lvx/. It is set
            // before the helper is started ahead below.
            g_DataFolder = self.parent_path().parent_path().string() + "/Data_lvx/";
        }
        obj = WriteObj(scratch.path);
        glb = WriteGlb(scratch.path);
        small = WriteSmall(scratch.path);
        // As the program does when it starts.
        StartModelImportAhead();
    }
    CScratch scratch;
    std::string obj, glb, small;
};

// Built on the first call, which happens while Load's arguments are evaluated, so writing the
// files is not timed.
const CModels& Models() {
    static const CModels models;
    return models;
}

// Each iteration loads the file anew, and the model's destruction at the end of the body counts in
// the time too.
void Load(benchmark::State& state, const std::string& path, EModelImport mode) {
    CModelImportOptions options;
    options.mode = mode;
    for (auto _ : state) {
        CModel model(path, options);
        if (!model.IsLoaded()) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(("not loaded: " + model.m_error).c_str());
            break;
        }
        benchmark::DoNotOptimize(model.GetScene());
    }
}

// Each pair of benchmarks below loads the same file and differs only in the mode, so the two times
// can be compared directly.
void BM_ObjInProcess(benchmark::State& state) {
    Load(state, Models().obj, EModelImport::kInProcess);
}
void BM_ObjHelper(benchmark::State& state) {
    Load(state, Models().obj, EModelImport::kIsolated);
}
void BM_GlbInProcess(benchmark::State& state) {
    Load(state, Models().glb, EModelImport::kInProcess);
}
void BM_GlbHelper(benchmark::State& state) {
    Load(state, Models().glb, EModelImport::kIsolated);
}
void BM_SmallInProcess(benchmark::State& state) {
    Load(state, Models().small, EModelImport::kInProcess);
}
void BM_SmallHelper(benchmark::State& state) {
    Load(state, Models().small, EModelImport::kIsolated);
}

}  // namespace

BENCHMARK(BM_ObjInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ObjHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GlbInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GlbHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// The small model loads quickly, so more iterations are averaged to steady the difference.
BENCHMARK(BM_SmallInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SmallHelper)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();

// Models of many parts, imported and drawn, each against the same triangles as one part:
//   BM_Import/<format>/<form>/<n>  the import as the program does it, through its import helper, up to
//       the scene read back in this process: <n> parts as OBJ objects of one quad or COLLADA nodes
//       that each draw one triangle ("parts"), or the same faces in one object or mesh ("one")
//   BM_Draw/<form>/<n>  drawing the COLLADA model of <n> one-triangle parts or of one mesh of <n>
//       triangles, read through the import helper as the program reads it, at 200 x 150 (an OSMesa
//       context of its own), kPasses passes three ways: as the program draws the passes of a render
//       (ms, first_ms: through a display list that the first pass compiles when the model keeps one,
//       CModel::KeepsDisplayList, else straight from its vertex arrays every pass), always through a
//       display list (list_ms, list_first_ms) and always directly (direct_ms); the model's first draw,
//       which makes its vertex batches, is timed apart (prepare_ms)
//   BM_DrawGrid  an OBJ grid of 1,000,000 triangles drawn so; bench/floor/model_triangles_floor.c
//       draws the same triangles from one vertex buffer for the same passes at the same size
//   BM_Looks/<form>/<parts|one>/<n>  <n> parts whose materials or texture coordinates keep them from
//       joining by material alone (WriteLooks), or the same triangles as one part of one material:
//       read through the import helper and drawn kPasses times with their materials (ms), and the
//       peak memory of the benchmark's process (peak_mib); the helper that read it is loaded with
//       bench/preload/model_import_split.cpp, which times in that same run the importer library's
//       reading (importer_read_ms) and post-processing steps (importer_post_ms); the helper's own part
//       (helper_own_ms) is the rest of the time from the request to the helper's end (its start, the
//       checks before, the joining and the dump after, the answer handed over), and answer_ms the time
//       from the helper's end to the model made of the answer
// bench/run-model-parts prints the ratios. Counters are milliseconds.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"
#include "foundation/data_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr int kPasses = 8;
// The grid: kGridX x kGridY quads of two triangles.
constexpr int kGridX = 1000;
constexpr int kGridY = 500;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct CScratch {
    CScratch() {
        std::string pattern = (fs::temp_directory_path() / "lumivex-parts-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~CScratch() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

// The import helper is found beside the build's data folder, above the benchmark's own folder.
void UseBuildDataFolder() {
    static const bool done = [] {
        if (const char* env = std::getenv("LUMIVEX_DATA"); !env || !*env) {
            std::error_code ec;
            g_DataFolder =
                fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path().string() + "/Data_lvx/";
        }
        return true;
    }();
    (void)done;
}

CScratch& Scratch() {
    static CScratch scratch;
    return scratch;
}

// n quads, one per object ("parts") or all in one object.
std::string WriteObj(int n, bool parts) {
    const std::string path =
        Scratch().path + "/quads_" + (parts ? "parts_" : "one_") + std::to_string(n) + ".obj";
    if (fs::exists(path)) return path;
    std::ofstream out(path);
    if (!parts) out << "o all\n";
    for (int i = 0; i < n; ++i) {
        const int x = i % 1000, y = i / 1000;
        if (parts) out << "o p" << i << '\n';
        out << "v " << x << ' ' << y << " 0\nv " << x + 1 << ' ' << y << " 0\nv " << x + 1 << ' ' << y + 1
            << " 0\nv " << x << ' ' << y + 1 << " 0\nf -4 -3 -2 -1\n";
    }
    return path;
}

// n triangles: n nodes that each draw the one-triangle mesh at their own place ("parts"), or one
// mesh of the n triangles at those places.
std::string WriteDae(int n, bool parts) {
    const std::string path =
        Scratch().path + "/tris_" + (parts ? "parts_" : "one_") + std::to_string(n) + ".dae";
    if (fs::exists(path)) return path;
    std::ofstream out(path);
    const int side = 500;
    auto geometry = [&](const std::string& id, int count) {
        out << "<geometry id=\"" << id << "\"><mesh><source id=\"" << id << "p\"><float_array id=\"" << id
            << "a\" count=\"" << 9 * count << "\">";
        for (int i = 0; i < count; ++i) {
            const float x = count == 1 ? 0.0f : static_cast<float>(i % side),
                        y = count == 1 ? 0.0f : static_cast<float>(i / side);
            out << x << ' ' << y << " 0 " << x + 0.9f << ' ' << y << " 0 " << x << ' ' << y + 0.9f << " 0 ";
        }
        out << "</float_array><technique_common><accessor source=\"#" << id << "a\" count=\"" << 3 * count
            << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source><source id=\""
            << id << "n\"><float_array id=\"" << id
            << "na\" count=\"3\">0 0 1</float_array><technique_common><accessor source=\"#" << id
            << "na\" count=\"1\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
               "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
               "<vertices id=\""
            << id << "v\"><input semantic=\"POSITION\" source=\"#" << id
            << "p\"/></vertices><triangles count=\"" << count << "\"><input semantic=\"VERTEX\" source=\"#"
            << id << "v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#" << id
            << "n\" offset=\"1\"/><p>";
        for (int i = 0; i < 3 * count; ++i) out << i << " 0 ";
        out << "</p></triangles></mesh></geometry>\n";
    };
    out << "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">\n<library_geometries>\n";
    geometry("g", parts ? 1 : n);
    out << "</library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">\n";
    if (parts) {
        for (int i = 0; i < n; ++i)
            out << "<node id=\"n" << i << "\"><translate>" << i % side << ' ' << i / side
                << " 0</translate><instance_geometry url=\"#g\"/></node>\n";
    } else {
        out << "<node id=\"n\"><instance_geometry url=\"#g\"/></node>\n";
    }
    out << "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>\n"
           "</COLLADA>\n";
    return path;
}

// The grid of kGridX x kGridY quads as triangles with a normal per vertex, as the floor makes it.
std::string WriteGrid() {
    const std::string path = Scratch().path + "/grid.obj";
    if (fs::exists(path)) return path;
    std::ofstream out(path);
    out << "o grid\n";
    for (int y = 0; y <= kGridY; ++y)
        for (int x = 0; x <= kGridX; ++x) {
            const float h = 0.002f * static_cast<float>((x * 7 + y * 13) % 17);
            out << "v " << x * 0.002f << ' ' << y * 0.002f << ' ' << h << "\nvn 0 " << h << " 1\n";
        }
    const int row = kGridX + 1;
    for (int y = 0; y < kGridY; ++y)
        for (int x = 0; x < kGridX; ++x) {
            const int a = y * row + x + 1, b = a + 1, c = a + row, d = c + 1;
            out << "f " << a << "//" << a << ' ' << b << "//" << b << ' ' << d << "//" << d << "\nf " << a
                << "//" << a << ' ' << d << "//" << d << ' ' << c << "//" << c << '\n';
        }
    return path;
}

// Models of parts that cannot all be joined by material alone, and the same triangles as one part of
// one material ("one"): OBJ quads whose material changes every 7 parts among three colours, glTF
// parts cycling 1,000 materials of their own colours, glTF parts with texture coordinates, and AC3D
// objects (which carry texture coordinates).
std::string WriteLooks(const std::string& form, int n, bool parts) {
    const std::string path = Scratch().path + "/looks_" + form + (parts ? "_parts_" : "_one_") + std::to_string(n) +
                             (form == "ac3d" ? ".ac" : form == "obj" ? ".obj" : ".gltf");
    if (fs::exists(path)) return path;
    std::ofstream out(path);
    const int side = 1000;
    auto corner = [&](int i, int k) {
        const int x = i % side + (k == 1 || k == 2), y = i / side + (k >= 2);
        return std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string((x * 7 + y * 3) % 5 * 0.1);
    };
    if (form == "obj") {
        out << "mtllib looks.mtl\n";
        std::ofstream(Scratch().path + "/looks.mtl")
            << "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 0.7 0.2\nnewmtl m2\nKd 0.1 0.2 0.9\n";
        if (!parts) out << "o all\nusemtl m0\n";
        for (int i = 0; i < n; ++i) {
            if (parts) out << "o p" << i << '\n';
            if (parts && i % 7 == 0) out << "usemtl m" << (i / 7) % 3 << '\n';
            for (int k = 0; k < 4; ++k) out << "v " << corner(i, k) << '\n';
            out << "f -4 -3 -2 -1\n";
        }
        return path;
    }
    if (form == "ac3d") {
        out << "AC3Db\nMATERIAL \"m\" rgb 0.8 0.3 0.2  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
               "OBJECT world\nkids "
            << (parts ? n : 1) << '\n';
        auto object = [&](int first, int count) {
            out << "OBJECT poly\nname \"p" << first << "\"\nnumvert " << 4 * count << '\n';
            for (int i = first; i < first + count; ++i)
                for (int k = 0; k < 4; ++k) out << corner(i, k) << '\n';
            out << "numsurf " << count << '\n';
            for (int i = 0; i < count; ++i)
                out << "SURF 0x10\nmat 0\nrefs 4\n" << 4 * i << " 0 0\n" << 4 * i + 1 << " 1 0\n" << 4 * i + 2
                    << " 1 1\n" << 4 * i + 3 << " 0 1\n";
            out << "kids 0\n";
        };
        if (parts)
            for (int i = 0; i < n; ++i) object(i, 1);
        else
            object(0, n);
        return path;
    }
    // glTF: every part a mesh of two triangles with its own node (positions, normals, with texture
    // coordinates for "uvs"), "materials": the parts cycle 1,000 materials of their own base colours.
    const bool uvs = form == "gltf_uvs";
    const int materials = parts && form == "gltf_materials" ? 1000 : 1;
    std::vector<float> data;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) {
            const int x = i % side + (k == 1 || k == 2), y = i / side + (k >= 2);
            data.insert(data.end(), {static_cast<float>(x), static_cast<float>(y), (x * 7 + y * 3) % 5 * 0.1f});
        }
    const std::size_t positions = data.size() * 4;
    for (int i = 0; i < 4 * n; ++i) data.insert(data.end(), {0.0f, 0.0f, 1.0f});
    const std::size_t normals = data.size() * 4 - positions;
    for (int i = 0; uvs && i < n; ++i) data.insert(data.end(), {0, 0, 1, 0, 1, 1, 0, 1});
    const std::size_t floats = data.size() * 4;
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t b = parts ? 0 : 4 * i;
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    const std::string bin = path + ".bin";
    {
        std::ofstream raw(bin, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(floats));
        raw.write(reinterpret_cast<const char*>(indices.data()), static_cast<std::streamsize>(indices.size() * 4));
    }
    const int meshes = parts ? n : 1, vertices = parts ? 4 : 4 * n;
    out << "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"" << fs::path(bin).filename().string()
        << "\",\"byteLength\":" << floats + indices.size() * 4 << "}],\"bufferViews\":[";
    out << "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" << floats << "},{\"buffer\":0,\"byteOffset\":" << floats
        << ",\"byteLength\":" << indices.size() * 4 << "}],\"accessors\":[";
    // Per mesh: positions, normals, (texture coordinates), indices.
    const int perMesh = uvs ? 4 : 3;
    for (int m = 0; m < meshes; ++m) {
        if (m) out << ',';
        const std::size_t v0 = static_cast<std::size_t>(m) * vertices;
        out << "{\"bufferView\":0,\"byteOffset\":" << v0 * 12 << ",\"componentType\":5126,\"count\":" << vertices
            << ",\"type\":\"VEC3\",\"min\":[-1,-1,-1],\"max\":[1001,1001,1]},{\"bufferView\":0,\"byteOffset\":"
            << positions + v0 * 12 << ",\"componentType\":5126,\"count\":" << vertices << ",\"type\":\"VEC3\"}";
        if (uvs)
            out << ",{\"bufferView\":0,\"byteOffset\":" << positions + normals + v0 * 8
                << ",\"componentType\":5126,\"count\":" << vertices << ",\"type\":\"VEC2\"}";
        out << ",{\"bufferView\":1,\"byteOffset\":" << static_cast<std::size_t>(m) * (parts ? 6 : 6 * n) * 4
            << ",\"componentType\":5125,\"count\":" << (parts ? 6 : 6 * n) << ",\"type\":\"SCALAR\"}";
    }
    out << "],\"materials\":[";
    for (int m = 0; m < materials; ++m)
        out << (m ? "," : "") << "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[" << (m % 10) / 10.0 << ','
            << (m / 10 % 10) / 10.0 << ',' << (m / 100) / 10.0 << ",1],\"metallicFactor\":0.1}}";
    out << "],\"meshes\":[";
    for (int m = 0; m < meshes; ++m) {
        const int a = m * perMesh;
        out << (m ? "," : "") << "{\"primitives\":[{\"attributes\":{\"POSITION\":" << a << ",\"NORMAL\":" << a + 1;
        if (uvs) out << ",\"TEXCOORD_0\":" << a + 2;
        out << "},\"indices\":" << a + perMesh - 1 << ",\"material\":" << m % materials << "}]}";
    }
    out << "],\"nodes\":[";
    for (int m = 0; m < meshes; ++m) out << (m ? "," : "") << "{\"mesh\":" << m << '}';
    out << "],\"scenes\":[{\"nodes\":[";
    for (int m = 0; m < meshes; ++m) out << (m ? "," : "") << m;
    out << "]}],\"scene\":0}\n";
    return path;
}

// The peak resident memory of this process, in MiB (each benchmark runs in a process of its own).
double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The processor time of the child processes reaped so far, user and system, in milliseconds.
void ChildrenMs(double& user, double& system) {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    user = ms(usage.ru_utime);
    system = ms(usage.ru_stime);
}

void BM_Import(benchmark::State& state, bool dae, bool parts) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = dae ? WriteDae(n, parts) : WriteObj(n, parts);
    UseBuildDataFolder();
    double ms = 0.0, helperUser = 0.0, helperSystem = 0.0;
    int runs = 0;
    for (auto _ : state) {
        double user0 = 0.0, system0 = 0.0, user1 = 0.0, system1 = 0.0;
        ChildrenMs(user0, system0);
        const double t0 = NowMs();
        CModel model(path);
        ms += NowMs() - t0;
        // The helper that read the model is reaped by the import; the one started ahead for the next
        // model is not.
        ChildrenMs(user1, system1);
        helperUser += user1 - user0;
        helperSystem += system1 - system0;
        ++runs;
        if (!model.IsLoaded()) {
            state.SkipWithError(model.m_error.c_str());
            return;
        }
        state.counters["meshes"] = model.GetScene()->mNumMeshes;
    }
    state.counters["ms"] = ms / std::max(runs, 1);
    state.counters["helper_user_ms"] = helperUser / std::max(runs, 1);
    state.counters["helper_sys_ms"] = helperSystem / std::max(runs, 1);
}

// An OSMesa context of the picture's size, lit as a scene is.
struct CContext {
    CContext() : pixels(static_cast<std::size_t>(kWidth) * kHeight) {
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 8, 0, nullptr);
        if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) return;
        ok = true;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.4, 1.4, -1.05, 1.05, -5.0, 5.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat light[4] = {0.3f, 0.5f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glEnable(GL_CULL_FACE);
    }
    ~CContext() {
        if (context) OSMesaDestroyContext(context);
    }
    std::vector<std::uint32_t> pixels;
    OSMesaContext context = nullptr;
    bool ok = false;
};

enum class CPasses { kAsTheProgram, kList, kDirect };

// Draws `model` kPasses times, through a display list (the first pass compiles it) or directly, as
// `how` says. `first`: the milliseconds of the first pass.
double DrawPasses(CModel& model, CPasses how, double* first = nullptr) {
    const bool list = how == CPasses::kList || (how == CPasses::kAsTheProgram && model.KeepsDisplayList());
    const GLuint id = list ? glGenLists(1) : 0;
    const double t0 = NowMs();
    for (int pass = 0; pass < kPasses; ++pass) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (list && pass > 0) {
            glCallList(id);
            continue;
        }
        if (list) glNewList(id, GL_COMPILE_AND_EXECUTE);
        model.Draw(false, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
        if (list) glEndList();
        if (first && pass == 0) {
            glFinish();
            *first = NowMs() - t0;
        }
    }
    glFinish();
    const double ms = NowMs() - t0;
    if (list) glDeleteLists(id, 1);
    return ms;
}

void Draw(benchmark::State& state, const std::string& path) {
    CContext context;
    if (!context.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    // Through the import helper, as the program reads models: the helper's own heap takes the
    // importer's garbage.
    UseBuildDataFolder();
    CModel model(path);
    if (!model.IsLoaded()) {
        state.SkipWithError(model.m_error.c_str());
        return;
    }
    // The first draw after the load makes the batches (and touches their memory): timed on its own.
    const double t0 = NowMs();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model.Draw(false, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    glFinish();
    state.counters["prepare_ms"] = NowMs() - t0;
    double program = 0.0, programFirst = 0.0, list = 0.0, listFirst = 0.0, direct = 0.0;
    int runs = 0;
    for (auto _ : state) {
        double firstPass = 0.0;
        program += DrawPasses(model, CPasses::kAsTheProgram, &firstPass);
        programFirst += firstPass;
        list += DrawPasses(model, CPasses::kList, &firstPass);
        listFirst += firstPass;
        direct += DrawPasses(model, CPasses::kDirect);
        ++runs;
    }
    const double n = std::max(runs, 1);
    state.counters["ms"] = program / n;
    state.counters["first_ms"] = programFirst / n;
    state.counters["list_ms"] = list / n;
    state.counters["list_first_ms"] = listFirst / n;
    state.counters["direct_ms"] = direct / n;
    state.counters["keeps_list"] = model.KeepsDisplayList();
    state.counters["meshes"] = model.GetScene()->mNumMeshes;
    state.counters["passes"] = kPasses;
    std::size_t runsDrawn = 0;
    for (const CModelDrawBatch& batch : model.m_drawBatches) runsDrawn += batch.m_runs.size();
    state.counters["batches"] = static_cast<double>(model.m_drawBatches.size());
    state.counters["runs"] = static_cast<double>(runsDrawn);
}

// The importer library's share of the helper run that read the model, as the helper loaded with
// bench/preload/model_import_split.cpp wrote it to `splitFile`: its reading and post-processing steps,
// and the helper's end on the steady clock. False when the helper wrote none.
bool HelperSplit(const std::string& splitFile, double& read, double& post, double& end) {
    std::ifstream in(splitFile);
    return static_cast<bool>(in >> read >> post >> end);
}

// Has every import helper this process starts from now on loaded with the preload that times the
// importer library in it (the program hands its own environment on, ModelImportHelperEnvironment),
// writing to a file of the scratch folder; that file's path, empty when the preload is not there.
std::string PreloadSplit() {
    static const std::string file = []() -> std::string {
        std::error_code ec;
        const fs::path preload = fs::read_symlink("/proc/self/exe", ec).parent_path() / "model_import_split.so";
        if (ec || !fs::exists(preload)) return {};
        std::string value = preload.string();
        if (const char* old = std::getenv("LD_PRELOAD"); old && *old) value += std::string(":") + old;
        ::setenv("LD_PRELOAD", value.c_str(), 1);
        const std::string split = Scratch().path + "/split.txt";
        ::setenv("LUMIVEX_BENCH_SPLIT", split.c_str(), 1);
        return split;
    }();
    return file;
}

// A model of `form` read through the import helper and drawn with its materials kPasses times at 200 x
// 150, as a render does: the milliseconds of all of it, and the peak of this process's memory.
void BM_Looks(benchmark::State& state, std::string form, bool parts) {
    const std::string path = WriteLooks(form, static_cast<int>(state.range(0)), parts);
    CContext context;
    if (!context.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    UseBuildDataFolder();
    const std::string splitFile = PreloadSplit();
    if (splitFile.empty()) {
        state.SkipWithError("model_import_split.so is not built beside the benchmark");
        return;
    }
    double ms = 0.0;
    int runs = 0;
    for (auto _ : state) {
        double user0 = 0.0, system0 = 0.0, user1 = 0.0, system1 = 0.0;
        ChildrenMs(user0, system0);
        std::error_code ec;
        fs::remove(splitFile, ec);
        const double t0 = NowMs();
        CModel model(path);
        const double imported = NowMs();
        state.counters["import_ms"] = imported - t0;
        ChildrenMs(user1, system1);
        state.counters["helper_user_ms"] = user1 - user0;
        state.counters["helper_sys_ms"] = system1 - system0;
        if (!model.IsLoaded()) {
            state.SkipWithError(model.m_error.c_str());
            return;
        }
        for (int pass = 0; pass < kPasses; ++pass) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            model.Draw(true, 1.0f, 1.0f, 1.0f, nullptr, nullptr);
        }
        glFinish();
        ms += NowMs() - t0;
        ++runs;
        state.counters["meshes"] = model.GetScene()->mNumMeshes;
        state.counters["batches"] = static_cast<double>(model.m_drawBatches.size());
        double read = 0.0, post = 0.0, end = 0.0;
        if (!HelperSplit(splitFile, read, post, end)) {
            state.SkipWithError("the importer's split was not measured");
            return;
        }
        state.counters["importer_read_ms"] = read;
        state.counters["importer_post_ms"] = post;
        // From the request to the helper's end: its start, its checks, the joining and the dump, and
        // the answer handed over, around the library's part.
        state.counters["helper_own_ms"] = end - t0 - read - post;
        // The rest of the import: the answer read into the scene, the model made of it.
        state.counters["answer_ms"] = imported - end;
    }
    state.counters["ms"] = ms / std::max(runs, 1);
    state.counters["peak_mib"] = PeakMiB();
}

void BM_Draw(benchmark::State& state, bool parts) {
    Draw(state, WriteDae(static_cast<int>(state.range(0)), parts));
}

void BM_DrawGrid(benchmark::State& state) {
    Draw(state, WriteGrid());
}

void Register() {
    const int parts = std::getenv("PARTS") ? std::atoi(std::getenv("PARTS")) : 200000;
    const int objParts = std::getenv("OBJ_PARTS") ? std::atoi(std::getenv("OBJ_PARTS")) : parts;
    for (auto [name, dae, n] : {std::tuple{"obj", false, objParts}, std::tuple{"dae", true, parts}}) {
        for (bool form : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("BM_Import/") + name + (form ? "/parts" : "/one")).c_str(), BM_Import, dae, form)
                ->Arg(n)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    for (bool form : {true, false})
        benchmark::RegisterBenchmark((std::string("BM_Draw/") + (form ? "parts" : "one")).c_str(), BM_Draw,
                                     form)
            ->Arg(parts)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DrawGrid", BM_DrawGrid)->Iterations(1)->Unit(benchmark::kMillisecond);
    const int looks = std::getenv("LOOKS_PARTS") ? std::atoi(std::getenv("LOOKS_PARTS")) : parts;
    for (const char* form : {"obj", "gltf_materials", "gltf_uvs", "ac3d"})
        for (bool whole : {false, true})
            benchmark::RegisterBenchmark((std::string("BM_Looks/") + form + (whole ? "/one" : "/parts")).c_str(),
                                         BM_Looks, std::string(form), !whole)
                ->Arg(looks)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Mutation run over the model importer through its helper: a tiny valid sample of each common format
// (written here), with bytes flipped, the file cut short and a part repeated, and random bytes under every
// other extension the importer knows. Each file must give a loaded scene or a clear refusal, and this
// process must live on. The files are imported several at a time, each with a one-second limit, so a
// file that hangs the importer costs that second only.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/model_import.h"
#include "support/scratch_folder.h"

namespace {

using Bytes = std::string;

// ---- little writers -------------------------------------------------------------------------------

void PutU16(Bytes& out, unsigned value) {
    // Lowest byte first, so 0x4110 is stored as 10 41. The masks drop what lies above 16 bits.
    out += static_cast<char>(value & 0xFF), out += static_cast<char>((value >> 8) & 0xFF);
}
void PutU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
// The float's bits are copied by memcpy, not converted, so 1.0 becomes 0x3F800000 and is stored as
// 00 00 80 3F.
void PutF32(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
// The big-endian writers serve the LightWave sample; the other binary samples use the
// little-endian ones.
void PutU16Be(Bytes& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xFF), out += static_cast<char>(value & 0xFF);
}
void PutU32Be(Bytes& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutF32Be(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32Be(out, bits);
}
// Writes a field of exactly size bytes. At most size - 1 characters are taken, so a long name is
// cut and a NUL still ends it. size must be at least 1, since size - 1 would wrap at zero.
void PutName(Bytes& out, const std::string& name, std::size_t size) {
    Bytes field(size, '\0');
    std::copy(name.begin(), name.begin() + std::min(name.size(), size - 1), field.begin());
    out += field;
}

// The binary samples share this triangle. The glTF text repeats its bounds and its byte count by
// hand, so a change here must be made there too.
const float kTriangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A 3DS chunk: id, length including the 6-byte head, content.
Bytes Chunk3ds(unsigned id, const Bytes& content) {
    Bytes out;
    PutU16(out, id);
    // The 6 is the two bytes of the id plus the four of this length: the version chunk, with 4
    // bytes of content, says 10.
    PutU32(out, static_cast<std::uint32_t>(content.size() + 6));
    return out + content;
}

// Built from the inside out, because each chunk's length needs its finished content: vertices 44
// bytes and faces 16 make a mesh of 66, an object of 76, and a whole file of 98.
Bytes Make3ds() {
    Bytes vertices;
    PutU16(vertices, 3);
    for (const auto& v : kTriangle)
        for (float c : v) PutF32(vertices, c);
    Bytes faces;
    PutU16(faces, 1);
    // Three corner indices, then the face's flags, which are left at 0.
    PutU16(faces, 0), PutU16(faces, 1), PutU16(faces, 2), PutU16(faces, 0);
    const Bytes mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, vertices) + Chunk3ds(0x4120, faces));
    // The explicit length keeps the NUL that ends the object's name; without it the mesh chunk
    // would run on from the name.
    const Bytes object = Chunk3ds(0x4000, Bytes("tri\0", 4) + mesh);
    Bytes version;
    PutU32(version, 3);
    return Chunk3ds(0x4D4D, Chunk3ds(0x0002, version) + Chunk3ds(0x3D3D, object));
}

Bytes MakeStlBinary() {
    // The 80-byte header is blank so that it doesn't start with "solid", the word that opens a
    // text STL. With the count and one facet of 50 bytes the file has 134 bytes.
    Bytes out(80, ' ');
    PutU32(out, 1);
    // The facet's normal, 0 0 1, which comes before its three corners.
    for (int i = 0; i < 3; ++i) PutF32(out, i == 2 ? 1.0f : 0.0f);
    for (const auto& v : kTriangle)
        for (float c : v) PutF32(out, c);
    // The attribute byte count that closes each facet; it is part of the 50 bytes.
    PutU16(out, 0);
    return out;
}

Bytes MakeMd2() {
    const int vertices = 3, st = 3, tris = 1, frames = 1;
    // A frame is scale and translation (24 bytes), a 16-byte name, and four bytes for each vertex:
    // 40 + 12 = 52.
    const int frameSize = 40 + 4 * vertices;
    // Each offset follows from the size of the part before it, so the parts must be appended below
    // in this same order: texture coordinates at 68, triangles at 80, the frame at 92, GL commands
    // at 144, the end at 148. With no skins, the first two offsets are equal.
    const int ofsSkins = 68, ofsSt = ofsSkins, ofsTris = ofsSt + 4 * st, ofsFrames = ofsTris + 12 * tris;
    const int ofsGl = ofsFrames + frameSize * frames, ofsEnd = ofsGl + 4;
    Bytes out = "IDP2";
    // Sixteen integers after the four-byte mark make the 68-byte header that the first offset
    // counts on. Adding or dropping one would shift all the parts.
    for (int value : {8, 8, 8, frameSize, 0, vertices, st, tris, 1, frames, ofsSkins, ofsSt, ofsTris,
                      ofsFrames, ofsGl, ofsEnd})
        PutU32(out, static_cast<std::uint32_t>(value));
    for (int s : {0, 0, 8, 0, 0, 8}) PutU16(out, static_cast<unsigned>(s));
    // One triangle: three vertex indices, then three texture coordinate indices, 12 bytes in all.
    for (int i : {0, 1, 2, 0, 1, 2}) PutU16(out, static_cast<unsigned>(i));
    // Scale 1 and translation 0, so the vertex bytes stand for the coordinates unchanged.
    for (float f : {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) PutF32(out, f);
    PutName(out, "frame0", 16);
    for (const auto& v : kTriangle) {
        for (float c : v) out += static_cast<char>(c * 255);
        out += '\0';
    }
    PutU32(out, 0);  // the end of the (empty) GL command list
    return out;
}

// An IFF chunk of LightWave (big-endian, padded to even length).
Bytes ChunkLwo(const char* id, const Bytes& content) {
    // Exactly four characters are taken, so id must have at least that many.
    Bytes out(id, 4);
    // The size is taken before the padding, and so leaves the pad byte out, as IFF asks: content
    // of 5 bytes says 5 and takes up 6.
    PutU32Be(out, static_cast<std::uint32_t>(content.size()));
    out += content;
    if (content.size() % 2) out += '\0';
    return out;
}

Bytes MakeLwo() {
    Bytes layer;
    PutU16Be(layer, 0), PutU16Be(layer, 0);
    for (int i = 0; i < 3; ++i) PutF32Be(layer, 0.0f);
    // The length must be given: as a plain C string the literal would end at its first NUL, and
    // the layer would have 16 bytes instead of 18.
    layer += Bytes("\0\0", 2);
    Bytes points;
    for (const auto& v : kTriangle)
        for (float c : v) PutF32Be(points, c);
    Bytes polygons = "FACE";
    PutU16Be(polygons, 3);
    PutU16Be(polygons, 0), PutU16Be(polygons, 1), PutU16Be(polygons, 2);
    const Bytes body = "LWO2" + ChunkLwo("TAGS", Bytes("Default\0", 8)) + ChunkLwo("LAYR", layer) +
                       ChunkLwo("PNTS", points) + ChunkLwo("POLS", polygons);
    Bytes out = "FORM";
    // Counts "LWO2" and the chunks but not the 8 bytes of "FORM" and this size: 4 + 16 + 26 + 44 +
    // 20 = 110 in a file of 118.
    PutU32Be(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

const char kGltfJson[] =
    "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
    "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"material\":0}]}],"
    "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,0,0.5]},\"alphaMode\":\"BLEND\"}],"
    "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
    "\"min\":[0,0,0],\"max\":[1,1,0]}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
    "\"buffers\":[{\"byteLength\":36%s}]}";

Bytes TriangleBuffer() {
    Bytes out;
    for (const auto& v : kTriangle)
        for (float c : v) PutF32(out, c);
    return out;
}

// Each three bytes become four digits, and a short last group is filled up with '='. The single
// byte 0x4D gives "TQ=="; the triangle's 36 bytes give 48 digits with no filling.
Bytes Base64(const Bytes& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char matters: where char is signed, a byte such as 0x80 would
        // otherwise be widened with its sign and spoil the bits above it.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

Bytes MakeGltf() {
    char json[1024];
    const Bytes uri = ",\"uri\":\"data:application/octet-stream;base64," + Base64(TriangleBuffer()) + "\"";
    // snprintf cuts a text that outgrows the array without any error here, so a larger buffer or a
    // longer JSON needs a larger array.
    std::snprintf(json, sizeof json, kGltfJson, uri.c_str());
    return json;
}

Bytes MakeGlb() {
    char text[1024];
    std::snprintf(text, sizeof text, kGltfJson, "");
    // Padded with spaces to a multiple of four, as GLB asks of its chunks, before any length is
    // written, so that the lengths include the spaces. The binary part, 36 bytes, needs no
    // padding.
    Bytes json = text;
    while (json.size() % 4) json += ' ';
    const Bytes bin = TriangleBuffer();
    Bytes out = "glTF";
    PutU32(out, 2);
    // The whole file: a 12-byte header, then an 8-byte head (length and type) and the content for
    // each of the two chunks.
    PutU32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    PutU32(out, static_cast<std::uint32_t>(json.size()));
    out += "JSON" + json;
    PutU32(out, static_cast<std::uint32_t>(bin.size()));
    out += Bytes("BIN\0", 4) + bin;
    return out;
}

// Every sample: its extension and its bytes.
std::vector<std::pair<std::string, Bytes>> Samples() {
    // An extension may occur more than once, as obj and stl do. Each entry must load as it stands,
    // and adding or moving one changes the random draws, and so the mutants, of those after it.
    return {
        {"obj",
         "mtllib a.mtl\no tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nusemtl red\n"
         "f 1/1/1 2/2/1 3/3/1\n"},
        // Lines the reader passes over: no statement, letters for numbers, a statement continued.
        {"obj", "v 0 0 0\nv 1 0 \\\n 0\nv 0 1 0\nzork 1\nv a b c\r\nf 1 2 3\n"},
        {"stl",
         "solid tri\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
         "endfacet\nendsolid tri\n"},
        {"stl", MakeStlBinary()},
        {"ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 "
         "2\n"},
        {"off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"dae",
         "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\">"
         "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">"
         "0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
         "type=\"float\"/>"
         "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
         "source=\"#p\"/>"
         "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 "
         "2</p>"
         "</triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene id=\"S\">"
         "<node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>"
         "<scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n"},
        {"x",
         "xof 0303txt 0032\nFrame Root {\nFrameTransformMatrix "
         "{\n1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,"
         "0.0,0.0,0.0,0.0,1.0;;\n}\nMesh tri "
         "{\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n"
         "}\n}\n"},
        {"gltf", MakeGltf()},
        {"glb", MakeGlb()},
        {"3ds", Make3ds()},
        {"md2", MakeMd2()},
        {"lwo", MakeLwo()},
        {"ac",
         "AC3Db\nMATERIAL \"red\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
         "OBJECT world\nkids 1\nOBJECT poly\nname \"tri\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\n"
         "SURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 1 0\n2 0 1\nkids 0\n"},
        {"nff", "f 1 0 0 1 0 0 0 0\np 3\n0 0 0\n1 0 0\n0 1 0\n"},
        {"raw", "0 0 0 1 0 0 0 1 0\n"},
        {"smd",
         "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\nskin.bmp\n"
         "0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n0 0 1 0 0 0 1 0 1\nend\n"},
        {"fbx",
         "; FBX 7.3.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7300\n}\n"
         "Objects:  {\n\tGeometry: 1, \"Geometry::\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: "
         "0,0,0,1,0,0,0,1,0\n"
         "\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
         "\tModel: 2, \"Model::tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\nConnections:  {\n"
         "\tC: \"OO\",1,2\n\tC: \"OO\",2,0\n}\n"},
    };
}

// Mutants of one sample: bytes flipped, cut short, a part repeated.
std::vector<Bytes> Mutants(const Bytes& sample, std::mt19937& random) {
    std::vector<Bytes> out;
    // An index from 0 to size - 1; size must not be 0, so samples must not be empty.
    auto at = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    for (int i = 0; i < 5; ++i) {
        Bytes bytes = sample;
        // Round i changes i + 1 bytes. The XOR value runs from 1 to 255, never 0, so each step
        // does change its byte, though two steps on the same byte may cancel out.
        for (int k = 0; k <= i; ++k) bytes[at(bytes.size())] ^= static_cast<char>(1 + at(255));
        out.push_back(bytes);
    }
    // The length is always below the sample's own and may be 0, which gives an empty file.
    for (int i = 0; i < 3; ++i) out.push_back(sample.substr(0, at(sample.size())));
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = at(sample.size());
        // The part has 1 to 64 bytes and never passes the end of the sample, since start is at
        // most its last index.
        const std::size_t length = 1 + at(std::min<std::size_t>(64, sample.size() - start));
        Bytes bytes = sample;
        const Bytes part = sample.substr(start, length);
        // Inserts 1, 21 and 41 copies in the three rounds, so the file grows by up to 41 * 64 =
        // 2624 bytes.
        for (int k = 0; k < 1 + i * 20; ++k) bytes.insert(start, part);
        out.push_back(bytes);
    }
    return out;
}

// One file of the run. The path, size and sample mark are set before the threads start; the error
// and the loaded mark are filled in by the one thread that takes the case.
struct CCase {
    std::string path;
    std::size_t size = 0;
    bool sample = false;  // a valid sample, which must load
    std::string error;
    bool loaded = false;
};

}  // namespace

TEST(ModelImportMutation, DamagedAndRandomFilesLoadOrAreRefused) {
    const CScratchFolder folder("lumivex-import-mutation");
    // A fixed seed, so a failing case comes back on the next run with the same standard library;
    // the distribution's results may differ between libraries.
    std::mt19937 random(20261217);
    std::vector<CCase> cases;
    std::set<std::string> covered;
    // Rises with each case added, so a folder's number is also the case's index in the list.
    int n = 0;
    auto add = [&](const std::string& extension, const Bytes& bytes, bool sample) {
        // One folder per file, so that no file's importer sees another's files.
        const std::string dir = folder.Path() + "/" + std::to_string(n++);
        std::filesystem::create_directory(dir);
        CCase c;
        c.path = dir + "/m." + extension;
        c.size = bytes.size();
        c.sample = sample;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any import. Binary mode keeps the bytes unchanged.
        std::ofstream(c.path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        cases.push_back(c);
    };
    for (const auto& [extension, bytes] : Samples()) {
        covered.insert(extension);
        add(extension, bytes, true);
        for (const Bytes& mutant : Mutants(bytes, random)) add(extension, mutant, false);
    }
    // Random bytes under every other extension the importer reads.
    for (const std::string& extension : ModelImporterExtensions()) {
        if (covered.count(extension)) continue;
        // From 16 to 2015 bytes.
        Bytes bytes(16 + random() % 2000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        add(extension, bytes, false);
    }
    // The 18 samples with 11 mutants each make 216 cases, so at least 35 other extensions must
    // have been reported. This guards against a run that passes because the extension list came
    // back short.
    ASSERT_GT(cases.size(), 250u);

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one thread only, and a slow file holds up just
        // the thread that has it.
        for (std::size_t i = next++; i < cases.size(); i = next++) {
            // A new importer for each file, so that nothing is shared between threads or carried
            // over from the file before.
            Assimp::Importer importer;
            CModelImportOptions options;
            options.timeLimitMs = 1000;
            // No lock is needed: the list no longer grows, and each thread writes only to the case
            // it took.
            const auto scene = ImportModel(importer, cases[i].path, cases[i].size, cases[i].error, options);
            cases[i].loaded = scene && scene->mRootNode;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    // The results may be read only after all the threads have ended.
    for (std::thread& t : threads) t.join();

    int loaded = 0;
    for (const CCase& c : cases) {
        // Only the untouched samples must load. A mutant or random file may go either way, but its
        // error must agree: empty when loaded, a reason of limited length when refused.
        if (c.sample) EXPECT_TRUE(c.loaded) << c.path << ": " << c.error;
        if (c.loaded) {
            ++loaded;
            EXPECT_TRUE(c.error.empty()) << c.path;
        } else {
            EXPECT_FALSE(c.error.empty()) << c.path;
            EXPECT_LE(c.error.size(), 303u) << c.path;
        }
    }
    EXPECT_GE(loaded, static_cast<int>(Samples().size()));
}

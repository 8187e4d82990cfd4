// Model files the importer reads only in part: faces whose corners name vertices the file does not have,
// vertices that make no whole face. The importer drops or mends them and answers with a scene; the file is
// refused with what was lost, while whole files of the same forms load.
#include "engine/model/import/import_losses.h"

#include <gtest/gtest.h>

#include <assimp/DefaultLogger.hpp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"
#include "model_import/model_read_outcome.h"
#include "support/scratch_folder.h"

// Named, as the tests of this folder build in one unit.
namespace loss_files {

const char* const kNotWhole = "the importer cannot read the file whole: ";

void PutU16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF), out += static_cast<char>((value >> 8) & 0xFF);
}
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutF32(std::string& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// The four corners of a unit square.
const float kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

std::string SquarePositions(unsigned count) {
    std::string out;
    for (unsigned v = 0; v < count; ++v)
        for (float c : kSquare[v % 4]) PutF32(out, c + (v >= 4 ? 2.0f : 0.0f));
    return out;
}

// A glTF file of one primitive (`mode`: 4 triangles, 5 strip) over `vertices` positions, with the 16-bit
// `indices` (none: drawn in vertex order); its buffer is written beside it as `bin`.
std::string Gltf(const std::string& bin, unsigned vertices, const std::vector<unsigned>& indices,
                 int mode = 4) {
    const std::string positions = SquarePositions(vertices);
    std::string views =
        "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positions.size()) + "}";
    std::string accessors = "{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
                            ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[3,1,0]}";
    std::string primitive = "\"attributes\":{\"POSITION\":0},\"mode\":" + std::to_string(mode);
    if (!indices.empty()) {
        views += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(positions.size()) +
                 ",\"byteLength\":" + std::to_string(indices.size() * 2) + "}";
        accessors += ",{\"bufferView\":1,\"componentType\":5123,\"count\":" + std::to_string(indices.size()) +
                     ",\"type\":\"SCALAR\"}";
        primitive += ",\"indices\":1";
    }
    const std::size_t bytes = positions.size() + indices.size() * 2;
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}"
           "],"
           "\"meshes\":[{\"primitives\":[{" +
           primitive + "}]}],\"buffers\":[{\"uri\":\"" + bin + "\",\"byteLength\":" + std::to_string(bytes) +
           "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}";
}

std::string GltfBuffer(unsigned vertices, const std::vector<unsigned>& indices) {
    std::string out = SquarePositions(vertices);
    for (unsigned i : indices) PutU16(out, i);
    return out;
}

std::string Ply(const char* faces) {
    return std::string(
               "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float "
               "z\n"
               "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
               "0 0 0\n1 0 0\n0 1 0\n1 1 0\n") +
           faces;
}

std::string Chunk3ds(unsigned id, const std::string& content) {
    std::string out;
    PutU16(out, id);
    PutU32(out, static_cast<std::uint32_t>(content.size() + 6));
    return out + content;
}

// A 3DS file of the square as two triangles, the second naming `corner` for its middle corner.
std::string Square3ds(unsigned corner) {
    std::string vertices;
    PutU16(vertices, 4);
    for (const auto& v : kSquare)
        for (float c : v) PutF32(vertices, c);
    std::string faces;
    PutU16(faces, 2);
    PutU16(faces, 0), PutU16(faces, 1), PutU16(faces, 2), PutU16(faces, 0);
    PutU16(faces, 1), PutU16(faces, corner), PutU16(faces, 2), PutU16(faces, 0);
    const std::string mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, vertices) + Chunk3ds(0x4120, faces));
    std::string version;
    PutU32(version, 3);
    return Chunk3ds(0x4D4D, Chunk3ds(0x0002, version) +
                                Chunk3ds(0x3D3D, Chunk3ds(0x4000, std::string("square\0", 7) + mesh)));
}

}  // namespace loss_files

using namespace loss_files;

TEST(ModelImport, FilesTheImporterReadsOnlyInPartAreRefused) {
    const CScratchFolder folder("lumivex-import-losses");
    ASSERT_FALSE(ModelImportHelperPath().empty()) << "build the target lumivex_import first";
    const std::vector<unsigned> quad = {0, 1, 2, 1, 3, 2}, beyond = {0, 1, 2, 1, 9, 2};
    const struct {
        const char* name;
        std::string text;
        std::string bin;    // the glTF buffer, written as "<name>.bin"
        const char* error;  // a part of the reason; empty: the file loads
    } cases[] = {
        {"quad.gltf", Gltf("quad.gltf.bin", 4, quad), GltfBuffer(4, quad), ""},
        {"beyond.gltf", Gltf("beyond.gltf.bin", 4, beyond), GltfBuffer(4, beyond), kNotWhole},
        // A strip of two triangles, then one whose last corner is not there.
        {"strip.gltf", Gltf("strip.gltf.bin", 4, {0, 1, 2, 3}, 5), GltfBuffer(4, {0, 1, 2, 3}), ""},
        {"strip_beyond.gltf", Gltf("strip_beyond.gltf.bin", 4, {0, 1, 2, 3, 9}, 5),
         GltfBuffer(4, {0, 1, 2, 3, 9}), kNotWhole},
        // Triangles in vertex order: six vertices make two, seven leave one over.
        {"six.gltf", Gltf("six.gltf.bin", 6, {}), GltfBuffer(6, {}), ""},
        {"seven.gltf", Gltf("seven.gltf.bin", 7, {}), GltfBuffer(7, {}), kNotWhole},
        {"quad.ply", Ply("3 0 1 2\n3 1 3 2\n"), "", ""},
        {"beyond.ply", Ply("3 0 1 2\n3 1 9 2\n"), "",
         "a face names vertex 9 (counted from 0) of a mesh that has 4 vertices"},
        {"negative.ply", Ply("3 0 1 2\n3 1 -1 2\n"), "", "of a mesh that has 4 vertices"},
        {"quad.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 1 3 2\n", "", ""},
        {"beyond.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 1 9 2\n", "", kNotWhole},
        // The importer says of every 3DS file without a node tree that it has none: no loss.
        {"quad.3ds", Square3ds(3), "", ""},
        {"beyond.3ds", Square3ds(9), "", kNotWhole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/" + c.name;
        if (!c.bin.empty()) std::ofstream(path + ".bin", std::ios::binary) << c.bin;
        ExpectModelReadOutcome(path, c.text, c.error);
    }
}

// What the importer says as it drops or mends what it read, against what it says of good files too.
TEST(ModelImport, OnlyTheImportersWordsOfLostDataCount) {
    for (const char* lost :
         {"Some faces had out-of-range indices. Those faces were dropped.",
          "The number of vertices was not compatible with the TRIANGLES mode. Some vertices "
          "were dropped.",
          "OFF: Vertex index is out of range", "3DS: Vertex index overflow)",
          "MD2: Vertex index is outside the allowed range", "Face has an invalid index. It will be ignored",
          "Material index is out of range",
          "Length of normals array \"n\" does not match the vertex count, normals ignored."})
        EXPECT_TRUE(SaysImportLoss(lost)) << lost;
    for (const char* chatter :
         {"No hierarchy information has been found in the file. ",
          "dropping redundant animation channel for node n", "Mesh is empty, skipping.",
          "Skipping node \"n\"", "ignoring <ambient> tag", "color values out of range, ignoring"})
        EXPECT_FALSE(SaysImportLoss(chatter)) << chatter;
}

// However much the importer says, a capture keeps its first loss (in a bounded length) and a count; it
// hears its own thread only, and a capture within it hears instead of it.
TEST(ModelImport, AnImportLossCaptureKeepsItsThreadsFirstLossOnly) {
    CImportLossCapture outer;
    Assimp::Logger* log = Assimp::DefaultLogger::get();
    {
        CImportLossCapture capture;
        log->warn("No hierarchy information has been found in the file. ");
        for (int i = 0; i < 10000; ++i)
            log->warn(("Vertex index " + std::to_string(i) + " is out of range").c_str());
        std::thread([log] { log->error("OFF: Vertex index is out of range"); }).join();
        EXPECT_EQ(capture.Count(), 10000u);
        EXPECT_EQ(capture.Reason(), std::string(kNotWhole) + "Vertex index 0 is out of range");
    }
    EXPECT_EQ(outer.Count(), 0u);
    log->error(("Position index out of range: " + std::string(900, 'x') + "\n").c_str());
    EXPECT_EQ(outer.Count(), 1u);
    EXPECT_EQ(outer.Reason().size(), std::strlen(kNotWhole) + 200 + 3);
    EXPECT_EQ(outer.Reason().substr(outer.Reason().size() - 3), "...");
}

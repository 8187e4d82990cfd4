// Normals the importer leaves without a direction are made anew: a small 3DS object far from the origin
// is lit like the same object near it.
#include "engine/model/import/mesh_normals.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/model_import_answer.h"

namespace {

// The low byte goes first, as 3DS files store numbers, so 0x4110 is written as 10 41. Bits above
// the sixteenth are cut off.
void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length counts the chunk's own header of 6 bytes, 2 for the id and 4 for the length, so empty
// content gives 6. Nested chunks are built from the inside out, because the length stands before
// the content.
std::string Chunk(unsigned id, const std::string& content) {
    std::string out;
    Put16(out, id);
    Put32(out, static_cast<std::uint32_t>(content.size() + 6));
    return out + content;
}

// A 3DS file of one object: a cube of edge `edge` at (x, y, 0), without smoothing groups.
std::string CubeFile(const std::string& folder, const std::string& name, float x, float y, float edge) {
    static const int kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Two triangles for each side, wound so that their normals point out of the cube: 0, 2, 1 on
    // the bottom gives (0, 0, -1).
    static const unsigned kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                           {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string vertices, faces;
    Put16(vertices, 8);
    for (const auto& c : kCorners)
        for (const float v : {x + edge * c[0], y + edge * c[1], edge * c[2]}) {
            // The float's bits are copied into an integer so that Put32 can write them low byte
            // first whatever the host's byte order.
            std::uint32_t bits;
            static_assert(sizeof bits == sizeof v);
            std::memcpy(&bits, &v, sizeof bits);
            Put32(vertices, bits);
        }
    Put16(faces, 12);
    for (const auto& f : kFaces) {
        for (const unsigned i : f) Put16(faces, i);
        // A face record is four 16-bit words, three corner numbers and a word of flags; without
        // the fourth the next face would be read out of step.
        Put16(faces, 7);
    }
    const std::string mesh = Chunk(0x4110, vertices) + Chunk(0x4120, faces);
    // The length of 5 takes in the literal's terminating zero, which ends the name in the file;
    // the mesh chunk starts right after it.
    const std::string object = Chunk(0x4000, std::string("cube", 5) + Chunk(0x4100, mesh));
    const std::string path = folder + "/" + name + ".3ds";
    std::ofstream(path, std::ios::binary) << Chunk(0x4D4D, Chunk(0x3D3D, object));
    return path;
}

// The normals of every face corner of the scene, in order.
std::vector<aiVector3D> CornerNormals(const aiScene& scene) {
    std::vector<aiVector3D> normals;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded and the mesh skipped before its null normals are read.
        EXPECT_TRUE(mesh.mNormals);
        if (!mesh.mNormals) continue;
        // Going through the face indices gives one normal per corner however many vertices the
        // faces share, so two scenes can be compared corner by corner.
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k)
                normals.push_back(mesh.mNormals[mesh.mFaces[f].mIndices[k]]);
    }
    return normals;
}

}  // namespace

TEST(MeshNormals, ASmallObjectFarFromTheOriginIsLitAsNearIt) {
    const std::string folder = model_test::MakeTempFolder("normals");
    // The importer's reader gives the far cube of 1 unit zero normals; the one of 3 units it does not.
    const struct {
        float x, y, edge;
    } cases[] = {{488.0f, 480.0f, 1.0f}, {488.0f, 480.0f, 0.5f}, {488.0f, 480.0f, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edge) + " units");
        // Each importer owns the scene it read; two of them keep both scenes alive for the
        // comparison.
        Assimp::Importer nearImporter, farImporter;
        std::string error;
        const aiScene* nearScene =
            model_import::ReadModelFile(nearImporter, CubeFile(folder, "near", 0.0f, 0.0f, c.edge), error);
        ASSERT_TRUE(nearScene) << error;
        const aiScene* farScene =
            model_import::ReadModelFile(farImporter, CubeFile(folder, "far", c.x, c.y, c.edge), error);
        ASSERT_TRUE(farScene) << error;
        const std::vector<aiVector3D> nearNormals = CornerNormals(*nearScene), farNormals = CornerNormals(*farScene);
        ASSERT_EQ(nearNormals.size(), 36u);
        ASSERT_EQ(farNormals.size(), nearNormals.size());
        for (std::size_t i = 0; i < nearNormals.size(); ++i) {
            // The difference alone would pass if both cubes had zero normals; the length rules
            // that out.
            EXPECT_NEAR(farNormals[i].Length(), 1.0f, 1e-4f) << "corner " << i;
            EXPECT_NEAR((farNormals[i] - nearNormals[i]).Length(), 0.0f, 1e-4f) << "corner " << i;
        }
    }
}

// Only a corner of a face with an area counts; the other meshes keep their normals.
TEST(MeshNormals, OnlyMeshesWithADirectionlessCornerOfAFaceLoseTheirNormals) {
    const struct {
        const char* name;
        aiVector3D corners[3];
        aiVector3D normals[3];
        // Whether the mesh is to lose all its normals, not just the bad one. The last case has its
        // three corners on one line, so its zero normals do not count.
        bool dropped;
    } cases[] = {
        {"all set", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, false},
        {"one zero", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}}, true},
        {"one not a number", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {NAN, 0, 0}}, true},
        {"zero on a face without area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene frees what is hung into it at the end of each case, so the arrays must come
        // from new[].
        aiScene scene;
        scene.mNumMeshes = 1;
        scene.mMeshes = new aiMesh*[1];
        aiMesh* mesh = scene.mMeshes[0] = new aiMesh;
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3];
        mesh->mNormals = new aiVector3D[3];
        for (int i = 0; i < 3; ++i) mesh->mVertices[i] = c.corners[i], mesh->mNormals[i] = c.normals[i];
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 3;
        mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
        EXPECT_EQ(DropZeroNormals(&scene), c.dropped ? 1u : 0u);
        EXPECT_EQ(mesh->mNormals == nullptr, c.dropped);
    }
}

// Runs of meshes that the program draws as one batch are handed over as one mesh: the batches, and
// with them the pictures, are those of the meshes as read; scenes where joining could change what is
// drawn stay as they are.
#include "engine/model/import/mesh_runs.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/mesh_instances.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/import/part_materials.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_draw_batch.h"
#include "engine/model/scene_test_helpers.h"

namespace {

// `parts` objects of a quad or a triangle each; materials change every 7 objects, every 50th object
// has no normals of its own, and the objects from `coloured` on have vertex colours.
std::string PartsObj(int parts, int coloured) {
    std::ostringstream out;
    out << "mtllib runs.mtl\nvn 0 0.6 0.8\n";
    for (int i = 0; i < parts; ++i) {
        // Forty parts to a row, 0.05 apart and 0.04 wide, so that no two touch: part 41 starts at
        // (0.05, 0.05).
        const float x = static_cast<float>(i % 40) * 0.05f, y = static_cast<float>(i / 40) * 0.05f;
        out << "o part" << i << "\n";
        // A material stays in force until the next usemtl, so parts 0 to 6 have m0, 7 to 13 m1, 14
        // to 20 m2, and part 21 starts again with m0.
        if (i % 7 == 0) out << "usemtl m" << (i / 7) % 3 << "\n";
        // Colours are three more numbers on the vertex line. A `coloured` that is not below
        // `parts` leaves every part without them.
        const char* colour = i >= coloured ? " 0.5 0.2 0.9" : "";
        out << "v " << x << ' ' << y << " 0" << colour << "\nv " << x + 0.04f << ' ' << y << " 0.1" << colour
            << "\nv " << x + 0.04f << ' ' << y + 0.04f << " 0" << colour << "\nv " << x << ' ' << y + 0.04f
            << " 0" << colour << "\n";
        const bool normals = i % 50 != 3;
        // Negative indices count back from the last vertex written, so every part refers to its
        // own four vertices without a running number. A triangle leaves the fourth, -1, unused.
        if (i % 4 == 1)
            out << (normals ? "f -4//1 -3//1 -2//1\n" : "f -4 -3 -2\n");
        else
            out << (normals ? "f -4//1 -3//1 -2//1 -1//1\n" : "f -4 -3 -2 -1\n");
    }
    return out.str();
}

std::string WriteParts(const std::string& folder, int parts, int coloured) {
    // Materials that differ in more than their colours: their parts join in runs of one material.
    std::ofstream(folder + "/runs.mtl") << "newmtl m0\nKd 1 0 0\nNs 10\nnewmtl m1\nKd 0 1 0\nNs 20\nnewmtl m2\nKd 0 0 "
                                           "1\nNs 30\n";
    // The material file has the name that the mtllib line of PartsObj gives and lies in the same
    // folder, where the importer looks for it.
    const std::string path = folder + "/runs.obj";
    std::ofstream(path) << PartsObj(parts, coloured);
    return path;
}

// The scene as the importer gives it with the program's steps, not joined.
std::unique_ptr<aiScene> ReadAsWritten(const std::string& path) {
    Assimp::Importer importer;
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    // Read without any post-processing, because the mesh instances have to be split before the
    // vertices are pre-transformed; the steps follow in ApplyPostProcessing.
    const aiScene* read = importer.ReadFile(path, 0);
    if (!read) return nullptr;
    SplitMeshInstances(const_cast<aiScene*>(read));
    if (!importer.ApplyPostProcessing(model_import::kModelPostProcessing)) return nullptr;
    // The importer would free the scene when it goes out of scope here; orphaning it hands the
    // ownership to the caller.
    return std::unique_ptr<aiScene>(importer.GetOrphanedScene());
}

// Compares bytes, without a tolerance: 0 and -0 differ. With n at 0 the pointers are not touched
// and may be null.
template <typename T>
bool SameData(const T* a, const T* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(T)) == 0;
}

}  // namespace

TEST(MeshRuns, TheBatchesAreThoseOfTheMeshesAsRead) {
    const std::string path = WriteParts(model_test::MakeTempFolder("runs"), 1400, 1200);
    const std::unique_ptr<aiScene> written = ReadAsWritten(path);
    ASSERT_NE(written, nullptr);
    Assimp::Importer importer;
    std::string error;
    const aiScene* joined = model_import::ReadModelFile(importer, path, error);
    ASSERT_NE(joined, nullptr) << error;
    // The reference must still hold every part on its own, or the comparison would show nothing
    // about joining.
    ASSERT_EQ(written->mNumMeshes, 1400u);
    EXPECT_EQ(joined->mRootNode->mNumChildren, 0u);

    const auto expected = BuildModelDrawBatches(written.get(), written->mRootNode);
    const auto batches = BuildModelDrawBatches(joined, joined->mRootNode);
    ASSERT_EQ(batches.size(), expected.size());
    // One mesh per batch: runs of seven under a material.
    EXPECT_EQ(joined->mNumMeshes, expected.size());
    // The material changes every 7 parts, which makes 1400 / 7 = 200 batches. The colours start at
    // part 1200, inside the run from 1197 to 1203, and may add a break. The 28 parts written
    // without normals must not end batches of their own, which would pass the upper bound.
    EXPECT_GE(expected.size(), 200u);
    EXPECT_LT(expected.size(), 210u);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        SCOPED_TRACE(b);
        const CModelDrawBatch& x = batches[b];
        const CModelDrawBatch& y = expected[b];
        ASSERT_EQ(x.m_runs.size(), y.m_runs.size());
        // The number of corners the runs reach, the largest first + count. For runs of 0 to 5 and
        // 6 to 11 it is 12, and that much of each array is compared below.
        std::size_t corners = 0;
        for (std::size_t r = 0; r < x.m_runs.size(); ++r) {
            EXPECT_EQ(x.m_runs[r].m_mode, y.m_runs[r].m_mode);
            EXPECT_EQ(x.m_runs[r].m_first, y.m_runs[r].m_first);
            ASSERT_EQ(x.m_runs[r].m_count, y.m_runs[r].m_count);
            corners = std::max(corners, static_cast<std::size_t>(x.m_runs[r].m_first + x.m_runs[r].m_count));
        }
        EXPECT_EQ(x.m_material, y.m_material);
        // These two stop the test on a difference, since the flags of `x` alone decide below
        // whether the arrays of both batches are read.
        ASSERT_EQ(x.m_normals, y.m_normals);
        ASSERT_EQ(x.m_colours, y.m_colours);
        // PartsObj writes no texture coordinates.
        EXPECT_FALSE(x.m_uvs);
        EXPECT_TRUE(SameData(x.Positions(), y.Positions(), corners));
        if (x.m_normals) EXPECT_TRUE(SameData(x.Normals(), y.Normals(), corners));
        if (x.m_colours) EXPECT_TRUE(SameData(x.Colours(), y.Colours(), corners));
        EXPECT_EQ(x.m_hasLast, y.m_hasLast);
        EXPECT_TRUE(SameData(&x.m_lastNormal, &y.m_lastNormal, 1));
        EXPECT_TRUE(SameData(&x.m_lastColour, &y.m_lastColour, 1));
    }
}

TEST(MeshRuns, ScenesWhereJoiningCouldShowStayAsTheyAre) {
    const std::string folder = model_test::MakeTempFolder("runs-kept");
    // Twelve parts in two materials, 0 to 6 in m0 and 7 to 11 in m1; with `coloured` at 100 none
    // has colours.
    const std::string path = WriteParts(folder, 12, 100);
    const std::string textured = folder + "/textured.obj";
    // Parts a and b have texture coordinates and c has none; in the next file c has them too, and
    // that alone lets the parts join.
    std::ofstream(textured) << "vt 0 0\nvt 1 0\nvt 0 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\no a\nf 1/1 2/2 3/3\n"
                               "o b\nf 1/1 2/2 3/3\no c\nf 1 2 3\n";
    const std::string texturedAll = folder + "/texturedAll.obj";
    std::ofstream(texturedAll) << "vt 0 0\nvt 1 0\nvt 0 1\nv 0 0 0\nv 1 0 0\nv 0 1 0\no a\nf 1/1 2/2 3/3\n"
                                   "o b\nf 1/1 2/2 3/3\no c\nf 1/1 2/2 3/3\n";
    using CChange = std::function<void(aiScene&)>;
    const struct {
        const char* what;
        const std::string& file;
        CChange change;
        // The least number of meshes for which joining is tried: the scene of 12 parts stays as it
        // is when this is 13.
        unsigned minMeshes;
        bool joins;
    } cases[] = {
        {"a plain scene", path, [](aiScene&) {}, 2, true},
        {"fewer meshes than worth it", path, [](aiScene&) {}, 13, false},
        {"texture coordinates", textured, [](aiScene&) {}, 2, false},
        {"texture coordinates on every part after the material's first", texturedAll, [](aiScene&) {}, 2, true},
        {"a transformed node", path, [](aiScene& s) { s.mRootNode->mChildren[3]->mTransformation.a4 = 1.0f; },
         2, false},
        {"a mesh drawn twice", path,
         [](aiScene& s) { s.mRootNode->mChildren[4]->mMeshes[0] = s.mRootNode->mChildren[5]->mMeshes[0]; }, 2,
         false},
        {"a face out of range", path,
         [](aiScene& s) { s.mMeshes[2]->mFaces[0].mIndices[0] = s.mMeshes[2]->mNumVertices; }, 2, false},
        {"an animation", path,
         [](aiScene& s) {
             // An animation without any channels is enough to keep the scene as it is.
             s.mNumAnimations = 1;
             s.mAnimations = new aiAnimation* [1] { new aiAnimation };
         },
         2, false},
        {"bones", path,
         [](aiScene& s) {
             // The bone has no weights; that the mesh has a bone at all is what counts.
             s.mMeshes[1]->mNumBones = 1;
             s.mMeshes[1]->mBones = new aiBone* [1] { new aiBone };
         },
         2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, because both the change and the joining alter the scene in
        // place.
        std::unique_ptr<aiScene> scene = ReadAsWritten(c.file);
        ASSERT_NE(scene, nullptr);
        c.change(*scene);
        const unsigned meshes = scene->mNumMeshes;
        const unsigned children = scene->mRootNode->mNumChildren;
        const unsigned joined = JoinMeshRuns(scene.get(), c.minMeshes);
        if (c.joins) {
            EXPECT_GT(joined, 0u);
            // The return value is the number of meshes that went away, so 12 meshes joined into 2
            // would give 10.
            EXPECT_EQ(scene->mNumMeshes + joined, meshes);
        } else {
            EXPECT_EQ(joined, 0u);
            EXPECT_EQ(scene->mNumMeshes, meshes);
            // A refused scene must keep its nodes as well, not only its meshes.
            EXPECT_EQ(scene->mRootNode->mNumChildren, children);
        }
    }
}

TEST(MeshRuns, PartsLeftToTheEndOfTheProcessGiveTheSameSceneAndStayAllocated) {
    const std::string path = WriteParts(model_test::MakeTempFolder("runs-left"), 40, 100);
    // Two reads of one file, since joining changes a scene in place and each way of treating the
    // parts needs its own.
    std::unique_ptr<aiScene> freed = ReadAsWritten(path);
    std::unique_ptr<aiScene> left = ReadAsWritten(path);
    ASSERT_NE(freed, nullptr);
    ASSERT_NE(left, nullptr);
    // The pointers are copied before joining, because afterwards the scene no longer leads to the
    // parts it dropped.
    const std::vector<aiMesh*> meshes(left->mMeshes, left->mMeshes + left->mNumMeshes);
    const std::vector<aiNode*> nodes(left->mRootNode->mChildren,
                                     left->mRootNode->mChildren + left->mRootNode->mNumChildren);
    ASSERT_GT(JoinMeshRuns(freed.get(), 2), 0u);
    ASSERT_GT(JoinMeshRuns(left.get(), 2, EJoinedParts::kLeft), 0u);
    model_test::ExpectSameMeshes(*left, *freed);
    EXPECT_EQ(model_test::NodeTree(left->mRootNode), model_test::NodeTree(freed->mRootNode));
    // What the scene no longer holds is still there to be freed here (a second free would be a fault
    // under the sanitizers).
    const std::vector<aiMesh*> kept(left->mMeshes, left->mMeshes + left->mNumMeshes);
    // Meshes the scene still holds are freed with it, so only the dropped ones are deleted here.
    for (aiMesh* mesh : meshes)
        if (std::find(kept.begin(), kept.end(), mesh) == kept.end()) delete mesh;
    // All the nodes can be deleted because joining leaves the root without children; a child still
    // hanging there would be freed a second time with the scene.
    for (aiNode* node : nodes) delete node;
}

TEST(MeshRuns, PartsOfMaterialsThatDifferInColourOnlyJoinAndKeepTheirMaterials) {
    const std::string folder = model_test::MakeTempFolder("runs-colours");
    const std::string path = folder + "/runs.obj";
    std::ofstream(path) << PartsObj(1400, 1400);
    // m0 and m1 differ in their colours only, m2 also in its shininess.
    std::ofstream(folder + "/runs.mtl") << "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 1 0\nnewmtl m2\nKd 0 0 1\nNs 5\n";
    // One copy stays unjoined as the reference for the material of every face; the other is
    // joined.
    const std::unique_ptr<aiScene> written = ReadAsWritten(path);
    std::unique_ptr<aiScene> scene = ReadAsWritten(path);
    ASSERT_NE(scene, nullptr);
    // Every face's material, in drawing order.
    auto faceMaterials = [](const aiScene& s, const CMeshParts& parts) {
        std::vector<unsigned> out;
        ForEachNodeMesh(&s, s.mRootNode, [&](unsigned m) {
            // A mesh beyond the table or with an empty entry has a single material, its own. That
            // is why an empty CMeshParts describes an unjoined scene.
            const std::vector<CPartMaterial>* own = m < parts.size() && !parts[m].empty() ? &parts[m] : nullptr;
            std::size_t p = 0;
            unsigned material = s.mMeshes[m]->mMaterialIndex;
            for (unsigned f = 0; f < s.mMeshes[m]->mNumFaces; ++f) {
                // A part's material holds from its first face until the next part begins: with
                // parts at faces 0 and 12, faces 0 to 11 take the first and the rest the second.
                // One pass is enough because the parts are in rising order of first face.
                if (own && p < own->size() && (*own)[p].m_firstFace == f) material = (*own)[p++].m_material;
                out.push_back(material);
            }
        });
        return out;
    };
    const unsigned materials = scene->mNumMaterials;
    // With m0 and m1 going together, every 21 parts give two meshes, one of 14 parts and one of 7,
    // so 1400 parts give about 133; joined by material alone they would give 200.
    ASSERT_GT(JoinMeshRuns(scene.get(), 2), 0u);
    CMeshParts parts;
    ASSERT_TRUE(TakePartMaterials(*scene, parts));
    // Joining puts the parts into an additional material at the end of the list; taking them out
    // must remove it again, or the model would have one material too many.
    EXPECT_EQ(scene->mNumMaterials, materials);
    // Runs of m0 and m1 went together (two runs in 21 parts, not six); m2 ends them.
    EXPECT_LT(scene->mNumMeshes, 150u);
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.size() > 1; }));
    EXPECT_EQ(faceMaterials(*scene, parts), faceMaterials(*written, CMeshParts()));
    auto classOf = [&](const char* name) {
        // Looked up by name, so the test does not depend on the order in which the importer lists
        // the materials. An unknown name gives kNoColourClass.
        for (unsigned m = 0; m < scene->mNumMaterials; ++m)
            if (std::strcmp(scene->mMaterials[m]->GetName().C_Str(), name) == 0) return ColourClasses(*scene)[m];
        return kNoColourClass;
    };
    // Checked first, because the next line would also hold if neither material had a class.
    EXPECT_NE(classOf("m0"), kNoColourClass);
    EXPECT_EQ(classOf("m0"), classOf("m1"));
    EXPECT_NE(classOf("m0"), classOf("m2"));

    // Damaged parts are refused.
    using CChange = std::function<void(std::vector<std::uint32_t>&)>;
    // The numbers come in pairs, a first face and a material: p[0] and p[1] are the first part,
    // p[2] and p[3] the second. Setting p[2] to 0 makes both parts start at the same face, and
    // dropping the last number leaves a pair incomplete.
    const struct {
        const char* what;
        CChange change;
        bool taken;
    } cases[] = {
        {"whole", [](std::vector<std::uint32_t>&) {}, true},
        {"not from the first face", [](std::vector<std::uint32_t>& p) { p[0] = 1; }, false},
        {"faces out of order", [](std::vector<std::uint32_t>& p) { p[2] = 0; }, false},
        {"a face beyond the mesh", [](std::vector<std::uint32_t>& p) { p[2] = 1u << 30; }, false},
        {"a material the model lacks", [](std::vector<std::uint32_t>& p) { p[3] = 77; }, false},
        {"one part only", [](std::vector<std::uint32_t>& p) { p.resize(2); }, false},
        {"half a part", [](std::vector<std::uint32_t>& p) { p.pop_back(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<aiScene> damaged = ReadAsWritten(path);
        ASSERT_GT(JoinMeshRuns(damaged.get(), 2), 0u);
        // The material that carries the parts is the last one; its first property is the one to be
        // changed.
        aiMaterial* carrier = damaged->mMaterials[damaged->mNumMaterials - 1];
        const aiMaterialProperty* property = carrier->mProperties[0];
        // The property's length is in bytes, four to each number.
        std::vector<std::uint32_t> pairs(property->mDataLength / 4);
        std::memcpy(pairs.data(), property->mData, pairs.size() * 4);
        // The numbers are changed in a copy, since removing the property frees the data it points
        // to. The "whole" case writes the copy back unchanged and so shows that the rewriting
        // itself is not what gets refused.
        c.change(pairs);
        carrier->RemoveProperty(property->mKey.C_Str(), 0, 0);
        carrier->AddBinaryProperty(pairs.data(), static_cast<unsigned>(pairs.size() * 4), "$lvx.parts", 0, 0,
                                   aiPTI_Buffer);
        CMeshParts taken;
        EXPECT_EQ(TakePartMaterials(*damaged, taken), c.taken);
    }
}

namespace {

// The length includes the 6 bytes of id and length. Both are copied in the host's byte order, so
// the file is right only on a little-endian host.
void PutChunk(std::string& out, std::uint16_t id, const std::string& body) {
    const std::uint32_t length = static_cast<std::uint32_t>(body.size() + 6);
    out.append(reinterpret_cast<const char*>(&id), 2);
    out.append(reinterpret_cast<const char*>(&length), 4);
    out += body;
}

// The type decides how many bytes are written, so callers name it: a bare 8 would be an int and
// take four bytes where the format wants two.
template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 3DS file of `cubes` objects of one unit cube each (8 vertices, 12 faces), two units apart on a
// square plate.
std::string CubesThreeDs(int cubes) {
    static const int kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                      {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
    // The smallest square that holds all the cubes: 65535 of them need a side of 256, since 255 *
    // 255 is only 65025.
    int side = 1;
    while (side * side < cubes) ++side;
    std::string objects;
    for (int i = 0; i < cubes; ++i) {
        // The zero character ends the object's name; the mesh chunk is appended right behind it.
        std::string vertices, faces, mesh, object = "c" + std::to_string(i) + '\0';
        Put<std::uint16_t>(vertices, 8);
        // Cube i stands at x = 2 * (i % side), y = 2 * (i / side): with a side of 256, cube 300 is
        // at (88, 2). The largest coordinate, 511, is a whole number that a float holds exactly.
        for (const auto& c : kCorners)
            for (int a = 0; a < 3; ++a)
                Put<float>(vertices, static_cast<float>(c[a] + (a == 0 ? 2 * (i % side) : a == 1 ? 2 * (i / side) : 0)));
        Put<std::uint16_t>(faces, 12);
        for (const auto& f : kFaces) {
            for (int k : f) Put<std::uint16_t>(faces, static_cast<std::uint16_t>(k));
            Put<std::uint16_t>(faces, 0);
        }
        PutChunk(mesh, 0x4110, vertices);
        PutChunk(mesh, 0x4120, faces);
        PutChunk(object, 0x4100, mesh);
        PutChunk(objects, 0x4000, object);
    }
    std::string version, editor, file, main;
    Put<std::uint32_t>(version, 3);
    PutChunk(editor, 0x3D3E, version);
    // The objects are finished chunks already and go in as they are, next to the editor's version
    // chunk.
    editor += objects;
    PutChunk(main, 0x0002, version);
    PutChunk(main, 0x3D3D, editor);
    PutChunk(file, 0x4D4D, main);
    return file;
}

}  // namespace

// As many objects as a 3DS file can number: every face drawn is a face of one cube.
TEST(MeshRuns, ThreeDsFilesOfAsManyObjectsAsTheFormatNumbersDrawOnlyTheirCubes) {
    // The largest number that 16 bits hold.
    constexpr int kCubes = 65535;
    const std::string path = model_test::MakeTempFolder("cubes-3ds") + "/cubes.3ds";
    std::ofstream(path, std::ios::binary) << CubesThreeDs(kCubes);
    Assimp::Importer importer;
    std::string error;
    const aiScene* scene = model_import::ReadModelFile(importer, path, error);
    ASSERT_NE(scene, nullptr) << error;
    const auto batches = BuildModelDrawBatches(scene, scene->mRootNode);
    std::size_t triangles = 0, strays = 0;
    for (const CModelDrawBatch& batch : batches) {
        const aiVector3D* p = batch.Positions();
        for (const CModelDrawRun& run : batch.m_runs) {
            // The loop below takes corners three at a time, which is right for separate triangles
            // but not for strips or fans.
            ASSERT_EQ(run.m_mode, static_cast<GLenum>(GL_TRIANGLES));
            for (GLint c = run.m_first; c + 2 < run.m_first + run.m_count; c += 3, ++triangles)
                for (int a = 0; a < 3; ++a) {
                    // A face of a unit cube spans at most 1 along each axis; a triangle with
                    // corners from cubes far apart spans more. The 0.001 allows for rounding.
                    const float lo = std::min({p[c][a], p[c + 1][a], p[c + 2][a]});
                    const float hi = std::max({p[c][a], p[c + 1][a], p[c + 2][a]});
                    if (hi - lo > 1.001f) ++strays;
                }
        }
    }
    // The count, 65535 * 12 = 786420, shows that no face was lost or doubled; the strays show that
    // none was put together from the wrong corners.
    EXPECT_EQ(triangles, std::size_t(kCubes) * 12);
    EXPECT_EQ(strays, 0u);
}

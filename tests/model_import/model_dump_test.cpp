// The program's own writer and reader of the importer's dump layout: the importer's own reader reads
// what the writer writes, the reader reads what the importer's own writer writes, both to the same
// scene; a damaged dump (cut anywhere, bytes changed) is refused or read, never read past its end.
#include "engine/model/import/model_dump.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>

#include "support/scratch_folder.h"

namespace {

// A COLLADA scene with a material, a spot light, a camera and a node tree; a skinned, animated SMD file
// (bones with weights, an animation with position and rotation keys).
const char kCollada[] =
    "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\">"
    "<library_lights><light id=\"L\"><technique_common><spot><color>1 0.5 "
    "0.25</color></spot></technique_common>"
    "</light></library_lights><library_cameras><camera id=\"C\"><optics><technique_common><perspective>"
    "<yfov>45</yfov><aspect_ratio>1.5</aspect_ratio><znear>0.1</znear><zfar>100</zfar></perspective>"
    "</technique_common></optics></camera></library_cameras>"
    "<library_effects><effect id=\"e\"><profile_COMMON><technique sid=\"t\"><phong><diffuse><color>1 0 0 1"
    "</color></diffuse><transparency><float>0.5</float></transparency></phong></technique></profile_COMMON>"
    "</effect></library_effects><library_materials><material id=\"m\"><instance_effect "
    "url=\"#e\"/></material>"
    "</library_materials><library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array "
    "id=\"pa\" "
    "count=\"12\">0 0 0 1 0 0 0 1 0 1 1 0</float_array><technique_common><accessor source=\"#pa\" "
    "count=\"4\" "
    "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
    "type=\"float\"/></accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
    "source=\"#p\"/></vertices><triangles count=\"2\" material=\"M\"><input semantic=\"VERTEX\" "
    "source=\"#v\" "
    "offset=\"0\"/><p>0 1 2 2 1 3</p></triangles></mesh></geometry></library_geometries>"
    "<library_visual_scenes><visual_scene id=\"S\"><node id=\"a\"><translate>1 2 3</translate><node id=\"b\">"
    "<instance_geometry url=\"#g\"><bind_material><technique_common><instance_material symbol=\"M\" "
    "target=\"#m\"/></technique_common></bind_material></instance_geometry></node></node><node id=\"l\">"
    "<instance_light url=\"#L\"/></node><node id=\"c\"><instance_camera url=\"#C\"/></node></visual_scene>"
    "</library_visual_scenes><scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n";

// Two bones, the arm a child of the root, over two frames: the root moves along x and the arm
// changes its rotation, so both kinds of key carry a change. The first corner of the single
// triangle is weighted half to each bone; the other two follow bone 1 alone.
const char kSmd[] =
    "version 1\nnodes\n0 \"root\" -1\n1 \"arm\" 0\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\n1 1 0 0 0 0 0.5\n"
    "time 1\n0 0 1 0 0 0 0\n1 1 0 0 0.5 0 0.5\nend\ntriangles\nskin.bmp\n0 0 0 0 0 0 1 0 0 2 0 0.5 1 0.5\n"
    "1 1 0 0 0 0 1 1 0\n1 0 1 0 0 0 1 0 1\nend\n";

// Compares optional arrays: both absent passes, one absent fails, and otherwise the bytes must
// match exactly, so even 0.0 and -0.0 count as different. The fatal check only leaves this helper;
// the caller goes on with its next comparison.
void ExpectSameBytes(const void* a, const void* b, std::size_t size, const char* what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (a) EXPECT_EQ(std::memcmp(a, b, size), 0) << what;
}

// Walks both trees in step, parents before children. Each count is asserted before it is used to
// index the other tree, so a difference in shape ends the comparison of that subtree without
// reading outside its arrays.
void ExpectSameNode(const aiNode* a, const aiNode* b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->mName.C_Str(), b->mName.C_Str());
    EXPECT_EQ(a->mTransformation, b->mTransformation);
    ASSERT_EQ(a->mNumMeshes, b->mNumMeshes);
    ExpectSameBytes(a->mMeshes, b->mMeshes, a->mNumMeshes * sizeof(unsigned), "node meshes");
    // A node without metadata counts as one with zero properties, so a missing block and an empty
    // one are equal here.
    EXPECT_EQ(a->mMetaData ? a->mMetaData->mNumProperties : 0u,
              b->mMetaData ? b->mMetaData->mNumProperties : 0u);
    ASSERT_EQ(a->mNumChildren, b->mNumChildren);
    for (unsigned i = 0; i < a->mNumChildren; ++i) {
        // Parent links are pointers and have to be rebuilt by whoever reads the dump, so they are
        // checked against the node of the second tree, not compared with the first.
        EXPECT_EQ(b->mChildren[i]->mParent, b);
        ExpectSameNode(a->mChildren[i], b->mChildren[i]);
    }
}

// Takes the scene that was written as `a` and the one read back as `b`. Counts are asserted before
// the loops and byte comparisons that rely on them, so a mismatch stops the comparison before
// anything is read past the shorter array.
void ExpectSameScene(const aiScene& a, const aiScene& b) {
    ExpectSameNode(a.mRootNode, b.mRootNode);
    ASSERT_EQ(a.mNumMeshes, b.mNumMeshes);
    for (unsigned m = 0; m < a.mNumMeshes; ++m) {
        const aiMesh& x = *a.mMeshes[m];
        const aiMesh& y = *b.mMeshes[m];
        ASSERT_EQ(x.mNumVertices, y.mNumVertices);
        ASSERT_EQ(x.mNumFaces, y.mNumFaces);
        EXPECT_EQ(x.mMaterialIndex, y.mMaterialIndex);
        EXPECT_EQ(x.mPrimitiveTypes, y.mPrimitiveTypes);
        // One size serves positions, normals, tangents, bitangents and texture coordinates, since
        // the importer keeps each of them as one aiVector3D per vertex.
        const std::size_t n = x.mNumVertices * sizeof(aiVector3D);
        ExpectSameBytes(x.mVertices, y.mVertices, n, "vertices");
        ExpectSameBytes(x.mNormals, y.mNormals, n, "normals");
        ExpectSameBytes(x.mTangents, y.mTangents, n, "tangents");
        ExpectSameBytes(x.mBitangents, y.mBitangents, n, "bitangents");
        for (unsigned s = 0; s < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++s) {
            ExpectSameBytes(x.mTextureCoords[s], y.mTextureCoords[s], n, "texture coordinates");
            // Texture coordinates take three floats whatever their dimension, so the number of
            // components in use has to be compared separately.
            EXPECT_EQ(x.mNumUVComponents[s], y.mNumUVComponents[s]);
        }
        for (unsigned s = 0; s < AI_MAX_NUMBER_OF_COLOR_SETS; ++s)
            ExpectSameBytes(x.mColors[s], y.mColors[s], x.mNumVertices * sizeof(aiColor4D), "colours");
        // Each face owns an index array of its own, so the faces cannot be compared as one block.
        for (unsigned f = 0; f < x.mNumFaces; ++f) {
            ASSERT_EQ(x.mFaces[f].mNumIndices, y.mFaces[f].mNumIndices);
            ExpectSameBytes(x.mFaces[f].mIndices, y.mFaces[f].mIndices, x.mFaces[f].mNumIndices * 4, "faces");
        }
        ASSERT_EQ(x.mNumBones, y.mNumBones);
        for (unsigned i = 0; i < x.mNumBones; ++i) {
            EXPECT_STREQ(x.mBones[i]->mName.C_Str(), y.mBones[i]->mName.C_Str());
            EXPECT_EQ(x.mBones[i]->mOffsetMatrix, y.mBones[i]->mOffsetMatrix);
            ASSERT_EQ(x.mBones[i]->mNumWeights, y.mBones[i]->mNumWeights);
            // A weight is a vertex index and a float of four bytes each, hence 8 bytes per entry.
            ExpectSameBytes(x.mBones[i]->mWeights, y.mBones[i]->mWeights, x.mBones[i]->mNumWeights * 8,
                            "weights");
        }
    }
    ASSERT_EQ(a.mNumMaterials, b.mNumMaterials);
    for (unsigned m = 0; m < a.mNumMaterials; ++m) {
        ASSERT_EQ(a.mMaterials[m]->mNumProperties, b.mMaterials[m]->mNumProperties);
        for (unsigned p = 0; p < a.mMaterials[m]->mNumProperties; ++p) {
            // Properties are paired by position, so their order has to survive as well as their
            // content.
            const aiMaterialProperty& x = *a.mMaterials[m]->mProperties[p];
            const aiMaterialProperty& y = *b.mMaterials[m]->mProperties[p];
            EXPECT_STREQ(x.mKey.C_Str(), y.mKey.C_Str());
            EXPECT_EQ(x.mSemantic, y.mSemantic);
            EXPECT_EQ(x.mIndex, y.mIndex);
            EXPECT_EQ(x.mType, y.mType);
            ASSERT_EQ(x.mDataLength, y.mDataLength);
            // The property's key is passed as the message, so a failure names the property that
            // differs.
            ExpectSameBytes(x.mData, y.mData, x.mDataLength, x.mKey.C_Str());
        }
    }
    ASSERT_EQ(a.mNumAnimations, b.mNumAnimations);
    for (unsigned i = 0; i < a.mNumAnimations; ++i) {
        ASSERT_EQ(a.mAnimations[i]->mNumChannels, b.mAnimations[i]->mNumChannels);
        EXPECT_EQ(a.mAnimations[i]->mDuration, b.mAnimations[i]->mDuration);
        for (unsigned c = 0; c < a.mAnimations[i]->mNumChannels; ++c) {
            const aiNodeAnim& x = *a.mAnimations[i]->mChannels[c];
            const aiNodeAnim& y = *b.mAnimations[i]->mChannels[c];
            // Both key counts are asserted first, as the loops below index the second channel with
            // the counts of the first.
            ASSERT_EQ(x.mNumPositionKeys, y.mNumPositionKeys);
            ASSERT_EQ(x.mNumRotationKeys, y.mNumRotationKeys);
            for (unsigned k = 0; k < x.mNumPositionKeys; ++k)
                EXPECT_EQ(x.mPositionKeys[k].mValue, y.mPositionKeys[k].mValue);
            for (unsigned k = 0; k < x.mNumRotationKeys; ++k)
                EXPECT_EQ(x.mRotationKeys[k].mValue, y.mRotationKeys[k].mValue);
        }
    }
    ASSERT_EQ(a.mNumLights, b.mNumLights);
    for (unsigned i = 0; i < a.mNumLights; ++i) {
        EXPECT_EQ(a.mLights[i]->mType, b.mLights[i]->mType);
        EXPECT_EQ(a.mLights[i]->mColorDiffuse, b.mLights[i]->mColorDiffuse);
        EXPECT_EQ(a.mLights[i]->mAngleOuterCone, b.mLights[i]->mAngleOuterCone);
    }
    ASSERT_EQ(a.mNumCameras, b.mNumCameras);
    for (unsigned i = 0; i < a.mNumCameras; ++i) EXPECT_EQ(a.mCameras[i]->mAspect, b.mCameras[i]->mAspect);
    ASSERT_EQ(a.mNumTextures, b.mNumTextures);
}

// As the program reads models; bones and animations are read without pre-transforming, which drops them.
// A sink that gathers the dump it is handed (or fails once it holds `failAt` bytes).
struct CGatherSink : model_dump::CDumpSink {
    // Refuses a piece that would take the total past failAt and stores nothing of it. With failAt
    // at 100 and 96 bytes held, 4 more are taken and 5 are refused.
    bool Append(const char* bytes, std::size_t size) override {
        if (bytes_.size() + size > failAt) return false;
        bytes_.append(bytes, size);
        return true;
    }
    // Overwrites bytes that were appended earlier, at an offset counted from the start of the
    // dump. The same number of bytes is replaced, so later offsets stay valid; a range that
    // reaches past what has been gathered is refused.
    bool Patch(std::uint64_t offset, const char* bytes, std::size_t size) override {
        if (offset + size > bytes_.size()) return false;
        bytes_.replace(offset, size, bytes, size);
        return true;
    }
    std::string bytes_;
    // The default is a limit no dump reaches, so a sink fails only when a test lowers it.
    std::size_t failAt = SIZE_MAX;
};

// The importer owns the returned scene, so it must outlive every use of the pointer, which is null
// when the read fails. The property is set before ReadFile because the pre-transform step would
// otherwise flatten the node tree, leaving little of it to compare.
const aiScene* ReadInProcess(Assimp::Importer& importer, const std::string& path, bool preTransform = true) {
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    return importer.ReadFile(
        path, aiProcess_CalcTangentSpace | (preTransform ? aiProcess_PreTransformVertices : 0));
}

}  // namespace

TEST(ModelDump, TheImportersReaderAndWriterAgreeWithOurs) {
    const CScratchFolder folder("lumivex-model-dump");
    std::ofstream(folder.Path() + "/scene.dae") << kCollada;
    std::ofstream(folder.Path() + "/skin.smd") << kSmd;
    for (const char* name : {"scene.dae", "skin.smd"}) {
        SCOPED_TRACE(name);
        Assimp::Importer importer;
        const aiScene* scene =
            ReadInProcess(importer, folder.Path() + "/" + name, std::string(name) == "scene.dae");
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        if (std::string(name) == "scene.dae") {
            // The comparisons below loop over what the scene holds and would pass on empty lists,
            // so the parts each file is there to supply are required first.
            ASSERT_EQ(scene->mNumLights, 1u);
            ASSERT_EQ(scene->mNumCameras, 1u);
        } else {
            ASSERT_GE(scene->mNumAnimations, 1u);
            ASSERT_GE(scene->mMeshes[0]->mNumBones, 1u);
        }

        // Ours written, the importer's read.
        std::string ours, error;
        ASSERT_TRUE(model_dump::WriteSceneDump(*scene, ours, error)) << error;
        // Handed on in pieces, with chunk sizes filled in before or after their bytes went, the same
        // bytes; a sink that fails fails the dump.
        for (const std::size_t buffer : {std::size_t(1), std::size_t(5), std::size_t(64), std::size_t(1000),
                                         std::size_t(1) << 20}) {
            SCOPED_TRACE(buffer);
            CGatherSink sink;
            std::uint64_t size = 0;
            // A small buffer sends bytes on before the size of their chunk is known, so sizes have
            // to be put in through Patch; 1 MB holds these small dumps whole. Both ways must give
            // the bytes of the in-memory version.
            ASSERT_TRUE(model_dump::WriteSceneDump(*scene, sink, size, error, buffer)) << error;
            EXPECT_EQ(size, ours.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two binary dumps.
            EXPECT_TRUE(sink.bytes_ == ours);
            CGatherSink failing;
            // Half the full size makes the sink refuse part-way through with any buffer size, even
            // when the dump arrives in a single piece.
            failing.failAt = ours.size() / 2;
            EXPECT_FALSE(model_dump::WriteSceneDump(*scene, failing, size, error, buffer));
        }
        Assimp::Importer back;
        // Data in memory has no file extension, so the format is given as a hint. The flags are 0
        // because post-processing would change the scene before it is compared.
        const aiScene* theirsRead = back.ReadFileFromMemory(ours.data(), ours.size(), 0, "assbin");
        ASSERT_NE(theirsRead, nullptr) << back.GetErrorString();
        ExpectSameScene(*scene, *theirsRead);

        // The importer's written, ours read.
        Assimp::Exporter exporter;
        // The blob belongs to the exporter, which therefore has to live until the last comparison
        // below.
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "assbin");
        ASSERT_NE(blob, nullptr);
        const auto oursRead =
            model_dump::ReadSceneDump(static_cast<const char*>(blob->data), blob->size, error);
        ASSERT_TRUE(oursRead) << error;
        ExpectSameScene(*scene, *oursRead);
        // Past the 512-byte header (its text and time stamp differ) the bytes are the same.
        ASSERT_EQ(ours.size(), blob->size);
        // The length is taken from our dump, which the size check above has shown to equal that of
        // the blob.
        EXPECT_EQ(
            std::memcmp(ours.data() + 512, static_cast<const char*>(blob->data) + 512, ours.size() - 512), 0);
    }
}

TEST(ModelDump, ADamagedDumpIsRefusedOrReadWithinItsBytes) {
    const CScratchFolder folder("lumivex-model-dump-damage");
    const std::string dae = folder.Path() + "/scene.dae";
    std::ofstream(dae) << kCollada;
    Assimp::Importer importer;
    const aiScene* scene = ReadInProcess(importer, dae);
    ASSERT_NE(scene, nullptr);
    std::string dump, error;
    ASSERT_TRUE(model_dump::WriteSceneDump(*scene, dump, error));

    // Cut at every length: only the whole dump is a scene. Each copy is exactly as long as the cut, so
    // the sanitizers see any read past it.
    for (std::size_t size = 0; size < dump.size(); ++size) {
        // At size 0 the vector is empty and data() may be null, so the reader has to manage with a
        // null pointer and no bytes as well.
        const std::vector<char> cut(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(model_dump::ReadSceneDump(cut.data(), cut.size(), error)) << size;
        // The message is the same wherever the cut falls, be it in the header, in a chunk's size
        // or in its content.
        EXPECT_EQ(error, "the importer's answer is damaged");
    }
    // Bytes changed anywhere: read or refused.
    std::mt19937 random(7);
    // The generator starts from a fixed seed and is used without a distribution, so every run
    // damages the same bytes and a failing round can be repeated.
    for (int i = 0; i < 3000; ++i) {
        std::vector<char> bytes(dump.begin(), dump.end());
        // Rounds change one to four bytes in turn: i=0 makes one change, i=3 four, i=4 one again.
        // Positions start at 512, leaving the header alone, and the value for the XOR is 1 to 255,
        // never 0, so each change really alters the byte it hits.
        for (int k = 0; k < 1 + i % 4; ++k)
            bytes[512 + random() % (bytes.size() - 512)] ^= static_cast<char>(1 + random() % 255);
        const auto read = model_dump::ReadSceneDump(bytes.data(), bytes.size(), error);
        // The result and the error text must agree. The string still holds the message of an
        // earlier refusal, so a successful read has to clear it.
        EXPECT_EQ(read == nullptr, !error.empty());
    }
}

TEST(ModelDump, DeepNodeTreesAreRefusedOnBothSides) {
    aiScene scene;
    scene.mRootNode = new aiNode("root");
    aiNode* node = scene.mRootNode;
    // The root is the first level and the loop adds kMaxNodeDepth more, which makes 1001 levels
    // for the limit of 1000 named in the message below: the smallest tree that is refused.
    for (unsigned i = 0; i < model_dump::kMaxNodeDepth; ++i) {
        // The child array is allocated with new[] and the nodes with new, because the scene's
        // destructor frees the tree with the matching deletes.
        node->mChildren = new aiNode* [1] { new aiNode("n") };
        node->mNumChildren = 1;
        node->mChildren[0]->mParent = node;
        node = node->mChildren[0];
    }
    std::string dump, error;
    EXPECT_FALSE(model_dump::WriteSceneDump(scene, dump, error));
    EXPECT_EQ(error, "the model's node tree is more than 1000 levels deep");
    // One level less is written and read back.
    aiNode* last = node->mParent;
    // This frees the deepest node, to which `node` still points, so `node` must not be used from
    // here on. The array is released too, and the pointer and count are reset so that the scene's
    // destructor does not free them again.
    delete last->mChildren[0];
    delete[] last->mChildren;
    last->mChildren = nullptr;
    last->mNumChildren = 0;
    // The refused attempt may have left bytes in the string, so the second one starts from an
    // empty dump.
    dump.clear();
    ASSERT_TRUE(model_dump::WriteSceneDump(scene, dump, error)) << error;
    // A tree of exactly 1000 levels must pass the reader as well, so the two sides agree on the
    // limit.
    EXPECT_TRUE(model_dump::ReadSceneDump(dump.data(), dump.size(), error)) << error;
}

TEST(ModelDump, EqualMaterialsAreReadAsOneAndFreedOnce) {
    const CScratchFolder folder("lumivex-model-dump-materials");
    std::ofstream(folder.Path() + "/scene.dae") << kCollada;
    Assimp::Importer importer;
    const aiScene* read = ReadInProcess(importer, folder.Path() + "/scene.dae");
    ASSERT_NE(read, nullptr);
    // The scene still belongs to the importer, which will free it with whatever materials it then
    // holds. The replacements are therefore allocated as the scene's destructor expects.
    aiScene* scene = const_cast<aiScene*>(read);
    // Three copies of the first material, and one that differs in its diffuse colour.
    const unsigned count = 4;
    auto** materials = new aiMaterial*[count];
    for (unsigned m = 0; m < count; ++m) {
        materials[m] = new aiMaterial;
        // The copy duplicates each property and its data, so the materials are equal in content
        // but share no memory.
        aiMaterial::CopyPropertyList(materials[m], scene->mMaterials[0]);
    }
    const aiColor4D green(0.0f, 1.0f, 0.0f, 1.0f);
    // Adding a property whose key, semantic and index are already present replaces it, so material
    // 2 differs in this one value and keeps the rest.
    materials[2]->AddProperty(&green, 1, "$clr.diffuse", 0, 0);
    // The old materials may go only now, as the copies above were made from the first of them.
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) delete scene->mMaterials[m];
    delete[] scene->mMaterials;
    scene->mMaterials = materials;
    scene->mNumMaterials = count;
    std::string dump, error;
    ASSERT_TRUE(model_dump::WriteSceneDump(*scene, dump, error)) << error;
    CScenePtr back = model_dump::ReadSceneDump(dump.data(), dump.size(), error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->mNumMaterials, count);
    // These compare pointers, not contents: entries 0, 1 and 3 are one object. The list keeps its
    // four entries, so a mesh's material index still finds the right one.
    EXPECT_EQ(back->mMaterials[0], back->mMaterials[1]);
    EXPECT_EQ(back->mMaterials[0], back->mMaterials[3]);
    EXPECT_NE(back->mMaterials[0], back->mMaterials[2]);
    aiColor4D diffuse;
    // Reads the colour from the material itself, to show that the odd one kept its own value and
    // was not merely stored apart.
    ASSERT_EQ(back->mMaterials[2]->Get("$clr.diffuse", 0, 0, diffuse), AI_SUCCESS);
    EXPECT_EQ(diffuse, green);
    // Freed by CScenePtr, each material once (a double free shows under the sanitizers).
}

// Imported models: loading every glTF form from folders and archives, centring and scaling, refusing
// damaged files and files that reach outside their folder, the pictures materials name (wherever they
// lie, within one budget, failures told to the load account), the shared model cache, object binding and
// drawing with base colours, textures and normals made for meshes without them, a model of many
// corners drawn in every sample rather than through a display list.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>

#include "engine/load_account.h"
#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/mesh_instances.h"
#include "engine/model/import/model_dump.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_texture_file.h"
#include "engine/object_3d.h"
#include "engine/scene_test_helpers.h"
#include "foundation/data_archive.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#include "support/image_compare.h"

using engine_test::CTestScene;
using model_test::CGltfBox;
using model_test::CGltfForm;

namespace {

// Packs the given name and bytes pairs into one archive, a.dat in `folder`, and returns the
// archive's path. A caller names a file inside it by adding "|" and the entry name, as in
// "/tmp/x/a.dat|box.glb". The file name is fixed, so two archives need two folders.
std::string WriteArchive(const std::string& folder, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    const std::string path = folder + "/a.dat";
    {
        // The inner block destroys the archive object before the path is returned, so no model
        // opens the file while its writer still holds it.
        CDataArchive archive(path, 1);
        for (const auto& [name, bytes] : files) archive.AddEntryFromMemory(bytes.data(), bytes.size(), name);
    }
    return path;
}

// Every vertex position of the model.
std::vector<aiVector3D> Positions(const CModel& model, std::vector<aiVector3D>* normals = nullptr) {
    // Walks the meshes in the scene's own order and ignores the node tree. Positions and normals
    // are appended in step, so index i means the same vertex in both lists.
    std::vector<aiVector3D> out;
    // A model that did not load may have no scene; the loop condition tests for that, and the
    // result is then an empty list.
    const aiScene* scene = model.GetScene();
    for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
        for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
            out.push_back(scene->mMeshes[m]->mVertices[v]);
            // A caller that asks for normals must pass a model whose meshes have them, since
            // mNormals is read here without a test. Callers that want positions alone leave the
            // pointer null.
            if (normals) normals->push_back(scene->mMeshes[m]->mNormals[v]);
        }
    return out;
}

// A catalogue entry for imported files, as the catalogue has it, and the draw hook of the mesh renderer.
struct CImportedScene {
    // The global table gets a pointer to the member `record`, so this object has to stay where it
    // is and outlive each lookup by type. The one variation made here has a real size but no
    // proportions; those are filled in when a file is taken, which the slot test reads back from
    // the same record.
    CImportedScene() {
        record.m_typeId = CModelType::kImportedModelType;
        record.m_variations.emplace_back();
        CModelSize preset;
        preset.m_realSize = 100.0f;
        record.m_variations[0].m_sizePresets.push_back(preset);
        g_ModelTypes[CModelType::kImportedModelType] = &record;
        // The hook takes the place of the mesh renderer: it passes the draw straight to
        // DrawModelVariation and leaves the object and the float list unused. The matrix is pushed
        // and popped around the call so that scaling done for one object does not reach the next.
        g_ObjectDrawHooks.drawModel = [](CModelType& type, int variation, C3DObject&, float sx, float sy, float sz,
                                         const std::vector<float>&, const std::vector<GLuint>& textures, int listId) {
            glPushMatrix();
            DrawModelVariation(type, variation, sx, sy, sz, textures, listId);
            glPopMatrix();
        };
    }
    // The order matters. Objects go first, while the cache they hold references in is still there;
    // then the cache is emptied; last the table drops its pointer to `record`. The members are
    // destroyed after this body, so the view is still alive for all three steps.
    ~CImportedScene() {
        scene.view.DeleteAllObjects();
        ClearModelCache();
        g_ModelTypes.erase(CModelType::kImportedModelType);
    }
    CTestScene scene{160, 120};
    CModelType record;
};

// Adds an imported-model object of `path` and returns its index.
int AddModelObject(CPellanorView& view, const std::string& path) {
    // The object starts as a plain box and becomes an imported model only when the file is
    // accepted. On a negative answer it stays a box, so a test that needs the model checks m_type
    // before it goes on; no failure is reported from here.
    const int index = view.AddObject(CTestScene::kBoxType, -1);
    C3DObject* object = view.Get3DO(index);
    const int sid = object->SetCustomModelFile(path);
    if (sid >= 0) object->SetModel(C3DObject::kImportedModelType, sid);
    return index;
}

// Leaves the view with one object, an imported model of `path`, and returns its index.
int OnlyModelObject(CPellanorView& view, const std::string& path) {
    // Deleting the objects drops their references, so the model of an earlier case is not left
    // bound when the next picture is taken.
    view.DeleteAllObjects();
    return AddModelObject(view, path);
}

// Sizes, scales and turns object `i` for a picture at 160 x 120 on white, as the drawing tests take it.
void PoseForPicture(CImportedScene& s, int i, const aiVector3D& sizeFactors, float scale) {
    // The size factors are expected to be the model's own proportions, such as 1, 0.5 and 0.25 for
    // the glTF box; other values would stretch it. The uniform scale then sets how much of the
    // frame it fills.
    C3DObject* object = s.scene.view.Get3DO(i);
    object->m_sizeFactorX = sizeFactors.x;
    object->m_sizeFactorY = sizeFactors.y;
    object->m_sizeFactorZ = sizeFactors.z;
    object->m_scaleX = object->m_scaleY = object->m_scaleZ = scale;
    object->m_transform.SetRotation(-25.0, 35.0, 0.0);
    // Comes after the factors, the scales and the rotation are set, so that the offset is worked
    // out for the pose that gets drawn. White as the background is what lets the tests count every
    // darker pixel as part of the model.
    s.scene.view.UpdateObjectFloorOffset(i);
    s.scene.SetFrame(160, 120);
    s.scene.view.SetBackgroundColor(0xFFFFFFFF);
}

// Share of the frame's pixels for which `test` holds (R, G, B).
template <typename Test>
double Share(const std::vector<std::uint8_t>& rgba, Test test) {
    // The bytes come four to a pixel and the fourth, alpha, is not handed to `test`. A frame of 4
    // pixels with one hit gives 0.25. An empty frame divides zero by zero, and the resulting NaN
    // fails any "greater than" check, so a missing picture cannot pass.
    std::size_t hits = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (test(rgba[i], rgba[i + 1], rgba[i + 2])) ++hits;
    return static_cast<double>(hits) / (rgba.size() / 4);
}

}  // namespace

// The scene is put together by hand from two opposite corners of a 4 x 2 x 1 box. Everything is
// allocated with new because aiScene's destructor deletes the node, the mesh and their arrays. The
// three processes run one after another on the same mesh, so each block starts from what the block
// before it left.
TEST(ScaleMoveProcess, CentresScalesMirrorsAndResizes) {
    aiScene scene;
    scene.mRootNode = new aiNode();
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1];
    aiMesh* mesh = scene.mMeshes[0] = new aiMesh();
    mesh->mNumVertices = 2;
    mesh->mVertices = new aiVector3D[2]{{0, 0, 0}, {4, 2, 1}};
    mesh->mNormals = new aiVector3D[2]{{0, 1, 0}, {0, -1, 0}};

    CScaleMoveProcess fit;
    fit.Execute(&scene);
    // Extents are the sides divided by the largest one: 4/4, 2/4 and 1/4. The corner (4, 2, 1) is
    // moved by the centre (2, 1, 0.5) to (2, 1, 0.5), halved so that the longest side becomes 2,
    // and mirrored in y, which gives (1, -0.5, 0.25).
    EXPECT_FLOAT_EQ(fit.m_extents[0], 1.0f);
    EXPECT_FLOAT_EQ(fit.m_extents[1], 0.5f);
    EXPECT_FLOAT_EQ(fit.m_extents[2], 0.25f);
    // Centred, largest extent 2, y mirrored (normals too).
    EXPECT_EQ(mesh->mVertices[1], aiVector3D(1.0f, -0.5f, 0.25f));
    EXPECT_EQ(mesh->mVertices[0], aiVector3D(-1.0f, 0.5f, -0.25f));
    EXPECT_EQ(mesh->mNormals[0], aiVector3D(0, -1, 0));

    // Resizing changes only the axes whose factor is not 1, and leaves normals alone.
    CScaleMoveProcess resize(1.0f, 1.0f, 3.0f);
    // With factors given, the process neither centres nor mirrors again: y stays at -0.5, and z
    // goes from 0.25 to 0.25 x 3 = 0.75.
    resize.Execute(&scene);
    EXPECT_EQ(mesh->mVertices[1], aiVector3D(1.0f, -0.5f, 0.75f));
    EXPECT_EQ(mesh->mNormals[0], aiVector3D(0, -1, 0));

    // A model collapsed to one point has no proportions and keeps its coordinates.
    mesh->mVertices[0] = mesh->mVertices[1] = aiVector3D(3, 3, 3);
    // Both vertices are the same, so the largest side is 0 and there is nothing to divide by. The
    // extents report 0 and the coordinates must come back untouched, not as NaN.
    CScaleMoveProcess point;
    point.Execute(&scene);
    EXPECT_EQ(point.m_extents[0], 0.0f);
    EXPECT_EQ(mesh->mVertices[0], aiVector3D(3, 3, 3));
}

TEST(ImportedModel, LinearToSrgb) {
    // One value for each part of the curve, and its ends. 0.002 lies in the straight part near
    // black, 0.002 x 12.92 = 0.02584; 0.5 lies in the power part, 1.055 x 0.5^(1/2.4) - 0.055 =
    // 0.7354; 0 and 1 must map to themselves.
    const struct {
        float in, out;
    } cases[] = {{0.002f, 0.02584f}, {1.0f, 1.0f}, {0.5f, 0.7354f}, {0.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(LinearToSrgb(c.in), c.out, 1e-4) << c.in;
}

TEST(ImportedModel, LoadsEveryFormFromFoldersAndArchives) {
    CTestScene context;
    const std::string folder = model_test::MakeTempFolder("forms");
    struct Case {
        const char* label;
        CGltfForm form;
        bool archive;
        const char* entry;
    };
    // `entry` is used for archives only, where it is the name after the "|". For plain folders
    // WriteGltfBox returns the path of the file it wrote.
    const Case cases[] = {
        {"separate", CGltfForm::kSeparate, false, "box.gltf"}, {"base64", CGltfForm::kEmbedded, false, "box.gltf"},
        {"glb", CGltfForm::kGlb, false, "box.glb"},           {"archive separate", CGltfForm::kSeparate, true, "box.gltf"},
        {"archive glb", CGltfForm::kGlb, true, "box.glb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CGltfBox box;
        box.form = c.form;
        // Each case gets a folder of its own, so a buffer or picture left by one form cannot stand
        // in for one that another form failed to find.
        const std::string sub = model_test::MakeTempFolder("form");
        std::string path;
        if (c.archive)
            path = WriteArchive(sub, model_test::MakeGltfBox(box, "box")) + "|" + c.entry;
        else
            path = model_test::WriteGltfBox(box, sub, "box");
        CModel model(path);
        ASSERT_TRUE(model.IsLoaded()) << model.m_error;
        EXPECT_EQ(model.m_archiveMode, c.archive);
        EXPECT_FLOAT_EQ(model.m_extents[0], 1.0f);
        EXPECT_FLOAT_EQ(model.m_extents[1], 0.5f);
        EXPECT_FLOAT_EQ(model.m_extents[2], 0.25f);
        std::vector<aiVector3D> normals;
        const auto positions = Positions(model, &normals);
        // Six faces of four corners: a corner of the box is stored once per face, because its
        // normal differs from face to face. Shared corners would give 8 and lose the flat sides.
        ASSERT_EQ(positions.size(), 24u);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_NEAR(std::fabs(positions[i].x), 1.0f, 1e-5);
            EXPECT_NEAR(std::fabs(positions[i].y), 0.5f, 1e-5);
            // The top of the file (normal +y) is mirrored to -y along with its normal.
            if (normals[i].y > 0.5f) EXPECT_NEAR(positions[i].y, 0.5f, 1e-5);
            // The pair of checks ties position to normal: a vertex whose normal points to -y has
            // to lie on the -y side. Had only the positions been mirrored, the faces would be lit
            // from the inside.
            if (normals[i].y < -0.5f) EXPECT_NEAR(positions[i].y, -0.5f, 1e-5);
        }
    }
}

TEST(ImportedModel, RefusesDamagedFilesAndFilesOutsideItsFolder) {
    CTestScene context;
    const std::string folder = model_test::MakeTempFolder("bad");
    CGltfBox box;
    box.form = CGltfForm::kGlb;
    const auto glb = model_test::MakeGltfBox(box, "box").front().second;
    // Writes the bytes into the test's folder and returns the full path, so that a call can stand
    // directly where a path is wanted.
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return folder + "/" + name;
    };
    std::vector<std::string> paths;
    paths.push_back(folder + "/missing.glb");
    paths.push_back(write("empty.glb", {}));
    paths.push_back(write("half.glb", std::vector<std::uint8_t>(glb.begin(), glb.begin() + glb.size() / 2)));
    // A binary glTF begins with a 12-byte header and an 8-byte chunk header, so 40 bytes leave 20
    // bytes of the JSON chunk: the headers are whole, but the lengths they state run past the end
    // of the file.
    paths.push_back(write("head.glb", std::vector<std::uint8_t>(glb.begin(), glb.begin() + 40)));
    const std::string json = "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{";
    // The JSON breaks off inside the first mesh, after a valid version, so the file gets past a
    // look at its beginning and fails in the parser.
    paths.push_back(write("cut.gltf", std::vector<std::uint8_t>(json.begin(), json.end())));
    paths.push_back(folder + "/a.dat|box.glb");  // no such archive

    // A buffer outside the model's folder is not served, even though it exists.
    const std::string outside = model_test::MakeTempFolder("outside");
    CGltfBox escaping;
    const auto files = model_test::MakeGltfBox(escaping, "esc");
    // The buffer really is written there. A refusal below therefore comes from where the file
    // lies, not from its being absent.
    std::ofstream(outside + "/esc.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(files[1].second.data()), files[1].second.size());
    CGltfBox pointing;
    // The address climbs out of the model's folder and goes down into the other one. It reaches
    // the file only as long as both temporary folders have the same parent; the next form names
    // the same file by its absolute path.
    pointing.bufferUri = "../" + std::filesystem::path(outside).filename().string() + "/esc.bin";
    paths.push_back(model_test::WriteGltfBox(pointing, folder, "escape"));
    pointing.bufferUri = outside + "/esc.bin";
    paths.push_back(model_test::WriteGltfBox(pointing, folder, "absolute"));

    // Every refused file must also say why, since m_error is what the other tests and the caller
    // have to show.
    for (const std::string& path : paths) {
        CModel model(path);
        EXPECT_FALSE(model.IsLoaded()) << path;
        EXPECT_FALSE(model.m_error.empty()) << path;
    }

    // Mutations of a good file never crash and either load or are refused.
    for (std::size_t i = 0; i < glb.size(); i += 7) {
        std::vector<std::uint8_t> bytes = glb;
        bytes[i] ^= static_cast<std::uint8_t>(0x5A + i);
        CModel model(write("mutant.glb", bytes));
        // A model may survive the change, in a name or a coordinate for example. What is asked
        // then is that the scene has a root node, as the code walking the tree relies on it.
        if (model.IsLoaded()) EXPECT_NE(model.GetScene()->mRootNode, nullptr);
    }
}

// Once the scene is read, nothing of the model file's bytes stays in this process: not with the helper,
// which reads them itself, nor when the importer runs here.
TEST(ImportedModel, KeepsNoneOfTheFilesBytes) {
    const std::string folder = model_test::MakeTempFolder("bytes");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    // 8 MiB of comment around one triangle.
    std::string text;
    // A line is 2 + 1021 + 1 = 1024 bytes, and 8192 of them make 8 MiB. Comments add nothing to
    // the scene, so heap that grows by anything near that size can only be the file's own bytes.
    const std::string comment = "# " + std::string(1021, 'x') + "\n";
    for (int i = 0; i < 8192; ++i) text += comment;
    const std::string large = write("large.obj", text + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string small = write("small.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // A large buffer is usually served by its own memory mapping and not from the heap proper, so
    // uordblks alone could miss it; hblkhd adds the mapped blocks. The sum is signed because the
    // difference taken below can be negative when something was freed in between.
    auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<long long>(info.uordblks + info.hblkhd);
    };
    for (EModelImport mode : {EModelImport::kIsolated, EModelImport::kInProcess}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // What the first import of a kind keeps for good (the importer's tables) is not the file's.
        ASSERT_TRUE(CModel(small, CModelImportOptions{mode}).IsLoaded());
        // Taken after the small model has warmed up the same import mode. `text` is still
        // allocated at both measurements and so cancels out.
        const long long before = heap();
        CModel model(large, CModelImportOptions{mode});
        ASSERT_TRUE(model.IsLoaded()) << model.m_error;
        // The limit is 1 MiB, an eighth of the file: far more than a model of one triangle needs,
        // far less than a kept copy of the text.
        EXPECT_LT(heap() - before, 1 << 20);
    }
    std::filesystem::remove_all(folder);
}

namespace {

void WriteModelText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ASSERT_TRUE returns from this helper only, not from the test that called it. A picture that
// could not be written is reported here, and the calling test still runs on without it.
void WritePicture(const std::string& path, std::uint32_t colour, int side = 8) {
    CDib image;
    image.Create(side, side, true);
    image.Fill(colour);
    ASSERT_TRUE(image.SavePng(path, 32, 96)) << path;
}

// A cube of 8 vertices and 6 quads (faces wound outward), without "vn" lines unless `normals`; face k
// uses material `materials[k % size]` of `mtl` (when given).
std::string CubeObj(bool normals, const std::vector<std::string>& materials = {}) {
    // The faces count the vertices from one, in the order of this line. `faces` and `outward` go
    // together by index: face 0 is "5 6 7 8", the four vertices at z = 1, seen counter-clockwise
    // from outside, with the normal "0 0 1". A change to one array needs the same change in the
    // other.
    std::string obj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
    const char* faces[6] = {"5 6 7 8", "1 4 3 2", "1 5 8 4", "2 3 7 6", "4 8 7 3", "1 2 6 5"};
    const char* outward[6] = {"0 0 1", "0 0 -1", "-1 0 0", "1 0 0", "0 1 0", "0 -1 0"};
    if (normals)
        for (const char* n : outward) obj += std::string("vn ") + n + "\n";
    if (!materials.empty()) obj += "mtllib cube.mtl\n";
    for (int k = 0; k < 6; ++k) {
        // With fewer than six names the cycle starts again, so of five materials the first gets
        // faces 0 and 5. Names past the sixth would get no face at all.
        if (!materials.empty()) obj += "usemtl " + materials[k % materials.size()] + "\n";
        obj += "f";
        std::string ids = faces[k];
        std::size_t at = 0;
        while (at < ids.size()) {
            std::size_t end = ids.find(' ', at);
            if (end == std::string::npos) end = ids.size();
            // Each corner is given the normal of its face, numbered from one: with normals, face 0
            // becomes "f 5//1 6//1 7//1 8//1". Without them the bare vertex number is written, and
            // the importer has to make the normals.
            obj += " " + ids.substr(at, end - at) + (normals ? "//" + std::to_string(k + 1) : "");
            at = end + 1;
        }
        obj += "\n";
    }
    return obj;
}

// Writes models/cube.obj with cube.mtl beside it, one material per (name, map_Kd) pair (none: "Kd" only).
std::string WriteCube(const std::string& folder, bool normals,
                      const std::vector<std::pair<std::string, std::string>>& materials) {
    // The model lies one folder down so that a picture name such as "../tex/green.png" leads to
    // `folder`/tex. Both file names are fixed, and CubeObj names cube.mtl itself, so a second cube
    // in the same folder replaces the first.
    std::filesystem::create_directories(folder + "/models");
    std::string mtl;
    std::vector<std::string> names;
    for (const auto& [name, map] : materials) {
        names.push_back(name);
        mtl += "newmtl " + name + "\nKd 0.8 0.1 0.1\nKa 0 0 0\n" + (map.empty() ? "" : "map_Kd " + map + "\n") + "\n";
    }
    WriteModelText(folder + "/models/cube.mtl", mtl);
    WriteModelText(folder + "/models/cube.obj", CubeObj(normals, names));
    return folder + "/models/cube.obj";
}

// The account's reason for `subject`, or "" when it holds none.
std::string AccountReason(const std::string& subject) {
    // Looks at failures of model pictures alone. A missing material library is entered under
    // another kind and would give "" here even if the path were the same.
    for (const CLoadFailure& entry : g_LoadAccount.Entries())
        if (entry.m_kind == CLoadFailure::kModelTexture && entry.m_subject == subject) return entry.m_reason;
    return "";
}

}  // namespace

TEST(ModelTextures, PicturesLoadBesideAboveOrAnywhereTheModelNamesThem) {
    CTestScene context;
    const std::string folder = model_test::MakeTempFolder("texpaths");
    const std::string elsewhere = model_test::MakeTempFolder("texabs");
    std::filesystem::create_directories(folder + "/tex");
    std::filesystem::create_directories(folder + "/models/sub");
    WritePicture(folder + "/tex/green.png", 0xFF00FF00u);
    // A "|" also separates an archive from its entry. This picture checks that a bar in an
    // ordinary file name does not send the lookup into an archive "a".
    WritePicture(folder + "/tex/a|b.png", 0xFF00FF00u);
    WritePicture(folder + "/models/sub/blue.png", 0xFF0000FFu);
    WritePicture(elsewhere + "/blue.png", 0xFF0000FFu);
    const std::string names[] = {"../tex/green.png", elsewhere + "/blue.png", "sub/blue.png", "../tex/a|b.png",
                                 "..\\tex\\green.png"};
    std::vector<std::pair<std::string, std::string>> materials;
    for (const std::string& name : names) materials.emplace_back("m" + std::to_string(materials.size()), name);
    CModel model(WriteCube(folder, false, materials));
    ASSERT_TRUE(model.IsLoaded()) << model.m_error;
    // Five names give five textures, although the first and the last lead to the same file, once
    // with slashes and once with backslashes: the count follows the names in the materials.
    ASSERT_EQ(model.m_textures.size(), std::size(names));
    for (const CModelTexture& texture : model.m_textures) {
        EXPECT_EQ(texture.m_width, 8) << texture.m_path;
        EXPECT_NE(texture.m_texture, 0u) << texture.m_path;
    }
    EXPECT_TRUE(model.m_failedTextures.empty());
}

TEST(ModelTextures, PicturesThatCannotBeLoadedAreToldEachTimeTheModelIsUsed) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("texfail");
    // A folder with the name of a picture exists, so a bare test for existence would take it for
    // one.
    std::filesystem::create_directories(folder + "/models/dir.png");
    WriteModelText(folder + "/models/damaged.png", "\x89PNG\r\n\x1a\n but nothing more");
    // Opening a FIFO for reading waits until somebody writes to it, and /dev/zero has no end. A
    // loader that did not ask what kind of file it has would hang on these two instead of failing.
    ASSERT_EQ(::mkfifo((folder + "/models/fifo.png").c_str(), 0600), 0);
    const struct {
        // `name` is what the material says, `subject` the path the account must show: resolved
        // against the model's folder, so "../tex/missing.png" beside models/cube.obj is told as
        // `folder`/tex/missing.png.
        std::string name;
        std::string subject;
        const char* reason;
    } cases[] = {
        {"../tex/missing.png", folder + "/tex/missing.png", "not found"},
        {"damaged.png", folder + "/models/damaged.png", "damaged"},
        {"fifo.png", folder + "/models/fifo.png", "not a regular file"},
        {"/dev/zero", "/dev/zero", "not a regular file"},
        {"dir.png", folder + "/models/dir.png", "not a regular file"},
    };
    std::vector<std::pair<std::string, std::string>> materials;
    for (const auto& c : cases) materials.emplace_back("m" + std::to_string(materials.size()), c.name);
    // A second material naming the same missing picture costs nothing more.
    materials.emplace_back("again", cases[0].name);
    const std::string path = WriteCube(folder, true, materials);

    g_LoadAccount.Clear();
    const int first = AddModelObject(v, path);
    // Missing pictures do not cost the object its model; it is bound and drawn with its material
    // colours.
    ASSERT_EQ(v.Get3DO(first)->m_type, C3DObject::kImportedModelType);
    const CModel* model = GetCachedModel(v.Get3DO(first)->m_variation);
    ASSERT_NE(model, nullptr);
    // Six materials, five failures: the repeated name is counted once, on the model as well as in
    // the account below.
    EXPECT_EQ(model->m_failedTextures.size(), std::size(cases));
    for (const CModelTexture& texture : model->m_textures) EXPECT_EQ(texture.m_texture, 0u) << texture.m_path;
    for (const auto& c : cases) EXPECT_EQ(AccountReason(c.subject), c.reason) << c.name;
    EXPECT_EQ(g_LoadAccount.Entries().size(), std::size(cases));

    // The model is shared: a project that takes it again is told again.
    g_LoadAccount.Clear();
    // The count of 1 shows that the file was not loaded a second time. The failures must therefore
    // be told from what the cached model remembers, not as a by-product of loading.
    AddModelObject(v, path);
    EXPECT_EQ(GetCustomModelCount(), 1);
    for (const auto& c : cases) EXPECT_EQ(AccountReason(c.subject), c.reason) << c.name;
    // The account is global; what this test put there must not show up in the next one.
    g_LoadAccount.Clear();
}

// What an OBJ file names or holds and the importer passes over is told each time the model is used (a
// material library that is not there, lines that are no statement); a file whose vertices are not all
// numbers draws nothing where they should be and is refused. Good statements it does not draw are fine.
TEST(ImportedModel, WhatAnObjCannotUseIsToldOrRefused) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("objnotes");
    WriteModelText(folder + "/good.mtl", "newmtl m\nKd 1 0 0\n");
    const std::string tri = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> notes;
        const char* error;
    } cases[] = {
        {"good.obj",
         "# comment\nmtllib good.mtl\no tri\ng part\ns off\nusemtl m\n" + tri +
             "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nl 1 2\n",
         {},
         nullptr},
        {"nomtl.obj", "mtllib missing.mtl\nusemtl m\n" + tri + "f 1 2 3\n", {{folder + "/missing.mtl", "not found"}},
         nullptr},
        {"junk.obj", tri + "f 1 2 3\nthis is junk line\nv a b c\n",
         {{folder + "/junk.obj", "line 5 and 1 more are no OBJ statements the reader can use"}}, nullptr},
        {"one.obj", tri + "zork\nf 1 2 3\n", {{folder + "/one.obj", "line 4 is no OBJ statement the reader can use"}},
         nullptr},
        {"nan.obj", "v nan -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n", {}, "the model's vertex positions are not all numbers"},
        {"inf.obj", "v -1 -1 0\nv 1 -1 0\nv 0 1e999 0\nf 1 2 3\n", {}, "the model's vertex positions are not all numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        WriteModelText(path, c.text);
        CModel model(path);
        // A refused file has no notes to compare, so the rest of the round is left out. In the
        // table a null `error` means that the file must load.
        if (c.error) {
            EXPECT_FALSE(model.IsLoaded());
            EXPECT_EQ(model.m_error, c.error);
            continue;
        }
        ASSERT_TRUE(model.IsLoaded()) << model.m_error;
        std::vector<std::pair<std::string, std::string>> notes;
        // The whole list is compared, so a note too many, for instance about the unused line
        // element in good.obj, fails as much as a missing one.
        for (const CModel::CTextureFailure& f : model.m_failedParts) notes.emplace_back(f.m_subject, f.m_reason);
        EXPECT_EQ(notes, c.notes);
    }

    // A project that uses the model is told, under a heading of its own, each time it takes the model.
    for (int round = 0; round < 2; ++round) {
        // The second round finds the model in the cache, since the first object still holds it.
        // With the account cleared in between, the single entry expected must come from the new
        // use alone.
        g_LoadAccount.Clear();
        const int index = AddModelObject(v, folder + "/nomtl.obj");
        EXPECT_EQ(v.Get3DO(index)->m_type, C3DObject::kImportedModelType);
        EXPECT_EQ(g_LoadAccount.Entries(),
                  (std::vector<CLoadFailure>{{CLoadFailure::kModelPart, folder + "/missing.mtl", "not found"}}));
        EXPECT_EQ(LoadAccountBoxText(g_LoadAccount),
                  "Some models cannot be read whole:\n\n" + folder + "/missing.mtl: not found");
    }
    g_LoadAccount.Clear();
}

TEST(ModelTextures, AModelsPicturesShareOneBudget) {
    CTestScene context;
    const std::string folder = model_test::MakeTempFolder("texbudget");
    std::vector<std::pair<std::string, std::string>> materials;
    // Each picture is 64 x 64, that is 4096 texels, and all three are in use as the cube has faces
    // enough for each material.
    for (const char* name : {"a", "b", "c"}) {
        WritePicture(folder + "/" + name + ".png", 0xFF00FF00u, 64);
        materials.emplace_back(name, std::string("../") + name + ".png");
    }
    const std::string path = WriteCube(folder, true, materials);
    // (budget in texels, side limit) -> the sides the three textures get, largest first.
    const struct {
        // Pictures that do not fit are halved until they do. A budget of 2 x 4096 + 1024 leaves
        // 1024 texels after two pictures, enough for the third at 32 x 32; with 256 left it comes
        // down to 16 x 16; with nothing left it gets no texture, keeps width 0 and is told as "too
        // large". The last case limits the side instead.
        std::uint64_t budget;
        int side;
        std::vector<int> widths;
        std::size_t failures;
    } cases[] = {
        {0, 0, {64, 64, 64}, 0},
        {2 * 64 * 64 + 32 * 32, 0, {64, 64, 32}, 0},
        {2 * 64 * 64 + 16 * 16, 0, {64, 64, 16}, 0},
        {2 * 64 * 64, 0, {64, 64, 0}, 1},
        {0, 16, {16, 16, 16}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        // Both settings are global and have to be in place before the model is constructed,
        // because the pictures are loaded in its constructor.
        SetModelTextureBudget(c.budget);
        SetModelTextureMaxSide(c.side);
        CModel model(path);
        ASSERT_TRUE(model.IsLoaded()) << model.m_error;
        std::vector<int> widths;
        for (const CModelTexture& texture : model.m_textures) widths.push_back(texture.m_width);
        // Which of the three pictures is the reduced one is left open; sorting makes the check
        // depend on the sizes alone.
        std::sort(widths.rbegin(), widths.rend());
        EXPECT_EQ(widths, c.widths);
        ASSERT_EQ(model.m_failedTextures.size(), c.failures);
        if (c.failures) EXPECT_EQ(model.m_failedTextures[0].m_reason, "too large");
    }
    // Puts back the zeros with which the first case got its pictures at full size, so that later
    // tests are not limited.
    SetModelTextureBudget(0);
    SetModelTextureMaxSide(0);
}

TEST(ModelDrawing, AnObjWithoutNormalsIsShadedInItsMaterialColour) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    // Draws the cube from a fresh folder at each call. The path is then new too, so the model
    // cannot come from the cache and the importer really reads the variant asked for.
    auto render = [&](bool normals) {
        v.DeleteAllObjects();
        const std::string path = WriteCube(model_test::MakeTempFolder("cube"), normals, {{"red", ""}});
        const int i = AddModelObject(v, path);
        C3DObject* object = v.Get3DO(i);
        EXPECT_EQ(object->m_type, C3DObject::kImportedModelType);
        const CModel* model = GetCachedModel(object->m_variation);
        // Must hold for both variants: where the file has no "vn" lines, the normals have to come
        // from the import.
        EXPECT_TRUE(model && model->GetScene()->mMeshes[0]->mNormals);
        PoseForPicture(s, i, aiVector3D(1.0f, 1.0f, 1.0f), 1.9f);
        EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
        return s.scene.ReadRgba();
    };
    for (const bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        const auto rgba = render(normals);
        // Red, not white, and lit: the faces in view differ in brightness.
        int darkest = 255, brightest = 0;
        // Only clearly red pixels take part, which keeps the white background out of the range. If
        // no pixel is red the result is 0 - 255, so the brightness check below fails as well
        // instead of passing by accident.
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            if (!(rgba[p] > 60 && rgba[p + 1] < rgba[p] / 3 && rgba[p + 2] < rgba[p] / 3)) continue;
            darkest = std::min<int>(darkest, rgba[p]);
            brightest = std::max<int>(brightest, rgba[p]);
        }
        EXPECT_GT(Share(rgba, [](int r, int g, int b) { return r > 60 && g < r / 3 && b < r / 3; }), 0.1);
        EXPECT_GT(brightest - darkest, 30);
        // Only the cube whose normals were made by the import is compared with the stored picture;
        // the other is held to the colour and brightness checks alone.
        if (!normals)
            lumivex_test::ExpectMatchesGolden(rgba.data(), 160, 120,
                                              std::string(LUMIVEX_TEST_DATA) + "/engine/model/golden/cube_without_normals.png");
    }
}

namespace {

// A wavy surface of `side` x `side` quads of two triangles each.
std::string SurfaceObj(int side) {
    std::string text;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            text += "v " + std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string((x * 7 + y * 3) % 5) +
                    '\n';
    // A side of n quads has n + 1 vertices. They were written row by row and OBJ counts from one,
    // hence y * row + x + 1 for the corner a.
    const int row = side + 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // b is right of a, c above a and d above b. Both triangles, a b d and a d c, run round
            // the same way, so the surface faces one side throughout. For a side of 120 that is
            // 120 x 120 x 2 = 28,800 triangles or 86,400 corners.
            const int a = y * row + x + 1, b = a + 1, c = a + row, d = c + 1;
            text += "f " + std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(d) + "\nf " +
                    std::to_string(a) + ' ' + std::to_string(d) + ' ' + std::to_string(c) + '\n';
        }
    return text;
}

// Kept at file level because the hook that counts is a lambda without captures and cannot reach a
// local of the test.
int g_ModelDraws = 0;

}  // namespace

TEST(ModelDrawing, AModelOfManyCornersIsDrawnFromItsArraysInEverySample) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    // Replaces the hook that CImportedScene has just installed, so it must come after `s` is made.
    // It draws in the same way and counts the calls.
    g_ObjectDrawHooks.drawModel = [](CModelType& type, int variation, C3DObject&, float sx, float sy, float sz,
                                     const std::vector<float>&, const std::vector<GLuint>& textures, int listId) {
        ++g_ModelDraws;
        glPushMatrix();
        DrawModelVariation(type, variation, sx, sy, sz, textures, listId);
        glPopMatrix();
    };
    const std::string folder = model_test::MakeTempFolder("corners");
    WriteModelText(folder + "/surface.obj", SurfaceObj(120));
    // Quality 2 accumulates eight samples of the objects.
    const struct {
        const char* name;
        std::string path;
        bool keepsList;
        int draws;
    } cases[] = {
        {"a cube, compiled once and replayed", WriteCube(folder, true, {{"red", ""}}), true, 1},
        {"86,400 corners, drawn in each sample", folder + "/surface.obj", false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's object is alone in the view, so the calls counted below belong to this model.
        const int i = OnlyModelObject(v, c.path);
        C3DObject* object = v.Get3DO(i);
        ASSERT_EQ(object->m_type, C3DObject::kImportedModelType);
        const CModel* model = GetCachedModel(object->m_variation);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->KeepsDisplayList(), c.keepsList) << model->m_corners;
        PoseForPicture(s, i, aiVector3D(1.0f, 1.0f, 1.0f), 1.9f);
        // Set back right before rendering, so that draws of the case before are not counted. The
        // cube is drawn once into a display list that the eight samples replay; the large model
        // has no list, so the hook is called for each of the eight.
        g_ModelDraws = 0;
        ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 2, 0, 0, nullptr, 0), 1);
        EXPECT_EQ(g_ModelDraws, c.draws);
        EXPECT_GT(Share(s.scene.ReadRgba(), [](int r, int g, int b) { return r < 250 || g < 250 || b < 250; }),
                  0.1);
    }
}

TEST(ModelCache, ObjectsShareOneModelAndTheLastReleaseFreesIt) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("cache");
    const std::string path = model_test::WriteGltfBox(CGltfBox{}, folder, "box");
    const std::string other = model_test::WriteGltfBox(CGltfBox{}, folder, "Box");

    // Three objects on two files: a and b share one entry with two references, c has an entry of
    // its own.
    const int a = AddModelObject(v, path);
    const int b = AddModelObject(v, path);
    EXPECT_EQ(v.Get3DO(a)->m_variation, v.Get3DO(b)->m_variation);
    EXPECT_EQ(GetCustomModelCount(), 1);
    EXPECT_EQ(GetCustomModelRefCount(path), 2);
    CModel* shared = GetCachedModel(v.Get3DO(a)->m_variation);
    ASSERT_NE(shared, nullptr);

    // Names that differ only in case are different files.
    const int c = AddModelObject(v, other);
    EXPECT_NE(v.Get3DO(c)->m_variation, v.Get3DO(a)->m_variation);
    EXPECT_EQ(GetCustomModelCount(), 2);
    // "BOX.gltf" matches neither file. Releasing it has to leave the two references of `path`
    // alone, which a comparison without regard to case would not.
    EXPECT_EQ(ReleaseCustomModel(folder + "/BOX.gltf", 1), 0);
    EXPECT_EQ(GetCustomModelRefCount(path), 2);

    // Switching one object to a catalogue model drops its reference only.
    v.Get3DO(b)->SetModel(CTestScene::kBoxType, 0);
    EXPECT_EQ(GetCustomModelRefCount(path), 1);
    EXPECT_TRUE(v.Get3DO(b)->m_customModelPath.empty());
    // Binding the same object again does not count it twice.
    v.Get3DO(a)->SetModel(C3DObject::kImportedModelType, v.Get3DO(a)->m_variation);
    EXPECT_EQ(GetCustomModelRefCount(path), 1);

    // Held, the last release keeps the model; letting go of the hold frees it.
    SetModelCacheHold(true);
    v.Get3DO(a)->SetModel(CTestScene::kBoxType, 0);
    // 0 means known but unused, -1 means that the cache has no such file. The difference shows
    // that the hold kept the entry and that lifting it removed the entry. The one model left
    // afterwards is the one object c uses.
    EXPECT_EQ(GetCustomModelRefCount(path), 0);
    EXPECT_EQ(GetCachedModel(0), shared);
    SetModelCacheHold(false);
    EXPECT_EQ(GetCustomModelRefCount(path), -1);
    EXPECT_EQ(GetCustomModelCount(), 1);

    // Deleting the last object of a file frees it; the count never goes below 0.
    v.DeleteAllObjects();
    EXPECT_EQ(GetCustomModelCount(), 0);
    // The cache is empty here, so the file takes index 0 again. After this acquire and a release
    // the count reads 0 and not -1: the entry is still there, and the release has not pushed the
    // count below zero.
    EXPECT_EQ(AcquireCustomModel(path, false), 0);
    EXPECT_EQ(ReleaseCustomModel(path, 0), 0);
    EXPECT_EQ(GetCustomModelRefCount(path), 0);
    EXPECT_EQ(AcquireCustomModel("", true), -1);
}

TEST(ModelCache, AFailedFileLeavesTheObjectAsItWas) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("fail");
    const std::string good = model_test::WriteGltfBox(CGltfBox{}, folder, "box");
    // Starts with the letters that open a binary glTF, so the file is taken for one at first and
    // fails on what follows.
    std::ofstream(folder + "/bad.glb") << "glTF but not really";
    const int i = AddModelObject(v, good);
    C3DObject* object = v.Get3DO(i);
    const int sid = object->m_variation;
    // The refusal must come before the old binding is given up: path, index and the single
    // reference of the good file are all as before, and the bad file leaves no entry behind.
    EXPECT_EQ(object->SetCustomModelFile(folder + "/bad.glb"), -1);
    EXPECT_EQ(object->m_customModelPath, good);
    EXPECT_EQ(object->m_variation, sid);
    EXPECT_EQ(GetCustomModelRefCount(good), 1);
    EXPECT_EQ(GetCustomModelRefCount(folder + "/bad.glb"), -1);
}

TEST(ModelBinding, MaterialTexturesBecomeSlotsAfterTheDefaultOnes) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("slots");
    CGltfBox box;
    box.textured = true;
    const int i = AddModelObject(v, model_test::WriteGltfBox(box, folder, "box"));
    C3DObject* object = v.Get3DO(i);
    // Slots 0 to 19 are the object's default ones; the one texture of the box is added as slot 20.
    ASSERT_EQ(object->m_slots.size(), 21u);
    const CTextureSlot& slot = object->m_slots[20];
    EXPECT_EQ(slot.m_slotId, 20);
    EXPECT_EQ(slot.m_spec, "*box_tex.png");
    EXPECT_EQ(object->m_sideSpecs[20], "*box_tex.png");
    EXPECT_EQ(slot.m_width, 8);
    // The GL texture belongs to the cached model and the slot only borrows it. A slot that took
    // itself for the owner would delete a texture that other objects of the same file still draw
    // with.
    EXPECT_FALSE(slot.OwnsTexture());
    EXPECT_EQ(slot.m_texture, GetCachedModel(object->m_variation)->m_textures[0].m_texture);
    // Emptying the side's picture falls back to the model's own texture, borrowed again.
    object->m_slots[20].m_texture = 0;
    EXPECT_EQ(object->SetSideImage(20, "", 0), CTextureSlot::kKindImage);
    EXPECT_EQ(object->m_slots[20].m_texture, GetCachedModel(object->m_variation)->m_textures[0].m_texture);
    EXPECT_EQ(s.record.GetSideCount(object->m_variation), 1);
    EXPECT_EQ(s.record.GetSideName(object->m_variation, 0), "box_tex");
    // The size preset of the cached file follows its proportions.
    const CModelSize& preset = s.record.m_variations[object->m_variation].m_sizePresets[0];
    EXPECT_FLOAT_EQ(preset.m_factorX, 1.0f);
    EXPECT_FLOAT_EQ(preset.m_factorY, 0.5f);
    EXPECT_FLOAT_EQ(preset.m_factorZ, 0.25f);
}

TEST(ModelDrawing, BoxesRenderWithTheirBaseColourAndTexture) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    const std::string folder = model_test::MakeTempFolder("draw");
    CGltfBox red;
    CGltfBox textured;
    textured.textured = true;
    // A white base colour leaves the texture's own colour unchanged where the two are multiplied.
    // The packed box has a blue picture instead, so its case cannot pass with the picture of the
    // case before it.
    textured.color[0] = textured.color[1] = textured.color[2] = 1.0f;
    CGltfBox packed = textured;
    packed.form = CGltfForm::kGlb;
    packed.textureColor = 0xFF0000FFu;
    const struct {
        const char* name;
        std::string path;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        bool (*colour)(int r, int g, int b);
    } cases[] = {
        {"red", model_test::WriteGltfBox(red, folder, "red"), [](int r, int g, int b) { return r > 100 && g < 40 && b < 40; }},
        {"archive", WriteArchive(model_test::MakeTempFolder("drawdat"), model_test::MakeGltfBox(red, "box")) + "|box.gltf",
         [](int r, int g, int b) { return r > 100 && g < 40 && b < 40; }},
        {"texture", model_test::WriteGltfBox(textured, folder, "tex"),
         [](int r, int g, int b) { return g > 100 && r < 40 && b < 40; }},
        {"embedded texture", model_test::WriteGltfBox(packed, folder, "packed"),
         [](int r, int g, int b) { return b > 100 && r < 40 && g < 40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = OnlyModelObject(v, c.path);
        C3DObject* object = v.Get3DO(i);
        ASSERT_EQ(object->m_type, C3DObject::kImportedModelType);
        PoseForPicture(s, i, aiVector3D(1.0f, 0.5f, 0.25f), 2.5f);
        ASSERT_EQ(v.RenderScene(CPellanorView::kLayerObjects, 1, 0, 0, nullptr, 0), 1);
        // The name becomes part of a file name; the only one with a space in it, "embedded
        // texture", is shortened.
        s.scene.SavePng(std::string("lumivex_model_") + (c.name[0] == 'e' ? "embedded" : c.name));
        const auto rgba = s.scene.ReadRgba();
        EXPECT_GT(Share(rgba, c.colour), 0.04);
        // The model fits its object: a 2 x 1 x 0.5 box leaves the frame's edges white.
        EXPECT_GT(Share(rgba, [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; }), 0.4);
        // Looked at after the picture was taken: drawing at scale 2.5 must not have changed the
        // shared vertices. They still span 0.5 in z, twice the extent of 0.25.
        const CModel* model = GetCachedModel(object->m_variation);
        ASSERT_NE(model, nullptr);
        EXPECT_FLOAT_EQ(model->m_extents[0], 1.0f);
        EXPECT_FLOAT_EQ(model->m_extents[2], 0.25f);
        // The bounds start the wrong way round, so the first vertex sets both of them. With no
        // vertices the difference is hugely negative and the check fails.
        float lo = 1e9f, hi = -1e9f;
        for (const aiVector3D& p : Positions(*model)) lo = std::min(lo, p.z), hi = std::max(hi, p.z);
        EXPECT_NEAR(hi - lo, 0.5f, 1e-5);
    }
}

TEST(ModelDrawing, MaterialsChooseTheirPassAndMapPhysicalValues) {
    CTestScene context;
    CModel model(model_test::WriteGltfBox(CGltfBox{}, model_test::MakeTempFolder("mat"), "box"));
    ASSERT_TRUE(model.IsLoaded());
    // The scene is const, but the materials it points to are not, so their properties can be
    // changed in place. That is harmless here as this model was made directly and not taken from
    // the cache.
    aiMaterial* material = model.GetScene()->mMaterials[0];
    auto set = [&](float opacity, const char* mode) {
        // Adding a property under a key that is already there replaces the old value, so each case
        // fully sets the two properties the choice of pass depends on.
        material->AddProperty(&opacity, 1, "$mat.opacity");
        const aiString text(mode);
        material->AddProperty(&text, "$mat.gltf.alphaMode");
    };
    const struct {
        float opacity;
        const char* mode;
        // Pass 0 takes whatever can be seen, pass 1 the opaque materials and pass 2 the
        // translucent ones. A material that is nearly invisible is left out of all three; one
        // marked BLEND goes to pass 2 even at opacity 1, since its transparency may lie in the
        // picture.
        bool pass0, pass1, pass2;
    } cases[] = {
        {0.0005f, "OPAQUE", false, false, false},
        {0.5f, "OPAQUE", true, false, true},
        {1.0f, "BLEND", true, false, true},
        {1.0f, "OPAQUE", true, true, false},
    };
    for (const auto& c : cases) {
        set(c.opacity, c.mode);
        EXPECT_EQ(model.readMaterial(0, 1.0f, 0), c.pass0) << c.opacity << c.mode;
        EXPECT_EQ(model.readMaterial(0, 1.0f, 1), c.pass1) << c.opacity << c.mode;
        EXPECT_EQ(model.readMaterial(0, 1.0f, 2), c.pass2) << c.opacity << c.mode;
    }

    // Metallic 0 with roughness 0.2 reads as a shiny surface: shininess 0.4 x 128, specular 0.4.
    const float metal = 0.0f, roughness = 0.2f;
    // The material still has the state of the last case, opaque at opacity 1, on which the alpha
    // expected below rests.
    material->AddProperty(&metal, 1, "$mat.metallicFactor");
    material->AddProperty(&roughness, 1, "$mat.roughnessFactor");
    // As a textured draw does: the material's own colours, not the current colour.
    glDisable(GL_COLOR_MATERIAL);
    // This call is the thing under test as well as a check: it sets the GL material that is read
    // back next. The second argument is the current alpha, so 1 x 0.5 gives the 0.5 found in
    // diffuse[3].
    ASSERT_TRUE(model.readMaterial(0, 0.5f, 0));
    GLfloat shininess = 0.0f, specular[4] = {}, diffuse[4] = {};
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_NEAR(shininess, 51.2f, 1e-3);
    EXPECT_NEAR(specular[0], 0.4f, 1e-5);
    EXPECT_NEAR(specular[3], 1.0f, 1e-5);
    // The base colour is linear red: sRGB red, alpha multiplied by the current alpha.
    EXPECT_NEAR(diffuse[0], 1.0f, 1e-4);
    EXPECT_NEAR(diffuse[1], 0.0f, 1e-4);
    EXPECT_NEAR(diffuse[3], 0.5f, 1e-4);
}

namespace {

struct CRecordingSink : IMessageSink {
    // Keeps the text and answers as the default for the style would, so code that puts a question
    // goes on at once without a window or a user.
    int Show(const std::string& text, const std::string&, unsigned style) override {
        shown.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
    std::vector<std::string> shown;
};

}  // namespace

TEST(ModelBinding, CatalogueVariationsLoadOnceAndGiveTheirMaterialsSlots) {
    CTestScene s;
    CPellanorView& v = s.view;
    CRecordingSink sink;
    // The sink is a local of this test and is registered by pointer, so it has to be taken out
    // again before the test ends.
    SetMessageSink(&sink);
    const std::string folder = model_test::MakeTempFolder("catalogue");
    CGltfBox box;
    box.textured = true;
    CModelType type;
    type.m_typeId = 77;
    // Three variations that start alike and then differ in one thing each: 0 keeps an empty
    // material map, 1 maps material 0 to slot 12, and 2 names a file that does not exist.
    for (int i = 0; i < 3; ++i) {
        CModelVariation variation;
        variation.m_hasMaterialMap = true;
        variation.m_code = model_test::WriteGltfBox(box, folder, "box");
        variation.m_sizePresets.emplace_back();
        type.m_variations.push_back(variation);
    }
    type.m_variations[1].m_materialMap = {{0, 12}};
    type.m_variations[2].m_code = folder + "/missing.glb";
    // The table points to a local here too. At the end the objects and the cache are cleared
    // first, and then the entry is erased.
    g_ModelTypes[77] = &type;

    const int i = v.AddObject(CTestScene::kBoxType, -1);
    C3DObject* object = v.Get3DO(i);
    // No map: one slot per model texture after the 20 default ones, named after the texture.
    object->SetModel(77, 0);
    ASSERT_EQ(object->m_slots.size(), 21u);
    EXPECT_EQ(object->m_slots[20].m_spec, "*box_tex");
    EXPECT_EQ(object->m_sideSpecs[20], "*box_tex");
    EXPECT_EQ(object->m_slots[20].m_kind, CTextureSlot::kKindImage);
    CModel* model = GetVariationModel(type, 0);
    ASSERT_NE(model, nullptr);
    // Setting the same variation again must find the model already loaded; the unchanged pointer
    // shows that it was not replaced.
    object->SetModel(77, 0);
    EXPECT_EQ(GetVariationModel(type, 0), model);

    // A map: the mapped slot takes the texture's sampling settings.
    object->m_slots[12].m_wrapS = GL_CLAMP_TO_EDGE;
    object->SetModel(77, 1);
    EXPECT_EQ(object->m_slots[12].m_wrapS, GL_REPEAT);
    EXPECT_TRUE(sink.shown.empty());

    object->SetModel(77, 2);
    ASSERT_EQ(sink.shown.size(), 1u);
    // The text is compared letter by letter, with the spelling the program uses.
    EXPECT_EQ(sink.shown[0], "Internale error: model not loaded!");
    SetMessageSink(nullptr);
    v.DeleteAllObjects();
    ClearModelCache();
    g_ModelTypes.erase(77);
}

namespace {

// `parts` objects of one quad each on a wavy plate; the material changes every 7 objects, cycling
// through `materials` names; with texture coordinates where `uvs`.
std::string PlateObj(int parts, int materials, bool uvs) {
    std::ostringstream out;
    out << "mtllib plate.mtl\n";
    if (uvs) out << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    const int side = 150;
    for (int i = 0; i < parts; ++i) {
        // The parts lie in rows of 150 at a distance of 0.1, and each quad is 0.09 wide, so
        // neighbours do not touch or share vertices.
        const float x = static_cast<float>(i % side) * 0.1f, y = static_cast<float>(i / side) * 0.1f;
        auto z = [](float a, float b) { return 0.3f * std::sin(a * 0.7f) * std::cos(b * 0.9f); };
        out << "o p" << i << "\n";
        // A material line holds until the next one, so it is written only where the material
        // changes. With three materials, parts 0 to 6 get m0, 7 to 13 m1, 14 to 20 m2, and part 21
        // begins again with m0.
        if (i % 7 == 0) out << "usemtl m" << (i / 7) % materials << "\n";
        out << "v " << x << ' ' << y << ' ' << z(x, y) << "\nv " << x + 0.09f << ' ' << y << ' '
            << z(x + 0.09f, y) << "\nv " << x + 0.09f << ' ' << y + 0.09f << ' ' << z(x + 0.09f, y + 0.09f)
            << "\nv " << x << ' ' << y + 0.09f << ' ' << z(x, y + 0.09f) << "\n";
        // The four vertices just written are counted back from the last one, which spares a
        // running number. The texture coordinates are the four shared ones at the top of the file.
        out << (uvs ? "f -4/1 -3/2 -2/3 -1/4\n" : "f -4 -3 -2 -1\n");
    }
    return out.str();
}

// The scene of `path` as the importer reads it with the program's steps, each part a mesh of its own,
// as the program reads scenes.
CScenePtr UnjoinedScene(const std::string& path) {
    // Follows the steps the program takes up to post-processing and stops before runs of meshes
    // are joined. Each step can fail and then gives null, which the callers check for.
    Assimp::Importer importer;
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    const aiScene* read = importer.ReadFile(path, 0);
    if (!read) return nullptr;
    // Has to run between reading and post-processing, which is why the file is first read with no
    // steps at all. The importer hands out its scene as const although it is changed in place
    // here.
    SplitMeshInstances(const_cast<aiScene*>(read));
    read = importer.ApplyPostProcessing(model_import::kModelPostProcessing);
    if (!read) return nullptr;
    std::string dump, error;
    // The importer owns the scene and frees it when this function returns. Writing it to a dump
    // and reading it back gives a copy that belongs to the caller.
    if (!model_dump::WriteSceneDump(*read, dump, error)) return nullptr;
    return model_dump::ReadSceneDump(dump.data(), dump.size(), error);
}

}  // namespace

TEST(ModelDrawing, PartsJoinedAcrossMaterialsDrawTheSamePictureAsEachPartAlone) {
    CImportedScene s;
    CPellanorView& v = s.scene.view;
    constexpr int kParts = 17500;  // more corners than a display list takes
    // The limits follow from the cycle. Materials that differ in colour alone may all join, so 2
    // meshes are allowed. Two translucent materials and an opaque one give two runs per 21 parts,
    // 17500 / 21 x 2 + 2 = 1668. Where neighbouring materials cannot join, there is one mesh for
    // each run of 7 parts, at most 2501.
    const struct {
        const char* what;
        const char* mtl;
        int materials;
        bool uvs;
        // The meshes the joined model keeps at most.
        unsigned meshes;
    } cases[] = {
        {"diffuse colours only", "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 0.7 0.2\nnewmtl m2\nKd 0.1 0.2 0.9\n", 3,
         false, 2},
        {"ambient as diffuse, shiny",
         "newmtl m0\nKd 1 0 0\nKa 1 0 0\nKs 0.5 0.5 0.5\nNs 30\nnewmtl m1\nKd 0 0.7 0.2\nKa 0 0.7 0.2\nKs 0.5 0.5 "
         "0.5\nNs 30\n",
         2, false, 2},
        {"ambient neither shared nor the diffuse colour",
         "newmtl m0\nKd 1 0 0\nKa 0.2 0.2 0\nnewmtl m1\nKd 0 0.7 0.2\nKa 0 0 0.3\n", 2, false, 2},
        {"translucent and opaque", "newmtl m0\nKd 1 0 0\nd 0.5\nnewmtl m1\nKd 0 0.7 0.2\nd 0.5\nnewmtl m2\nKd 0 0 1\n",
         3, false, kParts / 21 * 2 + 2},
        {"texture coordinates, a textured material between", "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 1 1 1\nmap_Kd t.png\n"
         "newmtl m2\nKd 0.1 0.2 0.9\n", 3, true, kParts / 7 + 1},
        {"materials that differ in more than colour", "newmtl m0\nKd 1 0 0\nNs 10\nnewmtl m1\nKd 0 0.7 0.2\nNs 20\n",
         2, false, kParts / 7 + 1},
    };
    const std::string folder = model_test::MakeTempFolder("plate");
    WritePicture(folder + "/t.png", 0xFF40C0FF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteModelText(folder + "/plate.mtl", c.mtl);
        // The position in the table goes into the name, so each case has its own path, while
        // plate.mtl is written anew for each.
        const std::string path = folder + "/plate" + std::to_string(&c - cases) + ".obj";
        WriteModelText(path, PlateObj(kParts, c.materials, c.uvs));
        auto render = [&](int i) {
            PoseForPicture(s, i, aiVector3D(1.0f, 1.0f, 1.0f), 1.6f);
            EXPECT_EQ(v.RenderScene(CPellanorView::kLayerObjects | CPellanorView::kLayerShadow, 1, 0, 0, nullptr, 0), 1);
            return s.scene.ReadRgba();
        };
        const int i = OnlyModelObject(v, path);
        CModel* model = GetCachedModel(v.Get3DO(i)->m_variation);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->IsLoaded()) << model->m_error;
        // Joined: a mesh per run of materials that draw alike.
        EXPECT_LE(model->GetScene()->mNumMeshes, c.meshes);
        EXPECT_EQ(model->GetScene()->mNumMaterials, static_cast<unsigned>(c.materials) + 1);  // and the default
        const auto joined = render(i);
        // Read after the picture because the batches are built by drawing.
        const std::size_t joinedBatches = model->m_drawBatches.size();

        CScenePtr alone = UnjoinedScene(path);
        ASSERT_NE(alone, nullptr);
        ASSERT_EQ(alone->mNumMeshes, static_cast<unsigned>(kParts));
        // The same centring and scaling that loading applies; without it the second picture would
        // show the plate in another place and size.
        CScaleMoveProcess process;
        process.Execute(alone.get());
        // The model keeps its place in the cache and gets the other scene. The move frees the
        // joined scene, so m_scene has to be pointed at the new one at once; the part table and
        // the batches describe the old meshes and must go too, or the next draw would use ranges
        // that no longer exist.
        model->m_ownedScene = std::move(alone);
        model->m_scene = model->m_ownedScene.get();
        model->m_meshParts.clear();
        model->m_drawBatchesBuilt = false;
        std::copy(process.m_extents, process.m_extents + 3, model->m_extents);
        const auto parts = render(i);
        // Each part drawn alone (the program's batches join parts of one material only).
        EXPECT_GE(model->m_drawBatches.size(), std::max<std::size_t>(joinedBatches, kParts / 21 * 2));
        ASSERT_EQ(joined.size(), parts.size());
        std::size_t differ = 0;
        // Counts bytes, not pixels. Not one may differ: joining must give the same picture
        // exactly, not nearly.
        for (std::size_t p = 0; p < joined.size(); ++p) differ += joined[p] != parts[p];
        EXPECT_EQ(differ, 0u);
        // Two blank frames would be equal as well, so the picture has to show something.
        EXPECT_GT(Share(parts, [](int r, int g, int b) { return r < 250 || g < 250 || b < 250; }), 0.05);
    }
}

// A texture the caller binds to one material of parts joined with others (a catalogue's material map)
// parts them again in that draw only: each draw shows what the parts drawn one by one show.
TEST(ModelDrawing, JoinedPartsTakeTheTexturesACallerBindsAtEachDraw) {
    CTestScene context(160, 120);
    const std::string folder = model_test::MakeTempFolder("bound");
    WriteModelText(folder + "/plate.mtl", "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 0.7 0.2\n");
    const std::string path = folder + "/plate.obj";
    WriteModelText(path, PlateObj(1400, 2, true));
    // Both are made directly, past the cache, which would hand out one shared model. `alone` then
    // gets the unjoined scene, in the same way as in the test before.
    CModel joined(path), alone(path);
    ASSERT_TRUE(joined.IsLoaded()) << joined.m_error;
    // 1400 parts in runs of 7 make 200 changes of material, so fewer than 10 meshes means that
    // parts were joined across materials. Without that the test would show nothing.
    ASSERT_LT(joined.GetScene()->mNumMeshes, 10u);
    CScenePtr unjoined = UnjoinedScene(path);
    ASSERT_NE(unjoined, nullptr);
    CScaleMoveProcess process;
    process.Execute(unjoined.get());
    alone.m_ownedScene = std::move(unjoined);
    alone.m_scene = alone.m_ownedScene.get();
    alone.m_meshParts.clear();
    alone.m_drawBatchesBuilt = false;
    std::copy(process.m_extents, process.m_extents + 3, alone.m_extents);
    const std::vector<std::string> names = joined.GetMaterialNames();
    // The position of the name is the material's index, which is the key the map needs.
    const auto m1 = std::find(names.begin(), names.end(), "m1");
    ASSERT_NE(m1, names.end());

    static const std::uint8_t kBlue[] = {20, 40, 230, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlue);
    // The texture has a single level. The default filter asks for mipmaps, with which the texture
    // would be incomplete and drawn as if none were bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Leads from the material's index to a position in `slots`, not to a GL name.
    const std::map<int, int> map{{static_cast<int>(m1 - names.begin()), 0}};
    const std::vector<GLuint> slots{texture};
    auto picture = [&](CModel& model, bool bound) {
        // Saves the GL state that the draw and the lines below change. The matrices are not part
        // of it and are pushed on their own stacks.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        context.SetFrame(160, 120);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-1.3, 1.3, -1.0, 1.0, -5.0, 5.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glRotatef(-30.0f, 1.0f, 0.0f, 0.0f);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_TEXTURE_2D);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        model.Draw(true, 0.0f, 0.0f, 0.0f, bound ? &map : nullptr, bound ? &slots : nullptr);
        glFinish();
        std::vector<std::uint8_t> rgba = context.ReadRgba();
        glPopMatrix();
        // Each stack is popped in its own matrix mode: the modelview matrix while that mode is
        // still current, then the projection matrix.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
        return rgba;
    };
    // The first frame a context reads back is not yet the one drawn.
    picture(joined, false);
    const auto plain = picture(alone, false);
    EXPECT_GT(Share(plain, [](int r, int g, int b) { return r < 250 || g < 250 || b < 250; }), 0.05);
    // The two kinds take turns twice, so an unbound draw also comes after a bound one: parting the
    // meshes for a texture must leave nothing behind for the next draw.
    for (const bool bound : {false, true, false, true}) {
        SCOPED_TRACE(bound ? "bound" : "not bound");
        const auto fromJoined = picture(joined, bound);
        EXPECT_TRUE(fromJoined == picture(alone, bound));
        // The unbound picture must equal the plain one and the bound one must not, or the texture
        // would never have reached the surface.
        EXPECT_EQ(fromJoined != plain, bound);
    }
    glDeleteTextures(1, &texture);
}

namespace {

// `parts` AC3D objects of one triangle with texture coordinates, each with a copy of one material
// as the reader gives it.
std::string PartsAc3d(int parts) {
    std::ostringstream out;
    out << "AC3Db\nMATERIAL \"m\" rgb 0.8 0.3 0.2  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
           "OBJECT world\nkids "
        << parts << '\n';
    // Parts lie 60 to a row. Every object has three vertices of its own and one surface whose
    // lines give a vertex index, counted from zero, and its texture coordinates. The "kids" number
    // in the head must be the number of objects written here.
    for (int i = 0; i < parts; ++i)
        out << "OBJECT poly\nname \"p" << i << "\"\nnumvert 3\n" << i % 60 << ' ' << i / 60 << " 0\n" << i % 60 + 1 << ' '
            << i / 60 << " 0\n" << i % 60 << ' ' << i / 60 + 1 << " 0.5\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 1 0\n"
            << "2 0 1\nkids 0\n";
    return out.str();
}

// `parts` glTF meshes of one triangle, each drawn by a node of its own, cycling `materials` materials
// that differ in their base colour; with texture coordinates where `uvs`. The buffer is `bin`.
std::string PartsGltf(int parts, int materials, bool uvs, const std::string& bin) {
    // One buffer holds three blocks: all positions, then all normals, then the texture coordinates
    // if asked for. A part takes 9 floats or 36 bytes in each of the first two and 6 floats or 24
    // bytes in the third. With 3000 parts the normals start at byte 108,000 and the texture
    // coordinates at 216,000.
    std::vector<float> data;
    for (int i = 0; i < parts; ++i) {
        const float x = static_cast<float>(i % 60), y = static_cast<float>(i / 60);
        data.insert(data.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0.5f});
    }
    const std::size_t normals = data.size() * 4;
    for (int i = 0; i < parts * 3; ++i) data.insert(data.end(), {0, 0.3f, 0.95f});
    const std::size_t texcoords = data.size() * 4;
    for (int i = 0; uvs && i < parts; ++i) data.insert(data.end(), {0, 0, 1, 0, 0, 1});
    // The buffer is written here as a side effect, while the JSON is only returned. The JSON names
    // the buffer without its folder, so the caller has to put the model file beside it.
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size() * 4);
    std::ostringstream out;
    out << "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"" << std::filesystem::path(bin).filename().string()
        << "\",\"byteLength\":" << data.size() * 4 << "}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":"
        << data.size() * 4 << "}],\"accessors\":[";
    for (int i = 0; i < parts; ++i) {
        // Each part has its accessors in a row, position, normal and perhaps texture coordinates;
        // the meshes below count on that order. All positions state the same bounds, which hold
        // for up to 3660 parts, 61 rows of 60.
        out << (i ? "," : "") << "{\"bufferView\":0,\"byteOffset\":" << i * 36
            << ",\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[61,61,1]},"
            << "{\"bufferView\":0,\"byteOffset\":" << normals + i * 36 << ",\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}";
        if (uvs)
            out << ",{\"bufferView\":0,\"byteOffset\":" << texcoords + i * 24
                << ",\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}";
    }
    out << "],\"materials\":[";
    // The tens and the units of m go into blue and red, so the first 100 materials all differ:
    // number 37 has red 0.7 and blue 0.3. From 100 on the colours repeat.
    for (int m = 0; m < materials; ++m)
        out << (m ? "," : "") << "{\"pbrMetallicRoughness\":{\"baseColorFactor\":[" << (m % 10) / 10.0 << ",0.5,"
            << (m / 10 % 10) / 10.0 << ",1]}}";
    out << "],\"meshes\":[";
    // The number of accessors per part, so part i starts at per * i. With texture coordinates part
    // 2 uses accessors 6, 7 and 8, without them 4 and 5.
    const int per = uvs ? 3 : 2;
    for (int i = 0; i < parts; ++i)
        out << (i ? "," : "") << "{\"primitives\":[{\"attributes\":{\"POSITION\":" << per * i << ",\"NORMAL\":"
            << per * i + 1 << (uvs ? ",\"TEXCOORD_0\":" + std::to_string(per * i + 2) : "") << "},\"material\":"
            << i % materials << "}]}";
    out << "],\"nodes\":[";
    for (int i = 0; i < parts; ++i) out << (i ? "," : "") << "{\"mesh\":" << i << '}';
    out << "],\"scenes\":[{\"nodes\":[";
    for (int i = 0; i < parts; ++i) out << (i ? "," : "") << i;
    out << "]}],\"scene\":0}\n";
    return out.str();
}

}  // namespace

// What the program keeps of a model of many parts follows its triangles and its distinct materials:
// a few meshes and batches, each material once, however many parts its materials and texture
// coordinates come in.
TEST(ModelParts, TheProgramKeepsAMeshPerRunOfMaterialsThatDrawAlike) {
    // Enough parts that a mesh or a material kept per part would stand far above the limits of two
    // meshes and of a few materials.
    constexpr int kParts = 3000;
    const std::string folder = model_test::MakeTempFolder("many-parts");
    const struct {
        const char* what;
        std::string path;
        std::string text;
        unsigned materials;
    } cases[] = {
        {"AC3D objects, each with a copy of its material", folder + "/parts.ac", PartsAc3d(kParts), 1},
        {"glTF parts cycling 100 materials", folder + "/colours.gltf",
         PartsGltf(kParts, 100, false, folder + "/colours.bin"), 100},
        {"glTF parts with texture coordinates", folder + "/uvs.gltf", PartsGltf(kParts, 1, true, folder + "/uvs.bin"),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteModelText(c.path, c.text);
        CModel model(c.path);
        ASSERT_TRUE(model.IsLoaded()) << model.m_error;
        const aiScene* scene = model.GetScene();
        EXPECT_LE(scene->mNumMeshes, 2u);
        // The scene may list one material several times. The set counts the objects behind the
        // pointers, which is what takes up memory.
        std::set<const aiMaterial*> distinct(scene->mMaterials, scene->mMaterials + scene->mNumMaterials);
        EXPECT_LE(distinct.size(), c.materials + 1);  // with the reader's default material
        std::size_t faces = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
        // Joining may move triangles into other meshes but must not lose or double any.
        EXPECT_EQ(faces, static_cast<std::size_t>(kParts));
        // Built directly, since nothing is drawn in this test. The part table goes in with the
        // scene because a joined mesh can hold parts of several materials.
        const auto batches = BuildModelDrawBatches(scene, scene->mRootNode, &model.m_meshParts);
        EXPECT_LE(batches.size(), 2u);
    }
}

// Imported models drawn from merged vertex arrays: a model of many parts makes one batch per run of
// meshes of one material and vertex layout, and every picture is the one the faces drawn one by one
// in immediate mode gave, byte for byte, drawn directly and through display lists.
#include "engine/model/model_draw_batch.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/imported_model.h"
#include "engine/scene_test_helpers.h"

using engine_test::CTestScene;

namespace {

// Side of the square frame in pixels. ManyPartsDrawTheSamePictureAsOneMesh takes its coverage
// threshold from it: 96 * 96 / 5 = 1843 pixels.
constexpr int kSize = 96;

// Writes the text in binary mode so that its newlines stay as they are, and returns the path for
// handing straight to CModel. The stream is a temporary, closed at the end of its statement, so
// the file is complete before a loader opens it. The folder must already exist, and a file of the
// same name is replaced.
std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// `parts` objects of one triangle or quad each on a 10 x 10 grid, with normals and texture
// coordinates; `materials` > 1 alternates the objects' materials; `oneObject` puts every face in one.
std::string GridObj(int parts, int materials, bool oneObject) {
    std::ostringstream out;
    if (materials > 1) out << "mtllib grid.mtl\n";
    out << "vn 0 0.6 0.8\nvn 0.6 0 0.8\n";
    if (oneObject) out << "o all\n";
    for (int i = 0; i < parts; ++i) {
        // Column and row of the cell: part 13 sits at x = 3, y = 1. The shapes are 0.9 wide, so a
        // gap of 0.1 stays between neighbours.
        const float x = static_cast<float>(i % 10), y = static_cast<float>(i / 10);
        if (!oneObject) out << "o part" << i << "\n";
        if (materials > 1) out << "usemtl m" << i % materials << "\n";
        // The first corner's height cycles through 0, 0.3 and 0.6, so neighbouring parts are
        // tilted differently.
        out << "v " << x << ' ' << y << ' ' << (i % 3) * 0.3f << "\nv " << x + 0.9f << ' ' << y << " 0\n";
        out << "v " << x + 0.9f << ' ' << y + 0.9f << " 0.2\nv " << x << ' ' << y + 0.9f << " 0\n";
        out << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        // Every fourth part is a triangle, which the batch test counts on with (parts + 1) / 4.
        // Negative indices count back from the latest vertex, so each face finds its own four
        // corners without a running total; the normals 1 and 2 are shared by the whole file.
        if (i % 4 == 3)
            out << "f -4/-4/1 -3/-3/2 -2/-2/1\n";
        else
            out << "f -4/-4/1 -3/-3/2 -2/-2/1 -1/-1/2\n";
    }
    return out.str();
}

// Defines m0 to m2, the names GridObj writes as i % materials, so a grid that uses this library
// can ask for at most three materials. m1 alone has a highlight.
const char kGridMtl[] =
    "newmtl m0\nKd 0.9 0.2 0.1\nnewmtl m1\nKd 0.1 0.8 0.3\nKs 0.5 0.5 0.5\nNs 20\nnewmtl m2\nKd 0.2 0.3 1\n";

// Points, lines, triangles and a pentagon in one object, with vertex colours and without normals.
const char kMixedObj[] =
    "v -1 -1 0 1 0 0\nv 1 -1 0 0 1 0\nv 1 1 0 0 0 1\nv -1 1 0.5 1 1 0\nv 0 1.5 0.2 0 1 1\n"
    "v 0 0 1 1 0 1\n"
    "f 1 2 3\np 6\nl 1 5\nf 1 2 3 5 4\nl 2 4\nf 4 6 2\np 1\nf 6 5 3 2\n";

// The faces one by one in immediate mode, as models were drawn before the batches (a mesh without
// normals in its material's colour).
void DrawFacesOneByOne(CModel& model, bool useTextures) {
    const aiScene* scene = model.GetScene();
    // Both members are set on the model itself and not put back, so a later user of the same model
    // finds them changed.
    model.m_useTextures = useTextures;
    model.m_texturesByMaterial.clear();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_CURRENT_BIT | GL_POLYGON_BIT | GL_TEXTURE_BIT);
    GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Queries run at once even while a display list is being compiled, so the list records the
    // values worked out from them. The alpha read here is passed on to readMaterial for each mesh.
    glGetFloatv(GL_CURRENT_COLOR, current);
    GLint front = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &front);
    // Faces are drawn with the winding opposite to the caller's, so the caller's setting is read
    // first and restored at the end.
    glFrontFace(front == GL_CCW ? GL_CW : GL_CCW);
    if (useTextures) glDisable(GL_COLOR_MATERIAL);
    // A transparent model walks all its meshes twice, as pass 1 and then pass 2, and an opaque one
    // once as pass 0. readMaterial gets the pass number and decides whether the mesh is drawn in
    // it.
    const std::vector<int> passes = model.m_transparent ? std::vector<int>{1, 2} : std::vector<int>{0};
    for (int pass : passes)
        ForEachNodeMesh(scene, scene->mRootNode, [&](unsigned index) {
            const aiMesh* mesh = scene->mMeshes[index];
            if (!mesh || !mesh->mVertices || !model.readMaterial(mesh->mMaterialIndex, current[3], pass))
                return;
            const aiColor4D* colours = mesh->mColors[0];
            if (mesh->mNormals) {
                glEnable(GL_LIGHTING);
            } else {
                // With lighting off the material has no effect on the picture, so the current
                // colour decides. It is set from the material when textures are used and the mesh
                // brings no colours of its own; otherwise whatever was current stays.
                glDisable(GL_LIGHTING);
                if (useTextures && !colours) glColor4fv(model.m_unlitColour);
            }
            const aiVector3D* uv = mesh->mTextureCoords[0];
            // Colour tracking makes glColor overwrite material values, so in a textured draw it is
            // on just for meshes with vertex colours. Without textures the caller's setting is
            // left alone.
            if (useTextures) {
                if (colours)
                    glEnable(GL_COLOR_MATERIAL);
                else
                    glDisable(GL_COLOR_MATERIAL);
            }
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices == 0) continue;
                // The primitive is chosen face by face from the corner count, so a mesh may mix
                // them: 1 gives a point, 2 a line, 3 a triangle, and 4 or more a polygon.
                glBegin(face.mNumIndices == 1   ? GL_POINTS
                        : face.mNumIndices == 2 ? GL_LINES
                        : face.mNumIndices == 3 ? GL_TRIANGLES
                                                : GL_POLYGON);
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    const unsigned v = face.mIndices[k];
                    // A bad index drops that corner and not the whole face. OpenGL then draws what
                    // is left: a triangle with two corners gives nothing, a quad with three still
                    // gives a triangle.
                    if (v >= mesh->mNumVertices) continue;
                    // glVertex3f takes the attributes current at that moment, so they have to come
                    // first. An attribute the mesh lacks is not reset here and keeps the value of
                    // an earlier mesh, which the batched drawing has to reproduce.
                    if (colours) glColor4f(colours[v].r, colours[v].g, colours[v].b, colours[v].a);
                    if (uv) glTexCoord2f(uv[v].x, uv[v].y);
                    if (mesh->mNormals)
                        glNormal3f(mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z);
                    glVertex3f(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
                }
                glEnd();
            }
        });
    glFrontFace(front);
    glPopAttrib();
}

// A lit, textured, colour-tracking scene in which every attribute a mesh leaves current shows: the
// picture drawn directly, then compiled into a display list while drawn, then the list replayed.
std::vector<std::vector<std::uint8_t>> Pictures(CTestScene& scene, const std::function<void()>& draw) {
    static const std::uint8_t kChecker[] = {255, 255, 255, 255, 40,  90,  200, 255,
                                            200, 60,  40,  255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kChecker);
    // The default minifying filter expects mipmaps. With just one level loaded the texture would
    // be incomplete and would not be applied at all.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Saves the caller's state, but not the contents of the matrix stacks, which is why both
    // matrices are pushed separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    scene.SetFrame(kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.3, 1.3, -1.3, 1.3, -5.0, 5.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(30.0f, 1.0f, 0.4f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL a later face wins over an earlier one at the same depth, so a change in
    // drawing order can show in the picture.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The fourth component 0 makes this a direction and not a place. It is transformed by the
    // modelview matrix in force at the call, so it turns with the rotation set above.
    const GLfloat light[4] = {0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    glPointSize(3.0f);
    glColor4f(0.7f, 0.7f, 0.2f, 1.0f);
    std::vector<std::vector<std::uint8_t>> pictures;
    // Clears to opaque white, which Drawn treats as background, then paints and stores the pixels.
    // Each shot adds one picture, so the result holds the direct drawing at 0, the drawing made
    // while compiling at 1 and the replay at 2.
    auto shot = [&](const std::function<void()>& paint) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        paint();
        glFinish();
        pictures.push_back(scene.ReadRgba());
    };
    // The first frame a context reads back is not yet the one drawn.
    shot([] {});
    // Drops the warm-up picture so that index 0 is the direct drawing.
    pictures.clear();
    shot(draw);
    const GLuint list = glGenLists(1);
    shot([&] {
        glNewList(list, GL_COMPILE_AND_EXECUTE);
        draw();
        glEndList();
    });
    // The list is replayed without calling draw again, so this picture depends entirely on what
    // was recorded. Vertex array data is copied into a list when it is compiled, not read at
    // replay.
    shot([&] { glCallList(list); });
    glDeleteLists(list, 1);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glDeleteTextures(1, &texture);
    return pictures;
}

// Counts the pixels that differ from the white background in red, green or blue; alpha is ignored.
// The tests use it to make sure that two equal pictures are not merely two empty ones.
std::size_t Drawn(const std::vector<std::uint8_t>& rgba) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        count += rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255;
    return count;
}

}  // namespace

// Checks how many batches come out and that none of the geometry is lost or doubled. With three
// materials in turn, 30 parts give 30 batches and not 3: only neighbours in drawing order merge,
// so meshes are not regrouped by material.
TEST(ModelDrawBatches, MeshesMergeInRunsOfOneMaterialAndLayout) {
    CTestScene context;
    const std::string folder = model_test::MakeTempFolder("batches");
    WriteFile(folder, "grid.mtl", kGridMtl);
    const struct {
        const char* name;
        int parts, materials;
        std::size_t batches;
    } cases[] = {
        {"one material", 30, 1, 1},
        {"materials in turn", 30, 3, 30},
        {"one part", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model(WriteFile(folder, "grid.obj", GridObj(c.parts, c.materials, false)));
        ASSERT_TRUE(model.IsLoaded());
        // The expected batch counts hold only if the importer keeps one mesh per part, so this is
        // settled first.
        ASSERT_EQ(model.GetScene()->mNumMeshes, static_cast<unsigned>(c.parts));
        const auto batches = BuildModelDrawBatches(model.GetScene(), model.GetScene()->mRootNode);
        ASSERT_EQ(batches.size(), c.batches);
        // Every face is drawn once, quads as polygons of their own and triangles in one run.
        std::size_t corners = 0, polygons = 0;
        for (const CModelDrawBatch& batch : batches)
            for (const CModelDrawRun& run : batch.m_runs) {
                corners += static_cast<std::size_t>(run.m_count);
                polygons += run.m_mode == GL_POLYGON;
            }
        // Triangles are parts 3, 7, 11 and so on. For 30 parts that is 31 / 4 = 7 triangles and 23
        // quads, so 3 * 7 + 4 * 23 = 113 corners and 23 polygon runs; for one part it is 0
        // triangles and 4 corners.
        const int triangles = (c.parts + 1) / 4;
        EXPECT_EQ(corners, static_cast<std::size_t>(3 * triangles + 4 * (c.parts - triangles)));
        EXPECT_EQ(polygons, static_cast<std::size_t>(c.parts - triangles));
        // A batch of one mesh draws from the mesh's own arrays.
        if (c.batches == static_cast<std::size_t>(c.parts)) EXPECT_NE(batches[0].m_mesh, nullptr);
        // A merged batch belongs to no single mesh, so m_mesh is null. The check on parts keeps
        // out the one-part case, where one batch is also one mesh.
        if (c.batches == 1 && c.parts > 1) EXPECT_EQ(batches[0].m_mesh, nullptr);
    }
}

// m_mesh is set only when a mesh's arrays can be drawn from start to end as they are. One repeated
// vertex anywhere breaks that, so the first, a middle and the last face are each tried.
TEST(ModelDrawBatches, OneMeshLendsItsArraysOnlyWhileItsFacesTakeItsVerticesInOrder) {
    const std::string folder = model_test::MakeTempFolder("inorder");
    CModel model(WriteFile(folder, "whole.obj", GridObj(40, 1, true)));
    ASSERT_TRUE(model.IsLoaded());
    ASSERT_EQ(model.GetScene()->mNumMeshes, 1u);
    aiMesh& mesh = *model.GetScene()->mMeshes[0];
    // The face whose second corner takes the first vertex again (none: the file as it is).
    const struct {
        const char* name;
        int face;
    } cases[] = {{"in order", -1}, {"first face", 0}, {"halfway", 20}, {"last face", 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points into the loaded scene, so writing through it changes the mesh the batches are
        // built from. The old index is put back at the end of each round, so every case starts
        // from the untouched order.
        unsigned* at = c.face < 0 ? nullptr : &mesh.mFaces[c.face].mIndices[1];
        const unsigned saved = at ? std::exchange(*at, 0u) : 0u;
        const auto batches = BuildModelDrawBatches(model.GetScene(), model.GetScene()->mRootNode);
        ASSERT_EQ(batches.size(), 1u);
        const CModelDrawBatch& batch = batches[0];
        EXPECT_EQ(batch.m_mesh != nullptr, at == nullptr);
        // Drawn in order, the arrays give every face's corners.
        std::size_t corner = 0;
        // The corner number runs on across faces and does not restart: quads 0 to 2 take corners 0
        // to 11, triangle 3 takes 12 to 14, and face 4 begins at 15. The same check fits both lent
        // arrays and those built for the batch.
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k, ++corner) {
                const unsigned v = mesh.mFaces[f].mIndices[k];
                ASSERT_TRUE(batch.Positions()[corner] == mesh.mVertices[v]) << "face " << f;
                ASSERT_TRUE(batch.Normals()[corner] == mesh.mNormals[v]) << "face " << f;
                ASSERT_TRUE(batch.Uvs()[corner] == mesh.mTextureCoords[0][v]) << "face " << f;
            }
        if (at) *at = saved;
    }
}

// The same 60 shapes are loaded once as 60 meshes and once as a single mesh, so any difference
// comes from merging. All three pictures are compared, display lists included.
TEST(ModelDrawBatches, ManyPartsDrawTheSamePictureAsOneMesh) {
    CTestScene context(kSize, kSize);
    const std::string folder = model_test::MakeTempFolder("parts");
    CModel parts(WriteFile(folder, "parts.obj", GridObj(60, 1, false)));
    CModel whole(WriteFile(folder, "whole.obj", GridObj(60, 1, true)));
    ASSERT_TRUE(parts.IsLoaded() && whole.IsLoaded());
    ASSERT_EQ(parts.GetScene()->mNumMeshes, 60u);
    ASSERT_EQ(whole.GetScene()->mNumMeshes, 1u);
    const auto many = Pictures(context, [&] { parts.Draw(false, 0, 0, 0, nullptr, nullptr); });
    const auto one = Pictures(context, [&] { whole.Draw(false, 0, 0, 0, nullptr, nullptr); });
    EXPECT_GT(Drawn(one[0]), std::size_t(kSize * kSize / 5));
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(many[i] == one[i]) << "picture " << i;
}

TEST(ModelDrawBatches, PicturesAreThoseOfTheFacesDrawnOneByOne) {
    CTestScene context(kSize, kSize);
    const std::string folder = model_test::MakeTempFolder("facewise");
    WriteFile(folder, "grid.mtl", kGridMtl);
    const std::string grid = WriteFile(folder, "grid.obj", GridObj(40, 1, false));
    const std::string coloured = WriteFile(folder, "coloured.obj", GridObj(40, 3, false));
    const std::string mixed = WriteFile(folder, "mixed.obj", kMixedObj);
    const std::string whole = WriteFile(folder, "whole.obj", GridObj(40, 1, true));
    // Each case may change the loaded scene before it is drawn (and undoes it afterwards).
    using CChange = std::function<std::function<void()>(aiScene&)>;
    const CChange none = [](aiScene&) { return [] {}; };
    // Indices out of range: the triangle they cut is not drawn, the quad becomes a triangle.
    const CChange outOfRange = [](aiScene& scene) {
        std::vector<std::pair<unsigned*, unsigned>> saved;
        for (unsigned m = 0; m < scene.mNumMeshes; m += 2) {
            aiFace& face = scene.mMeshes[m]->mFaces[0];
            saved.emplace_back(&face.mIndices[1], face.mIndices[1]);
            // Seven past the end of the mesh's vertices: a quad's mesh of four vertices gets index
            // 11, and its polygon is left with corners 0, 2 and 3.
            face.mIndices[1] = scene.mMeshes[m]->mNumVertices + 7;
        }
        // The list is captured by value because the local one is gone by the time the undo runs.
        return [saved] {
            for (auto [at, value] : saved) *at = value;
        };
    };
    // Meshes without colours, texture coordinates or normals between meshes with them go on with what
    // the mesh before left current.
    const CChange gaps = [](aiScene& scene) {
        std::vector<std::function<void()>> undo;
        // The three strides overlap to give different mixtures: mesh 1 loses its texture
        // coordinates, mesh 2 loses its normals and gains colours, and mesh 7 loses both
        // coordinates and normals and gets no colours.
        for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
            aiMesh* mesh = scene.mMeshes[m];
            if (m % 3 == 1 && mesh->mTextureCoords[0]) {
                // The array is detached and not freed. The undo gives it back to the mesh, whose
                // destructor then releases it.
                aiVector3D* uv = std::exchange(mesh->mTextureCoords[0], nullptr);
                undo.push_back([mesh, uv] { mesh->mTextureCoords[0] = uv; });
            }
            if (m % 5 == 2 && mesh->mNormals) {
                aiVector3D* normals = std::exchange(mesh->mNormals, nullptr);
                undo.push_back([mesh, normals] { mesh->mNormals = normals; });
            }
            if (m % 2 == 0 && !mesh->mColors[0]) {
                auto* colours = new aiColor4D[mesh->mNumVertices];
                for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                    colours[v] = aiColor4D(0.1f * (m % 10), v % 2 ? 0.9f : 0.2f, 0.5f, 1.0f);
                mesh->mColors[0] = colours;
                // These colours were allocated here, so they are freed here. The pointer must be
                // cleared as well, or the mesh's destructor would delete the array a second time.
                undo.push_back([mesh] {
                    delete[] mesh->mColors[0];
                    mesh->mColors[0] = nullptr;
                });
            }
        }
        return [undo] {
            for (const auto& step : undo) step();
        };
    };
    // One mesh whose faces took its vertices in order until a face halfway takes the first vertex again.
    const CChange reused = [](aiScene& scene) {
        const aiMesh& mesh = *scene.mMeshes[0];
        // For the 40 faces of the whole grid this is face 20, so the batch builder meets the
        // repeated vertex after a long stretch in order.
        unsigned* at = &mesh.mFaces[mesh.mNumFaces / 2].mIndices[1];
        const unsigned saved = std::exchange(*at, 0u);
        return [at, saved] { *at = saved; };
    };
    const struct {
        const char* name;
        std::string path;
        bool useTextures;
        CChange change;
    } cases[] = {
        {"many parts", grid, false, none},
        {"many parts, textured draw", grid, true, none},
        {"materials in turn", coloured, false, none},
        {"points, lines and polygons with colours", mixed, true, none},
        {"points, lines and polygons, colour material", mixed, false, none},
        {"indices out of range", grid, false, outOfRange},
        {"attributes missing between meshes", coloured, false, gaps},
        {"attributes missing between meshes, textured draw", coloured, true, gaps},
        {"one mesh, a vertex taken again halfway", whole, false, reused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model(c.path);
        ASSERT_TRUE(model.IsLoaded());
        // The change is in place before the model is first drawn, so anything Draw builds from the
        // scene already includes it. GetScene gives a const scene, hence the cast.
        const auto undo = c.change(*const_cast<aiScene*>(model.GetScene()));
        // Draw goes first, because DrawFacesOneByOne changes m_useTextures and empties
        // m_texturesByMaterial on the same model. The undo waits until both have drawn the changed
        // scene.
        const auto batched = Pictures(context, [&] { model.Draw(c.useTextures, 0, 0, 0, nullptr, nullptr); });
        const auto facewise = Pictures(context, [&] { DrawFacesOneByOne(model, c.useTextures); });
        undo();
        // Guards against two blank pictures passing as equal.
        EXPECT_GT(Drawn(facewise[0]), std::size_t(100));
        for (std::size_t i = 0; i < facewise.size(); ++i)
            EXPECT_TRUE(batched[i] == facewise[i]) << "picture " << i;
    }
}

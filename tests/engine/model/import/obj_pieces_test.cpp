// OBJ files of very many objects are read in pieces where the pieces give the scene the whole file
// gives: the plan refuses every file whose reading the pieces could change, and a file read in pieces
// comes out mesh for mesh, material for material as the same file read whole.
#include "engine/model/import/obj_pieces.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/import/obj_object_lines.h"
#include "engine/model/scene_test_helpers.h"
#include "support/text_mutations.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Text(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

CObjPieces PlanOf(const std::vector<unsigned char>& bytes, std::size_t objects, std::size_t perPiece) {
    return CObjPieces::Plan(bytes.data(), bytes.size(), objects, perPiece);
}

// Objects of quads and triangles on their own vertices, counted back from the last one, and normals
// given by number; from `namedFrom` on, materials of the library and unknown ones take turns, also
// after an object's faces; empty objects, smoothing lines, comments, and vertex, normal and texture
// lines no face uses.
struct CManyObjects {
    int objects = 1200;
    int namedFrom = 400;
    bool normals = false;  // faces name normals, most of them one of six shared at the top
    const char* lineEnd = "\n";
};

std::string ManyObjects(const CManyObjects& form) {
    std::ostringstream out;
    const std::string n = form.lineEnd;
    out << "# many objects" << n << "mtllib many.mtl" << n << "vt 0.5 0.5" << n;
    for (int i = 0; i < 6; ++i) out << "vn " << (i == 0) << ' ' << (i == 1) << ' ' << (i >= 2) << n;
    for (int i = 0; i < form.objects; ++i) {
        out << "o part" << i << n;
        if (i % 50 == 7) continue;  // empty
        const int x = i % 40 - 20, y = i / 40;
        out << "v " << x << ' ' << y << " 0" << n << "v " << x + 1 << ' ' << y << " -0.5" << n << "v " << x
            << ' ' << y + 1 << " 0" << n << "v " << x + 1 << ' ' << y + 1 << " 0.25" << n;
        if (i % 9 == 3) out << "vn 0 0 -1" << n << "s 1" << n;
        if (i >= form.namedFrom && i % 3 == 0) out << "usemtl " << (i % 2 ? "red" : "unknown") << i % 4 << n;
        if (i % 2 == 0) {
            if (form.normals)
                out << "f -4//1 -3//2 -2//" << (i % 9 == 3 ? "-1" : "3") << " -1//1" << n;
            else
                out << "f -4 -3 -2 -1" << n;
        } else {
            out << "f -4" << (form.normals ? "//4" : "") << " -3" << (form.normals ? "//4" : "") << " -2"
                << (form.normals ? "//5" : "") << n;
        }
        if (i >= form.namedFrom && i % 5 == 1) out << "usemtl red" << i % 3 << n;
        if (i % 11 == 0) out << "# after part " << i << n << "f -1" << (form.normals ? "//2" : "") << " -2"
                             << (form.normals ? "//2" : "") << " -3" << (form.normals ? "//2" : "") << n;
    }
    out << "vt 0 1" << n;
    return out.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string MaterialName(const aiMaterial* material) {
    aiString name;
    material->Get(AI_MATKEY_NAME, name);
    return name.C_Str();
}

// Reads `path` whole and at `perPiece` objects a piece and expects the same scene, or the same
// failure. Returns whether the second read was in pieces.
bool ExpectSameScene(const std::string& path, std::size_t perPiece) {
    Assimp::Importer wholeImporter, piecesImporter;
    std::string wholeError, piecesError;
    bool inPieces = false;
    const aiScene* whole = model_import::ReadModelFile(wholeImporter, path, wholeError,
                                                       EJoinedParts::kFreed, 0);
    const aiScene* pieces = model_import::ReadModelFile(piecesImporter, path, piecesError,
                                                        EJoinedParts::kFreed, perPiece, &inPieces);
    EXPECT_EQ(pieces != nullptr, whole != nullptr) << wholeError << " / " << piecesError;
    if (!whole || !pieces) {
        EXPECT_EQ(piecesError, wholeError);
        return inPieces;
    }
    model_test::ExpectSameMeshes(*pieces, *whole);
    EXPECT_EQ(model_test::NodeTree(pieces->mRootNode), model_test::NodeTree(whole->mRootNode));
    EXPECT_EQ(std::string(pieces->mRootNode->mName.C_Str()), whole->mRootNode->mName.C_Str());
    for (unsigned m = 0; m < pieces->mNumMeshes && m < whole->mNumMeshes; ++m)
        EXPECT_EQ(std::string(pieces->mMeshes[m]->mName.C_Str()), whole->mMeshes[m]->mName.C_Str()) << m;
    EXPECT_EQ(pieces->mNumMaterials, whole->mNumMaterials);
    for (unsigned m = 0; m < pieces->mNumMaterials && m < whole->mNumMaterials; ++m) {
        EXPECT_EQ(MaterialName(pieces->mMaterials[m]), MaterialName(whole->mMaterials[m])) << m;
        aiColor3D a, b;
        pieces->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, a);
        whole->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, b);
        EXPECT_EQ(a, b) << m;
    }
    return inPieces;
}

// How many pieces the program would read `text` in, at `perPiece` objects a piece.
std::size_t PiecesOf(const std::string& text, std::size_t perPiece) {
    std::vector<unsigned char> bytes = Bytes(text);
    const std::size_t objects = RewriteObjObjectLines(bytes);
    return PlanOf(bytes, objects, perPiece).Count();
}

}  // namespace

TEST(ObjPieces, PlannedOnlyWhereThePiecesReadAsTheWholeFile) {
    // Object lines as the rewrite leaves them; one object a piece.
    const std::string good = "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nf -3 -2 -1\n";
    struct {
        const char* what;
        std::string file;
        std::size_t pieces;
    } cases[] = {
        {"plain", good, 2},
        {"normals named", "vn 0 0 1\ng a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\ng b\n", 2},
        {"texture lines no face names", "vt 0 0\nvt 1 1 1\ng a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng b\n", 2},
        {"CR LF", "g a\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\ng b\r\n", 2},
        {"a single piece", good, 0},  // planned at two objects a piece below
        {"faces before the first object", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a\ng b\n", 0},
        {"texture coordinates on faces", "v 0 0 0\nvt 0 0\ng a\nf 1/1 1/1 1/1\ng b\n", 0},
        {"a vertex defined after its face", "g a\nf 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng b\n", 0},
        {"index zero", "v 0 0 0\ng a\nf 0 1 1\ng b\n", 0},
        {"a leading zero", "v 0 0 0\ng a\nf 01 1 1\ng b\n", 0},
        {"counting back too far", "v 0 0 0\ng a\nf -2 -1 -1\ng b\n", 0},
        {"faces of two forms", "v 0 0 0\nvn 0 0 1\ng a\nf 1 1//1 1\ng b\n", 0},
        {"two corners", "v 0 0 0\ng a\nf 1 1\ng b\n", 0},
        {"a comment on a face", "v 0 0 0\ng a\nf 1 1 1 # x\ng b\n", 0},
        {"a vertex colour", "v 0 0 0 1 0 0\ng a\nf 1 1 1\ng b\n", 0},
        {"a weighted vertex", "v 0 0 0 1\ng a\nf 1 1 1\ng b\n", 0},
        {"a vertex the reader leaves out", "v 0 0 .5\ng a\nf 1 1 1\ng b\n", 0},
        {"a texture line the reader refuses", "vt 0\ng a\ng b\n", 0},
        {"a parameter vertex", "vp 0 0\ng a\ng b\n", 0},
        {"a line element", "v 0 0 0\ng a\nl 1 1\ng b\n", 0},
        {"a point element", "v 0 0 0\ng a\np 1\ng b\n", 0},
        {"an object line left as it was", "g a\no\ng b\n", 0},
        {"an indented line", "g a\n v 0 0 0\ng b\n", 0},
        {"a library after a material", "usemtl x\nmtllib a.mtl\ng a\ng b\n", 0},
        {"a library among the objects", "g a\nmtllib a.mtl\ng b\n", 0},
        {"a material name of two words", "g a\nusemtl red one\ng b\n", 0},
        {"a material line without a name", "g a\nusemtl\ng b\n", 0},
        {"a merging group", "g a\nmg 1\ng b\n", 0},
        {"a NUL byte", std::string("g a\n#\0\ng b\n", 11), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> bytes = Bytes(c.file);
        const std::size_t perPiece = c.what == std::string("a single piece") ? 2 : 1;
        EXPECT_EQ(PlanOf(bytes, 2, perPiece).Count(), c.pieces);
    }
    // Files of many materials or material libraries.
    std::string named = "g a\n";
    for (std::size_t i = 0; i <= kObjPieceMaxMaterials; ++i) named += "usemtl m" + std::to_string(i) + "\n";
    EXPECT_EQ(PlanOf(Bytes(named + "g b\n"), 2, 1).Count(), 0u);
    named.erase(named.rfind("usemtl"));
    EXPECT_EQ(PlanOf(Bytes(named + "g b\n"), 2, 1).Count(), 2u);
    std::string libraries;
    for (std::size_t i = 0; i <= kObjPieceMaxLibraries; ++i) libraries += "mtllib a.mtl\n";
    EXPECT_EQ(PlanOf(Bytes(libraries + good.substr(13)), 2, 1).Count(), 0u);
    EXPECT_EQ(PlanOf(Bytes(libraries.substr(13) + good.substr(13)), 2, 1).Count(), 2u);
    // Fewer objects than two pieces' worth.
    EXPECT_EQ(PlanOf(Bytes(good), 1, 1).Count(), 0u);
    EXPECT_EQ(PlanOf(Bytes(good), 2, 0).Count(), 0u);
}

// A piece stands on its own: the material library and the materials named before it at its top, the
// vertices and normals its faces use, numbered from one, then its objects.
TEST(ObjPieces, APieceCarriesWhatItsObjectsUse) {
    const std::string file =
        "mtllib a.mtl\r\nvn 0 0 1\r\nvn 0 1 0\r\nusemtl blue\r\n"
        "g a\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1//1 2//1 3//1\r\nusemtl red\r\n"
        "g b\r\n# b's\r\nv 5 0 0\r\nv 6 0 0\r\nv 5 1 0\r\ns 1\r\nf -3//2 5//2 6//-1\r\nusemtl green\r\n"
        "g c\r\nf 4//1 6//1 5//1\r\n";
    const std::vector<unsigned char> bytes = Bytes(file);
    const CObjPieces pieces = PlanOf(bytes, 3, 1);
    ASSERT_EQ(pieces.Count(), 3u);
    std::vector<unsigned char> piece;
    pieces.Build(0, piece);
    EXPECT_EQ(Text(piece),
              "mtllib a.mtl\nusemtl blue\nusemtl blue\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n"
              "g a\nf 1//1 2//1 3//1\nusemtl red\n");
    pieces.Build(1, piece);
    EXPECT_EQ(Text(piece),
              "mtllib a.mtl\nusemtl blue\nusemtl red\nusemtl red\nv 5 0 0\nv 6 0 0\nv 5 1 0\nvn 0 1 0\n"
              "g b\ns 1\nf 1//1 2//1 3//1\nusemtl green\n");
    pieces.Build(2, piece);
    EXPECT_EQ(Text(piece),
              "mtllib a.mtl\nusemtl blue\nusemtl red\nusemtl green\nusemtl green\nv 5 0 0\nv 6 0 0\n"
              "v 5 1 0\nvn 0 0 1\ng c\nf 1//1 3//1 2//1\n");

    // Before any material is named, a piece names none either.
    const std::vector<unsigned char> plain = Bytes("v 0 0 0\ng a\nf 1 1 1\ng b\nusemtl x\nf 1 1 1\n");
    const CObjPieces unnamed = PlanOf(plain, 2, 1);
    ASSERT_EQ(unnamed.Count(), 2u);
    unnamed.Build(1, piece);
    EXPECT_EQ(Text(piece), "v 0 0 0\ng b\nusemtl x\nf 1 1 1\n");
}

// The same file, read whole and in pieces, in the forms the pieces take.
TEST(ObjPieces, ThePiecesGiveTheSceneOfTheWholeFile) {
    const std::string folder = model_test::MakeTempFolder("objpieces");
    WriteFile(folder + "/many.mtl", "newmtl red1\nKd 1 0 0\nnewmtl red2\nKd 0.5 0 0\nnewmtl unknown0\nKd 0 0 1\n");
    struct {
        const char* what;
        CManyObjects form;
    } cases[] = {
        {"materials from the middle on", {}},
        {"materials from the start", {1200, 0, false, "\n"}},
        {"no materials", {1200, 5000, false, "\n"}},
        {"normals", {1200, 400, true, "\n"}},
        {"CR LF", {1200, 400, true, "\r\n"}},
        {"at most sixteen pieces", {3000, 100, false, "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/many.obj";
        const std::string text = ManyObjects(c.form);
        WriteFile(path, text);
        // Whole pieces only (a remainder goes into the last), sixteen at most.
        const std::size_t perPiece = std::max<std::size_t>(150, (c.form.objects + 15) / 16);
        EXPECT_EQ(PiecesOf(text, 150), c.form.objects / perPiece);
        EXPECT_TRUE(ExpectSameScene(path, 150));
    }
    // A library that is missing.
    std::string text = ManyObjects({});
    text.replace(text.find("many.mtl"), 8, "none.mtl");
    WriteFile(folder + "/lone.obj", text);
    EXPECT_TRUE(ExpectSameScene(folder + "/lone.obj", 150));
    EXPECT_FALSE(ExpectSameScene(folder + "/lone.obj", 0));
    // A library of more materials than pieces take.
    std::string library;
    for (std::size_t i = 0; i <= kObjPieceMaxMaterials; ++i) library += "newmtl x" + std::to_string(i) + "\n";
    WriteFile(folder + "/none.mtl", library);
    EXPECT_FALSE(ExpectSameScene(folder + "/lone.obj", 150));
    std::remove((folder + "/none.mtl").c_str());
    // One object beyond whole pieces goes into the last piece: alone it would make a piece of one mesh,
    // which does not join, and the whole file would be read again.
    text += "o last\nusemtl other\nf -1 -2 -3\n";
    WriteFile(folder + "/lone.obj", text);
    EXPECT_EQ(PiecesOf(text, 150), 8u);
    EXPECT_TRUE(ExpectSameScene(folder + "/lone.obj", 150));
}

// Damaged files that the plan still takes read in pieces as they read whole: the same scene or the
// same refusal.
TEST(ObjPieces, DamagedFilesReadInPiecesAsTheyReadWhole) {
    const std::string folder = model_test::MakeTempFolder("objpiecesdamaged");
    WriteFile(folder + "/many.mtl", "newmtl red1\nKd 1 0 0\nnewmtl unknown0\nKd 0 0 1\n");
    const std::string good[] = {ManyObjects({1100, 300, true, "\n"}), ManyObjects({1100, 300, false, "\r\n"})};
    std::mt19937 random(20261217);
    int planned = 0, inPieces = 0;
    for (int i = 0; i < 800; ++i) {
        std::string text = good[i % 2];
        MutateText(text, random, " \n/-#0123456789fgvnsu");
        if (PiecesOf(text, 100) < 2) continue;
        ++planned;
        SCOPED_TRACE(i);
        const std::string path = folder + "/many.obj";
        WriteFile(path, text);
        inPieces += ExpectSameScene(path, 100);
    }
    EXPECT_GT(planned, 20);
    EXPECT_GT(inPieces, 15);
}

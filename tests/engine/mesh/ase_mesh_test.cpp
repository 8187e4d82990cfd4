/*
 * Tests the ASE text loader and the mesh model built on it, starting from one triangle fixture
 * that the tests edit as text. Direct loads go through Load into a Loaded, which owns the returned
 * arrays, while the model tests use CMeshModel. Besides the expected values, they check that
 * damaged input gives an error code without handing out a mesh, and that vertex numbers agree with
 * sscanf.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/mesh/ase_mesh.h"
#include "engine/mesh/mesh_model.h"

namespace {

// Binary mode keeps the tabs and line ends exactly as stored, which matters because the record
// prefixes include tabs. A file that cannot be opened gives an empty string.
std::string Fixture() {
    std::ifstream in(std::string(LUMIVEX_TEST_DATA) + "/engine/mesh/fixtures/triangle.ase", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Owns the arrays the loader allocates, so it must not be copied: both copies would free the same
// pointers. The null initial values let the destructor run after a refused load too.
struct Loaded {
    Vec3* v = nullptr;
    Vec3* n = nullptr;
    float* tv = nullptr;
    int* tf = nullptr;
    int* f = nullptr;
    int* m = nullptr;
    unsigned nv = 0, nf = 0;
    int result = 0;
    ~Loaded() {
        std::free(v);
        std::free(n);
        std::free(tv);
        std::free(tf);
        std::free(f);
        std::free(m);
    }
};

// Fills the caller's object by reference, so no copy of the owning pointers is made.
void Load(const std::string& text, int mode, int flip, Loaded& out) {
    out.result = LoadAseText(text.data(), text.size(), &out.v, &out.n, &out.tv, &out.tf, &out.nv, &out.f, &out.nf,
                             &out.m, mode, flip);
}

}  // namespace

TEST(AseMesh, ReadsTheMeshWithClampedTextureAndMaterial) {
    Loaded a;
    Load(Fixture(), 1, 0, a);
    ASSERT_EQ(a.result, kAseOk);
    ASSERT_EQ(a.nv, 3u);
    ASSERT_EQ(a.nf, 1u);
    EXPECT_FLOAT_EQ(a.v[2].z, 0.5f);
    EXPECT_EQ(a.f[0], 0);
    EXPECT_EQ(a.f[2], 2);
    EXPECT_EQ(a.m[0], 3);
    // Texture coordinates are stored as u, v pairs, so the even indices are u.
    EXPECT_FLOAT_EQ(a.tv[0], 1.0f);  // u 1.5 clamped
    EXPECT_FLOAT_EQ(a.tv[2], 0.0f);  // u -0.2 clamped
    EXPECT_FLOAT_EQ(a.n[1].y, 1.0f); // corner normals in mode 1
}

TEST(AseMesh, FlipReversesWindingAndMirrorsV) {
    Loaded a;
    Load(Fixture(), 2, 1, a);
    ASSERT_EQ(a.result, kAseOk);
    EXPECT_EQ(a.f[0], 2);
    EXPECT_EQ(a.f[1], 1);
    EXPECT_EQ(a.f[2], 0);
    // Flipping changes v as well as the corner order, which turns from 0, 1, 2 into 2, 1, 0.
    EXPECT_FLOAT_EQ(a.tv[1], 0.75f);
    // Mode 2: the mean of the three corner normals, not normalised.
    EXPECT_FLOAT_EQ(a.n[0].x, 1.0f / 3);
    EXPECT_FLOAT_EQ(a.n[0].z, 1.0f / 3);
}

// Damaged files are refused with a code, never read past their arrays.
TEST(AseMesh, MalformedMeshesAreRefused) {
    const std::string good = Fixture();
    // Changes the first match in a fresh copy of the fixture. If the text is not found, find
    // returns npos and std::string::replace throws, so an edited fixture cannot leave a case
    // silently undamaged.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string cases[] = {
        replace("A: 0 B: 1 C: 2", "A: 0 B: 7 C: 2"),             // vertex index past the array
        replace("*MESH_TFACE 0\t0\t1\t2", "*MESH_TFACE 0\t0\t-1\t2"), // negative texture index
        replace("\t\t\t*MESH_VERTEX 1", "   *MESH_VERTEX 1"),      // spaces instead of tabs: record missing
        replace("*MESH_NUMVERTEX 3", "*MESH_NUMVERTEX -5"),
        replace("*MESH_NUMFACES 1", "*MESH_NUMFACES 999999999"),
        replace("*MESH_NUMVERTEX 3", "*MESH_NUMVERTEX 0"),
        good.substr(0, good.size() / 2),                          // cut short
        "",
    };
    for (const std::string& text : cases) {
        Loaded a;
        Load(text, 1, 0, a);
        EXPECT_EQ(a.result, kAseMalformed) << text.substr(0, 80);
        // A refused load leaves the caller nothing to free: the pointer is still null and the face
        // count zero.
        EXPECT_EQ(a.v, nullptr);
        EXPECT_EQ(a.nf, 0u);
    }
    Loaded missing;
    missing.result = LoadAseFile("/nonexistent/x.ase", &missing.v, &missing.n, &missing.tv, &missing.tf, &missing.nv,
                                 &missing.f, &missing.nf, &missing.m, 0, 0);
    EXPECT_EQ(missing.result, kAseCannotOpen);
    // Empty text with valid outputs is kAseMalformed, as in the table above, so this different
    // code shows that null outputs are reported ahead of the text's faults.
    EXPECT_EQ(LoadAseText("", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
              kAseNullOutput);
}

// Bounded deterministic mutations of the fixture: every result is a known code and an accepted mesh's
// indices stay inside its arrays (run under AddressSanitizer in the sanitizer build).
TEST(AseMesh, MutatedFilesNeverReadOutOfBounds) {
    const std::string good = Fixture();
    // The fixed seed and plain remainders, instead of library distributions, repeat the same edits
    // on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    const char alphabet[] = "0123456789-.\t :ABC*\n";
    for (int round = 0; round < 3000; ++round) {
        std::string s = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t pos = rng() % s.size();
            switch (rng() % 3) {
                // The -1 leaves out the string's terminating zero.
                case 0: s[pos] = alphabet[rng() % (sizeof(alphabet) - 1)]; break;
                // erase stops at the end of the string, so a count reaching past it is harmless.
                case 1: s.erase(pos, 1 + rng() % 8); break;
                default: s.insert(pos, 1, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
            }
            // An erase can empty the string, and the next edit's remainder by s.size() would then
            // divide by zero.
            if (s.empty()) s = "x";
        }
        for (int mode = 0; mode < 3; ++mode) {
            CMeshModel mesh;
            const int r = mesh.LoadText(s.data(), s.size(), mode, 2);
            ASSERT_TRUE(r == kAseOk || r == kAseMalformed) << r;
            if (r != kAseOk) {
                EXPECT_EQ(mesh.FaceCount(), 0u);
                continue;
            }
            // As unsigned, a negative index becomes a huge number, so one comparison checks both
            // ends of the range.
            for (unsigned i = 0; i < mesh.FaceCount() * 3; ++i) ASSERT_LT(static_cast<unsigned>(mesh.Faces()[i]), mesh.VertexCount());
        }
    }
}

TEST(MeshModel, NormaliseFitSwapAndSort) {
    // A cube of side 4 centred at (10, 0, 0): two faces are enough to span it.
    std::string text = Fixture();
    auto put = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    // These corners span 8 to 12 in x and -2 to 2 in y and z; the third vertex sits at the centre
    // and widens nothing. Loading moves the centre to the origin and halves the size, so x = 8
    // becomes (8 - 10) / 2 = -1 and each edge is 2 long.
    put("*MESH_VERTEX 0 0.0 0.0 0.0", "*MESH_VERTEX 0 8.0 -2.0 -2.0");
    put("*MESH_VERTEX 1 1.0 0.0 0.0", "*MESH_VERTEX 1 12.0 2.0 2.0");
    put("*MESH_VERTEX 2 0.0 1.0 0.5", "*MESH_VERTEX 2 10.0 0.0 0.0");
    CMeshModel mesh;
    ASSERT_EQ(mesh.LoadText(text.data(), text.size(), 1, 2), kAseOk);
    MeshBounds b = mesh.GetBounds();
    EXPECT_NEAR(b.origin.x, -1, 1e-5);
    EXPECT_NEAR(b.origin.y, -1, 1e-5);
    EXPECT_NEAR(b.origin.z, -1, 1e-5);
    EXPECT_NEAR(b.edgeX.x, 2, 1e-5);
    EXPECT_NEAR(b.edgeZ.z, 2, 1e-5);
    // The three target lengths, 6, 2 and 1, all differ, so a mixed-up axis would show in the
    // bounds.
    MeshBounds target;
    target.origin = {-3, -1, -0.5f};
    target.edgeX = {6, 0, 0};
    target.edgeY = {0, 2, 0};
    target.edgeZ = {0, 0, 1};
    mesh.FitToBounds(target, 1);
    b = mesh.GetBounds();
    EXPECT_NEAR(b.origin.x, -3, 1e-5);
    EXPECT_NEAR(b.edgeX.x, 6, 1e-5);
    EXPECT_NEAR(b.edgeZ.z, 1, 1e-5);
    // The x edge was 6 and becomes 1, a length that only the z edge had. The value 4 is refused
    // with false.
    EXPECT_TRUE(mesh.SwapAxes(2, 1));
    EXPECT_NEAR(mesh.GetBounds().edgeX.x, 1, 1e-5);
    EXPECT_FALSE(mesh.SwapAxes(4, 1));
    EXPECT_EQ(mesh.SortFaces(0x442, 0, 0, 0), kAseOk);
    // A flat mesh cannot be normalised by its depth and is refused.
    std::string flat = Fixture();
    // The 11 is the length of the text searched for. Its 0.5 is the only non-zero z in the
    // fixture, so the mesh loses all its depth.
    flat.replace(flat.find("0.0 1.0 0.5"), 11, "0.0 1.0 0.0");
    CMeshModel flatMesh;
    EXPECT_EQ(flatMesh.LoadText(flat.data(), flat.size(), 1, 2), kAseMalformed);
}

// A vertex line reads as sscanf reads it, whether it is in the plain form exporters write or in any
// other form the format lets through (signs, exponents, hex, infinities, glued or missing numbers).
TEST(AseMesh, VertexLinesReadAsTheFormatReadsThem) {
    const std::string good = Fixture();
    const std::string line = "\t\t\t*MESH_VERTEX 1";
    const size_t at = good.find(line);
    ASSERT_NE(at, std::string::npos);
    // The replaced range stops before the newline, so the next record still starts on its own
    // line.
    const size_t end = good.find('\n', at);
    // Each tail follows the vertex number 1. The tail "1 2 3 4" is glued to it and reads as number
    // 11 with 2, 3, 4, yet the vertex is still expected in second place. In "1 1.5-2 3" the sign
    // starts a new number, giving 1, 1.5, -2. In "1 2,5 3 4" the comma stops the reading after
    // three fields, so the mesh is refused.
    const char* const tails[] = {
        " 1.0000\t-2.5000\t0.5000", "\t1 2 3", " +1 +2.5 -0.0", " 1e3 -2.5E-2 7.", " 123456789 2 3",
        " 1234567890 2 3", " 1 0x1p3 2 3", " 1 inf -nan 2", " 1 1.5-2 3", " 1 .5 2 3", " 1 1e 2 3",
        " 1 1e-50 2 3", " 1 1e50 2 3", "1 2 3 4", " 1 2 3", " 1\t2.5\t3.25\t4.125 trailing words",
        " 1 2,5 3 4", " 1 3.4028236e38 1 1", " 1 0.1000000000000000055511151231257827 2 3",
    };
    for (const char* tail : tails) {
        const std::string replaced = line + tail;
        std::string text = good;
        text.replace(at, end - at, replaced);
        int index = -7;
        float expected[3] = {-7.0f, -7.0f, -7.0f};
        // sscanf on the same line supplies both the expected values and, by its field count,
        // whether the load should succeed.
        const int fields = std::sscanf(replaced.c_str(), "\t\t\t*MESH_VERTEX %d %f %f %f", &index, &expected[0],
                                       &expected[1], &expected[2]);
        Loaded a;
        Load(text, 1, 0, a);
        if (fields != 4) {
            EXPECT_EQ(a.result, kAseMalformed) << tail;
            continue;
        }
        ASSERT_EQ(a.result, kAseOk) << tail;
        // Comparing bits also tells -0.0 from 0.0, which == would treat as equal.
        for (int k = 0; k < 3; ++k) {
            const float got = k == 0 ? a.v[1].x : k == 1 ? a.v[1].y : a.v[1].z;
            // Bit for bit: a NaN compares unequal, so the bits are compared.
            EXPECT_EQ(std::memcmp(&got, &expected[k], sizeof got), 0) << tail << " field " << k;
        }
    }
}

// Model files whose data falls short of what their header declares, or whose faces name texture
// coordinates or normals the file lacks: the importer would answer with made-up vertices or drop the
// coordinates, so the file is refused with the fault; complete files of the same forms load.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/model/import/model_file_checks.h"
#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"
#include "model_import/model_read_outcome.h"
#include "support/scratch_folder.h"

namespace {

const char* const kPlyHead =
    "ply\nformat %s 1.0\ncomment three vertices, one face\nelement vertex 3\nproperty float x\n"
    "property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";

std::string PlyHead(const char* format) {
    char head[400];
    std::snprintf(head, sizeof head, kPlyHead, format);
    return head;
}

// The binary body of the triangle: three vertices of three floats, a face of three ints.
std::string BinaryTriangle(bool big) {
    std::string body;
    const auto put = [&](const void* value) {
        char bytes[4];
        std::memcpy(bytes, value, 4);
        if (big) std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
        body.append(bytes, 4);
    };
    const float vertices[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    for (const float& v : vertices) put(&v);
    body.push_back(3);
    for (std::int32_t i = 0; i < 3; ++i) put(&i);
    return body;
}

}  // namespace

TEST(ModelImport, FilesShortOfTheirDeclaredCountsOrNamingWhatTheyLackAreRefused) {
    const CScratchFolder folder("lumivex-import-counts");
    ASSERT_FALSE(ModelImportHelperPath().empty()) << "build the target lumivex_import first";
    const std::string ascii = PlyHead("ascii");
    const std::string little = PlyHead("binary_little_endian"), big = PlyHead("binary_big_endian");
    const std::string littleBody = BinaryTriangle(false), bigBody = BinaryTriangle(true);
    const std::string vertices = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string text;
        const char* error;  // a part of the reason; empty: the file loads
    } cases[] = {
        {"short.ply",
         "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n-1 -1 0\n1 -1 0\n0 1 0\n3 0 1 2\n",
         "the PLY file is cut short: it declares 5 \"vertex\" and 2 \"face\" elements, and its data ends in "
         "\"vertex\" 5"},
        {"list_cut.ply", ascii + "-1 -1 0\n1 -1 0\n0 1 0\n3 0 1\n", "its data ends in \"face\" 1"},
        {"whole.ply", ascii + "-1 -1 0\r\n1 -1 0\r\n0 1 0\r\n3 0 1 2\r\n", ""},
        {"little_cut.ply", little + littleBody.substr(0, littleBody.size() - 2), "ends in \"face\" 1"},
        {"little_vertices_cut.ply", little + littleBody.substr(0, 20), "ends in \"vertex\" 2"},
        {"little.ply", little + littleBody, ""},
        {"big.ply", big + bigBody, ""},
        {"vt.obj", vertices + "vt 0 0\nf 1/1 2/7 3/9\n", "line 5 names texture coordinate 7, but the file has 1"},
        {"vt_before.obj", vertices + "f 1/-1 2/-1 3/-1\nvt 0 0\n",
         "line 4 names texture coordinate -1, but the file has 0 before it"},
        {"vt_none.obj", vertices + "f 1/1 2/1 3/1\n", "names texture coordinate 1, but the file has 0"},
        {"vn.obj", vertices + "vn 0 0 1\nf 1//1 2//1 \\\n 3//2\n", "line 5 names normal 2, but the file has 1"},
        {"references.obj",
         vertices + "vt 0 0\nvt 1 0\nf 1/1 2/2 3/-1\nvn 0 0 1\nf 3//1 2//-1 \\\n 1//1\nf 1 2 3\n"
                    "f 1/2/1 2/1/1 3/2/-1\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectModelReadOutcome(folder.Path() + "/" + c.name, c.text, c.error);
    }
}

// Cut anywhere inside its data, a PLY file is cut short; whole, or cut inside its header, it is left to
// the importer. Each cut is read from a buffer of its own size, so that a read past it shows.
TEST(ModelImport, EveryCutOfAPlyFilesDataIsFound) {
    const std::string little = PlyHead("binary_little_endian") + BinaryTriangle(false);
    const std::string big = PlyHead("binary_big_endian") + BinaryTriangle(true);
    const std::string ascii = PlyHead("ascii") + "-1 -1 0\n1 -1 0\n0 1 0\n3 0 1 2";
    for (const std::string& file : {little, big, ascii}) {
        const std::size_t body = file.find("end_header\n") + 11;
        for (std::size_t size = 0; size <= file.size(); ++size) {
            SCOPED_TRACE(size);
            const std::vector<unsigned char> cut(file.begin(), file.begin() + std::ptrdiff_t(size));
            const std::string fault = CheckPlyElements(cut.data(), cut.size());
            if (size < body || size == file.size())
                EXPECT_EQ(fault, "");
            else
                EXPECT_NE(fault.find("the PLY file is cut short"), std::string::npos) << fault;
        }
    }
}

// The look at glTF files before import: node graphs that are not disjoint trees (in glTF 1.0 and 2.0,
// as text and as binary glTF), node chains and JSON nesting too deep for the importer, base64 data URIs
// its decoder leaks on, binary glTF declaring more than it holds, and everything else left to the
// importer.
#include "engine/model/import/gltf_check.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/gltf_test_helpers.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/imported_model.h"
#include "engine/scene_test_helpers.h"

namespace {

using Outcome = CGltfCheck::Outcome;

// glTF 1.0 text: nodes keyed by id, one scene "s" with the given roots.
std::string V1(const std::string& nodes, const std::string& roots = "\"a\"") {
    return "{\"asset\":{\"version\":\"1.0\"},\"scene\":\"s\",\"scenes\":{\"s\":{\"nodes\":[" + roots +
           "]}},\"nodes\":{" + nodes + "}}";
}

// glTF 2.0 text: nodes in an array, one scene with the given roots.
std::string V2(const std::string& nodes, const std::string& roots = "0") {
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
           "]}],\"nodes\":[" + nodes + "]}";
}

// A chain of `depth` glTF 2.0 nodes, each the only child of the one before; with `sharedChildren`, each node
// lists the next one twice.
std::string Chain(int depth, bool sharedChildren = false) {
    std::string nodes;
    for (int i = 0; i < depth; ++i) {
        if (i) nodes += ",";
        const std::string next = std::to_string(i + 1);
        nodes += i + 1 < depth ? "{\"children\":[" + next + (sharedChildren ? "," + next : "") + "]}" : "{}";
    }
    return V2(nodes);
}

// The same chain with the root last: each node is the only child of the one after it.
std::string UpwardChain(int depth) {
    std::string nodes;
    for (int i = 0; i < depth; ++i) nodes += i ? ",{\"children\":[" + std::to_string(i - 1) + "]}" : "{}";
    return V2(nodes, std::to_string(depth - 1));
}

void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Binary glTF version 1: 20-byte header (magic, version, length, content length, content format 0)
// and the JSON, padded to 4 bytes as the importer needs.
std::string Glb1(std::string json) {
    while (json.size() % 4) json += ' ';
    std::string out = "glTF";
    PutLe32(out, 1);
    PutLe32(out, static_cast<std::uint32_t>(20 + json.size()));
    PutLe32(out, static_cast<std::uint32_t>(json.size()));
    PutLe32(out, 0);
    return out + json;
}

// Binary glTF version 2: 12-byte header and one chunk of type `chunkType` holding the JSON.
std::string Glb2(std::string json, std::uint32_t chunkType = 0x4E4F534Au) {
    while (json.size() % 4) json += ' ';
    std::string out = "glTF";
    PutLe32(out, 2);
    PutLe32(out, static_cast<std::uint32_t>(20 + json.size()));
    PutLe32(out, static_cast<std::uint32_t>(json.size()));
    PutLe32(out, chunkType);
    return out + json;
}

CGltfCheck CheckBytes(const std::string& bytes) {
    return CheckGltfFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string BoxBase64Gltf() {
    model_test::CGltfBox box;
    box.form = model_test::CGltfForm::kEmbedded;
    const auto files = model_test::MakeGltfBox(box, "box");
    return std::string(files[0].second.begin(), files[0].second.end());
}

// `count` empty glTF 2.0 nodes, every one a root of the scene.
std::string AllRoots(int count) {
    std::string nodes, roots;
    for (int i = 0; i < count; ++i) {
        nodes += i ? ",{}" : "{}";
        roots += (i ? "," : "") + std::to_string(i);
    }
    return V2(nodes, roots);
}

// The least processor time of five runs of `work` after one to warm up, in seconds.
double CpuSeconds(const std::function<void()>& work) {
    work();
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        best = std::min(best, double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9);
    }
    return best;
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// The number `work` gives, worked out in a child process, so that what it does to this process's
// memory stays out of it (and out of the tests after it); -1 when it could not be run.
long InChild(const std::function<long()>& work) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const long value = work();
        (void)!::write(out[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(out[1]);
    long value = -1;
    if (::read(out[0], &value, sizeof value) != sizeof value) value = -1;
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return value;
}

// How far the resident memory rises while `work` runs, in KiB.
long PeakGrowthKiB(const std::function<void()>& work) {
    return InChild([&] {
        // The peak starts again from what the child holds now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKiB("VmRSS:");
        work();
        return StatusKiB("VmHWM:") - before;
    });
}

// The processor time of `work` in microseconds (the least of five runs after one), with the memory it
// frees kept for the next run: the first touch of fresh pages costs more than the work on this machine.
long CpuMicroseconds(const std::function<void()>& work) {
    return InChild([&] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return static_cast<long>(CpuSeconds(work) * 1e6);
    });
}

}  // namespace

// The check costs time in proportion to the file and memory in proportion to its nodes, whatever the
// file repeats: 200,000 scene roots took seconds, a file of 20 MB of references most of a gigabyte.
TEST(GltfCheck, CostGrowsWithTheFileOnly) {
    // Eight times the roots: eight times the time, where comparing them pairwise took 64 times.
    const std::string small = AllRoots(20000), large = AllRoots(160000);
    ASSERT_EQ(CheckGltfJson(large).m_outcome, CGltfCheck::kPassed);
    const long one = CpuMicroseconds([&] { CheckGltfJson(small); });
    const long eight = CpuMicroseconds([&] { CheckGltfJson(large); });
    ASSERT_GT(one, 0);
    EXPECT_LT(eight, 24 * one + 5000) << one << " us for 20,000 roots, " << eight << " us for 160,000";

    // A million references to a node that is not there: nothing of them is kept.
    std::string references = "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"children\":[5";
    for (int i = 1; i < 1000000; ++i) references += ",5";
    references += "]}]}";
    const long growth = PeakGrowthKiB([&] { CheckGltfJson(references); });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 8 * 1024) << growth << " KiB for " << references.size() / 1024 << " KiB of text";
}

TEST(GltfCheck, NodeGraphsMustBeDisjointTrees) {
    const struct {
        const char* label;
        std::string file;
        Outcome outcome;
        // Part of the message, for refusals.
        const char* says;
    } cases[] = {
        // glTF 1.0, ids.
        {"1.0 self child", V1("\"a\":{\"children\":[\"a\"],\"meshes\":[]}"), CGltfCheck::kRefused,
         "node \"a\" is its own child"},
        {"1.0 two-cycle", V1("\"a\":{\"children\":[\"b\"]},\"b\":{\"children\":[\"a\"]}"),
         CGltfCheck::kRefused, "own ancestor"},
        {"1.0 child listed twice", V1("\"a\":{\"children\":[\"b\",\"b\"]},\"b\":{}"), CGltfCheck::kRefused,
         "node \"b\" is listed twice as a child of node \"a\""},
        {"1.0 two parents",
         V1("\"r\":{\"children\":[\"a\",\"b\"]},\"a\":{\"children\":[\"c\"]},\"b\":{\"children\":[\"c\"]},"
            "\"c\":{}",
            "\"r\""),
         CGltfCheck::kRefused, "node \"c\" is a child of both node \"a\" and node \"b\""},
        {"1.0 escaped self child", V1("\"a\":{\"children\":[\"\\u0061\"]}"), CGltfCheck::kRefused,
         "own child"},
        {"1.0 name cut at NUL", V1("\"a\":{\"children\":[\"a\\u0000x\"]}"), CGltfCheck::kRefused,
         "own child"},
        // Messages name ids printably and briefly.
        {"1.0 long odd id",
         V1("\"\\u0001" + std::string(50, 'x') + "\":{\"children\":[\"\\u0001" + std::string(50, 'x') +
            "\"]}"),
         CGltfCheck::kRefused, "node \"?xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is its own child"},
        {"1.0 tree", V1("\"a\":{\"children\":[\"b\",\"c\"]},\"b\":{\"children\":[\"d\"]},\"c\":{},\"d\":{}"),
         CGltfCheck::kPassed, ""},
        {"1.0 unknown child", V1("\"a\":{\"children\":[\"zz\",\"a \"]}"), CGltfCheck::kPassed, ""},
        // glTF 2.0, indices.
        {"2.0 self child", V2("{\"children\":[0]}"), CGltfCheck::kRefused, "node 0 is its own child"},
        {"2.0 two-cycle", V2("{\"children\":[1]},{\"children\":[0]}"), CGltfCheck::kRefused, "own ancestor"},
        {"2.0 cycle out of every scene", V2("{},{\"children\":[2]},{\"children\":[3]},{\"children\":[1]}"),
         CGltfCheck::kRefused, "own ancestor"},
        {"2.0 shared chain", Chain(30, true), CGltfCheck::kRefused,
         "node 1 is listed twice as a child of node 0"},
        {"2.0 two parents", V2("{\"children\":[1,2]},{\"children\":[3]},{\"children\":[3]},{}"),
         CGltfCheck::kRefused, "node 3 is a child of both node 1 and node 2"},
        {"2.0 scene root listed twice", V2("{}", "0,0"), CGltfCheck::kRefused, "scene 0 lists node 0 twice"},
        {"2.0 scene root with a parent", V2("{\"children\":[1]},{}", "0,1"), CGltfCheck::kRefused,
         "lists node 1, a child of node 0, as a root"},
        {"2.0 tree", V2("{\"children\":[1,2],\"mesh\":0},{\"children\":[3]},{},{}"), CGltfCheck::kPassed, ""},
        {"2.0 several trees", V2("{\"children\":[1]},{},{\"children\":[3]},{}", "0,2"), CGltfCheck::kPassed,
         ""},
        {"2.0 tree hanging from a cycle", V2("{},{\"children\":[2]},{\"children\":[1,3]},{}"),
         CGltfCheck::kRefused, "node 1 is its own ancestor"},
        {"2.0 two scenes share their root",
         "{\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[0]},{\"nodes\":[0]}],\"nodes\":[{}]}",
         CGltfCheck::kPassed, ""},
        {"1.0 scene root listed twice", V1("\"a\":{}", "\"a\",\"a\""), CGltfCheck::kRefused,
         "scene \"s\" lists node \"a\" twice"},
        // References that are not nodes are the importer's business.
        {"2.0 out of range, negative, fractional, named",
         V2("{\"children\":[7,-1,0.0,1e0,\"0\",4294967296]}"), CGltfCheck::kPassed, ""},
        {"-0 is 0", V2("{\"children\":[-0]}"), CGltfCheck::kRefused, "own child"},
        // The kind of the node list decides how children are named, whatever the version says.
        {"ids in a 2.0 file", "{\"asset\":{\"version\":\"2.0\"},\"nodes\":{\"n\":{\"children\":[\"n\"]}}}",
         CGltfCheck::kRefused, "own child"},
        // Deep but a tree: the limit is inclusive.
        {"chain at the depth limit", Chain(kGltfMaxNodeDepth), CGltfCheck::kPassed, ""},
        {"chain past the depth limit", Chain(kGltfMaxNodeDepth + 1), CGltfCheck::kRefused,
         "tree under node 0 is deeper than 1024 levels"},
        {"chain past the depth limit, upwards", UpwardChain(kGltfMaxNodeDepth + 1), CGltfCheck::kRefused,
         "tree under node 1024 is deeper than 1024 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CGltfCheck check = CheckGltfJson(c.file);
        EXPECT_EQ(check.m_outcome, c.outcome) << check.m_message;
        if (c.outcome == CGltfCheck::kRefused)
            EXPECT_NE(check.m_message.find(c.says), std::string::npos) << check.m_message;
        // Text or binary, version 1 or 2 container, the verdict is the same.
        EXPECT_EQ(CheckBytes(" \r\n" + c.file).m_outcome, c.outcome);
        EXPECT_EQ(CheckBytes(Glb1(c.file)).m_outcome, c.outcome);
        EXPECT_EQ(CheckBytes(Glb2(c.file)).m_outcome, c.outcome);
    }
}

TEST(GltfCheck, UnreadableTextAndOtherFilesAreLeftToTheImporter) {
    const std::string selfChild = V2("{\"children\":[0]}");
    std::string deep = "{\"asset\":{\"version\":\"2.0\"},\"extras\":";
    deep += std::string(kGltfMaxJsonDepth + 10, '[') + std::string(kGltfMaxJsonDepth + 10, ']') + "}";
    std::string nested = "{\"extras\":" + std::string(500, '[') + std::string(500, ']') + "}";
    const struct {
        const char* label;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"empty", "", CGltfCheck::kUnread},
        {"OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", CGltfCheck::kUnread},
        {"PLY", "ply\nformat ascii 1.0\n", CGltfCheck::kUnread},
        {"JSON array", "[1,2]", CGltfCheck::kUnread},
        {"cut text", V2("{\"children\":[1]},{}").substr(0, 60), CGltfCheck::kUnread},
        {"bad escape", "{\"nodes\":[{\"name\":\"\\q\"}]}", CGltfCheck::kUnread},
        {"missing colon", "{\"nodes\" [{}]}", CGltfCheck::kUnread},
        // A fault read before the text breaks off is refused all the same.
        {"cut after a self child", selfChild.substr(0, selfChild.size() - 2), CGltfCheck::kRefused},
        // The importer's parser stops at a NUL byte, and so does the check.
        {"text after NUL", V2("{}") + std::string(1, '\0') + "garbage", CGltfCheck::kPassed},
        {"self child after NUL", "{\"asset\":{}}" + std::string(1, '\0') + selfChild.substr(1),
         CGltfCheck::kPassed},
        {"BOM", "\xEF\xBB\xBF" + selfChild, CGltfCheck::kRefused},
        {"nesting", nested, CGltfCheck::kPassed},
        {"absurd nesting", deep, CGltfCheck::kRefused},
        {"absurd nesting in a cut file", deep.substr(0, kGltfMaxJsonDepth + 100), CGltfCheck::kRefused},
        // Binary glTF that is not version 1 or 2, or whose first chunk is not JSON.
        {"glb version 3", std::string("glTF\x03\x00\x00\x00", 8) + Glb2(selfChild).substr(8),
         CGltfCheck::kUnread},
        {"glb BIN chunk", Glb2(selfChild, 0x004E4942u), CGltfCheck::kUnread},
        {"glb header only", Glb2("").substr(0, 16), CGltfCheck::kUnread},
        // Content declared past the end of the file is refused, whatever the JSON holds.
        {"glb cut", Glb2(V2("{}")).substr(0, 30), CGltfCheck::kRefused},
        {"glb 1 declaring 3.8 GB", Glb1(V2("{}")).replace(12, 4, std::string("\x74\x00\x00\xE5", 4)),
         CGltfCheck::kRefused},
        {"glb 2 declaring 3.8 GB", Glb2(V2("{}")).replace(12, 4, std::string("\x74\x00\x00\xE5", 4)),
         CGltfCheck::kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CGltfCheck check = CheckBytes(c.bytes);
        EXPECT_EQ(check.m_outcome, c.outcome) << check.m_message;
    }
    EXPECT_NE(CheckBytes(deep).m_message.find("nests deeper than 2048 levels"), std::string::npos);
    EXPECT_NE(
        CheckBytes(Glb2(V2("{}")).substr(0, 30)).m_message.find("declares 76 bytes of JSON but holds 10"),
        std::string::npos)
        << CheckBytes(Glb2(V2("{}")).substr(0, 30)).m_message;
    EXPECT_EQ(CheckGltfFile(nullptr, 0).m_outcome, CGltfCheck::kUnread);
}

// The version is that of the first "asset" member, as the importer's JSON reader takes the first of equal
// keys; the importer's reader of glTF 1.0 is left out only where it says 2.
TEST(GltfCheck, TheAssetsVersionIsReadAsTheImporterReadsIt) {
    const struct {
        std::string json;
        const char* version;
    } cases[] = {
        {V2("{}"), "2.0"},
        {V1("\"a\":{}"), "1.0"},
        {"{\"asset\":{\"generator\":\"x\",\"version\":\"2.0\",\"version\":\"1.0\"}}", "2.0"},
        {"{\"asset\":{\"version\":\"1.1\"},\"asset\":{\"version\":\"2.0\"}}", "1.1"},
        {"{\"extras\":{\"asset\":{\"version\":\"2.0\"}},\"asset\":{\"version\":\"1.0\"}}", "1.0"},
        {"{\"asset\":{\"version\":2}}", ""},
        {"{\"asset\":{}}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const CGltfCheck check = CheckGltfJson(c.json);
        EXPECT_EQ(check.m_outcome, CGltfCheck::kPassed);
        EXPECT_EQ(check.m_version, c.version);
    }
    // Read without its reader of glTF 1.0, a glTF 2.0 file gives its scene, and the importer has the
    // reader back for the next file.
    const std::string folder = model_test::MakeTempFolder("version");
    const std::string v2 = model_test::WriteGltfBox(model_test::CGltfBox{}, folder, "box");
    Assimp::Importer importer;
    const std::size_t readers = importer.GetImporterCount();
    std::string error;
    const aiScene* scene = model_import::ReadModelFile(importer, v2, error);
    ASSERT_TRUE(scene) << error;
    EXPECT_GT(scene->mNumMeshes, 0u);
    EXPECT_EQ(importer.GetImporterCount(), readers);
}

TEST(GltfCheck, Base64DataUrisWithBytesOutsideAsciiAreRefused) {
    const std::string box = BoxBase64Gltf();
    const std::size_t payload = box.find("base64,") + 7;
    ASSERT_NE(payload, std::string::npos + 7);
    ASSERT_EQ(CheckGltfJson(box).m_outcome, CGltfCheck::kPassed);
    const struct {
        const char* label;
        std::string replacement;
        Outcome outcome;
    } cases[] = {
        {"UTF-8 letter", "\xC3\xA9", CGltfCheck::kRefused},
        {"escaped letter", "\\u00e9", CGltfCheck::kRefused},
        {"lone high byte", "\xFF", CGltfCheck::kRefused},
        // Wrong but ASCII: the decoder refuses or reads it without leaking.
        {"punctuation", "!!", CGltfCheck::kPassed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string file = box;
        file.replace(payload + 40, 2, c.replacement);
        const CGltfCheck check = CheckGltfJson(file);
        EXPECT_EQ(check.m_outcome, c.outcome) << check.m_message;
        if (c.outcome == CGltfCheck::kRefused)
            EXPECT_NE(check.m_message.find(
                          "(data:application/octet-stream;base64,...) has a character outside ASCII"),
                      std::string::npos)
                << check.m_message;
    }
    // Only data URIs, and only base64 ones, go to the decoder.
    EXPECT_EQ(
        CheckGltfJson("{\"buffers\":[{\"uri\":\"b\xC3\xA9.bin\"},{\"uri\":\"data:text/plain,\xC3\xA9\"}]}")
            .m_outcome,
        CGltfCheck::kPassed);
}

TEST(ImportedModel, RefusesGltfWhoseNodesAreNotTrees) {
    engine_test::CTestScene context;
    const std::string folder = model_test::MakeTempFolder("nodegraph");
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return folder + "/" + name;
    };
    std::string leaky = BoxBase64Gltf();
    leaky.replace(leaky.find("base64,") + 47, 2, "\xC3\xA9");
    // Each of these used to overflow the importer's stack, exhaust or fill gigabytes of memory, or leak
    // the importer's decoding buffer.
    const struct {
        const char* label;
        std::string path;
        const char* says;
    } cases[] = {
        {"1.0 self child", write("self.gltf", V1("\"a\":{\"children\":[\"a\"],\"meshes\":[]}")), "own child"},
        {"1.0 self child, binary", write("self.glb", Glb1(V1("\"a\":{\"children\":[\"a\"]}"))), "own child"},
        {"1.0 self child, any extension", write("self.model", V1("\"a\":{\"children\":[\"a\"]}")),
         "own child"},
        {"2.0 shared chain", write("shared.glb", Glb2(Chain(30, true))), "listed twice"},
        {"2.0 deep chain", write("deep.gltf", Chain(30000)), "deeper than"},
        {"absurd nesting",
         write("nest.gltf", "{\"asset\":{\"version\":\"2.0\"},\"extras\":" + std::string(300000, '[') +
                                std::string(300000, ']') + "}"),
         "nests deeper"},
        {"bad base64", write("leak.gltf", leaky), "outside ASCII"},
        {"3.8 GB of JSON declared",
         write("huge.glb", Glb2(V2("{}")).replace(12, 4, std::string("\x74\x00\x00\xE5", 4))), "declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CModel model(c.path);
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_NE(model.m_error.find(c.says), std::string::npos) << model.m_error;
    }
    // A tree of the same shape loads.
    CModel tree(write("tree.gltf", V1("\"a\":{\"children\":[\"b\"]},\"b\":{}")));
    EXPECT_EQ(tree.m_error.find("do not form trees"), std::string::npos) << tree.m_error;
}

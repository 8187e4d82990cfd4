// Model import in the helper process: files that make the importer crash, recurse without end or hang
// are refused with a reason while this process goes on; a FIFO never blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"
#include "support/scratch_folder.h"

namespace {

std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const char* const kColladaHead =
    "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
    "version=\"1.4.1\">\n";
const char* const kColladaTail = "<scene><instance_visual_scene url=\"#S\"/></scene></COLLADA>\n";

std::string Collada(const std::string& nodes) {
    return std::string(kColladaHead) + "<library_visual_scenes><visual_scene id=\"S\">" + nodes +
           "</visual_scene></library_visual_scenes>\n" + kColladaTail;
}

// The five files that took the whole program down: each is written by the test.
std::vector<std::pair<std::string, std::string>> HostileFiles() {
    std::string nested;
    for (int i = 0; i < 10000; ++i) nested += "<node id=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < 10000; ++i) nested += "</node>";
    std::string frames = "xof 0303txt 0032\n";
    for (int i = 0; i < 50000; ++i) frames += "Frame {\n";
    return {
        {"self.dae", Collada("<node id=\"R\"><instance_node url=\"#R\"/></node>")},
        {"mutual.dae", Collada("<node id=\"A\"><instance_node url=\"#B\"/></node>"
                               "<node id=\"B\"><instance_node url=\"#A\"/></node>")},
        {"nested.dae", Collada(nested)},
        {"frames.x", frames},
        {"header.ply", "ply\nformat ascii 1.0\n"},
    };
}

bool IsReason(const std::string& error) {
    return !error.empty() && error.size() < 400;
}

}  // namespace

// Each file is refused with a short reason, within the time limit it was given, and this process lives on.
// The limit is the shortest the reasons name (1 s): the file that hangs the importer costs no more.
TEST(ModelImport, FilesThatTookTheProgramDownAreRefusedWithAReason) {
    const CScratchFolder folder("lumivex-import-hostile");
    ASSERT_FALSE(ModelImportHelperPath().empty()) << "build the target lumivex_import first";
    constexpr long long kLimitMs = 1000;
    for (const auto& [name, text] : HostileFiles()) {
        SCOPED_TRACE(name);
        const std::string path = WriteText(folder.Path() + "/" + name, text);
        CModelImportOptions options;
        options.timeLimitMs = kLimitMs;
        const auto start = std::chrono::steady_clock::now();
        CModel model(path, options);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_TRUE(IsReason(model.m_error)) << model.m_error;
        // A helper starved of the processor (a loaded machine, the sanitizers) may run to the wall-clock
        // cap of four times its limit, never beyond it.
        EXPECT_LT(seconds, 4 * kLimitMs / 1000.0 + 1.5);
    }
    // The 21-byte PLY header keeps the importer busy for good: it is stopped at the limit.
    CModelImportOptions options;
    options.timeLimitMs = 1000;
    CModel hang(folder.Path() + "/header.ply", options);
    EXPECT_EQ(hang.m_error, "the importer took longer than 1 s");
}

TEST(ModelImport, AFifoAFolderAndAMissingFileAreRefusedWithoutWaiting) {
    const CScratchFolder folder("lumivex-import-fifo");
    const std::string fifo = folder.Path() + "/pipe.obj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.Path() + "/folder.obj");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo, "the path is not a regular file"},
        {folder.Path() + "/folder.obj", "the path is not a regular file"},
        {folder.Path() + "/missing.obj", "the file was not found"},
        {folder.Path() + "/missing.dat|box.glb", "the archive was not found"},
    };
    for (const auto& c : cases) {
        CModel model(c.path);
        EXPECT_FALSE(model.IsLoaded()) << c.path;
        EXPECT_EQ(model.m_error, c.reason) << c.path;
    }
}

// A crash of the importer is told as one, with its signal.
TEST(ModelImport, ACrashIsToldWithItsSignal) {
    const CScratchFolder folder("lumivex-import-crash");
    const std::string path = WriteText(folder.Path() + "/self.dae", HostileFiles()[0].second);
    std::string error;
    Assimp::Importer importer;
    EXPECT_FALSE(ImportModel(importer, path, 200, error));
    // Under AddressSanitizer the helper reports the stack overflow and exits instead.
    EXPECT_TRUE(std::regex_match(error, std::regex("the importer crashed \\(signal (11|7|6)\\)|"
                                                   "the importer failed \\(exit code 1\\)")))
        << error;
}

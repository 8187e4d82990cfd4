// The import helper's process as the program sees it: true reasons for what became of the helper and of
// the model's file, files that hold nothing to draw, paths with a bar in them, the time limit that counts
// the helper's time only, and the helper started ahead, which is reaped when it ends and ended when the
// program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"
#include "foundation/data_archive.h"
#include "support/scratch_folder.h"

namespace {

const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::string WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::chmod(path.c_str(), mode);
    return path;
}

// The real helper, found as the program finds it.
std::string RealHelper() {
    SetModelImportHelperPath("");
    return ModelImportHelperPath();
}

// A stand-in helper program for one test; the real one is looked for again afterwards.
class CStandInHelper {
public:
    CStandInHelper(const CScratchFolder& folder, const std::string& script, mode_t mode = 0755) {
        SetModelImportHelperPath(WriteFile(folder.Path() + "/stand-in-helper", "#!/bin/sh\n" + script, mode));
    }
    ~CStandInHelper() { SetModelImportHelperPath(""); }
};

bool Reaped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Waits up to `seconds` for `done`.
template <typename Done>
bool Eventually(Done done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// Files that the importer reads without an error but that hold nothing to draw are models that could not
// be loaded, whatever their extension claims.
TEST(ModelImportProcess, FilesWithoutFacesHoldNoModel) {
    const CScratchFolder folder("lumivex-import-nomodel");
    ASSERT_FALSE(RealHelper().empty()) << "build the target lumivex_import first";
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08"
        "\x02"
        "\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x44\x60\xe2"
        "\x3f"
        "\x03\x00\x1d\xf0\x03\xfd\xa0\x33\x09\x89\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        74);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"picture.obj", png},
        {"zeros.obj", std::string(1 << 20, '\0')},
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n"},
        {"joints.md5mesh",
         "MD5Version 10\ncommandline \"\"\nnumJoints 1\nnumMeshes 0\njoints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 "
         "0 )\n}\n"},
        {"empty.ndo", std::string("nendo 1.2") + std::string(12, '\0')},
        {"groups.cob",
         "Caligari V00.01ALH             \nGrou V0.01 Id 1 Parent 0 Size 00000012\nName Group\nEND "
         "V1.00 Id 0 Parent 0 Size        0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model(WriteFile(folder.Path() + "/" + c.name, c.bytes));
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_EQ(model.m_error, "the file holds no model");
    }
    CModel triangle(WriteFile(folder.Path() + "/triangle.obj", kTriangleObj));
    EXPECT_TRUE(triangle.IsLoaded()) << triangle.m_error;
}

// A bar is a legal character of file and folder names: a path that names a file is that file, and only a
// path that names none is taken as an archive's entry.
TEST(ModelImportProcess, APathWithABarIsTheFileItNames) {
    const CScratchFolder folder("lumivex-import-bar");
    std::filesystem::create_directories(folder.Path() + "/bar|x");
    const std::string inFolder = WriteFile(folder.Path() + "/bar|x/cube.obj", kTriangleObj);
    const std::string named = WriteFile(folder.Path() + "/odd|name.obj", kTriangleObj);
    {
        CDataArchive archive(folder.Path() + "/models.dat", 1);
        ASSERT_NE(archive.AddEntryFromMemory(kTriangleObj, sizeof kTriangleObj - 1, "cube.obj"), nullptr);
    }
    const struct {
        std::string path;
        bool archive;
    } cases[] = {
        {inFolder, false},
        {named, false},
        {folder.Path() + "/models.dat|cube.obj", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (EModelImport mode : {EModelImport::kIsolated, EModelImport::kInProcess}) {
            CModel model(c.path, CModelImportOptions{mode});
            EXPECT_TRUE(model.IsLoaded()) << model.m_error;
            EXPECT_EQ(model.m_archiveMode, c.archive);
        }
    }
    CModel missing(folder.Path() + "/bar|x/none.obj");
    EXPECT_EQ(missing.m_error, "the archive was not found");
}

// What stands in the way of the model's own file or of the helper is told as it is.
TEST(ModelImportProcess, ReasonsForFilesAndHelpersThatCannotBeUsed) {
    const CScratchFolder folder("lumivex-import-reasons");
    std::filesystem::create_directories(folder.Path() + "/closed");
    const std::string closed = WriteFile(folder.Path() + "/closed/cube.obj", kTriangleObj);
    ::chmod((folder.Path() + "/closed").c_str(), 0);
    // Root reads every folder: the look is made by a child that has given up root's rights.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(1);
        const std::string reason = CModel(closed).m_error;
        (void)!::write(out[1], reason.data(), reason.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod((folder.Path() + "/closed").c_str(), 0755);
    EXPECT_EQ(reason, "Permission denied");

    const std::string model = WriteFile(folder.Path() + "/cube.obj", kTriangleObj);
    {
        const CStandInHelper helper(folder, "exit 0\n", 0644);
        CModel notExecutable(model);
        EXPECT_EQ(notExecutable.m_error, "the model importer (lumivex-import) is not executable");
    }
    SetModelImportHelperPath(folder.Path() + "/no-such-helper");
    EXPECT_EQ(CModel(model).m_error, "the model importer (lumivex-import) was not found");
    SetModelImportHelperPath("");
    EXPECT_TRUE(CModel(model).IsLoaded());
}

// A helper that someone else kills (the kernel, when the memory runs out) did not take too long.
TEST(ModelImportProcess, AHelperKilledByOthersIsToldAsKilled) {
    const CScratchFolder folder("lumivex-import-killed");
    const std::string model = WriteFile(folder.Path() + "/cube.obj", kTriangleObj);
    const CStandInHelper helper(folder, "sleep 0.3\nkill -KILL $$\n");
    CModelImportOptions options;
    options.timeLimitMs = 10000;
    const auto start = std::chrono::steady_clock::now();
    CModel killed(model, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(killed.m_error, "the importer was killed (signal 9); the memory may have run out");
}

// The limit counts the helper's own work: not the time the program spends in the wait hook (drawing its
// window, showing a box), nor the time a busy machine keeps the helper waiting.
TEST(ModelImportProcess, TheTimeLimitCountsTheHelpersWorkOnly) {
    const CScratchFolder folder("lumivex-import-hook");
    ASSERT_FALSE(RealHelper().empty());
    const std::string model = WriteFile(folder.Path() + "/cube.obj", kTriangleObj);
    std::atomic<int> calls{0};
    SetModelImportWaitHook([&] {
        if (calls++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        return false;
    });
    CModelImportOptions options;
    options.timeLimitMs = 1000;
    CModel slow(model, options);
    SetModelImportWaitHook(nullptr);
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(slow.IsLoaded()) << slow.m_error;

    // A helper that gets the processor only after more than its limit.
    const CStandInHelper helper(folder, "sleep 1.3\nexec '" + RealHelper() + "' \"$@\"\n");
    CModel late(model, options);
    EXPECT_TRUE(late.IsLoaded()) << late.m_error;
}

// The helper started ahead is reaped as soon as it ends while it waits, and ended by the program's end
// even when it does not end itself with its parent.
TEST(ModelImportProcess, TheWaitingHelperIsReapedAndEnded) {
    const CScratchFolder folder("lumivex-import-waiting");
    {
        const CStandInHelper helper(folder, "exit 0\n");
        StartModelImportAhead();
        const pid_t pid = ModelImportWaitingHelper();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Eventually([] { return ModelImportWaitingHelper() < 0; }));
        EXPECT_TRUE(Reaped(pid));
    }
    {
        // A helper that never asks to die with its parent.
        const CStandInHelper helper(folder, "exec sleep 30\n");
        StartModelImportAhead();
        const pid_t pid = ModelImportWaitingHelper();
        ASSERT_GT(pid, 0);
        StopModelImportAhead();
        EXPECT_LT(ModelImportWaitingHelper(), 0);
        EXPECT_TRUE(Reaped(pid));
        EXPECT_NE(::kill(pid, 0), 0);
    }
    // The real helper, killed while it waits.
    ASSERT_FALSE(RealHelper().empty());
    StartModelImportAhead();
    const pid_t pid = ModelImportWaitingHelper();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([] { return ModelImportWaitingHelper() < 0; }));
    EXPECT_TRUE(Reaped(pid));
}

// The model's file swapped with a FIFO meanwhile is never taken for a huge file.
TEST(ModelImportProcess, AFileSwappedWithAFifoIsToldAsWhatItIs) {
    const CScratchFolder folder("lumivex-import-swap");
    ASSERT_FALSE(RealHelper().empty());
    const std::string path = folder.Path() + "/cube.obj";
    const std::string file = WriteFile(folder.Path() + "/file", kTriangleObj);
    const std::string fifo = folder.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    const std::string next = folder.Path() + "/next";
    std::thread swapper([&] {
        for (bool which = false; !stop; which = !which) {
            ::unlink(next.c_str());
            ::link(which ? fifo.c_str() : file.c_str(), next.c_str());
            ::rename(next.c_str(), path.c_str());
        }
    });
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(path); }));
    for (int i = 0; i < 60; ++i) {
        CModel model(path);
        // The helper may meet the FIFO where this process saw the file: the importer cannot open it.
        EXPECT_TRUE(model.IsLoaded() || model.m_error == "the path is not a regular file" ||
                    model.m_error.find("to open file") != std::string::npos)
            << model.m_error;
    }
    stop = true;
    swapper.join();
}

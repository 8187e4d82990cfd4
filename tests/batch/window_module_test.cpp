#include "app/batch/window_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/batch/pellanor_app.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = LUMIVEX_WINDOW_FIXTURES;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The stand-in module's call counts: starts, stops, main-window runs.
std::array<int, 3> FixtureCalls() {
    void* handle = dlopen((kFixtures + "/good.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return {0, 0, 0};
    auto calls = reinterpret_cast<const int* (*)()>(dlsym(handle, "WindowFixtureCalls"))();
    dlclose(handle);
    return {calls[0], calls[1], calls[2]};
}

class WindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("lumivex-window-module-" + std::to_string(getpid()));
        fs::create_directories(m_root);
        std::ofstream(m_root / "garbage.so") << "not a shared object\n";
    }
    void TearDown() override {
        g_WindowToolkitStart = nullptr;
        g_WindowToolkitStop = nullptr;
        g_MainWindowEntry = nullptr;
        fs::remove_all(m_root);
    }
    std::string Path(const char* name) const { return (m_root / name).string(); }

    fs::path m_root;
};

}  // namespace

// Only modules/ in the program's own folder is searched, derived from the absolute program path; a
// relative path (never what /proc/self/exe gives) yields nothing rather than a search of the current
// folder.
TEST(WindowModuleCandidates, FollowTheProgramPathOnly) {
    using List = std::vector<std::string>;
    const struct {
        const char* program;
        List expected;
    } cases[] = {
        {"/usr/lib/lumivex/lumivex", {"/usr/lib/lumivex/modules/lumivex-windows.so"}},
        {"/home/me/src/build/lumivex", {"/home/me/src/build/modules/lumivex-windows.so"}},
        {"/lumivex", {"/modules/lumivex-windows.so"}},
        {"", {}},
        {"lumivex", {}},
        {"build/lumivex", {}},
        {"./lumivex", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowModuleCandidates(c.program), c.expected) << c.program;
}

// Each way a module can be unusable ends with false and a reason that names it; the first candidate
// that exists decides, so a broken module beside the program is reported, not passed over.
TEST_F(WindowModuleTest, LoaderSaysWhyAModuleCannotBeUsed) {
    const struct {
        std::vector<std::string> candidates;
        std::vector<std::string> errorParts;
    } cases[] = {
        {{}, {"no lumivex-windows.so found"}},
        {{Path("a.so"), Path("b.so")}, {"no lumivex-windows.so found", Path("a.so"), Path("b.so")}},
        {{Path("garbage.so"), kFixtures + "/good.so"}, {Path("garbage.so")}},
        {{kFixtures + "/noentry.so", kFixtures + "/good.so"}, {"LumivexWindowEntries"}},
        {{kFixtures + "/stale.so"}, {"stale.so", "another build", "version 0"}},
    };
    for (const auto& c : cases) {
        CWindowEntries entries{};
        std::string error;
        EXPECT_FALSE(LoadWindowModule(c.candidates, entries, error));
        for (const std::string& part : c.errorParts) EXPECT_TRUE(Contains(error, part)) << error;
        EXPECT_EQ(entries.start, nullptr);
    }

    CWindowEntries entries{};
    std::string error = "stale";
    ASSERT_TRUE(LoadWindowModule({Path("missing.so"), kFixtures + "/good.so"}, entries, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(entries.version, kWindowEntriesVersion);
    EXPECT_EQ(entries.runMainWindow(nullptr), 42);
}

// The hooks load the module at their first call and forward to it; a module that cannot be loaded is
// reported once, on stderr, and the toolkit start fails so that start-up goes on headless.
TEST_F(WindowModuleTest, HooksForwardIntoTheModuleLoadedOnFirstUse) {
    CPellanorApp app({"lumivex"});

    testing::internal::CaptureStderr();
    InstallWindowModuleEntries({Path("missing.so")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is looked for before a hook runs";
    testing::internal::CaptureStderr();
    g_WindowToolkitStop();  // a stop without a start loads nothing
    EXPECT_NE(g_WindowToolkitStart(app), 0);
    EXPECT_NE(g_WindowToolkitStart(app), 0);
    EXPECT_NE(g_MainWindowEntry(app), 0);
    g_WindowToolkitStop();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err,
        "lumivex: windows are not available, running headless: no lumivex-windows.so found (looked for " +
            Path("missing.so") + ")\n");

    const std::array<int, 3> before = FixtureCalls();
    InstallWindowModuleEntries({kFixtures + "/good.so"});
    EXPECT_EQ(g_WindowToolkitStart(app), 0);
    EXPECT_EQ(g_MainWindowEntry(app), 42);
    g_WindowToolkitStop();
    const std::array<int, 3> after = FixtureCalls();
    EXPECT_EQ(after[0] - before[0], 1);
    EXPECT_EQ(after[1] - before[1], 1);
    EXPECT_EQ(after[2] - before[2], 1);
}

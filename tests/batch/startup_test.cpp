#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/batch/default_settings.h"
#include "app/batch/pellanor_app.h"
#include "app/batch/window_module.h"
#include "document/static_gl_view.h"
#include "engine/engine_globals.h"
#include "engine/model/model_import.h"
#include "foundation/data_archive.h"
#include "foundation/language.h"
#include "foundation/registry_helpers.h"
#include "platform/registry.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test gets an empty settings store and data folder of its own.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scratch = std::make_unique<CScratchFolder>("lumivex-startup");
        m_root = m_scratch->Path();
        fs::create_directories(m_root / "config");
        fs::create_directories(m_root / "data");
        SetRegistryFolder((m_root / "config").string());
        RegFlushCache();
        SetRegistryRoot(kRegistryRoot);
        setenv("LUMIVEX_DATA", (m_root / "data").string().c_str(), 1);
        setenv("XDG_STATE_HOME", (m_root / "state").string().c_str(), 1);
        // Start-ups hand over to a stand-in main window unless a test says otherwise.
        setenv("DISPLAY", ":lumivex-test", 1);
        g_MainWindowEntry = [](CPellanorApp&) { return 0; };
        g_CrashReportEnabled = 1;
    }
    void TearDown() override {
        g_MainWindowEntry = nullptr;
        unsetenv("DISPLAY");
        m_scratch.reset();
        unsetenv("XDG_STATE_HOME");
    }

    void WriteModels(const std::string& script, const std::string& catalogue = std::string()) {
        const std::string path = (m_root / "data" / "models.dat").string();
        CDataArchive archive(path, 1);
        ASSERT_NE(archive.AddEntryFromMemory(script.data(), script.size(), "_lumivex_settings.reg"), nullptr);
        if (!catalogue.empty())
            ASSERT_NE(archive.AddEntryFromMemory(catalogue.data(), catalogue.size(), "models.ini"), nullptr);
        ASSERT_TRUE(archive.WriteDirectory());
    }

    static std::string ReadString(const std::string& keyPath, const std::string& name) {
        HKEY key = OpenRegKey(HKEY_CURRENT_USER, keyPath, KEY_READ);
        if (!key) return "<no key>";
        std::string value = ReadRegString(key, name, "<missing>");
        RegCloseKey(key);
        return value;
    }
    static DWORD ReadDword(const std::string& keyPath, const std::string& name) {
        HKEY key = OpenRegKey(HKEY_CURRENT_USER, keyPath, KEY_READ);
        DWORD type = 0;
        std::vector<BYTE> data;
        EXPECT_EQ(RegQueryValueEx(key, name, &type, &data), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(type, REG_DWORD);
        DWORD value = 0;
        if (data.size() == 4) std::memcpy(&value, data.data(), 4);
        return value;
    }

    std::unique_ptr<CScratchFolder> m_scratch;
    fs::path m_root;
};

const char* kScript =
    "[HKEY_CURRENT_USER\\Software\\Tellivar Development\\Lumivex]\n"
    "\"Objects view style\"=dword:00000001\n"
    "[HKEY_CURRENT_USER\\Software\\Tellivar Development\\Lumivex\\Shadow;ifdoesntexist]\n"
    "\"Opacity\"=\"50\"\n"
    "\"Quoted\"=\"say \"hi\"\"\n"
    "\"Big\"=dword:ffffffff\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Stray\"=\"x\"\n"
    "[HKLM\\Software\\Tellivar Development\\Lumivex]\n"
    "\"Stray\"=\"y\"\n";

}  // namespace

TEST(Startup, SettingsImportRunsOnFirstStartOrVersionChange) {
    struct Case {
        const char* position;
        const char* version;
        bool import;
    };
    const Case cases[] = {
        {"", "7.0.0", true},            // never ran: no window position yet
        {"10,20,830,620", "7.0.0", false},
        {"10,20,830,620", "7.0.0 ", true},  // any difference counts
        {"10,20,830,620", "", true},
        {"10,20,830,620", "6.5.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeedsSettingsImport(c.position, c.version), c.import) << c.position << "|" << c.version;
}

TEST_F(StartupTest, ImportWritesTypedValuesOnlyBelowTheProgramRoot) {
    EXPECT_FALSE(ImportDefaultSettingsText(kScript));  // the rootless HKLM abbreviation counts as a failure
    const std::string root = kRegistryRoot;
    EXPECT_EQ(ReadDword(root, "Objects view style"), 1u);
    EXPECT_EQ(ReadString(root + "\\Shadow", "Opacity"), "50");
    EXPECT_EQ(ReadString(root + "\\Shadow", "Quoted"), "say \"hi");  // only the outer quotes go
    EXPECT_EQ(ReadDword(root + "\\Shadow", "Big"), 0x7FFFFFFFu);       // signed conversion saturates
    EXPECT_EQ(ReadString("Software\\Other", "Stray"), "<no key>");     // outside the program's settings
    // "Version" is written although a section failed, so the user's values are not overwritten again.
    EXPECT_EQ(ReadString(root, "Version"), "7.0.0");
}

TEST_F(StartupTest, IfAbsentSectionsKeepTheUsersValues) {
    ImportDefaultSettingsText(kScript);
    const std::string key = std::string(kRegistryRoot) + "\\Shadow";
    HKEY shadow = CreateRegKey(HKEY_CURRENT_USER, key);
    ASSERT_TRUE(WriteRegString(shadow, "Opacity", "80"));
    RegCloseKey(shadow);
    WriteProfileString("", "Objects view style", "changed");

    ImportDefaultSettingsText(kScript);
    EXPECT_EQ(ReadString(key, "Opacity"), "80");                  // ;ifdoesntexist never overwrites
    EXPECT_EQ(ReadDword(kRegistryRoot, "Objects view style"), 1u);  // plain sections do
}

TEST_F(StartupTest, FirstStartImportsAndSecondStartDoesNot) {
    WriteModels(kScript);
    {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
    }
    EXPECT_EQ(ReadString(kRegistryRoot, "Version"), "7.0.0");
    EXPECT_EQ(ReadString(std::string(kRegistryRoot) + "\\Shadow", "Opacity"), "50");

    // The window has run once now; a changed value survives the next start.
    WriteProfileString("", "Window position", "10,20,830,620");
    WriteProfileInt("", "Objects view style", 0);
    {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
    }
    EXPECT_EQ(GetProfileInt("", "Objects view style", -1), 0);

    // A different stored version imports again.
    WriteProfileString("", "Version", "6.9.0");
    {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
    }
    EXPECT_EQ(GetProfileInt("", "Objects view style", -1), 1);
    EXPECT_EQ(ReadString(kRegistryRoot, "Version"), "7.0.0");
}

// A user who never chose a language gets the desktop's when a file for it ships; a stored choice wins.
TEST_F(StartupTest, FirstStartTakesTheDesktopLanguage) {
    WriteModels("");
    CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
    g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
    const char* saved[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> restore;
    for (const char* name : saved)
        if (const char* value = std::getenv(name)) restore.emplace_back(name, value);
    for (const char* name : saved) unsetenv(name);
    auto start = [] {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
        return GetProfileString("", "Language", "<none>");
    };

    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(start(), "Deutsch");
    WriteProfileString("", "Language", "English");
    EXPECT_EQ(start(), "English");
    WriteProfileString("", "Language", "");
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(start(), "English");

    for (const char* name : saved) unsetenv(name);
    for (const auto& [name, value] : restore) setenv(name.c_str(), value.c_str(), 1);
    g_Language.LoadLanguage("English");
    CLanguage::SetSearchFolder("");
    g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
}

TEST_F(StartupTest, SwitchesAndHandOver) {
    WriteModels("");
    unsetenv("DISPLAY");  // a batch without a display runs headless
    int batchRuns = 0;
    std::vector<std::string> seen;
    g_BatchEntry = [&](CPellanorApp& app) {
        ++batchRuns;
        seen = app.GetBatchArgs();
        return 3;
    };
    {
        CPellanorApp app({"lumivex", "-b", "a/*.lvp", "-res", "100", "100"});
        EXPECT_EQ(app.Run(), 3);  // the batch's exit status is the process's
    }
    EXPECT_EQ(batchRuns, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a/*.lvp", "-res", "100", "100"}));
    setenv("DISPLAY", ":lumivex-test", 1);

    {
        // "--loadtime" counts anywhere; "--NOCRASHREPORT" is not the switch (case-sensitive).
        CPellanorApp app({"lumivex", "--NOCRASHREPORT", "--loadtime"});
        app.Run();
        EXPECT_NE(app.GetLoadStartTime(), 0);
        EXPECT_EQ(g_CrashReportEnabled, 1);
    }
    {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
        EXPECT_EQ(app.GetLoadStartTime(), 0);
        EXPECT_EQ(g_CrashReportEnabled, 0);
    }
    g_CrashReportEnabled = 1;
    g_BatchEntry = nullptr;
}

// The window starts the model import helper ahead; a batch starts none until a project names a model, so
// a batch of text projects runs without one. The program's end ends the one that waits.
TEST_F(StartupTest, OnlyTheWindowStartsTheModelHelperAhead) {
    WriteModels("");
    const std::string helper = (m_root / "stand-in-helper").string();
    std::ofstream(helper) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(helper, fs::perms::owner_all);
    SetModelImportHelperPath(helper);
    pid_t during = 0;
    g_BatchEntry = [&](CPellanorApp&) {
        during = ModelImportWaitingHelper();
        return 0;
    };
    g_MainWindowEntry = [&](CPellanorApp&) {
        during = ModelImportWaitingHelper();
        return 0;
    };
    unsetenv("DISPLAY");
    EXPECT_EQ(CPellanorApp({"lumivex", "-b", "a/*.lvp"}).Run(), 0);
    EXPECT_EQ(during, -1) << "a headless batch";
    setenv("DISPLAY", ":lumivex-test", 1);
    EXPECT_EQ(CPellanorApp({"lumivex"}).Run(), 0);
    EXPECT_GT(during, 0) << "the window";
    EXPECT_EQ(ModelImportWaitingHelper(), -1) << "after the program's end";
    SetModelImportHelperPath("");
    g_BatchEntry = nullptr;
}

// The language-file comparison with names that match no language file did nothing: a failed run,
// which ends start-up all the same (no window).
TEST_F(StartupTest, FindDiffsWithoutSuchLanguagesFails) {
    int windows = 0;
    g_MainWindowEntry = [&](CPellanorApp&) {
        ++windows;
        return 0;
    };
    for (const char* name : {"--finddiffs", "--FindDiffs"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CPellanorApp({"lumivex", name, "nope1", "nope2"}).Run(), 1);
    }
    EXPECT_EQ(windows, 0);
}

// With a display but no window module, start-up says so once and goes on headless: a batch runs in the
// batch engine, as it does without a display.
TEST_F(StartupTest, MissingWindowModuleFallsBackToHeadless) {
    WriteModels("");
    const std::string module = (m_root / "modules" / "lumivex-windows.so").string();
    InstallWindowModuleEntries({module});
    int batchRuns = 0;
    g_BatchEntry = [&](CPellanorApp&) {
        ++batchRuns;
        return 0;
    };
    testing::internal::CaptureStderr();
    const int status = CPellanorApp({"lumivex", "-b", "a/*.lvp"}).Run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(batchRuns, 1);
    EXPECT_EQ(err, "lumivex: windows are not available, running headless: no lumivex-windows.so found "
                   "(looked for " + module + ")\n");
    g_BatchEntry = nullptr;
    g_WindowToolkitStart = nullptr;
    g_WindowToolkitStop = nullptr;
}

TEST_F(StartupTest, EngineAndPreviewSwitchesReachTheirReaders) {
    WriteModels("");
    using Args = std::vector<std::string>;
    // The engine's first-argument switches see the arguments after the program name.
    for (const char* sw : {"--wire", "--shine", "--modelinfo", "--updateprojectfile"}) {
        CPellanorApp app({"lumivex", sw, "0.5"});
        app.Run();
        ASSERT_FALSE(GetEngineArguments().empty()) << sw;
        EXPECT_EQ(GetEngineArguments()[0], sw);
        // Every preview control made afterwards (the window's, the batch's) reads the same list.
        CStaticGLView view;
        EXPECT_EQ(view.GetArguments(), (Args{sw, "0.5"})) << sw;
    }
    {
        CPellanorApp app({"lumivex", "a.lvp", "--rendertime"});
        app.Run();
        CStaticGLView view;
        EXPECT_EQ(view.GetArguments(), (Args{"a.lvp", "--rendertime"}));
    }
    // Switches are case-sensitive: "-B" names a project, only "-b" starts a batch.
    EXPECT_FALSE(CPellanorApp({"lumivex", "-B", "a.lvp"}).IsBatchRun());
    EXPECT_TRUE(CPellanorApp({"lumivex", "-b", "a.lvp"}).IsBatchRun());
    SetEngineArguments({});
}

TEST_F(StartupTest, ShippedScriptSeedsTheOutputDefaults) {
    const std::string shipped = std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
    if (!fs::exists(shipped + "models.dat")) GTEST_SKIP() << "models.dat is not built";
    setenv("LUMIVEX_DATA", shipped.c_str(), 1);
    {
        CPellanorApp app({"lumivex", "--nocrashreport"});
        app.Run();
    }
    EXPECT_EQ(GetProfileInt("Save animation", "Default frames", -1), 75);
    EXPECT_EQ(GetProfileString("Save animation", "Default frame rate", ""), "25");
    EXPECT_EQ(GetProfileInt("Save image", "Default Jpeg quality", -1), 95);
    EXPECT_EQ(GetProfileInt("", "Default zoom", -1), 50);
    EXPECT_EQ(GetProfileString("", "Version", ""), "7.0.0");
}

TEST_F(StartupTest, HeadlessStartWithoutCatalogueEndsWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv("DISPLAY");
    g_MainWindowEntry = nullptr;
    // No models.dat at all.
    EXPECT_EXIT(CPellanorApp({"lumivex", "--nocrashreport"}).Run(), ::testing::ExitedWithCode(1),
                "Error: models.dat not found!");
    // A catalogue that lists no models.
    WriteModels("", "[Models]\nfirst_icon=0\n");
    EXPECT_EXIT(CPellanorApp({"lumivex", "--nocrashreport"}).Run(), ::testing::ExitedWithCode(1),
                "Error: Models not found in models.dat!");
}

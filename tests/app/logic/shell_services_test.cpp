// The shell's small services: version comparison, web addresses and how they are opened, the help
// address, preset keys in the settings store, scale buckets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/logic/shell_services.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "support/scratch_folder.h"

namespace {

const char* const kRoot = "Software\\Tellivar Development\\Lumivex";

// A scratch settings store under the program's root, a language with the given "Suffix" (none when
// empty), the test switch off and the browser replaced by a recorder.
class ShellServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        SetRegistryFolder(m_folder.Path());
        SetRegistryRoot(kRoot);
        UseLanguageSuffix("");
        g_TestMode = false;
        s_started.clear();
        SetWebBrowserStarter(&Record);
    }
    void TearDown() override {
        SetWebBrowserStarter(nullptr);
        g_TestMode = false;
        CLanguage::SetSearchFolder("");
        g_Language.EnumLanguages("Lumivex/Pellanor", 590);
        SetRegistryFolder(m_folder.Path() + "/unused");
        RegFlushCache();
    }

    void UseLanguageSuffix(const std::string& suffix) {
        const std::string folder = m_folder / ("lang" + suffix);
        std::filesystem::create_directories(folder);
        CScratchFolder::Write(folder + "/testish.lng", "[Info]\nprogram=Lumivex/Pellanor\nversion=700\nname=Testish\n" +
                                                           (suffix.empty() ? "" : "Suffix=" + suffix + "\n"));
        CLanguage::SetSearchFolder(folder);
        g_Language.EnumLanguages("Lumivex/Pellanor", 590);
        ASSERT_TRUE(g_Language.LoadLanguage("Testish"));
    }

    static HKEY Create(const std::string& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(kRoot) + "\\" + path, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        return key;
    }
    static bool Exists(const std::string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, std::string(kRoot) + "\\" + path, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    static bool Record(const std::vector<std::string>& argv) {
        s_started.push_back(argv);
        return true;
    }
    static inline std::vector<std::vector<std::string>> s_started;

    CScratchFolder m_folder;
};

const std::string kKeys = "utm_medium=software&utm_source=Lumivex&utm_campaign=7.0.0&utm_content=";

TEST_F(ShellServicesTest, CompareVersionsTable) {
    struct Case {
        const char* latest;
        const char* running;
        int expected;
    };
    const Case cases[] = {
        {"7.0.1", "7.0.0", 1},
        {"7.0.0", "7.0.0 beta", 1},
        {"7.0.0", "7.0.0 BETA", 1},
        {"7.0.0", "7.0.0", 0},
        {"6.9.9", "7.0.0", -1},
        {"7.10.0", "7.9.9999", 1},   // the middle field counts ten thousand
        {"7", "7.0.0", 0},            // missing fields are 0
        {"7.x.1", "7.0.1", 0},        // a non-numeric field is 0
        {"7.1rc2.0", "7.1.0", 0},     // leading digits of a field
        {"", "7.0.0", -1},
        {"garbage", "0.0.0", 0},
        // Fields from the network that would overflow an int are held to the largest field.
        {"99999999999999999999.0.0", "7.0.0", 1},
        {"7.99999999999999999999999.0", "7.0.0", 1},
        {"7.0.99999999999999999999", "7.0.99999999", 0},
        {"18446744073709551617.0.0", "99999999.0.0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.latest, c.running), c.expected) << c.latest << " vs " << c.running;
}

TEST_F(ShellServicesTest, CompareVersionsUnderTestSwitchAlwaysReportsNewer) {
    g_TestMode = true;
    EXPECT_EQ(CompareVersions("6.0.0", "7.0.0"), 1);
    EXPECT_EQ(CompareVersions("", ""), 1);
}

TEST_F(ShellServicesTest, DecorateWebUrlTable) {
    struct Case {
        const char* suffix;
        const char* address;
        const char* content;
        std::string expected;
    };
    const Case cases[] = {
        {"", "https://www.x.example$LNG/", "toolbar", "https://www.x.example/?" + kKeys + "toolbar"},
        {"de", "https://www.x.example$LNG/support/", "", "https://www.x.example/de/support/"},
        {"en", "https://www.x.example$LNG/lumivex/download/#languages", "lang_menu",
         "https://www.x.example/en/lumivex/download/?" + kKeys + "lang_menu#languages"},
        {"en", "https://h.example$LNG/a/#frag", "", "https://h.example/en/a/#frag"},
        {"", "https://h.example/p?x=1", "about", "https://h.example/p?x=1&" + kKeys + "about"},
        {"", "https://h.example/p?x=1#f", "about", "https://h.example/p?x=1&" + kKeys + "about#f"},
        // A "#" as the first character is not a fragment; the last "#" starts the fragment.
        {"", "#x", "c", "#x?" + kKeys + "c"},
        {"", "https://h.example/a#b#c", "", "https://h.example/a#b#c"},
        {"fr", "$LNG$LNG", "", "/fr/fr"},
    };
    for (const Case& c : cases) {
        UseLanguageSuffix(c.suffix);
        EXPECT_EQ(DecorateWebUrl(c.address, c.content), c.expected) << c.address << " with " << c.suffix;
    }
}

TEST_F(ShellServicesTest, OpenWebUrlStartsTheBrowserWithAnArgumentVector) {
    const std::string home = GetWebSiteAddress() + "$LNG/";
    EXPECT_EQ(GetWebSiteAddress(), kDefaultWebSite);
    ASSERT_TRUE(OpenWebUrl(home, "toolbar"));
    ASSERT_EQ(s_started.size(), 1u);
    EXPECT_EQ(s_started[0], (std::vector<std::string>{"xdg-open", std::string(kDefaultWebSite) + "/?" + kKeys +
                                                                       "toolbar"}));

    // The site is a setting; a slash at its end is not doubled.
    WriteProfileString("", "Web site", "http://www.maker.example/");
    EXPECT_EQ(GetWebSiteAddress(), "http://www.maker.example");
    EXPECT_EQ(BuildHelpAddress(""), "http://www.maker.example$LNG/lumivex/help/index.html");
    EXPECT_EQ(BuildHelpAddress("save-image.html"), "http://www.maker.example$LNG/lumivex/help/save-image.html");
    UseLanguageSuffix("de");
    EXPECT_EQ(PrepareWebUrl(BuildHelpAddress("batch-processing.html"), "dialog"),
              "http://www.maker.example/de/lumivex/help/batch-processing.html?" + kKeys + "dialog");

    // Test switch: the test site takes the place of every "www.".
    g_TestMode = true;
    EXPECT_EQ(PrepareWebUrl(GetWebSiteAddress() + "$LNG/", ""), "http://test.maker.example/de/");
}

TEST_F(ShellServicesTest, SupportUrlOverrideReplacesOnlyTheSupportPageAndGetsNoKeys) {
    const std::string support = GetWebSiteAddress() + "$LNG/support/";
    EXPECT_EQ(PrepareWebUrl(support, "main_menu"), std::string(kDefaultWebSite) + "/support/?" + kKeys + "main_menu");
    WriteProfileString("", "Support url", "https://help.example/desk?id=4");
    EXPECT_EQ(PrepareWebUrl(support, "main_menu"), "https://help.example/desk?id=4");
    EXPECT_EQ(PrepareWebUrl(GetWebSiteAddress() + "$LNG/", ""), std::string(kDefaultWebSite) + "/");
}

TEST_F(ShellServicesTest, OnlyWebAddressesAreOpened) {
    // Addresses that would make the browser helper open a local file or run a handler.
    const char* refused[] = {"file:///etc/passwd", "/usr/bin/xterm", "--help", "javascript:alert(1)",
                             "mailto:a@b.example", "smb://host/share", "http://", "https://", "", "ftp://h/"};
    for (const char* address : refused) {
        EXPECT_EQ(PrepareWebUrl(address, ""), "") << address;
        EXPECT_FALSE(OpenWebUrl(address, "")) << address;
    }
    // A "Support url" from the settings is held to the same rule: nothing is opened.
    WriteProfileString("", "Support url", "file:///home/user/.ssh/id_rsa");
    EXPECT_FALSE(OpenWebUrl(GetWebSiteAddress() + "$LNG/support/", "main_menu"));
    // So is the site setting itself.
    WriteProfileString("", "Web site", "smb://share");
    EXPECT_FALSE(OpenWebUrl(BuildHelpAddress("index.html"), "main_menu"));
    EXPECT_TRUE(s_started.empty());

    for (const char* address : {"HTTP://h.example/", "https://h.example/a b", "http://h"})
        EXPECT_TRUE(IsWebAddress(address)) << address;
}

TEST_F(ShellServicesTest, DeleteProfileSubKeyRemovesOnePresetWithEverythingBelowIt) {
    RegCloseKey(Create("Light\\Warm\\Nested\\Deeper"));
    RegCloseKey(Create("Light\\Cold"));
    WriteProfileInt("Light\\Warm", "Intensity", 80);
    WriteProfileInt("Light", "Current", 3);

    EXPECT_TRUE(DeleteProfileSubKey("Light\\warm"));  // names ignore case
    EXPECT_FALSE(Exists("Light\\Warm"));
    EXPECT_FALSE(Exists("Light\\Warm\\Nested"));
    EXPECT_TRUE(Exists("Light\\Cold"));
    EXPECT_EQ(GetProfileInt("Light", "Current", 0), 3);
    EXPECT_FALSE(DeleteProfileSubKey("Light\\Warm")) << "already gone";
}

TEST_F(ShellServicesTest, DeleteProfileSubKeyNeverRemovesAWholeSection) {
    RegCloseKey(Create("Light\\Warm"));
    RegCloseKey(Create("Shadow\\Soft"));
    // The store skips empty parts of a path, so "Light\" or "\Light" would otherwise name the section.
    const char* refused[] = {"", "Light", "Light\\", "\\Light", "Light\\\\", "\\", "Light\\..", "..\\Shadow",
                             "Light\\..\\Shadow"};
    for (const char* name : refused) EXPECT_FALSE(DeleteProfileSubKey(name)) << name;
    EXPECT_TRUE(Exists("Light\\Warm"));
    EXPECT_TRUE(Exists("Shadow\\Soft"));
}

TEST_F(ShellServicesTest, EnumProfileSubKeysAppendsTheSectionsSubKeys) {
    RegCloseKey(Create("Light\\Warm"));
    RegCloseKey(Create("Light\\cold"));
    RegCloseKey(Create("Light\\Warm\\Inner"));
    WriteProfileInt("Light", "Current", 1);  // a value, not a sub-key
    std::vector<std::string> names{"kept"};
    EnumProfileSubKeys("Light", names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "cold", "Warm"}));

    std::vector<std::string> none;
    EnumProfileSubKeys("No such section", none);
    EXPECT_TRUE(none.empty());
    std::vector<std::string> root;
    EnumProfileSubKeys("", root);
    EXPECT_EQ(root, (std::vector<std::string>{"Light"}));
}

// Each place goes to the top in turn, so the last existing folder of the history is shown first.
TEST_F(ShellServicesTest, FolderPlacesPutTheLastExistingFolderFirst) {
    const std::string a = m_folder.Path() + "/a/", b = m_folder.Path() + "/b/", c = m_folder.Path() + "/c";
    for (const std::string& folder : {a, b, c}) std::filesystem::create_directory(folder);
    CScratchFolder::Write(m_folder / "file", "x");
    EXPECT_EQ(FolderPlaces({a, m_folder / "missing/", "", b, m_folder / "file", c}),
              (std::vector<std::string>{c, b, a}));
    EXPECT_TRUE(FolderPlaces({}).empty());
}

TEST_F(ShellServicesTest, ScaleBucketTable) {
    const std::pair<int, int> cases[] = {{-5, 100}, {0, 100},   {96, 100},  {100, 100}, {124, 100}, {125, 125},
                                         {144, 125}, {150, 150}, {174, 150}, {175, 175}, {199, 175}, {200, 200},
                                         {250, 200}, {1000, 200}};
    for (const auto& [percent, bucket] : cases) EXPECT_EQ(ScaleBucket(percent), bucket) << percent;
}

}  // namespace

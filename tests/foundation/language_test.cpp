#include "foundation/language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "support/scratch_folder.h"
#include "platform/codepage.h"
#include "platform/message_sink.h"

namespace {

const char* const kProgram = "Lumivex/Pellanor";

std::string Header(const std::string& name, int version = 600, const std::string& program = kProgram) {
    return "[Info]\nprogram=" + program + "\nversion=" + std::to_string(version) + "\nname=" + name + "\n";
}

// Language files in a scratch program folder: one beside the program, the rest in langs/.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_folder / "langs");
        std::filesystem::create_directories(m_folder / "langs/folder.lng");  // a folder is never a language
        CScratchFolder::Write(m_folder / "english.lng", Header("English") + R"([Messages]
two=first\nsecond
tab=a\tb
double=keep\\n
tail=ends\
unknown=a\qb
ref=[Messages]/two
chain=[Messages]/ref
missingref=[Messages]/nothing
cycle=[Messages]/cycle2
cycle2=[Messages]/cycle
self=[Messages]/self
empty=
degreechar=EMPTY
[Design]
1001=[Messages]/two
1002=[messages]/MISSING
hint_0=1001,First hint
hint_2=1003,Unreachable after the gap
[Gradient]
hint_0=0x10,Hex id
hint_1=7,[Messages]/two
hint_2=8,Comma, and\tCtrl+S
)");
        CScratchFolder::Write(m_folder / "langs/de_ch.lng",
                              Header("Deutsch (Schweiz)", 600, "LUMIVEX/pellanor"));
        CScratchFolder::Write(m_folder / "langs/deutsch.lng", Header("Deutsch") + "[Messages]\ntwo=zwei\n");
        CScratchFolder::Write(m_folder / "langs/old.lng", Header("Old", 589));
        CScratchFolder::Write(m_folder / "langs/other.lng", Header("Other", 600, "Other/Program"));
        CScratchFolder::Write(m_folder / "langs/notes.txt", Header("Text"));
        CLanguage::SetSearchFolder(m_folder.Path());
    }
    void TearDown() override { CLanguage::SetSearchFolder(""); }

    CScratchFolder m_folder;
};

}  // namespace

TEST_F(LanguageTest, ListsAcceptedFilesAndChoosesByNameOrFileName) {
    CLanguage lang(kProgram, 590);
    ASSERT_EQ(lang.GetNames(), (std::vector<std::string>{"English", "Deutsch (Schweiz)", "Deutsch"}));
    EXPECT_EQ(lang.GetPaths()[0], m_folder / "english.lng");
    EXPECT_EQ(lang.GetPaths()[2], m_folder / "langs/deutsch.lng");
    EXPECT_EQ(lang.GetCurrentIndex(), -1);
    EXPECT_EQ(lang.GetLanguageName(-1), "");

    const struct {
        const char* request;
        int chosen;
    } cases[] = {
        {"eng", 0},        {"ENGLISH", 0},
        {"english", 0},    {"deutsch", 1},  // a prefix of the longer name listed first
        {"Deutsch", 1},    {"de_ch", 1},    // the file name
        {"DEUTSCH (S", 1}, {"klingon", 0},  // nothing matches: the first language
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(lang.LoadLanguage(c.request));
        EXPECT_EQ(lang.GetCurrentIndex(), c.chosen) << c.request;
    }
    EXPECT_EQ(lang.FindLanguage("english"), -1);  // exact comparison
    EXPECT_EQ(lang.FindLanguage("Deutsch"), 2);
    EXPECT_EQ(lang.FindLanguage(""), lang.GetCurrentIndex());
    EXPECT_EQ(lang.GetLanguageName(2), "Deutsch");
    EXPECT_EQ(lang.GetLanguageName(99), "");

    CLanguage strict(kProgram, 601);
    EXPECT_TRUE(strict.GetNames().empty());
    EXPECT_FALSE(strict.LoadLanguage("English"));
    EXPECT_EQ(strict.Translate("Messages", "two", "default"), "default");

    CLanguage unchanged(kProgram, 590);
    unchanged.EnumLanguages("", 0);  // an empty program id changes nothing
    EXPECT_EQ(unchanged.GetLanguageCount(), 3);
}

TEST_F(LanguageTest, LookupsFollowReferencesAndEscapes) {
    CLanguage lang(kProgram, 590);
    EXPECT_EQ(lang.Translate("Messages", "two", "as\\nis"),
              "as\\nis");  // nothing loaded: the default, unchanged
    ASSERT_TRUE(lang.LoadLanguage("English"));
    EXPECT_EQ(lang.GetLanguageName(-1), "English");

    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Messages", "two", "first\nsecond"},
        {"MESSAGES", "TWO", "first\nsecond"},
        {"Messages", "tab", "a\tb"},
        {"Messages", "double", "keep\\\\n"},
        {"Messages", "tail", "ends\\"},
        {"Messages", "unknown", "a\\qb"},
        {"Messages", "ref", "first\nsecond"},
        {"Messages", "chain", "first\nsecond"},
        {"Messages", "missingref", "DEF"},
        {"Messages", "cycle", "DEF"},  // a cycle ends with the default
        {"Messages", "self", "DEF"},
        {"Messages", "empty", "DEF"},
        {"Messages", "absent", "DEF"},
        {"Nowhere", "two", "DEF"},
        {"Messages", "degreechar", "EMPTY"},
        {"Design", "1001", "first\nsecond"},
        {"Design", "1002", "DEF"},
    };
    for (const auto& c : cases) EXPECT_EQ(lang.Translate(c.section, c.key, "DEF"), c.expected) << c.key;
    EXPECT_EQ(lang.TranslateMenuItem("Design", 1001, "x"), "first\nsecond");
    EXPECT_EQ(lang.ResolveReference("[Messages]/tab", "d"), "a\tb");
    EXPECT_TRUE(IsLanguageReference("[a]/b"));
    EXPECT_FALSE(IsLanguageReference("a[b]/c"));
    EXPECT_FALSE(IsLanguageReference("[a]b"));

    EXPECT_EQ(lang.GetHintText("Design", 1001, "none"), "First hint");
    EXPECT_EQ(lang.GetHintText("Design", 1003, "none"), "none");  // after the gap at hint_1
    EXPECT_EQ(lang.GetHintText("Gradient", 16, "none"), "Hex id");
    EXPECT_EQ(lang.GetHintText("Gradient", 7, "none"), "first\nsecond");
    EXPECT_EQ(lang.GetHintText("Gradient", 8, "none"), "Comma, and\tCtrl+S");

    // Switching replaces the texts.
    ASSERT_TRUE(lang.LoadLanguage("Deutsch (Schweiz)"));
    EXPECT_EQ(lang.Translate("Messages", "two", "DEF"), "DEF");
    EXPECT_EQ(lang.GetCodePage(), 0);
}

TEST_F(LanguageTest, AFileGoneBeforeLoadingGivesDefaults) {
    CLanguage lang(kProgram, 590);
    std::filesystem::remove(m_folder / "english.lng");
    EXPECT_TRUE(lang.LoadLanguage("English"));
    EXPECT_EQ(lang.GetCurrentIndex(), 0);
    EXPECT_EQ(lang.Translate("Messages", "two", "DEF"), "DEF");
}

TEST_F(LanguageTest, LookupsFromAnotherThreadWhileTheLanguageChanges) {
    CLanguage lang(kProgram, 590);
    ASSERT_TRUE(lang.LoadLanguage("English"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string text = lang.Translate("Messages", "two", "DEF");
            if (text != "first\nsecond" && text != "DEF") ++bad;
        }
    });
    for (int i = 0; i < 300; ++i) lang.LoadLanguage(i % 2 ? "English" : "de_ch");
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

// Files in the code page their "cp" declares are converted; a UTF-8 file reads as it is whatever its
// "cp" says; text that is neither reads as missing, so the English default shows, never a blank.
TEST_F(LanguageTest, TextIsConvertedByItsCodePageOrTakenAsMissing) {
    struct Case {
        const char* what;
        std::string cp;
        std::string name;   // [Info] name, bytes as stored
        std::string value;  // [Messages] one, bytes as stored
        std::string wantName, wantValue;
    };
    const Case cases[] = {
        {"Windows-1252", "1252", "Fran\xE7" "ais", "Gr\xFC\xDF" "e", "Français", "Grüße"},
        {"Windows-1251", "1251", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9", "\xC4\xE0", "Русский", "Да"},
        {"UTF-8 declared as 1252", "1252", "Fran\xC3\xA7" "ais", "Gr\xC3\xBC\xC3\x9F" "e", "Français", "Grüße"},
        {"UTF-8 declared, not UTF-8", "65001", "Fran\xE7" "ais", "Gr\xFC\xDF" "e", "", "DEF"},
        {"no code page, not UTF-8", "", "Deutsch", "Gr\xFC\xDF" "e", "Deutsch", "DEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folder / "langs");
        std::filesystem::create_directories(m_folder / "langs");
        std::string text = Header(c.name) + (c.cp.empty() ? "" : "cp=" + c.cp + "\n") +
                           "[Messages]\none=" + c.value + "\nplain=ascii\n";
        CScratchFolder::Write(m_folder / "langs/test.lng", text);
        CLanguage lang(kProgram, 590);
        ASSERT_EQ(lang.GetLanguageCount(), 2);
        EXPECT_EQ(lang.GetLanguageName(1), c.wantName);
        ASSERT_TRUE(lang.LoadLanguage("test"));
        ASSERT_EQ(lang.GetCurrentIndex(), 1);
        EXPECT_EQ(lang.Translate("Messages", "one", "DEF"), c.wantValue);
        EXPECT_EQ(lang.Translate("Messages", "plain", "DEF"), "ascii");
    }
}

// Bounded mutation test of the language-file reader: damaged files are listed or refused without harm,
// and every lookup in them (references, escapes, hints) ends.
TEST_F(LanguageTest, MutatedLanguageFilesAreReadWithoutHarm) {
    const std::string seed = CScratchFolder::Read(m_folder / "english.lng");
    const std::string alphabet = "[]/\\nt,=\n0x hint_ Messages";
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        std::string text = seed;
        for (int e = 0, n = 1 + static_cast<int>(rng() % 6); e < n; ++e) {
            const std::size_t pos = rng() % text.size();
            if (rng() % 2)
                text[pos] = alphabet[rng() % alphabet.size()];
            else
                text.insert(pos, text.substr(rng() % text.size(), rng() % 16));
        }
        CScratchFolder::Write(m_folder / "english.lng", text);
        CLanguage lang(kProgram, 590);
        if (!lang.LoadLanguage("English")) continue;
        const auto file = lang.GetLanguageFile();
        ASSERT_NE(file, nullptr);
        std::vector<std::string> items;
        for (const auto& [section, keys] : file->GetSections()) {
            for (const auto& [key, value] : keys) {
                lang.Translate(section, key, "d");
                lang.GetStringList(section, key, items);
            }
            for (int id : {0, 7, 16, 1001}) lang.GetHintText(section, id, "d");
        }
    }
}

namespace {

// gettext's order decides; only a language with a file is taken, else English.
TEST(DesktopLanguage, FollowsTheLocaleVariablesInGettextOrder) {
    const std::vector<SLanguageChoice> shipped = {
        {"English", "en"}, {"Deutsch", "de"}, {"Português (Brasil)", "pt_BR"}};
    struct Case {
        SDesktopLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {{"", "", "", ""}, "English"},
        {{"", "", "", "de_DE.UTF-8"}, "Deutsch"},
        {{"", "", "", "de_AT.UTF-8@euro"}, "Deutsch"},
        {{"", "", "", "DE_ch"}, "Deutsch"},
        {{"", "", "de_DE.UTF-8", "en_US.UTF-8"}, "Deutsch"},
        {{"", "en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8"}, "English"},
        {{"", "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, "Deutsch"},
        {{"", "", "", "fr_FR.UTF-8"}, "English"},
        {{"", "C", "", "de_DE.UTF-8"}, "English"},
        {{"", "", "", "pt_BR.UTF-8"}, "Português (Brasil)"},
        {{"", "", "", "pt_PT.UTF-8"}, "English"},
        // LANGUAGE is a list tried in order, before the locale, unless the locale is the plain C one.
        {{"fr:de:en", "", "", "en_US.UTF-8"}, "Deutsch"},
        {{"de", "", "", "en_US.UTF-8"}, "Deutsch"},
        {{"::fr", "", "", "de_DE.UTF-8"}, "Deutsch"},
        {{"de", "", "", ""}, "English"},
        {{"de", "POSIX", "", ""}, "English"},
        {{"de", "C", "", "de_DE.UTF-8"}, "English"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDesktopLanguage(c.locale, shipped), c.expected)
            << "LANGUAGE=" << c.locale.language << " LC_ALL=" << c.locale.lcAll
            << " LC_MESSAGES=" << c.locale.lcMessages << " LANG=" << c.locale.lang;
    }
    // Without a German file the German desktop gets English.
    EXPECT_EQ(ChooseDesktopLanguage({"", "", "", "de_DE.UTF-8"}, {{"English", "en"}}), "English");
}

// The codes come from each listed file's [Info] Suffix.
TEST_F(LanguageTest, DesktopLanguageReadsTheListedFilesCodes) {
    CScratchFolder::Write(m_folder / "langs/deutsch.lng", Header("Deutsch") + "Suffix=de\n");
    CLanguage manager(kProgram, 590);
    EXPECT_EQ(ChooseDesktopLanguage({"", "", "", "de_DE.UTF-8"}, manager), "Deutsch");
    EXPECT_EQ(ChooseDesktopLanguage({"", "", "", "en_US.UTF-8"}, manager), "English");
    EXPECT_EQ(manager.GetLanguageCode(manager.FindLanguage("Deutsch")), "de");
    EXPECT_EQ(manager.GetLanguageCode(99), "");
}

}  // namespace

// The shipped language files against the English reference: every section and key of english.lng must
// be present and non-empty in each other language file, each section appears once, no file has a key
// that English lacks, and the parts of a text that the program reads rather than shows (format
// placeholders, tool-hint control ids, comma-list item counts, menu shortcuts, tour control ids) must
// survive the translation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ini_file.h"
#include "platform/codepage.h"

namespace {

struct SEntry {
    std::string section;  // folded to lower case, as the language manager matches it
    std::string key;
    std::string value;
    int occurrence = 0;   // the n-th time this section/key pair appears in the file (repeated sections)
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The entries of a language file in file order; comments and blank lines are skipped.
std::vector<SEntry> ReadEntries(const std::string& text) {
    std::vector<SEntry> entries;
    std::map<std::pair<std::string, std::string>, int> seen;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            section = Lower(line.substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        SEntry entry{section, Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)), 0};
        entry.occurrence = seen[{entry.section, entry.key}]++;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back(it->str());
    return found;
}

// printf-style conversions in order (their order is the order of the arguments).
std::vector<std::string> PrintfSpecs(const std::string& text) {
    static const std::regex pattern(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?(l|ll|h|z)?[diouxXeEfgGcsp%])");
    std::vector<std::string> specs = Matches(text, pattern);
    specs.erase(std::remove(specs.begin(), specs.end(), "%%"), specs.end());
    return specs;
}

// Numbered (%1) and named ({VERSION}) placeholders, in any order.
std::vector<std::string> NamedPlaceholders(const std::string& text) {
    static const std::regex pattern(R"(%[1-9]\b|\{[A-Z_]+\})");
    std::vector<std::string> names = Matches(text, pattern);
    std::sort(names.begin(), names.end());
    return names;
}

// The control ids of a tool hint: everything before the separating comma, the last comma that is not
// followed by a space.
std::string HintIds(const std::string& value) {
    for (std::size_t i = value.size(); i-- > 0;)
        if (value[i] == ',' && (i + 1 >= value.size() || value[i + 1] != ' ')) return value.substr(0, i);
    return {};
}

// Items of a comma list the way a combo box or list view column set reads them.
int CommaItems(const std::string& value) {
    return static_cast<int>(std::count(value.begin(), value.end(), ',')) + 1;
}

bool IsControlId(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsMenuSection(const std::string& section) {
    return section.size() > 5 && section.compare(section.size() - 5, 5, " menu") == 0;
}

// What is wrong with `translated` against the reference `english`; empty when nothing is.
std::vector<std::string> FindTranslationFaults(const std::string& english, const std::string& translated) {
    std::vector<std::string> faults;
    std::map<std::tuple<std::string, std::string, int>, std::string> target;
    for (const SEntry& e : ReadEntries(translated)) target[{e.section, e.key, e.occurrence}] = e.value;
    for (const SEntry& e : ReadEntries(english)) {
        const std::string where = "[" + e.section + "] " + e.key + ": ";
        if (e.section == "info") continue;  // the header names the language itself
        const auto it = target.find({e.section, e.key, e.occurrence});
        if (it == target.end() || it->second.empty()) {
            if (!e.value.empty()) faults.push_back(where + "missing");
            continue;
        }
        const std::string& value = it->second;
        if (PrintfSpecs(value) != PrintfSpecs(e.value)) faults.push_back(where + "format placeholders differ");
        if (NamedPlaceholders(value) != NamedPlaceholders(e.value)) faults.push_back(where + "placeholders differ");
        const bool hint = e.key.rfind("hint_", 0) == 0 && IsControlId(e.key.substr(5));
        if (hint && HintIds(value) != HintIds(e.value)) faults.push_back(where + "hint control ids differ");
        const bool list = IsControlId(e.key) && !IsMenuSection(e.section) && e.value.find(',') != std::string::npos;
        if (list && CommaItems(value) != CommaItems(e.value)) faults.push_back(where + "list item count differs");
        const auto tab = e.value.find("\\t");
        if (IsMenuSection(e.section) && tab != std::string::npos) {
            const auto theirs = value.find("\\t");
            if (theirs == std::string::npos || value.substr(theirs) != e.value.substr(tab))
                faults.push_back(where + "menu shortcut differs");
        }
        if (e.key.size() > 4 && e.key.compare(e.key.size() - 4, 4, ".ids") == 0 && value != e.value)
            faults.push_back(where + "control ids differ");
    }
    return faults;
}

// What makes a language file hard to translate section by section: a section that appears more than once
// (the language manager merges them, a translator misses the later ones), and a key that English lacks
// (a text that the program never reads, or a misspelt key).
std::vector<std::string> FindLayoutFaults(const std::string& english, const std::string& file) {
    std::vector<std::string> faults;
    std::istringstream in(file);
    std::string line;
    std::map<std::string, int> sections;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line[0] == '[' && line.back() == ']' &&
            sections[Lower(line.substr(1, line.size() - 2))]++ == 1)
            faults.push_back("repeated section " + line);
    }
    std::map<std::pair<std::string, std::string>, bool> known;
    for (const SEntry& e : ReadEntries(english)) known[{e.section, e.key}] = true;
    for (const SEntry& e : ReadEntries(file))
        if (e.occurrence == 0 && e.section != "info" && !known.count({e.section, e.key}))
            faults.push_back("[" + e.section + "] " + e.key + ": not in English");
    return faults;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kLangs = std::string(LUMIVEX_SOURCE_DIR) + "/data/langs/";

TEST(LanguageFilesTest, CheckerFindsEachKindOfFault) {
    const std::string english = R"([Info]
name=English
[Messages]
saved=Saved %d of %s files
about={PRODUCT_NAME} %1
[Main menu]
100=&Save\tCtrl+S
[Design]
1227=Side,Texture,Effects
hint_0=1026,1027,Colour, light or dark
[Tour main]
1.ids=-1,2,1001
[Design]
0=Design
)";
    EXPECT_TRUE(FindTranslationFaults(english, english).empty());

    const std::string bad = R"([Info]
name=Deutsch
[Messages]
saved=%s von %d Dateien gespeichert
about=%1
[Main menu]
100=&Speichern\tStrg+S
[Design]
1227=Seite,Textur
hint_0=1026,Farbe, hell oder dunkel
[Tour main]
1.ids=-1,2
)";
    const std::vector<std::string> expected = {
        "[messages] saved: format placeholders differ", "[messages] about: placeholders differ",
        "[main menu] 100: menu shortcut differs",      "[design] 1227: list item count differs",
        "[design] hint_0: hint control ids differ",     "[tour main] 1.ids: control ids differ",
        "[design] 0: missing",
    };
    EXPECT_EQ(FindTranslationFaults(english, bad), expected);
}

// Every language file shipped beside english.lng is complete and keeps what the program reads.
TEST(LanguageFilesTest, ShippedTranslationsCoverEveryEnglishKey) {
    const std::string english = ReadText(kLangs + "english.lng");
    ASSERT_FALSE(english.empty());
    // Every shipped file is UTF-8 and says so.
    EXPECT_TRUE(IsValidUtf8(english));
    EXPECT_EQ(CIniFile(kLangs + "english.lng").GetInt("Info", "cp"), 65001);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kLangs))
        if (entry.path().extension() == ".lng" && entry.path().filename() != "english.lng")
            names.push_back(entry.path().filename().string());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string translated = ReadText(kLangs + name);
        ASSERT_FALSE(translated.empty());
        for (const std::string& fault : FindTranslationFaults(english, translated)) ADD_FAILURE() << fault;

        // The file as the language manager reads it: accepted for this program, a name of its own, and
        // every English key answers with a text of its own.
        const CIniFile file(kLangs + name);
        EXPECT_EQ(Lower(file.GetString("Info", "program")), "lumivex/pellanor");
        EXPECT_GE(file.GetInt("Info", "version"), 590);
        EXPECT_TRUE(IsValidUtf8(translated));
        EXPECT_EQ(file.GetInt("Info", "cp"), 65001);
        EXPECT_FALSE(file.GetString("Info", "Suffix").empty());
        EXPECT_NE(file.GetString("Info", "name"), "English");
        for (const SEntry& e : ReadEntries(english))
            if (!e.value.empty()) EXPECT_FALSE(file.GetString(e.section, e.key).empty()) << e.section << " " << e.key;
    }
}

TEST(LanguageFilesTest, LayoutCheckerFindsRepeatedSectionsAndUnknownKeys) {
    const std::string english = "[Info]\nname=English\n[Messages]\na=A\n[Design]\n0=Design\n";
    EXPECT_TRUE(FindLayoutFaults(english, english).empty());
    const std::string file = "[Info]\nname=X\nextra=1\n[Messages]\na=A\n[Design]\n0=D\n1=E\n[messages]\nb=B\n"
                             "[Messages]\na=A\n";
    const std::vector<std::string> expected = {"repeated section [messages]", "[design] 1: not in English",
                                               "[messages] b: not in English"};
    EXPECT_EQ(FindLayoutFaults(english, file), expected);
}

// Each shipped language file (English too) holds every section once, and only keys English has.
TEST(LanguageFilesTest, ShippedFilesHoldEachSectionOnceAndOnlyEnglishKeys) {
    const std::string english = ReadText(kLangs + "english.lng");
    ASSERT_FALSE(english.empty());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kLangs)) {
        if (entry.path().extension() != ".lng") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        for (const std::string& fault : FindLayoutFaults(english, ReadText(entry.path().string())))
            ADD_FAILURE() << fault;
    }
    EXPECT_GE(files, 2);
}

TEST(LanguageFilesTest, GermanHeaderAndTexts) {
    const CIniFile file(kLangs + "german.lng");
    EXPECT_EQ(file.GetString("Info", "name"), "Deutsch");
    EXPECT_EQ(file.GetString("Info", "Suffix"), "de");
    // UTF-8 umlauts, as every 8-bit text of the program.
    EXPECT_EQ(file.GetString("Main menu", "32774"), "Projekt \xC3\xB6&ffnen...\\tCtrl+O");
    EXPECT_EQ(file.GetString("Messages", "degreechar"), "EMPTY");
}

}  // namespace

#include "foundation/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "foundation/data_archive.h"
#include "platform/process.h"
#include "support/scratch_folder.h"
#include "support/text_mutations.h"

namespace {

CIniFile Parsed(const std::string& text, bool keepCase = false) {
    CIniFile ini;
    ini.Parse(text.data(), text.size(), true, keepCase);
    return ini;
}

// Switches the process to a locale whose decimal point is a comma for the life of the object: the
// German one when the system has it or it can be compiled into a scratch folder, else any installed
// comma locale. Available() is false when there is none.
class CCommaLocale {
public:
    CCommaLocale() {
        m_old = std::setlocale(LC_ALL, nullptr);
        if (TrySet("de_DE.UTF-8") || TrySet("de_DE.utf8")) return;
        // Compile the German locale into a scratch folder (the `locales` package holds its sources).
        const ProcessResult made =
            RunProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", m_folder / "de_DE.UTF-8"}, 60000);
        if (made.exitCode == 0 || made.exitCode == 1) {  // 1: compiled with warnings
            setenv("LOCPATH", m_folder.Path().c_str(), 1);
            if (TrySet("de_DE.UTF-8")) return;
            unsetenv("LOCPATH");
        }
        const ProcessResult list = RunProcess({"locale", "-a"});
        std::size_t start = 0;
        while (start < list.output.size()) {
            std::size_t end = list.output.find('\n', start);
            if (end == std::string::npos) end = list.output.size();
            if (TrySet(list.output.substr(start, end - start))) return;
            start = end + 1;
        }
    }
    ~CCommaLocale() {
        std::setlocale(LC_ALL, m_old.c_str());
        unsetenv("LOCPATH");
    }
    bool Available() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }

private:
    bool TrySet(const std::string& name) {
        if (name.empty() || !std::setlocale(LC_ALL, name.c_str())) return false;
        if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            m_name = name;
            return true;
        }
        std::setlocale(LC_ALL, m_old.c_str());
        return false;
    }

    std::string m_old;
    std::string m_name;
    CScratchFolder m_folder;
};

}  // namespace

TEST(IniFile, ParsesLinesAsTheFormatDefines) {
    struct Case {
        const char* what;
        std::string text;
        bool keepCase;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the key must be absent
    };
    const Case cases[] = {
        {"blanks around a key are no part of it", "[s]\nkey = value\n", false, "s", "key", " value"},
        {"the value keeps its blanks", "[s]\nk= two  words \n", false, "s", "k", " two  words "},
        {"blanks around a section name are no part of it", "[ Camera ]\nScale x=1\n", false, "camera",
         "scale x", "1"},
        {"a header after blanks opens its section", "[a]\nx=1\n  [b]\ny=2\n", false, "b", "y", "2"},
        {"a key after blanks", "[a]\n   Rotation y=18\n", false, "a", "rotation y", "18"},
        {"a key of blanks drops the line", "[a]\n  =v\n", false, "a", "", nullptr},
        {"tabs and CR are stripped", "[s]\r\n\tkey\t=\tvalue\t\r\n", false, "s", "key", "value"},
        {"names are lower-cased", "[Scene]\nVersion=9\n", false, "scene", "version", "9"},
        {"lookups ignore case", "[Scene]\nVersion=9\n", false, "SCENE", "VERSION", "9"},
        {"keep-case keeps names", "[Scene]\nVersion=9\n", true, "Scene", "Version", "9"},
        {"keep-case lookups are exact", "[Scene]\nVersion=9\n", true, "scene", "version", nullptr},
        {"a section named twice merges", "[a]\nx=1\n[b]\n[A]\ny=2\n", false, "a", "x", "1"},
        {"the later duplicate wins", "[a]\nx=1\nx=2\n", false, "a", "x", "2"},
        {"keys before a section are ignored", "x=1\n[a]\n", false, "a", "x", nullptr},
        {"no comment syntax", "[a]\n; c=d\n", false, "a", "; c", "d"},
        {"'=' first drops the line", "[a]\n=v\n", false, "a", "", nullptr},
        {"'[' without ']' is not a section", "[a]\n[b\nx=1\n", false, "a", "x", "1"},
        {"'[' without ']' is no key", "[a]\n[abc=1\n", false, "a", "[abc", nullptr},
        {"'[' without ']' keeps the section", "[a]\n[abc=1\nx=2\n", false, "a", "x", "2"},
        {"a bare '[' is no key", "[a]\n[=1\n", false, "a", "[", nullptr},
        {"a cut header is no key", "[a]\n\t[long section name\t\r\n", false, "a", "[long section name",
         nullptr},
        {"an empty section name changes nothing", "[a]\n[]\nx=1\n", false, "a", "x", "1"},
        {"text after ']' is ignored", "[a] tail\nx=1\n", false, "a", "x", "1"},
        {"only the first '=' splits", "[a]\nx=1=2\n", false, "a", "x", "1=2"},
        {"block joined with <br>", "[a]\nk=>>>endline br\na\n\nb\n<<<endline\n", false, "a", "k",
         "a<br><br>b"},
        {"block joined with line feeds", "[a]\nk=>>>endline\n\na\nb\n<<<endline\nz=1\n", false, "a", "k",
         "a\nb"},
        {"block lines are stripped", "[a]\nk=>>>endline\n\tx\t\r\n<<<endline\n", false, "a", "k", "x"},
        {"an open block keeps what it read", "[a]\nk=>>>endline\nx\ny", false, "a", "k", "x\ny"},
        {"a block's lines make no keys", "[a]\nk=>>>endline\n[b]\nq=1\n<<<endline\n", false, "b", "q",
         nullptr},
        {"a byte-order mark is not a name", "\xEF\xBB\xBF[a]\nx=1\n", false, "a", "x", "1"},
    };
    for (const auto& c : cases) {
        const CIniFile ini = Parsed(c.text, c.keepCase);
        const std::string got = ini.GetString(c.section, c.key, "<absent>");
        EXPECT_EQ(got, c.expected ? c.expected : "<absent>") << c.what;
    }
    // Reading straight from the file follows the same rule for a "[" line without "]".
    CScratchFolder folder;
    CScratchFolder::Write(folder / "cut.ini", "[a]\n[abc=1\nx=2\n");
    const CIniFile bound(folder / "cut.ini", false);
    EXPECT_EQ(bound.GetString("a", "[abc", "<absent>"), "<absent>");
    EXPECT_EQ(bound.GetString("a", "x", "<absent>"), "2");
    // A text with blanks around its names reads the same names in memory and straight from the file, and
    // a name with blanks at its ends is not written (it would not read back).
    const std::string spaced = " [ Camera ] \n Zoom =200\n\tScale x\t= 1\n";
    CScratchFolder::Write(folder / "spaced.ini", spaced);
    const CIniFile spacedBound(folder / "spaced.ini", false);
    const CIniFile spacedMemory = Parsed(spaced);
    for (const CIniFile* ini : {&spacedBound, &spacedMemory}) {
        EXPECT_EQ(ini->GetInt("Camera", "Zoom", -1), 200);
        EXPECT_DOUBLE_EQ(ini->GetDouble("Camera", "Scale x", -1.0), 1.0);
        EXPECT_TRUE(ini->HasSection("camera"));
        EXPECT_FALSE(ini->HasSection("scene"));
    }
    CIniFile written;
    EXPECT_FALSE(written.SetString("Camera ", "Zoom", "1"));
    EXPECT_FALSE(written.SetString("Camera", " Zoom", "1"));
    EXPECT_TRUE(written.SetString("Camera", "Name", " kept "));
    EXPECT_EQ(Parsed(written.GetText()).GetString("camera", "name"), " kept ");
    EXPECT_TRUE(Parsed("").IsEmpty());
    EXPECT_TRUE(Parsed("x=1\n[]\n").IsEmpty());
    EXPECT_FALSE(Parsed("[a]\n").IsEmpty());
}

TEST(IniFile, TypedGettersConvertAsC) {
    const CIniFile ini = Parsed(
        "[n]\noct=010\nhex=0x10\ntail=12abc\nempty=\nword=abc\nbig=0xFFFFFFFF\nneg=-7\nreal=2.5e3\n"
        "ints=1,2,3\ngaps=1,,2\nreals=1.5,x,-2\nrect=1,2,3,4,5\nshort=1,2,3\n");
    const struct {
        const char* key;
        int expected;
    } ints[] = {{"oct", 8},   {"hex", 16},    {"tail", 12},
                {"empty", 0}, {"word", 0},    {"big", 0x7FFFFFFF},  // saturates as a 32-bit strtol does
                {"neg", -7},  {"missing", 42}};
    for (const auto& c : ints) EXPECT_EQ(ini.GetInt("n", c.key, 42), c.expected) << c.key;

    EXPECT_DOUBLE_EQ(ini.GetDouble("n", "real", 0), 2500.0);
    EXPECT_DOUBLE_EQ(ini.GetDouble("n", "empty", 9), 0.0);
    EXPECT_DOUBLE_EQ(ini.GetDouble("n", "missing", 0.1234567), 0.123457);  // the default goes through "%g"

    int array[3] = {-1, -1, -1};
    EXPECT_EQ(ini.GetIntArray("n", "ints", array, 2), 2);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[1], 2);
    EXPECT_EQ(array[2], -1);  // beyond max: untouched
    EXPECT_EQ(ini.GetIntArray("n", "empty", array, 3), 0);
    double reals[3] = {};
    EXPECT_EQ(ini.GetDoubleArray("n", "reals", reals, 3), 3);
    EXPECT_DOUBLE_EQ(reals[0], 1.5);
    EXPECT_DOUBLE_EQ(reals[1], 0.0);
    EXPECT_DOUBLE_EQ(reals[2], -2.0);

    std::vector<int> vec{99};
    EXPECT_EQ(ini.GetIntVector("n", "gaps", vec, false), 3);
    EXPECT_EQ(vec, (std::vector<int>{99, 1, 0, 2}));
    EXPECT_EQ(ini.GetIntVector("n", "gaps", vec, true), 3);
    EXPECT_EQ(vec, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(ini.GetIntVector("n", "missing", vec, true), 0);  // an empty list, not one zero
    EXPECT_TRUE(vec.empty());
    std::vector<float> floats;
    EXPECT_EQ(ini.GetFloatVector("n", "reals", floats), 3);
    EXPECT_FLOAT_EQ(floats[0], 1.5f);

    const RECT def{9, 9, 9, 9};
    EXPECT_EQ(ini.GetRect("n", "rect", def), (RECT{1, 2, 3, 4}));
    EXPECT_EQ(ini.GetRect("n", "short", def), def);
}

// The typed reads tell a missing key from a present value that is no number or beyond its type, and
// take every form the C conversions read whole (blanks around, a sign, base prefixes, exponents).
TEST(IniFile, TypedReadsTellMissingFromUnusableValues) {
    const CIniFile ini = Parsed(
        "[n]\noct=010\nhex=0x1F\nplus=+5\nblanks=  -7  \ntail=12abc\nempty=\nword=yes\nprefix=0x\n"
        "bad octal=08\nbig=2147483648\nsmall=-2147483648\nhuge=99999999999999999999\nreal=2.5e3\n"
        "hexreal=0x1p3\nnan=nan\ninf=-inf\nover=1e999\nunder=1e-400\ncomma=1,5\n");
    using E = EIniNumber;
    const struct {
        const char* key;
        E what;
        int value;
    } ints[] = {
        {"oct", E::kRead, 8},         {"hex", E::kRead, 31},           {"plus", E::kRead, 5},
        {"blanks", E::kRead, -7},     {"small", E::kRead, INT_MIN},    {"tail", E::kNotNumber, 42},
        {"empty", E::kNotNumber, 42}, {"word", E::kNotNumber, 42},     {"prefix", E::kNotNumber, 42},
        {"bad octal", E::kNotNumber, 42}, {"real", E::kNotNumber, 42}, {"big", E::kOutOfRange, 42},
        {"huge", E::kOutOfRange, 42}, {"missing", E::kMissing, 42},
    };
    for (const auto& c : ints) {
        int value = 42;
        EXPECT_EQ(ini.ReadInt("n", c.key, &value), c.what) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    const struct {
        const char* key;
        E what;
        double value;
    } reals[] = {
        {"real", E::kRead, 2500.0},     {"hexreal", E::kRead, 8.0},     {"blanks", E::kRead, -7.0},
        {"under", E::kRead, 0.0},       {"nan", E::kNotNumber, 9.0},    {"comma", E::kNotNumber, 9.0},
        {"empty", E::kNotNumber, 9.0},  {"inf", E::kOutOfRange, 9.0},   {"over", E::kOutOfRange, 9.0},
        {"missing", E::kMissing, 9.0},
    };
    for (const auto& c : reals) {
        double value = 9.0;
        EXPECT_EQ(ini.ReadDouble("n", c.key, &value), c.what) << c.key;
        EXPECT_NEAR(value, c.value, 1e-300) << c.key;
    }
    EXPECT_EQ(ini.FindString("n", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(ini.FindString("n", "missing"), std::nullopt);
    EXPECT_EQ(ini.FindString("other", "oct"), std::nullopt);
}

TEST(IniFile, SettersWriteCNumbers) {
    CIniFile ini;
    ini.SetDouble("s", "pi", 3.14159265);
    ini.SetDouble("s", "small", 1e-7);
    ini.SetInt("s", "neg", -5);
    const int values[] = {1, -2, 3};
    ini.SetIntArray("s", "arr", values, 3);
    ini.SetIntVector("s", "none", {});
    ini.SetFloatVector("s", "floats", {0.5f, 2.0f});
    ini.SetRect("s", "rect", RECT{-1, 2, 30, 40});
    EXPECT_EQ(ini.GetString("s", "pi"), "3.14159");
    EXPECT_EQ(ini.GetString("s", "small"), "1e-07");
    EXPECT_EQ(ini.GetString("s", "neg"), "-5");
    EXPECT_EQ(ini.GetString("s", "arr"), "1,-2,3");
    EXPECT_EQ(ini.GetString("s", "none", "x"), "");
    EXPECT_EQ(ini.GetString("s", "floats"), "0.5,2");
    EXPECT_EQ(ini.GetString("s", "rect"), "-1,2,30,40");
}

TEST(IniFile, NumbersStayCNumbersUnderACommaLocale) {
    CCommaLocale locale;
    if (!locale.Available()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%g", 2.5);
    ASSERT_STREQ(probe, "2,5") << locale.Name();  // the locale is really in force

    CIniFile ini;
    ini.SetDouble("s", "d", 2.5);
    ini.SetFloatVector("s", "v", {0.25f, -1.5f});
    EXPECT_EQ(ini.GetString("s", "d"), "2.5");
    EXPECT_EQ(ini.GetString("s", "v"), "0.25,-1.5");
    const CIniFile read = Parsed("[s]\nd=1.75\nv=0.5,3.25\n");
    EXPECT_DOUBLE_EQ(read.GetDouble("s", "d", 0), 1.75);
    EXPECT_DOUBLE_EQ(read.GetDouble("s", "missing", 0.5), 0.5);
    std::vector<float> v;
    read.GetFloatVector("s", "v", v);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[1], 3.25f);
    double arr[2] = {};
    read.GetDoubleArray("s", "v", arr, 2);
    EXPECT_DOUBLE_EQ(arr[1], 3.25);
}

TEST(IniFile, StringListsAndNumberedLists) {
    const CIniFile ini = Parsed("[l]\nescaped=a\\,b,c\ntrailing=a\\\nplain=x,y\nempty=\n");
    std::vector<std::string> items;
    EXPECT_EQ(ini.GetStringList("l", "escaped", items), 3);  // fields, not items
    EXPECT_EQ(items, (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(ini.GetStringList("l", "trailing", items), 1);
    EXPECT_EQ(items, (std::vector<std::string>{"a,"}));
    EXPECT_EQ(ini.GetStringList("l", "plain", items, false), 2);
    EXPECT_EQ(items, (std::vector<std::string>{"a,", "x", "y"}));
    EXPECT_EQ(ini.GetStringList("l", "empty", items), 0);
    EXPECT_TRUE(items.empty());

    CIniFile lists;
    lists.SetList("s", "Names", {"one", "two", "three"});
    lists.SetList("s", "Names", {"uno"});  // keys of the longer list stay
    EXPECT_EQ(lists.GetString("s", "names.count"), "1");
    EXPECT_EQ(lists.GetString("s", "names.2"), "three");
    EXPECT_EQ(lists.GetList("s", "Names", items), 1);
    EXPECT_EQ(items, (std::vector<std::string>{"uno"}));

    lists.SetListOfLists("s", "Grid", {{"a", "b"}, {}, {"c"}});
    std::vector<std::vector<std::string>> grid{{"old"}};
    EXPECT_EQ(lists.GetListOfLists("s", "Grid", grid, false), 3);
    EXPECT_EQ(grid, (std::vector<std::vector<std::string>>{{"old", "a", "b"}, {}, {"c"}}));
    EXPECT_EQ(lists.GetListOfLists("s", "Grid", grid, true), 3);
    EXPECT_EQ(grid, (std::vector<std::vector<std::string>>{{"a", "b"}, {}, {"c"}}));

    // A damaged count cannot make more items than the section has keys.
    const CIniFile damaged = Parsed("[s]\nbig.count=2147483647\nbig.0=a\n");
    EXPECT_LE(damaged.GetList("s", "big", items), 2);
    EXPECT_EQ(items.at(0), "a");
}

// The lines a text holds that the reading cannot use are named with their line number and reason; the
// reading itself stays the format's (a repeated key still gives its last value). Blank lines, comments,
// CR LF line ends, a byte order mark and everything the writer produces are no faults.
TEST(IniFile, ParseNamesTheLinesItCannotUse) {
    using namespace std::string_literals;
    using F = CIniLineFault;
    const struct {
        std::string text;
        std::vector<CIniLineFault> faults;
    } cases[] = {
        {"\xEF\xBB\xBF; note\r\n[Scene]\r\n\r\n# note\r\n  Version = 9\r\n; a=b\r\n[Lumivex]\r\n"
         "Text3=>>>endline br\r\n\r\na\r\n\r\nb\r\n<<<endline\r\nT=>>>endline\r\nx\r\n<<<endline\r\n",
         {}},
        {"[Scene]\nVersion=9\n[Reflection\nEnabled=0\n",
         {F{3, "[Reflection", "reflection", F::kNoClosingBracket}}},
        {"[Scene]\n[]\n[ Light \n",
         {F{2, "[]", "scene", F::kNoSectionName}, F{3, "[ Light ", "light", F::kNoClosingBracket}}},
        {"[Transformation]\nRotation y: 20\n=5\n  \t= 6\n",
         {F{2, "Rotation y: 20", "transformation", F::kNotKeyLine},
          F{3, "=5", "transformation", F::kNotKeyLine}, F{4, "  \t= 6", "transformation", F::kNotKeyLine}}},
        {"Version=9\nloose words\n[Scene]\n",
         {F{1, "Version=9", "", F::kOutsideSection}, F{2, "loose words", "", F::kNotKeyLine}}},
        {"[Batch]\nProject=>>>endline\na\n[Design]\nImages count=1\n",
         {F{2, "Project=>>>endline", "batch", F::kBlockNotClosed}}},
        {"[Batch]\nProject=>>>endline", {F{2, "Project=>>>endline", "batch", F::kBlockNotClosed}}},
        {"[T]\nRotation y=20\nrotation Y=80\n[S]\nA=1\n[t]\nB=2\nRotation y=5\n",
         {F{3, "rotation Y=80", "t", F::kGivenTwice}, F{6, "[t]", "t", F::kGivenTwice},
          F{8, "Rotation y=5", "t", F::kGivenTwice}}},
        {"[T]\nRotation y=2\0"s "0\nText=>>>endline\na\0\n<<<endline\n"s,
         {F{2, "Rotation y=2\0"s "0", "t", F::kNulByte}, F{4, "a\0"s, "t", F::kNulByte}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CIniFile ini = Parsed(c.text);
        EXPECT_EQ(ini.GetLineFaults(), c.faults);
    }
    // The format's reading stays: the last of a repeated key, the keys after a broken header in the
    // section before it.
    const CIniFile repeated = Parsed("[T]\nRotation y=20\nRotation y=80\n[S]\nA=1\n[B\nA=2\n");
    EXPECT_EQ(repeated.GetString("T", "Rotation y"), "80");
    EXPECT_EQ(repeated.GetString("S", "A"), "2");
    // A new text read afresh forgets the faults of the one before.
    CIniFile again = Parsed("[T]\nbroken\n");
    again.Parse("[T]\n", 4);
    EXPECT_TRUE(again.GetLineFaults().empty());
    // What the writer produces reads without a fault, whatever its values hold.
    CIniFile written;
    ASSERT_TRUE(written.SetString("Text", "Rtf", "{\\rtf1 a\\par\n\nb}\n[evil]\n=1\n>>>endline"));
    ASSERT_TRUE(written.SetString("Text", "Marker", ">>>endline br"));
    ASSERT_TRUE(written.SetString("Text", "; Spaces", "  kept = ; "));
    ASSERT_TRUE(written.SetString("Other", "k", "[x]"));
    const std::string text = written.GetText();
    EXPECT_TRUE(Parsed(text).GetLineFaults().empty()) << text;
    EXPECT_EQ(Parsed(text).GetSections(), written.GetSections()) << text;
}

// A NUL byte inside a number ends the text for C, not for the typed reads: "2<NUL>0" is no number.
TEST(IniFile, ANulByteInsideANumberIsNoNumber) {
    int i = 7;
    double d = 7.0;
    EXPECT_EQ(CIniFile::ParseInt(std::string("2\0" "0", 3), &i), EIniNumber::kNotNumber);
    EXPECT_EQ(CIniFile::ParseDouble(std::string("2.5\0", 4), &d), EIniNumber::kNotNumber);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(CIniFile::ParseInt("20 ", &i), EIniNumber::kRead);
    EXPECT_EQ(i, 20);
}

TEST(IniFile, SavedTextReadsBackTheSame) {
    CIniFile ini;
    ASSERT_TRUE(ini.SetString("Text", "Rtf",
                              "{\\rtf1 line one\\par\nline two}\n[evil]\nkey=1\n<<<endline \n[worse]\nk=2"));
    ASSERT_TRUE(ini.SetString("Text", "Marker", ">>>endline br"));
    ASSERT_TRUE(ini.SetString("Text", "Spaces", "  kept  "));
    ASSERT_TRUE(ini.SetString("Text", "k", "x]"));
    ASSERT_TRUE(ini.SetString("Other", "a", "1"));
    char* buffer = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(ini.Save(&buffer, &size));
    const std::string text(buffer, size);
    delete[] buffer;
    const CIniFile back = Parsed(text);
    EXPECT_EQ(back.GetSections(), ini.GetSections()) << text;
    EXPECT_EQ(back.GetString("Text", "k"), "x]");
    EXPECT_EQ(back.GetString("Other", "a"), "1");
}

// What a saved text could not give back as it was set is refused, and the old value stays.
TEST(IniFile, SettersRefuseWhatTheSavedTextCannotCarry) {
    struct Case {
        const char* name;
        std::string section, key, value;
    };
    const std::vector<Case> cases = {
        {"empty section", "", "k", "v"},
        {"empty key", "s", "", "v"},
        {"] in a section", "a]b", "k", "v"},
        {"line feed in a section", "a\nb", "k", "v"},
        {"tab at a section's end", "s\t", "k", "v"},
        {"= in a key", "s", "a=b", "v"},
        {"line feed in a key", "s", "a\nb", "v"},
        {"key that is a header", "s", "[a]", "v"},
        {"key opening with [", "s", "[k", "x]"},
        {"key opening with [ and no ]", "s", "[abc", "1"},
        {"carriage return ending a key", "s", "k\r", "v"},
        {"tab opening a value", "s", "k", "\tv"},
        {"carriage return ending a value", "s", "k", "v\r"},
        {"carriage return ending a line", "s", "k", "a\r\nb"},
        {"tab opening a line", "s", "k", "a\n\tb"},
        {"a line that closes the block", "s", "k", "a\n<<<endline\nb"},
        {"empty first line", "s", "k", "\nb"},
        {"only a line feed", "s", "k", "\n"},
        {"block marker with a carriage return", "s", "k", ">>>endline\r"},
    };
    for (const bool inMemory : {true, false}) {
        CScratchFolder folder;
        const std::string path = folder / "refused.ini";
        CScratchFolder::Write(path, "[s]\nk=old\n");
        CIniFile ini(path, inMemory);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(ini.SetString(c.section, c.key, c.value));
            EXPECT_EQ(ini.GetString("s", "k"), "old");
        }
        if (inMemory) {
            EXPECT_EQ(ini.GetSections().size(), 1u);
            EXPECT_EQ(ini.GetSections().at("s").size(), 1u);
        } else {
            EXPECT_EQ(CScratchFolder::Read(path), "[s]\nk=old\n");
        }
    }
}

// Any key and value the setters take comes back unchanged from the saved text, and the keys after it
// stay in their section.
TEST(IniFile, EverythingTheSettersTakeReadsBackUnchanged) {
    const std::string alphabet = "[]=\n\r\t <>endlinbr\\x";
    std::mt19937 rng(4411);
    auto randomText = [&](std::size_t most) {
        std::string text;
        const std::size_t length = rng() % (most + 1);
        for (std::size_t i = 0; i < length; ++i) {
            if (rng() % 9 == 0)
                text += rng() % 2 ? ">>>endline" : "<<<endline";
            else
                text += alphabet[rng() % alphabet.size()];
        }
        return text;
    };
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        for (const bool keepCase : {false, true}) {
            CIniFile ini(std::string(), true, keepCase);
            for (int k = 0; k < 4; ++k)
                accepted += ini.SetString(randomText(6), randomText(6), randomText(24)) ? 1 : 0;
            ini.SetString("tail", "after", "1");
            const CIniFile back = Parsed(ini.GetText(), keepCase);
            ASSERT_EQ(back.GetSections(), ini.GetSections()) << "round " << round << "\n" << ini.GetText();
        }
    }
    EXPECT_GT(accepted, 1000);
}

TEST(IniFile, LongLinesAreReadWhole) {
    const std::string longValue(250000, 'x');
    const CIniFile ini = Parsed("[a]\nlong=" + longValue + "\nafter=1\n");
    EXPECT_EQ(ini.GetString("a", "long"), longValue);
    EXPECT_EQ(ini.GetString("a", "after"), "1");
}

TEST(IniFile, FileRoundTripReplacesTheOldFile) {
    CScratchFolder dir;
    const std::string path = dir / "scene.ini";
    CScratchFolder::Write(path, "[old]\nx=1\n");
    CIniFile ini(path, true);
    EXPECT_EQ(ini.GetInt("old", "x", 0), 1);
    ini.SetString("new", "multi", "a\nb");
    ASSERT_TRUE(ini.Save());
    const CIniFile back(path, true);
    EXPECT_EQ(back.GetSections(), ini.GetSections());
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
        1)
        << "a temporary file was left behind";

    CIniFile missing(dir / "none.ini", true);
    EXPECT_TRUE(missing.IsEmpty());
    CIniFile noPath;
    EXPECT_FALSE(noPath.Save());
    CIniFile badFolder(dir / "no/such/folder.ini", true);
    badFolder.SetString("a", "b", "c");
    EXPECT_FALSE(badFolder.Save());
}

TEST(IniFile, AFailedSaveLeavesTheOldFileAsItWas) {
    CScratchFolder dir;
    const std::string path = dir / "project.ini";
    const std::string original = "[keep]\nme=1\n";
    CScratchFolder::Write(path, original);
    // The write runs out of room half-way: a file-size limit in a child process.
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CIniFile ini(path, true);
        ini.SetString("big", "value", std::string(100000, 'v'));
        _exit(ini.Save() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    EXPECT_EQ(CScratchFolder::Read(path), original);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
        1);
}

TEST(IniFile, ArchiveEntryRoundTrip) {
    CScratchFolder dir;
    const std::string archivePath = dir / "project.lvp";
    {
        CDataArchive archive(archivePath, 1);
        const char other[] = "other bytes";
        ASSERT_TRUE(archive.AddEntryFromMemory(other, sizeof other, "shadowtexture.dib"));
    }
    CIniFile ini(archivePath + "|project.ini", true);
    EXPECT_TRUE(ini.IsEmpty());  // no such entry yet
    EXPECT_EQ(ini.GetPath(), archivePath);
    EXPECT_EQ(ini.GetEntryName(), "project.ini");
    ini.SetInt("Scene", "Version", 9);
    ini.SetString("Scene", "Text", "two\nlines");
    ASSERT_TRUE(ini.Save());

    const CIniFile back(archivePath + "|project.ini", false);  // archive entries are always read into memory
    EXPECT_TRUE(back.IsInMemory());
    EXPECT_EQ(back.GetSections(), ini.GetSections());
    CDataArchive archive(archivePath, 0);
    ASSERT_NE(archive.GetDirectory(), nullptr);
    EXPECT_EQ(archive.GetDirectory()->Count(), 1u) << "the saved archive holds only the INI entry";
    EXPECT_NE(archive.FindEntry("project.ini"), nullptr);

    const CIniFile noArchive(dir / "none.lvp|project.ini", true);
    EXPECT_TRUE(noArchive.IsEmpty());
}

TEST(IniFile, FileBoundObjectReadsAndWritesTheFileAtEachCall) {
    CScratchFolder dir;
    const std::string path = dir / "lang.lng";
    CScratchFolder::Write(
        path, "; a comment stays\n[Info]\nName = English \nquoted=\"  spaced  \"\n\n[Other]\nx=1\n");
    CIniFile ini(path, false);
    EXPECT_FALSE(ini.IsInMemory());
    EXPECT_FALSE(ini.IsEmpty());
    EXPECT_EQ(ini.GetString("info", "NAME", "?"), "English");  // names ignore case, blanks trimmed
    EXPECT_EQ(ini.GetString("Info", "quoted", "?"), "  spaced  ");
    EXPECT_EQ(ini.GetString("Info", "missing", "def"), "def");
    EXPECT_EQ(ini.GetString("Info", "missing", std::string(3000, 'd')).size(), 3000u);

    EXPECT_TRUE(ini.SetString("Info", "Name", "Deutsch"));
    EXPECT_TRUE(ini.SetString("Info", "Added", "yes"));
    EXPECT_TRUE(ini.SetInt("New Section", "Count", 3));
    EXPECT_TRUE(ini.SetString("Other", "multi", "a\nb"));
    EXPECT_EQ(CScratchFolder::Read(path),
              "; a comment stays\n[Info]\nName=Deutsch\nquoted=\"  spaced  \"\nAdded=yes\n\n[Other]\nx=1\n"
              "multi=>>>endline\na\nb\n<<<endline\n[New Section]\nCount=3\n");
    EXPECT_EQ(ini.GetString("Other", "multi"), "a\nb");
    EXPECT_TRUE(ini.SetString("Other", "multi", "single"));
    EXPECT_EQ(ini.GetString("New Section", "Count"), "3");
    EXPECT_EQ(ini.GetString("Other", "multi"), "single");
    EXPECT_FALSE(ini.Save()) << "a file-bound object has nothing to save";

    // The same file read into memory sees what was written.
    const CIniFile memory(path, true);
    EXPECT_EQ(memory.GetInt("new section", "count", 0), 3);
}

// Bounded mutation test: damaged texts parse without harm, and what the object writes reads back as the
// same sections and keys (the writer can be trusted with anything the reader produced).
TEST(IniFile, MutatedTextsParseAndTheirSavedFormIsStable) {
    const std::string seed =
        "[Scene]\nVersion=9\nRect=1,2,3,4\nText=>>>endline br\na\n\nb\n<<<endline\n[Object.0]\nName = x\n"
        "List.Count=2\nList.0=a\\,b\nList.1=>>>endline\nq\n<<<endline\n";
    const std::string alphabet = "[]=\n\r\t\\,<>>endline 0x1 ";
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    if (!text.empty()) text[pos] = static_cast<char>(rng() % 256);
                    break;
                case 1:
                    text.insert(pos, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 2:
                    if (!text.empty()) text.erase(pos, 1 + rng() % 6);
                    break;
                default:
                    text.insert(pos, text.substr(rng() % text.size(), rng() % 24));
                    break;
            }
        }
        for (const bool keepCase : {false, true}) {
            const CIniFile first = Parsed(text, keepCase);
            const CIniFile second = Parsed(first.GetText(), keepCase);
            ASSERT_EQ(second.GetSections(), first.GetSections()) << "round " << round << "\n" << text;
            // The lines named as unusable are lines of the text; the writer's form of a text without
            // such lines has none.
            const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
            for (const CIniLineFault& fault : first.GetLineFaults())
                ASSERT_TRUE(fault.m_line >= 1 && fault.m_line <= lines) << "round " << round;
            if (first.GetLineFaults().empty())
                ASSERT_TRUE(second.GetLineFaults().empty()) << "round " << round << "\n" << text;
            std::vector<std::string> items;
            for (const auto& [section, keys] : first.GetSections())
                for (const auto& [key, value] : keys) first.GetStringList(section, key, items);
            first.GetList("object.0", "list", items);
        }
    }
}

// A file bound on disk is read once per version of the file, not once per key: a changed file (a new
// modification time) is seen at the next get, but the same file is looked up in memory. The proof: a
// change that keeps the size and puts the old modification time back is not seen.
TEST(IniFile, FileBoundReadsLookUpOneReadingOfTheFile) {
    CScratchFolder dir;
    const std::string path = dir / "project.lvp";
    CScratchFolder::Write(path, "[Scene]\nCount=1\n[List]\nItem.Count=100000\nItem.0=a\n");
    const CIniFile ini(path, false);
    EXPECT_EQ(ini.GetInt("Scene", "Count", 0), 1);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CScratchFolder::Write(path, "[Scene]\nCount=7\n[List]\nItem.Count=100000\nItem.0=a\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.GetInt("Scene", "Count", 0), 1);
    // A list whose count promises far more keys than there are is answered from memory.
    std::vector<std::string> items;
    EXPECT_EQ(ini.GetList("List", "Item", items), 100000);
    EXPECT_EQ(items[0], "a");
    // A real change is seen.
    CScratchFolder::Write(path, "[Scene]\nCount=9\n");
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(ini.GetInt("Scene", "Count", 0), 9);
}

// Hostile files: a FIFO, a device and a file over the text limit read as missing, at once.
TEST(IniFile, OnlyRegularFilesWithinTheTextLimitAreRead) {
    CScratchFolder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    CScratchFolder::Write(dir / "huge.ini", "[A]\nb=1\n");
    ASSERT_EQ(::truncate((dir / "huge.ini").c_str(), off_t(3) << 30), 0);
    for (const std::string path : {dir / "fifo.ini", std::string("/dev/zero"), dir / "huge.ini"}) {
        SCOPED_TRACE(path);
        const CIniFile memory(path, true);
        EXPECT_TRUE(memory.IsEmpty());
        const CIniFile bound(path, false);
        EXPECT_EQ(bound.GetString("A", "b", "none"), "none");
    }
}

// Archive entries are read whole only up to the text limit (a decompression bomb is refused before it
// is decoded) and only when their check value is right.
TEST(IniFile, ArchiveTextsAreCappedAndVerified) {
    CScratchFolder dir;
    const std::string bomb = dir / "bomb.lvp";
    {
        // 40 MB of "x=1" lines pack into a few hundred kilobytes.
        std::string text = "[Scene]\n";
        while (text.size() < (std::size_t(40) << 20)) text += "x=1\n";
        CDataArchive archive(bomb, 1);
        ASSERT_NE(
            archive.AddEntryFromMemory(text.data(), text.size(), "project.ini", kAddCompress | kAddZlib),
            nullptr);
    }
    ASSERT_LT(std::filesystem::file_size(bomb), std::uintmax_t(1) << 20);
    EXPECT_TRUE(CIniFile(bomb + "|project.ini").IsEmpty());

    // A stored (uncompressed) entry whose bytes were changed after it was written.
    const std::string damaged = dir / "damaged.lvp";
    {
        const std::string text = "[Scene]\nCount=1\n";
        CDataArchive archive(damaged, 1);
        ASSERT_NE(archive.AddEntryFromMemory(text.data(), text.size(), "project.ini", 0), nullptr);
    }
    EXPECT_EQ(CIniFile(damaged + "|project.ini").GetInt("Scene", "Count", 0), 1);
    std::string bytes = CScratchFolder::Read(damaged);
    const std::size_t at = bytes.find("Count=1");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 6] = '9';
    CScratchFolder::Write(damaged, bytes);
    EXPECT_TRUE(CIniFile(damaged + "|project.ini").IsEmpty());
}

// A locked update rewrites only what its edit changed: a changed value in its own line, a new key
// after its section's last key, a new section at the end. Comments, blank lines, the other sections'
// names, case and order, a byte-order mark and the line ends (LF or CR LF) stay as they were.
TEST(IniFile, LockedUpdatesKeepTheRestOfTheFile) {
    const auto edit = [](CIniFile& ini) {
        return ini.SetString("Project_12", "Type", "7") && ini.SetString("Project_12", "Name", "Gold") &&
               ini.SetString("Project_12", "New key", "x") &&
               ini.SetString("Project_12", "Text", "one\ntwo") && ini.SetInt("Scene_12", "Count", 1);
    };
    const std::string added = "new key=x\ntext=>>>endline\none\ntwo\n<<<endline\n";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        bool crlfToo;  // the same case again with CR LF line ends
    };
    const Case cases[] = {
        {"sections before and after, comments, blank lines",
         "; my catalogue\n[Other]\nName=Keep Case\n\n[Project_12]\n; the gold card\n\tType=3\nName=Gold\n"
         "[After]\nKey = spaced\n",
         "; my catalogue\n[Other]\nName=Keep Case\n\n[Project_12]\n; the gold card\n\tType=7\nName=Gold\n" +
             added + "[After]\nKey = spaced\n[scene_12]\ncount=1\n",
         true},
        {"no line end after the last line", "[Other]\nName=Keep Case",
         "[Other]\nName=Keep Case\n[project_12]\nname=Gold\n" + added + "type=7\n[scene_12]\ncount=1\n",
         true},
        {"a section and a key named twice: the lines read last change",
         "\xEF\xBB\xBF[project_12]\nTYPE=1\n[Other]\nx=1\n[PROJECT_12]\ntype=2\n; end\n",
         "\xEF\xBB\xBF[project_12]\nTYPE=1\n[Other]\nx=1\n[PROJECT_12]\ntype=7\nname=Gold\n" + added +
             "; end\n[scene_12]\ncount=1\n",
         true},
        {"block values replaced by inline ones and back",
         "[Project_12]\nName=>>>endline\nGo\nld\n<<<endline\nText=one\nType=7\n[Scene_12]\nCount=1\n",
         "[Project_12]\nName=Gold\nText=>>>endline\none\ntwo\n<<<endline\nType=7\nnew "
         "key=x\n[Scene_12]\nCount=1\n",
         true},
        {"a new file", "", "[project_12]\nname=Gold\n" + added + "type=7\n[scene_12]\ncount=1\n", false},
    };
    const auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    CScratchFolder dir;
    for (const Case& c : cases) {
        for (const bool withCr : {false, true}) {
            if (withCr && !c.crlfToo) continue;
            SCOPED_TRACE(std::string(c.name) + (withCr ? " (CR LF)" : " (LF)"));
            const std::string path = dir / "templates.ini";
            std::filesystem::remove(path);
            if (!c.before.empty()) CScratchFolder::Write(path, withCr ? crlf(c.before) : c.before);
            ASSERT_TRUE(UpdateIniFileLocked(path, edit));
            EXPECT_EQ(CScratchFolder::Read(path), withCr ? crlf(c.after) : c.after);
            // The same update again finds nothing to change.
            ASSERT_TRUE(UpdateIniFileLocked(path, edit));
            EXPECT_EQ(CScratchFolder::Read(path), withCr ? crlf(c.after) : c.after);
        }
    }
}

// A file bound on disk reads and writes values of any length, as the in-memory reader does: a project
// given as its plain text must not lose the end of its text line.
TEST(IniFile, FileBoundValuesOfAnyLengthComeBackWhole) {
    CScratchFolder dir;
    const std::string path = dir / "project.ini";
    std::string longText = "{\\rtf1 ";
    while (longText.size() < 5000) longText += "word ";
    longText += "END}";
    CScratchFolder::Write(path, "[Lumivex]\nText=" + longText + "\nAfter=1\n");
    CIniFile ini(path, false);
    EXPECT_EQ(ini.GetString("Lumivex", "Text"), longText);
    EXPECT_EQ(ini.GetInt("Lumivex", "After"), 1);
    const std::string longer = longText + std::string(3000, 'x');
    ASSERT_TRUE(ini.SetString("Lumivex", "Text", longer));
    EXPECT_EQ(ini.GetString("Lumivex", "Text"), longer);
    EXPECT_EQ(CIniFile(path).GetString("Lumivex", "Text"), longer);
}

// What an edit takes away leaves the text as lines: a removed key loses its lines (each of a key named
// twice), a removed section its header and key lines wherever it stands; every other byte stays.
TEST(IniFile, MergedRemovalsTakeOnlyTheirOwnLines) {
    struct Case {
        const char* name;
        std::string before;
        std::function<void(CIniFile&)> edit;
        std::string after;
    };
    const Case cases[] = {
        {"a key, in its block form and named twice",
         "; head\r\n[Project_5]\r\nType=3\r\nCustom model=>>>endline\r\na\r\n<<<endline\r\nX=1\r\ncustom "
         "MODEL=b\r\n[Zeta]\r\nz=1\r\n",
         [](CIniFile& ini) {
             EXPECT_TRUE(ini.RemoveSection("Project_5"));
             ini.SetInt("Project_5", "Type", 8);
             ini.SetInt("Project_5", "X", 1);
         },
         "; head\r\n[Project_5]\r\nType=8\r\nX=1\r\n[Zeta]\r\nz=1\r\n"},
        {"a section that stands twice, between others",
         "[Other]\nk=v\n[Project_2_5]\nA=1\n; inside\nB=2\n\n[Keep]\nx=1\n[project_2_5]\nC=3\n",
         [](CIniFile& ini) { EXPECT_TRUE(ini.RemoveSection("PROJECT_2_5")); },
         "[Other]\nk=v\n\n[Keep]\nx=1\n"},
        {"a key removed and one added to the same section", "[S]\na=1\nb=2\n[T]\nt=1\n",
         [](CIniFile& ini) {
             ini.RemoveSection("S");
             ini.SetString("S", "a", "1");
             ini.SetString("S", "c", "3");
         },
         "[S]\na=1\nc=3\n[T]\nt=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIniFile ini = Parsed(c.before);
        c.edit(ini);
        const std::optional<std::string> merged = MergeIniText(c.before, ini);
        ASSERT_TRUE(merged);
        EXPECT_EQ(*merged, c.after);
        EXPECT_EQ(Parsed(*merged).GetSections(), ini.GetSections());
    }
}

// A file the line-wise update cannot take (it ends inside a value block never closed) is refused and
// kept byte for byte, never rewritten whole; failures name the system's reason.
TEST(IniFile, LockedUpdatesRefuseWhatTheyCannotMergeAndSayWhy) {
    CScratchFolder dir;
    const std::string path = dir / "templates.ini";
    const std::string text =
        "\xEF\xBB\xBF; Mine\r\n[Zeta]\r\nKey=1\r\n[Alpha]\r\nText=>>>endline\r\nopen\r\n";
    CScratchFolder::Write(path, text);
    int error = 0;
    EXPECT_FALSE(UpdateIniFileLocked(
        path, [](CIniFile& ini) { return ini.SetInt("Scene_1", "Count", 1); }, &error));
    EXPECT_EQ(error, kIniUpdateNotMergeable);
    EXPECT_EQ(CScratchFolder::Read(path), text);

    std::filesystem::create_directories(dir / "folder.ini");
    const std::pair<std::string, int> failures[] = {{dir / "folder.ini", EISDIR},
                                                    {dir / "missing/t.ini", ENOENT}};
    for (const auto& [target, expected] : failures) {
        error = 0;
        EXPECT_FALSE(UpdateIniFileLocked(
            target, [](CIniFile& ini) { return ini.SetInt("S", "k", 1); }, &error));
        EXPECT_EQ(error, expected) << target;
    }
}

// What is judged under the lock is the file that has the name then: a binary file put there since the
// caller looked is refused with the check's reason and kept byte for byte.
TEST(IniFile, LockedUpdatesJudgeTheTextReadUnderTheLock) {
    const std::pair<std::string, bool> texts[] = {
        {"", true},
        {"\xEF\xBB\xBF; templates\r\n\r\n[Scene_1]\r\nCount=1\r\n", true},
        {"  # note\n\t[Other]\nk=v\n", true},
        {"key=value\n[Other]\n", false},
        {"Shopping list\nmilk\n", false},
        {std::string("PK\x03\x04\x14\0\0\0", 8) + "[Scene]\n", false},
        {"[Other]\nk=\x7F\n", false},
    };
    for (const auto& [text, settings] : texts) EXPECT_EQ(IsIniSettingsText(text), settings) << text;

    CScratchFolder dir;
    const std::string path = dir / "templates.ini";
    const std::string archive = std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "project.ini";
    CScratchFolder::Write(path, archive);
    const auto refuse = [](const std::string& text) { return IsIniSettingsText(text) ? 0 : kIniUpdateNotIniText; };
    int error = 0;
    EXPECT_FALSE(UpdateIniFileLocked(
        path, [](CIniFile& ini) { return ini.SetInt("Scene_1", "Count", 1); }, &error, refuse));
    EXPECT_EQ(error, kIniUpdateNotIniText);
    EXPECT_EQ(CScratchFolder::Read(path), archive);

    CScratchFolder::Write(path, "[Other]\nk=v\n");
    EXPECT_TRUE(UpdateIniFileLocked(
        path, [](CIniFile& ini) { return ini.SetInt("Scene_1", "Count", 1); }, &error, refuse));
    EXPECT_EQ(CIniFile(path).GetInt("Scene_1", "Count"), 1);
}

// Damaged collections: an edit that changes nothing gives the text back byte for byte, and a real edit
// gives a text that reads back as the edited object; the only text refused is one that ends inside a
// value block, where new lines would become part of the value.
TEST(IniFile, MutatedFilesTakeLineWiseEditsThatReadBack) {
    const std::string seed =
        "\xEF\xBB\xBF; templates\r\n[Scene_12]\r\nCount=1\r\nText=>>>endline\r\na\r\n<<<endline\r\n\r\n"
        "[Other]\r\n\tk = v\r\n[scene_12]\nx=1\n[New";
    const std::string alphabet = "[]=\n\r\t;<>>endline ";
    std::mt19937 rng(4321);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        MutateText(text, rng, alphabet);
        CIniFile ini = Parsed(text);
        const std::optional<std::string> same = MergeIniText(text, ini);
        ASSERT_TRUE(same) << "round " << round << "\n" << text;
        ASSERT_EQ(*same, text) << "round " << round;
        ini.SetString("Scene_12", "Count", "7");
        ini.SetString("Scene_12", "Text", "p\nq");
        ini.SetString("Other", "k", "w");
        ini.SetString("New", "key", "value");
        const std::optional<std::string> merged = MergeIniText(text, ini);
        if (!merged) {
            // Refused only where a section put after the text would indeed vanish into a value.
            ASSERT_FALSE(Parsed(text + "\n[zz]\nq=1\n").GetSections().count("zz"))
                << "round " << round << "\n"
                << text;
            ++refused;
            continue;
        }
        ASSERT_EQ(Parsed(*merged).GetSections(), ini.GetSections()) << "round " << round << "\n" << text;
    }
    EXPECT_LT(refused, 3000 / 2);
}

// The first update of a new collection never shows an unfinished file: a process ended (SIGKILL or
// SIGTERM) while it prepares the first entry leaves no file or the whole one, and processes creating
// the same new file at once all get their entry in.
TEST(IniFile, AFirstUpdateEndedHalfWayLeavesNoFile) {
    CScratchFolder dir;
    const std::string path = dir / "new.ini";
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(path);
        const pid_t pid = fork();
        if (pid == 0) {
            UpdateIniFileLocked(path, [](CIniFile& ini) {
                ::usleep(2000);  // the entry takes a moment to prepare
                return ini.SetString("Template_1", "Name", "Gold");
            });
            _exit(0);
        }
        ::usleep(std::uniform_int_distribution<int>(0, 4000)(rng));
        ::kill(pid, round % 2 ? SIGKILL : SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (std::filesystem::exists(path)) EXPECT_EQ(CIniFile(path).GetString("Template_1", "Name"), "Gold");
    }

    std::filesystem::remove(path);
    constexpr int kProcesses = 4;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(UpdateIniFileLocked(
                      path, [&](CIniFile& ini) { return ini.SetInt("P" + std::to_string(p), "n", p); })
                      ? 0
                      : 1);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const CIniFile result(path);
    for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(result.GetInt("P" + std::to_string(p), "n", -1), p);
}

// A locked update changes the whole file or nothing, takes only regular text files, and updates made
// by several processes at once all arrive.
TEST(IniFile, LockedUpdatesChangeAllOrNothingAndNoneIsLost) {
    CScratchFolder dir;
    CScratchFolder::Write(dir / "kept.ini", "[Keep]\nk=v\n");
    const std::string before = CScratchFolder::Read(dir / "kept.ini");
    EXPECT_FALSE(
        UpdateIniFileLocked(dir / "kept.ini", [](CIniFile& ini) { return !ini.SetString("New", "x", "1"); }));
    EXPECT_EQ(CScratchFolder::Read(dir / "kept.ini"), before);
    EXPECT_FALSE(UpdateIniFileLocked(dir / "new.ini", [](CIniFile&) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.ini"));
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder.ini");
    for (const std::string path : {dir / "fifo.ini", dir / "folder.ini", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(UpdateIniFileLocked(path, [](CIniFile& ini) { return ini.SetString("New", "x", "1"); }));
    }

    constexpr int kProcesses = 4, kUpdates = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool all = true;
            for (int n = 0; n < kUpdates; ++n)
                all &= UpdateIniFileLocked(dir / "kept.ini", [&](CIniFile& ini) {
                    return ini.SetInt("P" + std::to_string(p), "n" + std::to_string(n), n);
                });
            _exit(all ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const CIniFile result(dir / "kept.ini");
    EXPECT_EQ(result.GetString("Keep", "k"), "v");
    for (int p = 0; p < kProcesses; ++p)
        for (int n = 0; n < kUpdates; ++n)
            EXPECT_EQ(result.GetInt("P" + std::to_string(p), "n" + std::to_string(n), -1), n);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no temporary left behind
}

// The first entry of a new file, written at once by processes that reach it by different ways (a link
// that points where the file is to be, a linked folder, the plain path), arrives from every one of
// them: the file is made once, whole, and the others update it.
TEST(IniFile, FirstUpdatesThroughDifferentLinksAllArrive) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        CScratchFolder dir;
        std::filesystem::create_directories(dir / "real");
        std::filesystem::create_directories(dir / "other");
        ASSERT_EQ(::symlink("../real/coll.ini", (dir / "other/link.ini").c_str()), 0);
        ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "linked").c_str()), 0);
        const std::string paths[] = {dir / "real/coll.ini", dir / "other/link.ini", dir / "linked/coll.ini",
                                     dir / "other/link.ini"};
        constexpr int kProcesses = 4;
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = fork();
            if (pid == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);  // all start together
                _exit(UpdateIniFileLocked(paths[p],
                                          [&](CIniFile& ini) {
                                              ::usleep(1000);
                                              return ini.SetInt("Template_" + std::to_string(p), "n", p);
                                          })
                          ? 0
                          : 1);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "other/link.ini"));
        const CIniFile result(dir / "real/coll.ini");
        for (int p = 0; p < kProcesses; ++p)
            EXPECT_EQ(result.GetInt("Template_" + std::to_string(p), "n", -1), p);
    }
}

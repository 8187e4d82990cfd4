/*
 * Checks how batch settings become a command line, and how file masks are kept in them. The object
 * types determine a list of parameter entries, and the values run parallel to it by index, so many
 * tests find a value's place with EntryOf. BuildBatchArgs then joins project, side values and
 * parameter values into arguments, a display text and a count of masks. The shell and macro
 * helpers are tested alone. The last tests drive CBatchModel, whose SetMask moves a mask between
 * project and side cells, while FindMask works out its place from the values.
 */
#include "app/logic/batch_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Text objects at 0 and 2 with another type between them, so a test can tell numbering by object
// index from numbering by text object.
const std::vector<int> kTextBoxText = {kBatchTextObjectType, 4, kBatchTextObjectType};

std::vector<std::string> Texts(const std::vector<BatchParamEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
}

// The index of the first combo entry of a table row for an object.
std::size_t EntryOf(const std::vector<BatchParamEntry>& entries, const std::string& option, int object) {
    // An entry refers to its table row by index, and the option text is compared with its prefix
    // character, as in "@-t". A missing entry records a failure and returns 0, so the calling test
    // goes on.
    const auto& table = BatchParameterTable();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::string(table[entries[i].row].option) == option && entries[i].object == object) return i;
    ADD_FAILURE() << option << " " << object;
    return 0;
}

}  // namespace

TEST(BatchParams, TextRowsOfferOneEntryPerTextObjectWithItsName) {
    const auto entries = BuildBatchParamEntries(nullptr, kTextBoxText, {"Hello", "Box", "World"});
    const auto texts = Texts(entries);
    // 15 single rows, the colour row three times, the two text rows twice each.
    EXPECT_EQ(entries.size(), 15u + 3u + 2u * 2u);
    EXPECT_EQ(texts[0], "Result image");
    // The row marked "%" has an entry for every object, while the "@" rows checked below leave out
    // object 1, which is no text.
    EXPECT_EQ(texts[EntryOf(entries, "%-c", 1)], "Object color / Box (RRGGBB)");
    EXPECT_EQ(texts[EntryOf(entries, "@-t", 0)], "Text / Replacement term / Hello");
    EXPECT_EQ(texts[EntryOf(entries, "@-t", 2)], "Text / Replacement term / World");
    for (const auto& e : entries) {
        if (BatchParameterTable()[e.row].option[0] == '@') {
            EXPECT_NE(e.object, 1);
        }
    }
    // One object: no names.
    const auto single = Texts(BuildBatchParamEntries(nullptr, {kBatchTextObjectType}, {"Hello"}));
    EXPECT_NE(std::find(single.begin(), single.end(), "Text / Replacement term"), single.end());
    // Labels come from the language.
    const auto translated = BuildBatchParamEntries(
        [](const std::string& s, const std::string& k, const std::string& d) { return s + "/" + k + ":" + d; }, {4},
        {"Box"});
    EXPECT_EQ(translated[0].text, "Messages/resultimage:Result image");
}

TEST(BatchArgs, TextValuesOfFirstAndThirdObjectGiveSuffixedSwitches) {
    const auto entries = BuildBatchParamEntries(nullptr, kTextBoxText, {"a", "b", "c"});
    std::vector<std::string> params(entries.size());
    // The suffix is the object's index plus one and is left out for the first object: index 0
    // gives -t, index 2 gives -t_3. The text object's rank among the texts, which would give 2,
    // does not count.
    params[EntryOf(entries, "@-t", 0)] = "A";
    params[EntryOf(entries, "@-t", 2)] = "B b";
    const auto cmd = BuildBatchArgs("/usr/bin/lumivex", "/p/x y.lvp", {{}, {}, {}}, {{}, {}, {}}, kTextBoxText, params);
    // The arguments hold neither the program nor -b; both appear just in the display text.
    EXPECT_EQ(cmd.args, (std::vector<std::string>{"/p/x y.lvp", "-t", "A", "-t_3", "B b"}));
    // The project with a blank is quoted for display; parameter values never are.
    EXPECT_EQ(cmd.text, "\"/usr/bin/lumivex\" -b \"/p/x y.lvp\" -t A -t_3 B b");
    EXPECT_EQ(cmd.masks, 0);
}

TEST(BatchArgs, SidesFlagsAndMasks) {
    struct Case {
        const char* name;
        std::vector<int> types;
        std::vector<std::vector<std::string>> sides;
        std::vector<std::vector<int>> ids;
        std::string project;
        std::map<std::string, std::string> params;  // option -> value (object 0)
        std::vector<std::string> args;
        int masks;
    };
    // Empty side values give no switch. For the type 4 object the number comes from the side's id,
    // with 10 becoming 7, and a row beyond the id list is dropped. For text objects the row index
    // counts and the ids do not: row 2 with id 5 gives -s2. Options marked "!" give the switch
    // without their value.
    const std::vector<Case> cases = {
        {"project only", {}, {}, {}, "p.lvp", {}, {"p.lvp"}, 0},
        {"empty project is kept", {}, {}, {}, "", {}, {""}, 0},
        {"disc is slot 7", {4}, {{"", "d.png"}}, {{0, 10}}, "p.lvp", {}, {"p.lvp", "-s7", "d.png"}, 0},
        {"text rows count from 0", {kBatchTextObjectType, kBatchTextObjectType}, {{"", "", "a.png"}, {"", "", "b.png"}},
         {{5, 5, 5}, {}}, "p.lvp", {}, {"p.lvp", "-s2", "a.png", "-s2_2", "b.png"}, 0},
        {"a side without an id is left out", {4}, {{"a.png", "b.png"}}, {{3}}, "p", {}, {"p", "-s3", "a.png"}, 0},
        {"flags stand alone", {}, {}, {}, "p", {{"!-r", "on"}, {"!-ssi", "on"}, {"!-is", "on"}, {"-iw", "640"}},
         {"p", "-r", "-ssi", "-is", "-iw", "640"}, 0},
        {"two masks are counted", {4}, {{"/i/*.*"}}, {{0}}, "/p/*.lvp", {}, {"/p/*.lvp", "-s0", "/i/*.*"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = BuildBatchParamEntries(nullptr, c.types, {});
        std::vector<std::string> params(entries.size());
        // Object -1 selects the entries that belong to no single object, so a case can only name
        // options of that kind.
        for (const auto& [option, value] : c.params) params[EntryOf(entries, option, -1)] = value;
        const auto cmd = BuildBatchArgs("prog", c.project, c.sides, c.ids, c.types, params);
        EXPECT_EQ(cmd.args, c.args);
        EXPECT_EQ(cmd.masks, c.masks);
    }
    // Fewer values than entries read as empty ones.
    EXPECT_EQ(BuildBatchArgs("prog", "p", {}, {}, {4, 4}, {"r.png"}).args,
              (std::vector<std::string>{"p", "-res", "r.png"}));
}

TEST(BatchArgs, ShellLineQuotesEveryArgument) {
    // Without the quotes the shell would drop an empty argument and shift the ones after it.
    EXPECT_EQ(ShellQuote(""), "''");
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellCommandLine("/opt/my app/lumivex", {"a b.lvp", "-t", "$(rm -rf ~); `x` \"q\" \\ 'z'"}),
              "'/opt/my app/lumivex' -b 'a b.lvp' '-t' '$(rm -rf ~); `x` \"q\" \\ '\\''z'\\'''");
}

TEST(BatchMacros, InsertAtCaretOrEnd) {
    int caret = -1;
    EXPECT_EQ(InsertBatchMacro("ab", "{X}", caret), "ab{X}");
    // The caret ends behind the inserted text: 1 plus the 3 characters of {X} is 4.
    caret = 1;
    EXPECT_EQ(InsertBatchMacro("ab", "{X}", caret), "a{X}b");
    EXPECT_EQ(caret, 4);
    // A caret beyond the text counts as its end: 99 becomes 2, and the insertion moves it to 5.
    caret = 99;
    EXPECT_EQ(InsertBatchMacro("ab", "{X}", caret), "ab{X}");
    EXPECT_EQ(caret, 5);
    EXPECT_EQ(BatchMacros().size(), 11u);
    EXPECT_EQ(BatchMacros()[5].command, kFirstImageMacroCommand);
}

namespace {

// Objects: a box (sides 0, 1, 10) and a text (two slots); the box's front and the text's slot 1 show
// the same file, the box's side 10 another file whose name differs from it only in letter case.
CBatchModel SharedImageModel() {
    CBatchModel m;
    m.objectTypes = {4, kBatchTextObjectType};
    m.sideValues = {{"", "", ""}, {"", ""}};
    // Runs parallel to sideValues: a cell is addressed by its row, but slotFile is asked by id.
    // Row 2 of the box therefore has id 10.
    m.sideIds = {{0, 1, 10}, {0, 1}};
    m.paramValues.assign(BuildBatchParamEntries(nullptr, m.objectTypes, {"a", "b"}).size(), "");
    m.slotFile = [](int o, int id) -> std::string {
        if (o == 0 && id == 0) return "/img/photo.jpg";
        if (o == 1 && id == 1) return "/img/photo.jpg";
        if (o == 0 && id == 10) return "/img/Photo.JPG";
        if (o == 0 && id == 1) return "/img/other.png";
        return "";
    };
    return m;
}

// The project's path and its result image name. With an empty name the result falls back to .png,
// as the first mask test shows.
const BatchProjectInfo kInfo{"/work/proj/card.lvp", ""};

}  // namespace

TEST(BatchMask, ImageMaskFillsSharedSidesAndResultNameAndClearsThemAgain) {
    CBatchModel m = SharedImageModel();
    m.sideValues[0][2] = "/pics/disc.png";
    // The arguments are the kind (0 none, 1 project, 2 image), then the object and row of the
    // cell, which are -1 when no cell is meant.
    m.SetMask(2, 0, 0, kInfo);
    EXPECT_EQ(m.maskKind, 2);
    EXPECT_EQ(m.sideValues[0][0], "/work/proj/*.*");  // empty row: the project's folder
    // This slot shows the same file as the masked side, so it follows each image through macros.
    // These do not count as masks, which is why Build reports 1.
    EXPECT_EQ(m.sideValues[1][1], "{IMAGE_PATH_FILE}{IMAGE_EXT}");
    EXPECT_EQ(m.sideValues[0][1], "");
    EXPECT_EQ(m.sideValues[0][2], "/pics/disc.png");  // another file
    EXPECT_EQ(m.paramValues[0], "{PROJECT_PATH}{IMAGE_WILDCARD}_result.png");
    EXPECT_EQ(m.project, kInfo.path);
    EXPECT_EQ(m.Build("p").masks, 1);

    // Off again: the mask cell, the macro cells and the result name are emptied; others stay.
    m.SetMask(0, -1, -1, kInfo);
    EXPECT_EQ(m.maskKind, 0);
    // The disc path was entered before the mask was set, so clearing must leave it alone.
    EXPECT_EQ(m.sideValues, (std::vector<std::vector<std::string>>{{"", "", "/pics/disc.png"}, {"", ""}}));
    EXPECT_EQ(m.paramValues[0], "");
}

TEST(BatchMask, MovesKeepOneMask) {
    CBatchModel m = SharedImageModel();
    m.sideValues[0][1] = "/pics/a.png";
    // A filled row becomes its folder; the result keeps the project's image extension.
    m.SetMask(2, 0, 1, {kInfo.path, "out/x.webp"});
    EXPECT_EQ(m.sideValues[0][1], "/pics/*.*");
    EXPECT_EQ(m.paramValues[0], "{PROJECT_PATH}{IMAGE_WILDCARD}_result.webp");
    // A typed pattern moves the mask there and keeps the pattern.
    m.sideValues[1][0] = "/x/*.png";
    // The cell already holds a pattern, so it is not reduced to its folder with *.* as /pics/a.png
    // was.
    m.SetMask(2, 1, 0, kInfo);
    EXPECT_EQ(m.sideValues[0][1], "");
    EXPECT_EQ(m.sideValues[1][0], "/x/*.png");
    EXPECT_EQ(m.maskObject, 1);
    // The project mask replaces the image mask.
    m.SetMask(1, -1, -1, kInfo);
    EXPECT_EQ(m.project, "/work/proj/*.lvp");
    EXPECT_EQ(m.sideValues[1][0], "");
    EXPECT_EQ(m.maskObject, -1);
    EXPECT_EQ(m.Build("p").masks, 1);
}

TEST(BatchMask, StoredValuesApplyOnlyToTheSameObjectsAndAreCut) {
    CBatchModel m = SharedImageModel();
    // The same types in another order are refused, and the model stays unchanged.
    EXPECT_FALSE(m.ApplyStored({kBatchTextObjectType, 4}, {{"x"}}, {"r"}, {3, 2}, 5));
    EXPECT_EQ(m.sideValues[0][0], "");
    // The limits are 3 and 2 rows for the two objects and 5 parameters. Five side values are cut
    // to three, the object without stored values gets two empty rows, and 50 parameters become 5.
    ASSERT_TRUE(m.ApplyStored(m.objectTypes, {{"a", "b", "c", "d", "e"}}, std::vector<std::string>(50, "v"), {3, 2}, 5));
    EXPECT_EQ(m.sideValues, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"", ""}}));
    EXPECT_EQ(m.paramValues.size(), 5u);
    m.sideValues[1][1] = "/i/*.png";
    m.FindMask();
    EXPECT_EQ(m.maskKind, 2);
    EXPECT_EQ(m.maskObject, 1);
    EXPECT_EQ(m.maskRow, 1);
    m.project = "/p/*.lvp";
    m.FindMask();
    EXPECT_EQ(m.maskKind, 1);
}

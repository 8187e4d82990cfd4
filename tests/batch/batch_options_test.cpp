// The batch option language: long and short forms, object suffixes, values, last occurrence wins, and
// the options that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch/batch_options.h"

namespace {

using Args = std::vector<std::string>;

BatchOptions Parse(Args options) {
    options.insert(options.begin(), "*.lvp");
    return ParseBatchOptions(options);
}

TEST(BatchOptions, LongAndShortFormsSetTheSameField) {
    struct Case {
        Args longForm, shortForm;
    };
    const Case cases[] = {
        {{"-notrenderpreview"}, {"-nrp"}},
        {{"-ignoresideimages"}, {"-isi"}},
        {{"-samesideimages"}, {"-ssi"}},
        {{"-fittosideimages"}, {"-fsi"}},
        {{"-text", "Hello"}, {"-t", "Hello"}},
        {{"-find", "Old"}, {"-f", "Old"}},
        {{"-color", "FF8000"}, {"-c", "FF8000"}},
        {{"-result", "out/a.webp"}, {"-res", "out/a.webp"}},
        {{"-zoom", "12.5"}, {"-z", "12.5"}},
        {{"-shadow", "on"}, {"-sh", "on"}},
        {{"-reflection", "off"}, {"-rf", "off"}},
        {{"-background", "102030"}, {"-bg", "102030"}},
        {{"-imagekeepprop", "on"}, {"-ikp", "on"}},
        {{"-imagekeepsizemarginprop"}, {"-iksmp"}},
        {{"-imagesizeincludemargin"}, {"-is"}},
        {{"-sizeincludemargin"}, {"-is"}},
        {{"-imagewidth", "640"}, {"-iw", "640"}},
        {{"-imageheight", "480"}, {"-ih", "480"}},
        {{"-imagemargin", "7"}, {"-im", "7"}},
        {{"-imagemarginx", "7"}, {"-imx", "7"}},
        {{"-imagemarginy", "7"}, {"-imy", "7"}},
        {{"-imagemarginx1", "7"}, {"-imx1", "7"}},
        {{"-imagemarginy1", "7"}, {"-imy1", "7"}},
        {{"-imagemarginx2", "7"}, {"-imx2", "7"}},
        {{"-imagemarginy2", "7"}, {"-imy2", "7"}},
        {{"-imagedpi", "300"}, {"-id", "300"}},
        {{"-imageformat", "gif"}, {"-if", "gif"}},
        {{"-imagequality", "80"}, {"-iq", "80"}},
        {{"-imagecenterscene", "on"}, {"-ics", "on"}},
        {{"-front", "a.png"}, {"-s0", "a.png"}},
        {{"-disc", "d.png"}, {"-s7", "d.png"}},
    };
    const BatchOptions none = Parse({});
    for (const Case& c : cases) {
        const BatchOptions a = Parse(c.longForm), b = Parse(c.shortForm);
        SCOPED_TRACE(c.longForm[0]);
        // Each form changes something, and both change the same things the same way.
        const auto summary = [](const BatchOptions& o) {
            std::string s;
            s += std::to_string(o.noPreviewRender) + std::to_string(o.ignoreSideImages) +
                 std::to_string(o.sameSideImages) + std::to_string(o.fitToSideImages) + "|" + o.texts[0] + "|" +
                 o.findTexts[0] + "|" + std::to_string(o.colorModes[0]) + ":" + std::to_string(o.colors[0]) + "|" +
                 o.resultPath + "|" + std::to_string(o.zoom) + "|" + std::to_string(o.shadow) +
                 std::to_string(o.reflection) + "|" + std::to_string(o.backgroundGiven) + ":" +
                 std::to_string(o.background) + "|" + std::to_string(o.keepProportion) +
                 std::to_string(o.keepSizeMarginProportion) + std::to_string(o.sizeIncludesMargin) + "|" +
                 std::to_string(o.width) + "x" + std::to_string(o.height) + "|" + std::to_string(o.marginX1) + "," +
                 std::to_string(o.marginY1) + "," + std::to_string(o.marginX2) + "," + std::to_string(o.marginY2) +
                 "|" + std::to_string(o.dpi) + "|" + o.formatExtension + ":" + std::to_string(o.formatId) + "|" +
                 std::to_string(o.quality) + "|" + std::to_string(o.centerScene);
            for (const auto& slot : o.sideImages) s += "|" + slot[0];
            return s;
        };
        EXPECT_NE(summary(a), summary(none));
        EXPECT_EQ(summary(a), summary(b));
    }
}

TEST(BatchOptions, ValuesAreReadAsTheOptionsSay) {
    const BatchOptions o = Parse({"-text", "a{_LUMIVEX_BR_}b", "-color", "FF8000", "-color_2", "AUTO", "-color_3",
                                  "auto2", "-zoom", "33.75", "-shadow", "ON", "-reflection", "Off",
                                  "-background", "transp", "-imagewidth", "640", "-imageheight", "+480",
                                  "-imagedpi", "150", "-imagekeepprop", "1", "-ikpfms", "-imagecenterscene", "off"});
    EXPECT_EQ(o.objectCount, 3);
    EXPECT_EQ(o.texts[0], "a\r\nb");
    EXPECT_EQ(o.colorModes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(o.colors[0], 0xFFFF8000u);
    EXPECT_DOUBLE_EQ(o.zoom, 33.75);
    EXPECT_EQ(o.shadow, 1);
    EXPECT_EQ(o.reflection, 0);
    EXPECT_TRUE(o.backgroundGiven);
    EXPECT_EQ(o.background, 0u);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.dpi, 150);
    EXPECT_TRUE(o.refusals.empty());
    EXPECT_EQ(o.keepProportion, 1);
    EXPECT_EQ(o.keepProportionFromContent, 1);
    EXPECT_EQ(o.centerScene, 0);
}

TEST(BatchOptions, ImageFormatsAndResultExtensions) {
    struct Case {
        Args args;
        std::string extension;
        int formatId;
    };
    const Case cases[] = {
        {{"-imageformat", "jpeg"}, ".jpg", 1},
        {{"-imageformat", "JPEG"}, ".jpg", 1},
        {{"-imageformat", ".jpeg"}, ".jpg", 1},
        {{"-imageformat", "webp"}, ".webp", 4},
        {{"-imageformat", "bmp"}, ".bmp", 3},
        {{"-imageformat", "GIF"}, ".gif", 2},
        {{"-result", "out/a.PNG"}, ".png", 0},
        // The format option is the caller's choice whichever comes first; among results the last wins.
        {{"-result", "a.png", "-imageformat", "jpg"}, ".jpg", 1},
        {{"-imageformat", "jpg", "-result", "a.png"}, ".jpg", 1},
        {{"-imageformat", "jpg", "-result", "a.png", "-result", "b.gif"}, ".jpg", 1},
        {{"-result", "a.png", "-result", "b.gif"}, ".gif", 2},
        {{"-imageformat", "bmp", "-imageformat", "webp"}, ".webp", 4},
        {{"-result", "noextension"}, "", -1},
        {{"-result", "a.tiff"}, ".tiff", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const BatchOptions o = Parse(c.args);
        EXPECT_EQ(o.formatExtension, c.extension);
        EXPECT_EQ(o.formatId, c.formatId);
    }
}

TEST(BatchOptions, ObjectSuffixesAddressObjects) {
    const BatchOptions o = Parse({"-text_3", "third", "-text", "first", "-text_1", "again", "-front_2", "f.png"});
    ASSERT_EQ(o.objectCount, 3);
    EXPECT_EQ(o.texts, (std::vector<std::string>{"again", "", "third"}));
    EXPECT_EQ(o.SideImage(0, 1), "f.png");
    EXPECT_EQ(o.SideImage(0, 0), "");
    // Global options accept a suffix and ignore it.
    EXPECT_EQ(Parse({"-imagewidth_2", "99"}).width, 99);
}

TEST(BatchOptions, LastOccurrenceWins) {
    const BatchOptions o = Parse({"-imagemargin", "10", "-imx1", "0", "-front", "one.png", "-s0", "two.png",
                                  "-iw", "10", "-iw", "20", "-color", "auto", "-color", "00FF00"});
    EXPECT_EQ(o.marginX1, 0);
    EXPECT_EQ(o.marginY1, 10);
    EXPECT_EQ(o.marginX2, 10);
    EXPECT_EQ(o.marginY2, 10);
    EXPECT_EQ(o.SideImage(0, 0), "two.png");
    EXPECT_EQ(o.width, 20);
    EXPECT_EQ(o.colorModes[0], 1);
    EXPECT_EQ(o.colors[0], 0xFF00FF00u);
    // Margins not given stay "keep", which is not -1.
    EXPECT_EQ(Parse({}).marginX1, BatchOptions::kKeepMargin);
    // A negative margin cannot be made: it is refused, and the margin is kept.
    const BatchOptions negative = Parse({"-im", "-1"});
    EXPECT_EQ(negative.marginX1, BatchOptions::kKeepMargin);
    EXPECT_EQ(negative.refusals.size(), 1u);
}

TEST(BatchOptions, ModelParametersInPercent) {
    struct Case {
        Args args;
        std::map<int, int> expected;
    };
    const Case cases[] = {
        {{"-prm2", "50%"}, {{1, 50}}},
        {{"-prm2", "-5%"}, {{1, -5}}},
        // Whole decimal numbers, leading zeros and all: never octal or hexadecimal.
        {{"-prm010", "010%"}, {{9, 10}}},
        {{"-prm1", "050%"}, {{0, 50}}},
        {{"-prm1", "20%", "-prm1", "30%"}, {{0, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const BatchOptions o = Parse(c.args);
        EXPECT_EQ(o.modelParams[0], c.expected);
        EXPECT_TRUE(o.refusals.empty());
    }
}

TEST(BatchOptions, RefusedOptionsConsumeTheirValuesAndChangeNothing) {
    struct Case {
        Args args;
    };
    const Case cases[] = {
        {{"-text_0", "zero", "-r"}},
        {{"-front_1001", "x.png", "-r"}},
        {{"-prm0", "50%", "-r"}},
        {{"-color_99999999999", "FF0000", "-r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const BatchOptions o = Parse(c.args);
        ASSERT_EQ(o.refusals.size(), 1u);
        EXPECT_NE(o.refusals[0].find(c.args[0]), std::string::npos);
        EXPECT_TRUE(o.recursive);  // the element after the value is read as an option
        for (const auto& t : o.texts) EXPECT_EQ(t, "");
        for (const auto& slot : o.sideImages)
            for (const auto& v : slot) EXPECT_EQ(v, "");
        for (const auto& m : o.modelParams) EXPECT_TRUE(m.empty());
        for (int mode : o.colorModes) EXPECT_EQ(mode, 0);
    }
    // Suffixes above 1000 size the tables to 1000, never more.
    EXPECT_EQ(Parse({"-text_5000", "x"}).objectCount, 1000);
}

TEST(BatchOptions, UnknownElementsAndMissingValues) {
    // An unknown option is skipped alone; its value is then tried as an option.
    BatchOptions o = Parse({"-nosuchoption", "-r"});
    EXPECT_TRUE(o.recursive);
    // A value that begins with "-" belongs to the option before it.
    o = Parse({"-text", "-r"});
    EXPECT_EQ(o.texts[0], "-r");
    EXPECT_FALSE(o.recursive);
    // An option whose value lies beyond the end is refused.
    o = Parse({"-iw"});
    EXPECT_EQ(o.width, 0);
    EXPECT_EQ(o.refusals, (std::vector<std::string>{"Refused -iw: no value"}));
    o = Parse({"-savetemplatesimagetoini", "only-one"});
    EXPECT_EQ(o.templateImageIniPath, "");
    EXPECT_EQ(o.refusals.size(), 1u);
    // "-s20" is not a slot; "-sh" is the shadow, not slot "h".
    o = Parse({"-s20", "x.png"});
    for (const auto& slot : o.sideImages) EXPECT_EQ(slot[0], "");
}

// An element in the place of an option that begins with "-" and is none is a mistyped option; other
// elements that are no option are skipped as before, and a value is never taken for an option.
TEST(BatchOptions, MistypedOptionsAreNamed) {
    struct Case {
        Args args;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {{"-imagewidht", "400", "-res", "out.png"}, {"-imagewidht"}},
        {{"-s20", "x.png", "-prmx", "5%"}, {"-s20", "-prmx"}},
        {{"-prm0x10", "5%"}, {"-prm0x10"}},  // no decimal parameter number
        {{"-ImageWidht", "400"}, {"-ImageWidht"}},  // named as typed
        {{"-foo_2", "x", "-", "--"}, {"-foo_2", "-", "--"}},
        {{"stray", "-t", "-imagewidht", "-c", "-zz"}, {}},  // values that begin with "-"
        {{"-iw", "40", "-ih", "30", "-text_2", "a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(Parse(c.args).unknownOptions, c.unknown);
    }
}

// Every number is a whole decimal number within its range (the zoom may have a fraction); anything
// else is refused with a line naming the option and the text, and the setting is left alone.
TEST(BatchOptions, NumbersThatAreNoneOrOutOfRangeAreRefused) {
    struct Case {
        Args args;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"-iw", "1e9"}, "Refused -imagewidth 1e9: not a whole number from 0 to 4000"},
        {{"-iw", "abc"}, "Refused -imagewidth abc: not a whole number from 0 to 4000"},
        {{"-ih", "0x10"}, "Refused -imageheight 0x10: not a whole number from 0 to 4000"},
        {{"-iw", "640x"}, "Refused -imagewidth 640x: not a whole number from 0 to 4000"},
        {{"-iw", "12.5"}, "Refused -imagewidth 12.5: not a whole number from 0 to 4000"},
        {{"-iw", ""}, "Refused -iw: no value"},
        {{"-iw", "8000", "-ih", "30"}, "Refused -imagewidth 8000: out of range 0 to 4000"},
        {{"-ih", "4001"}, "Refused -imageheight 4001: out of range 0 to 4000"},
        {{"-iw", "-5"}, "Refused -imagewidth -5: out of range 0 to 4000"},
        {{"-iw", "99999999999999999999"}, "Refused -imagewidth 99999999999999999999: out of range 0 to 4000"},
        {{"-is", "-iw", "12001"}, "Refused -imagewidth 12001: out of range 0 to 4000"},
        {{"-im", "5px"}, "Refused -imagemargin 5px: not a whole number from 0 to 4000"},
        {{"-imy2", "4001"}, "Refused -imagemarginy2 4001: out of range 0 to 4000"},
        {{"-id", " 150"}, "Refused -imagedpi  150: not a whole number from 0 to 65535"},
        {{"-iq", "0"}, "Refused -imagequality 0: out of range 1 to 100"},
        {{"-iq", "101"}, "Refused -imagequality 101: out of range 1 to 100"},
        {{"-z", "1e9"}, "Refused -zoom 1e9: not a number from 0 to 10000"},
        {{"-z", "nan"}, "Refused -zoom nan: not a number from 0 to 10000"},
        {{"-z", "-1"}, "Refused -zoom -1: out of range 0 to 10000"},
        {{"-z", "10000.5"}, "Refused -zoom 10000.5: out of range 0 to 10000"},
        {{"-prm2", "50"}, "Refused -prm2 50: not a whole number and a percent sign"},
        {{"-prm2", "5x%"}, "Refused -prm2 5x%: not a whole number and a percent sign"},
        {{"-prm2", "%"}, "Refused -prm2 %: not a whole number and a percent sign"},
        {{"-prm2", "99999999999%"}, "Refused -prm2 99999999999%: not a whole number and a percent sign"},
        {{"-prm1", "0x10%"}, "Refused -prm1 0x10%: not a whole number and a percent sign"},
        {{"-prm1", " 5%"}, "Refused -prm1  5%: not a whole number and a percent sign"},
        {{"-iw", "4000", "-ih", "+1"}, nullptr},
        {{"-z", "0.5"}, nullptr},
        {{"-iq", "100"}, nullptr},
        // With the margins in the size, the inner size is checked with each project's margins.
        {{"-iw", "8000", "-is"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const BatchOptions o = Parse(c.args);
        const BatchOptions none = Parse({});
        if (!c.refusal) {
            EXPECT_TRUE(o.refusals.empty()) << o.refusals[0];
            continue;
        }
        ASSERT_EQ(o.refusals.size(), 1u);
        EXPECT_EQ(o.refusals[0], c.refusal);
        // Nothing of the refused option is taken.
        EXPECT_EQ(o.width, 0);
        EXPECT_EQ(o.marginX1, none.marginX1);
        EXPECT_EQ(o.marginY2, none.marginY2);
        EXPECT_EQ(o.dpi, none.dpi);
        EXPECT_EQ(o.quality, none.quality);
        EXPECT_EQ(o.zoom, none.zoom);
        EXPECT_TRUE(o.modelParams[0].empty());
    }
    EXPECT_EQ(Parse({"-iw", "8000", "-is"}).width, 8000);
}

TEST(BatchOptions, FilledTextsKeepThePlaceholdersOfTheirValues) {
    EXPECT_EQ(FillValues("Refused %s %s: %s", {"-iw", "%s", "x"}), "Refused -iw %s: x");
    EXPECT_EQ(FillValues("%s and %s", {"one"}), "one and %s");
}

TEST(BatchOptions, ImageWildcardIsTheLastValueWithAStar) {
    BatchOptions o = Parse({"-front", "img/*.png", "-back_2", "pics/a*.jpg", "-top", "plain.png"});
    EXPECT_EQ(o.wildcardSlot, 4);
    EXPECT_EQ(o.wildcardObject, 1);
    o = Parse({"-front", "plain.png"});
    EXPECT_EQ(o.wildcardSlot, -1);
}

// Only an element in the place of an option is an option name, compared in lower case; a value is
// taken as typed even when it begins with "-", and so is the project.
TEST(BatchOptions, OptionNamesIgnoreLetterCaseAndValuesKeepIt) {
    const auto fromCommandLine = [](const Args& afterB) {
        return ParseBatchOptions(BatchArgsFromCommandLine(afterB));
    };
    BatchOptions o = fromCommandLine({"Dir/*.LVP", "-TEXT_2", "-Hello WORLD", "-Res", "-Out.png", "-T",
                                      "-Name_500", "-Color", "AUTO", "-F_2", "-R"});
    EXPECT_EQ(o.objectCount, 2);  // "-Name_500" is a text, not an option for object 500
    EXPECT_EQ(o.texts, (std::vector<std::string>{"-Name_500", "-Hello WORLD"}));
    EXPECT_EQ(o.findTexts[1], "-R");
    EXPECT_FALSE(o.recursive);
    EXPECT_EQ(o.resultPath, "-Out.png");
    EXPECT_EQ(o.colorModes[0], 2);
    EXPECT_TRUE(o.unknownOptions.empty());
    EXPECT_TRUE(o.refusals.empty());
    // Refusals name the option as the parser read it, with its suffix.
    EXPECT_EQ(fromCommandLine({"a.lvp", "-C_2", "Red"}).refusals,
              (std::vector<std::string>{"Refused -c_2 Red: not one of RRGGBB|auto|auto2"}));

    // The command line hands everything on as typed; "--" first lets a project begin with "-".
    EXPECT_EQ(BatchArgsFromCommandLine({"Dir/*.LVP", "-TEXT_2", "Hello World", "-Color", "AUTO"}),
              (Args{"Dir/*.LVP", "-TEXT_2", "Hello World", "-Color", "AUTO"}));
    EXPECT_EQ(BatchArgsFromCommandLine({"--", "-Dash.LVP", "-IW", "40", "--"}),
              (Args{"-Dash.LVP", "-IW", "40", "--"}));
    EXPECT_TRUE(BatchArgsFromCommandLine({}).empty());
    EXPECT_TRUE(BatchArgsFromCommandLine({"--"}).empty());
    EXPECT_TRUE(BatchArgsFromCommandLine({"--", ""}).empty());
    EXPECT_TRUE(BatchArgsFromCommandLine({"", "-r"}).empty());
}

// Empty arguments at the end close the list; one with more after it is refused where it stands, so
// that nothing after it is dropped unseen: in the place of an option it stops the run, as a value it
// is a missing value.
TEST(BatchOptions, AnEmptyArgumentBeforeOthersIsRefused) {
    struct Case {
        Args afterB;
        Args unknown;
        Args refusals;
        std::string result;
    };
    const Case cases[] = {
        {{"card.lvp", "", "-res", "out1.png", "-iw", "50"}, {"\"\""}, {}, "out1.png"},
        {{"card.lvp", "-res", "o.png", "", "-bogus", "-iw", "abc"},
         {"\"\"", "-bogus"},
         {"Refused -imagewidth abc: not a whole number from 0 to 4000"},
         "o.png"},
        {{"card.lvp", "-t", "", "-res", "o.png"}, {}, {"Refused -t: no value"}, "o.png"},
        {{"card.lvp", "-savetemplatesimagetoini", "a.ini", "", "-r"},
         {},
         {"Refused -savetemplatesimagetoini: no value"},
         ""},
        // At the end, as before.
        {{"card.lvp", "-res", "o.png", ""}, {}, {}, "o.png"},
        {{"card.lvp", "-res", "o.png", "", ""}, {}, {}, "o.png"},
        {{"card.lvp", "-t", ""}, {}, {"Refused -t: no value"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.afterB));
        const BatchOptions o = ParseBatchOptions(BatchArgsFromCommandLine(c.afterB));
        EXPECT_EQ(o.unknownOptions, c.unknown);
        EXPECT_EQ(o.refusals, c.refusals);
        EXPECT_EQ(o.resultPath, c.result);
        EXPECT_EQ(o.texts[0], "");
    }
}

// A colour is six hexadecimal digits (or a word the option names), a switch is a word read as on or
// "off"/"0", a format is one the program writes. Anything else would pass for black, off or the
// result's format: it is refused with the option and the value, and the setting stays as it was.
TEST(BatchOptions, WordsAndColoursOutsideTheirFormsAreRefused) {
    struct Case {
        Args args;
        const char* refusal;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"-c", "red"}, "Refused -c red: not one of RRGGBB|auto|auto2"},
        {{"-color", "12345"}, "Refused -color 12345: not one of RRGGBB|auto|auto2"},
        {{"-c", "1234567"}, "Refused -c 1234567: not one of RRGGBB|auto|auto2"},
        {{"-c", "#FF8000"}, "Refused -c #FF8000: not one of RRGGBB|auto|auto2"},
        {{"-c", "0xFF8000"}, "Refused -c 0xFF8000: not one of RRGGBB|auto|auto2"},
        {{"-c", "FF80 0"}, "Refused -c FF80 0: not one of RRGGBB|auto|auto2"},
        {{"-c", "auto3"}, "Refused -c auto3: not one of RRGGBB|auto|auto2"},
        {{"-bg", "blue"}, "Refused -background blue: not one of RRGGBB|transp"},
        {{"-bg", "TRANSP"}, "Refused -background TRANSP: not one of RRGGBB|transp"},
        {{"-bg", "Transp"}, "Refused -background Transp: not one of RRGGBB|transp"},
        {{"-sh", "maybe"}, "Refused -shadow maybe: not one of on|off|0"},
        {{"-sh", "1"}, "Refused -shadow 1: not one of on|off|0"},
        {{"-rf", "yes"}, "Refused -reflection yes: not one of on|off|0"},
        {{"-ikp", "yes"}, "Refused -imagekeepprop yes: not one of on|1|off|0"},
        {{"-ics", "true"}, "Refused -imagecenterscene true: not one of on|1|off|0"},
        {{"-if", "tiff"}, "Refused -imageformat tiff: not one of png|jpg|jpeg|gif|bmp|webp"},
        {{"-if", "."}, "Refused -imageformat .: not one of png|jpg|jpeg|gif|bmp|webp"},
        {{"-c", "ff8000"}, nullptr},
        {{"-c", "AUTO2"}, nullptr},
        {{"-bg", "transp"}, nullptr},
        {{"-bg", "00fF00"}, nullptr},
        {{"-sh", "OFF"}, nullptr},
        {{"-rf", "0"}, nullptr},
        {{"-ikp", "1"}, nullptr},
        {{"-ics", "On"}, nullptr},
        {{"-if", ".WebP"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const BatchOptions o = Parse(c.args);
        if (!c.refusal) {
            EXPECT_TRUE(o.refusals.empty()) << o.refusals[0];
            continue;
        }
        EXPECT_EQ(o.refusals, (Args{c.refusal}));
        EXPECT_EQ(o.colorModes[0], 0);
        EXPECT_FALSE(o.backgroundGiven);
        EXPECT_EQ(o.shadow, -1);
        EXPECT_EQ(o.reflection, -1);
        EXPECT_EQ(o.keepProportion, -1);
        EXPECT_EQ(o.centerScene, -1);
        EXPECT_EQ(o.formatExtension, "");
        EXPECT_EQ(o.formatId, -1);
    }
    // The forms that are taken give what they say.
    const BatchOptions o =
        Parse({"-c", "ff8000", "-bg", "00fF00", "-sh", "OFF", "-rf", "on", "-ikp", "1", "-ics", "0"});
    EXPECT_EQ(o.colors[0], 0xFFFF8000u);
    EXPECT_EQ(o.background, 0xFF00FF00u);
    EXPECT_EQ(o.shadow, 0);
    EXPECT_EQ(o.reflection, 1);
    EXPECT_EQ(o.keepProportion, 1);
    EXPECT_EQ(o.centerScene, 0);
    EXPECT_EQ(Parse({"-bg", "transp"}).background, 0u);
}

TEST(BatchOptions, LeadingIntegers) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {" 7px", 7}, {"-12", -12}, {"+5", 5}, {"abc", 0}, {"", 0}, {"99999999999999", 2147483647},
        {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingInt(text), value) << text;
}

}  // namespace

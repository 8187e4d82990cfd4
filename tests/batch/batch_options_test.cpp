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
                                  "auto2", "-zoom", "33.75", "-shadow", "ON", "-reflection", "yes", "-background",
                                  "transp", "-imagewidth", "640px", "-imageheight", "x", "-imagedpi", " 150",
                                  "-imagekeepprop", "1", "-ikpfms", "-imagecenterscene", "off"});
    EXPECT_EQ(o.objectCount, 3);
    EXPECT_EQ(o.texts[0], "a\r\nb");
    EXPECT_EQ(o.colorModes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(o.colors[0], 0xFFFF8000u);
    EXPECT_DOUBLE_EQ(o.zoom, 33.75);
    EXPECT_EQ(o.shadow, 1);
    EXPECT_EQ(o.reflection, 0);
    EXPECT_TRUE(o.backgroundGiven);
    EXPECT_EQ(o.background, 0u);
    EXPECT_EQ(o.width, 640);  // the leading number counts
    EXPECT_EQ(o.height, 0);   // no number: not given
    EXPECT_EQ(o.dpi, 150);
    EXPECT_EQ(o.keepProportion, 1);
    EXPECT_EQ(o.keepProportionFromContent, 1);
    EXPECT_EQ(o.centerScene, 0);
}

TEST(BatchOptions, BackgroundTranspIsCaseSensitive) {
    // "TRANSP" is not the keyword: it is read as a (non-)number, opaque black.
    const BatchOptions o = Parse({"-background", "TRANSP"});
    EXPECT_EQ(o.background, 0xFF000000u);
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
        {{"-imageformat", "tga"}, ".tga", -1},
        {{"-result", "out/a.PNG"}, ".png", 0},
        // The later option wins; a result after a format keeps the format.
        {{"-result", "a.png", "-imageformat", "jpg"}, ".jpg", 1},
        {{"-imageformat", "jpg", "-result", "a.png"}, ".jpg", 1},
        {{"-result", "noextension"}, "", -1},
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
        {{"-prm2", "50"}, {}},  // without "%" nothing is set
        {{"-prm2", "50%"}, {{1, 50}}},
        {{"-prm0x10", "0x20%"}, {{15, 32}}},  // automatic base for both
        {{"-prm010", "010%"}, {{7, 8}}},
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
    // An option whose value lies beyond the end is ignored.
    o = Parse({"-iw"});
    EXPECT_EQ(o.width, 0);
    o = Parse({"-savetemplatesimagetoini", "only-one"});
    EXPECT_EQ(o.templateImageIniPath, "");
    // "-s20" is not a slot; "-sh" is the shadow, not slot "h".
    o = Parse({"-s20", "x.png"});
    for (const auto& slot : o.sideImages) EXPECT_EQ(slot[0], "");
}

TEST(BatchOptions, ImageWildcardIsTheLastValueWithAStar) {
    BatchOptions o = Parse({"-front", "img/*.png", "-back_2", "pics/a*.jpg", "-top", "plain.png"});
    EXPECT_EQ(o.wildcardSlot, 4);
    EXPECT_EQ(o.wildcardObject, 1);
    o = Parse({"-front", "plain.png"});
    EXPECT_EQ(o.wildcardSlot, -1);
}

TEST(BatchOptions, CommandLineArgumentsAreLowerCasedWhenTheyAreOptions) {
    EXPECT_EQ(BatchArgsFromCommandLine({"Dir/*.LVP", "-TEXT_2", "Hello World", "-Color", "AUTO", "", "-r"}),
              (std::vector<std::string>{"Dir/*.LVP", "-text_2", "Hello World", "-color", "AUTO"}));
    EXPECT_TRUE(BatchArgsFromCommandLine({}).empty());
}

TEST(BatchOptions, LeadingIntegers) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {" 7px", 7}, {"-12", -12}, {"+5", 5}, {"abc", 0}, {"", 0}, {"99999999999999", 2147483647},
        {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseLeadingInt(text), value) << text;
}

}  // namespace

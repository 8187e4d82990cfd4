/*
 * Checks the rules behind the new-project wizard: the title and buttons of each step, the flags
 * its choices turn into, the remembered defaults, the walk through a texture folder, and the text
 * carried over into the new project. The choices run through several tests as three numbers for
 * light, shadow and reflection, where 0 keeps, 1 loads from the template and 2 disables. Settings
 * and texture files live in scratch folders.
 */
#include "app/logic/new_wizard_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/text/textured_text.h"
#include "platform/registry.h"
#include "support/scratch_folder.h"

using namespace new_wizard;

namespace {

TEST(NewWizardSteps, HeaderAndButtonsPerStep) {
    // Title 0 doubles as the mark of a number that is no step, which is what the IsStep check
    // relies on. The titles do not follow the step order: steps 0, 1, 2 have 1, 4, 3.
    struct Case {
        int step;
        int title;
        bool back;
        const char* ok;
    };
    const Case cases[] = {
        {0, 1, false, "next"}, {1, 4, true, "next"}, {2, 3, true, "finish"},
        // Outside the sequence: no title, no Back.
        {-1, 0, false, "next"}, {3, 0, false, "next"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStep(c.step), c.title != 0) << c.step;
        EXPECT_EQ(TitleNumber(c.step), c.title) << c.step;
        EXPECT_EQ(IsBackEnabled(c.step), c.back) << c.step;
        EXPECT_STREQ(OkButtonKey(c.step), c.ok) << c.step;
    }
}

TEST(NewWizardFinish, SkipFlagsAndSuffix) {
    // The flags add up: 8 is always set, and a choice other than 1 adds 1 for light, 2 for shadow
    // or 4 for reflection. So {1, 2, 0} gives 8 + 2 + 4 = 14.
    struct Case {
        SChoices choices;
        int flags;
    };
    const Case cases[] = {
        {{1, 1, 1}, 8},   // everything from the template but the output settings
        {{0, 0, 1}, 11},  // light and shadow kept, reflection loaded
        {{0, 2, 2}, 15},  // disabling skips the section as keeping does
        {{1, 2, 0}, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(SkipFlags(c.choices), c.flags);
    EXPECT_EQ(TemplateSuffix(0), "_9999_0");
    EXPECT_EQ(TemplateSuffix(12), "_9999_12");
}

TEST(NewWizardChoices, RememberedAndOutOfRangeValuesFallBack) {
    CScratchFolder store;
    SetRegistryFolder(store.Path());
    SetRegistryRoot("Software\\Tellivar Development\\Lumivex");
    EXPECT_EQ(LoadDefaultChoices(), (SChoices{1, 1, 1}));  // first run: load all three

    // The 2 for reflection survives the round trip, so the fallback below concerns only values
    // outside a setting's own range.
    SaveDefaultChoices({0, 1, 2});
    EXPECT_EQ(LoadDefaultChoices(), (SChoices{0, 1, 2}));

    // A hand-edited store: the light has no "disable", and negative values mean nothing.
    WriteProfileInt("", "Default wizard light", 2);
    WriteProfileInt("", "Default wizard shadow", -1);
    WriteProfileInt("", "Default wizard reflection", 7);
    EXPECT_EQ(LoadDefaultChoices(), (SChoices{1, 1, 1}));
    SetRegistryFolder(store / "unused");
    RegFlushCache();
}

// The whole name or the leading "pn_" decides, in any letter case; "lumivex.png.bak" and
// "apn_x.png" therefore stay.
TEST(NewWizardTextures, SkippedNamesAndSpacing) {
    for (const char* name : {"Lumivex.png", "LUMIVEX.PNG", "pn_logo.png", "PN_x.jpg", "pn_"})
        EXPECT_TRUE(IsSkippedTextureFile(name)) << name;
    for (const char* name : {"wood.png", "lumivex.png.bak", "apn_x.png", "p_n.png"})
        EXPECT_FALSE(IsSkippedTextureFile(name)) << name;

    EXPECT_EQ(IconSpacing(false, 96, 96).cx, 138);
    EXPECT_EQ(IconSpacing(false, 96, 96).cy, 155);
    EXPECT_EQ(IconSpacing(true, 144, 144).cx, 124);
    EXPECT_EQ(IconSpacing(true, 144, 144).cy, 154);
}

class TextureFolderWalk : public ::testing::Test {
protected:
    // A folder with a picture's extension, so that a walker judging by name alone would report it.
    // It also serves as the empty folder.
    void SetUp() override { std::filesystem::create_directories(m_folder / "sub.png"); }
    void Touch(const std::string& name) { CScratchFolder::Write(m_scratch / name, "x"); }
    CScratchFolder m_scratch;
    // Initialised from m_scratch, so it must stay declared after it.
    std::filesystem::path m_folder = m_scratch.Path();
};

TEST_F(TextureFolderWalk, OneFileAtATimeWithoutFoldersOrSkippedNames) {
    for (const char* name : {"wood.png", "Lumivex.png", "pn_mask.png", "notes.txt", "waves.jpg"}) Touch(name);
    CTextureFolderWalker walker(m_folder.string());
    std::set<std::string> seen;
    std::string name;
    int calls = 0;
    while (walker.Next(name)) {
        ++calls;
        EXPECT_TRUE(seen.insert(name).second) << name;
    }
    // Files that are no pictures are candidates here; the page drops those that do not load.
    EXPECT_EQ(seen, (std::set<std::string>{"wood.png", "notes.txt", "waves.jpg"}));
    // Each successful call delivers one name, so skipped files cost the caller no extra call.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(walker.IsDone());
    // Asking again after the end is allowed and keeps returning false.
    EXPECT_FALSE(walker.Next(name));
}

TEST_F(TextureFolderWalk, MissingOrEmptyFolderEndsAtOnce) {
    CTextureFolderWalker missing((m_folder / "none").string());
    std::string name;
    EXPECT_FALSE(missing.Next(name));
    EXPECT_TRUE(missing.IsDone());
    CTextureFolderWalker empty((m_folder / "sub.png").string());
    EXPECT_FALSE(empty.Next(name));
}

// The text goes the wizard's way: textured in one object, kept as RTF plus a texture list, changed
// there, then loaded into a second object. Only "Hello" has the gradient at first.
TEST(NewWizardKeptText, WholeTextTakesThePictureAndKeepsItsOtherTextures) {
    CTexturedText source;
    source.Document().SetRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Hello world\\par}");
    const int gradient = source.ApplyTexture(0, 5, "gradient:1");
    ASSERT_EQ(gradient, 1);
    source.Textures()[0].m_texture = 77;  // a GL name that must not travel with the kept text

    SKeptText kept = KeepText(source.Document().GetRtf(), source.Textures());
    ASSERT_TRUE(kept.valid);
    ASSERT_EQ(kept.textures.size(), 1u);
    EXPECT_EQ(kept.textures[0].m_texture, 0u);
    EXPECT_EQ(kept.textures[0].m_spec, "gradient:1");

    const std::string unchanged = kept.rtf;
    // An empty picture name means no change, so the RTF must stay identical to the character.
    ApplyTextureToWholeText(kept, "");
    EXPECT_EQ(kept.rtf, unchanged);

    ApplyTextureToWholeText(kept, "/tex/wood.png");
    CTexturedText result;
    result.Document().SetRtf(kept.rtf);
    result.Textures() = kept.textures;
    EXPECT_EQ(result.Document().GetTextUtf8(), "Hello world");
    // Every character shows the picture; the gradient no character shows any more is gone.
    ASSERT_EQ(result.Textures().size(), 1u);
    EXPECT_EQ(result.Textures()[0].m_spec, "/tex/wood.png");
    // One id for the whole range shows that " world", which had no texture before, took the
    // picture too.
    EXPECT_EQ(result.GetRangeTextureId(0, result.Document().GetLength()), result.Textures()[0].m_slotId);
}

}  // namespace

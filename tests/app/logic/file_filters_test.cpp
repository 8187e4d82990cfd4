// File-dialog filters and the rules that turn a chosen name into what is written: project extension,
// still-image format by filter and typed extension, the recommended-size bar's steps.
#include "app/logic/file_filters.h"

#include <gtest/gtest.h>

#include <string>

#include "app/logic/recommended_size_rules.h"
#include "foundation/language.h"
#include "support/scratch_folder.h"

namespace {

// A language whose captions differ from the English ones where it matters: a translated entry, an
// empty one (the description stays), a caption holding a bar (copied as it is).
class FileFiltersLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        CScratchFolder::Write(m_folder.Path() + "/testish.lng",
                              "[Info]\nprogram=Lumivex/Pellanor\nversion=700\nname=Testish\n"
                              "[Messages]\nsaveimage.0=Bild PNG\nsaveimage.4=\nsaveimage.1=JPEG|fast\n"
                              "allfiles=Alle Dateien\nimages=Bilder\n");
        CLanguage::SetSearchFolder(m_folder.Path());
        g_Language.EnumLanguages("Lumivex/Pellanor", 590);
        ASSERT_TRUE(g_Language.LoadLanguage("Testish"));
    }
    void TearDown() override {
        CLanguage::SetSearchFolder("");
        g_Language.EnumLanguages("Lumivex/Pellanor", 590);
    }
    CScratchFolder m_folder;
};

TEST_F(FileFiltersLanguage, CaptionsFollowTheLanguageInTableOrder) {
    EXPECT_EQ(BuildSaveImageFilter(),
              "Bild PNG|*.png|WebP image|*.webp|JPEG|fast|*.jpg|GIF image (256 colors)|*.gif|BMP image|*.bmp||");
    EXPECT_EQ(BuildProjectFilter(), "Tellivar Lumivex projects (*.lvp)|*.lvp|Alle Dateien (*.*)|*.*||");
    EXPECT_EQ(BuildOpenImageFilter(),
              "Bilder|*.png; *.jpg; *.jpeg; *.tiff; *.tif; *.gif; *.webp; *.bmp|Alle Dateien (*.*)|*.*||");
}

TEST(FileFilters, EnglishDefaultsAndEmptyList) {
    EXPECT_EQ(JoinFileFilter({}), "|");
    EXPECT_EQ(JoinFileFilter({{"PNG image", "*.png"}}), "PNG image|*.png||");
    const std::string video = BuildSaveAnimationFilter();
    EXPECT_EQ(video.rfind("Single PNG + CSS|*.html|", 0), 0u) << video;
    EXPECT_NE(video.find("|MP4 video|*.mp4||"), std::string::npos) << video;
}

TEST(FileFilters, ToolkitWildcardDropsTheClosingBarsAndBlanks) {
    EXPECT_EQ(ToToolkitWildcard("Projects (*.lvp)|*.lvp|All files (*.*)|*.*||"),
              "Projects (*.lvp)|*.lvp|All files (*.*)|*.*");
    EXPECT_EQ(ToToolkitWildcard("Images|*.png; *.jpg|"), "Images|*.png;*.jpg");
    EXPECT_EQ(ToToolkitWildcard("|"), "");
    EXPECT_EQ(ToToolkitWildcard(""), "");
}

TEST(FileFilters, ProjectExtension) {
    struct Case {
        const char* path;
        const char* withDefault;
        bool project;
    };
    const Case cases[] = {
        {"/tmp/foo", "/tmp/foo.lvp", false},
        {"/tmp/foo.lvp", "/tmp/foo.lvp", true},
        {"/tmp/FOO.LVP", "/tmp/FOO.LVP", true},
        {"/tmp/foo.png", "/tmp/foo.png", false},
        // A dot in a folder or at the start of a hidden file's name is no extension.
        {"/tmp/my.folder/foo", "/tmp/my.folder/foo.lvp", false},
        {"/tmp/.lvp", "/tmp/.lvp.lvp", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppendDefaultExtension(c.path, ".lvp"), c.withDefault) << c.path;
        EXPECT_EQ(IsProjectFileName(c.path), c.project) << c.path;
    }
}

TEST(FileFilters, TypedExtensionWinsOverTheFilter) {
    struct Case {
        int filter;
        const char* path;
        int formatId;
        int filterAfter;
        const char* written;
    };
    const Case cases[] = {
        {2, "/tmp/a.png", 0, 1, "/tmp/a.png"},      // WebP filter, PNG typed
        {1, "/tmp/a.webp", 4, 2, "/tmp/a.webp"},    // PNG filter, WebP typed
        {3, "/tmp/a.tga", 1, 3, "/tmp/a.tga.jpg"},  // no row has .tga: the JPEG filter decides, named for it
        {1, "/tmp/a.JPG", 1, 3, "/tmp/a.JPG"},      // any letter case
        {0, "/tmp/a", 0, 1, "/tmp/a.png"},          // no filter counts as the first
        {4, "/tmp/a.jpeg", 1, 3, "/tmp/a.jpeg"},    // .jpeg is .jpg, whatever the filter
        {6, "/tmp/a.tga", -1, 6, "/tmp/a.tga"},     // "All files"-like index and an unknown extension: no format
        {6, "/tmp/a.bmp", 3, 5, "/tmp/a.bmp"},
    };
    for (const Case& c : cases) {
        const SImageSaveFormat f = ChooseImageSaveFormat(c.filter, c.path);
        EXPECT_EQ(f.formatId, c.formatId) << c.filter << " " << c.path;
        EXPECT_EQ(f.filterIndex, c.filterAfter) << c.filter << " " << c.path;
        EXPECT_EQ(f.path, c.written) << c.filter << " " << c.path;
    }
}

TEST(RecommendedSize, ScrollSteps) {
    using S = ETextureSizeScroll;
    struct Case {
        S action;
        int pos;
        int thumb;
        int result;
    };
    const Case cases[] = {
        {S::kPageRight, 2050, 0, 2100}, {S::kPageLeft, 2000, 0, 1900}, {S::kPageRight, 2000, 0, 2100},
        {S::kPageLeft, 2050, 0, 2000},  {S::kPageLeft, 150, 0, 100},   {S::kPageRight, 8150, 0, 8192},
        {S::kLineLeft, 100, 0, 100},    {S::kLineRight, 500, 0, 501},  {S::kThumbTrack, 500, 3000, 3000},
        {S::kThumbRelease, 500, 3000, 500}, {S::kLeft, 500, 0, 100},   {S::kRight, 500, 0, 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureSizeScroll(c.action, c.pos, c.thumb), c.result) << static_cast<int>(c.action) << " " << c.pos;
}

}  // namespace

#include "output/html_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/data_archive.h"
#include "foundation/data_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A data folder of its own with a models.dat holding the given templates; g_DataFolder points at
// it while the fixture lives.
class HtmlPages : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("lvx_html_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
        m_savedFolder = g_DataFolder;
        g_DataFolder = (m_dir / "data").string() + "/";
    }
    void TearDown() override {
        g_DataFolder = m_savedFolder;
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void MakeArchive(const std::map<std::string, std::string>& entries) {
        CDataArchive archive(g_DataFolder + "models.dat", 1);
        for (const auto& [name, text] : entries)
            ASSERT_NE(archive.AddEntryFromMemory(text.data(), text.size(), name), nullptr) << name;
        ASSERT_TRUE(archive.WriteDirectory());
    }

    fs::path m_dir;
    std::string m_savedFolder;
};

}  // namespace

TEST_F(HtmlPages, NumberMacrosAreReplacedEverywhere) {
    MakeArchive({{"t.html",
                  "{ANIM_FRAMES-1}|{ANIM_FRAMES}|{ANIM_WID}x{ANIM_HEI}|{ANIM_DELAY}|{ANIM_WID_ALL}|"
                  "{ANIM_WID_ALL-1}|{ANIM_LENGTH}|{ANIM_FRAMES}"}});
    const fs::path page = m_dir / "p.html";
    ASSERT_TRUE(FillAnimationPageTemplate("t.html", page.string(), false, "rot", 64, 48, 40, 50));
    EXPECT_EQ(ReadText(page), "39|40|64x48|50|2560|2496|2000|40");
}

TEST_F(HtmlPages, ImageListsAndSingleImage) {
    MakeArchive({{"m.html", "<div>\n{ANIM_MULTI_PNG}\n</div>{ANIM_ONE_PNG}"},
                 {"o.html", "[{ANIM_ONE_PNG}]{ANIM_MULTI_PNG}"}});
    const fs::path page = m_dir / "p.html";
    ASSERT_TRUE(FillAnimationPageTemplate("m.html", page.string(), true, "rot", 10, 10, 3, 100));
    // A multi page lists the frames; the single-image macro is left alone (and the other way round).
    EXPECT_EQ(
        ReadText(page),
        "<div>\n<img src = \"rot_001.png\" />\n<img src = \"rot_002.png\" />\n<img src = \"rot_003.png\" />\n"
        "</div>{ANIM_ONE_PNG}");
    ASSERT_TRUE(FillAnimationPageTemplate("o.html", page.string(), false, "rot", 10, 10, 3, 100));
    EXPECT_EQ(ReadText(page), "[rot.png]{ANIM_MULTI_PNG}");
}

// Names with quotes, markup, script and macro text are inserted as URL-encoded names that resolve to
// the same file and cannot leave their attribute, url() or string.
TEST_F(HtmlPages, FileNamesAreEscaped) {
    MakeArchive({{"o.html", "<div style='background:url(\"{ANIM_ONE_PNG}\")'></div>"},
                 {"m.html", "{ANIM_MULTI_PNG}"}});
    const fs::path page = m_dir / "p.html";
    const std::string evil = "a\"b'<script>&{ANIM_WID} (x)\xC3\xA9";
    ASSERT_TRUE(FillAnimationPageTemplate("o.html", page.string(), false, evil, 10, 10, 2, 100));
    EXPECT_EQ(
        ReadText(page),
        "<div style='background:url(\"a%22b%27%3Cscript%3E%26%7BANIM_WID%7D%20%28x%29%C3%A9.png\")'></div>");
    ASSERT_TRUE(FillAnimationPageTemplate("m.html", page.string(), true, "my anim", 10, 10, 1, 100));
    EXPECT_EQ(ReadText(page), "<img src = \"my%20anim_001.png\" />");
    EXPECT_EQ(EncodePageFileName("Plain-name_1.2~x"), "Plain-name_1.2~x");
}

TEST_F(HtmlPages, TemplateWithoutMacrosIsCopiedUpToItsFirstZeroByte) {
    MakeArchive({{"plain.html", std::string("<p>\r\nno macros</p>\0tail", 24)}});
    const fs::path page = m_dir / "p.html";
    ASSERT_TRUE(FillAnimationPageTemplate("plain.html", page.string(), false, "x", 1, 1, 1, 1));
    EXPECT_EQ(ReadText(page), "<p>\r\nno macros</p>");
}

TEST_F(HtmlPages, FailuresWriteNoPage) {
    const fs::path page = m_dir / "p.html";
    // No archive at all, then an archive without the member.
    EXPECT_FALSE(FillAnimationPageTemplate(kAnimPageCss, page.string(), false, "x", 1, 1, 1, 1));
    MakeArchive({{"other.html", "x"}});
    EXPECT_FALSE(FillAnimationPageTemplate(kAnimPageCss, page.string(), false, "x", 1, 1, 1, 1));
    EXPECT_FALSE(fs::exists(page));
    // A page that cannot be created.
    EXPECT_FALSE(FillAnimationPageTemplate("other.html", (m_dir / "missing" / "p.html").string(), false, "x",
                                           1, 1, 1, 1));
}

// The three shipped templates (packed into the build's data folder) play what they are given: every
// one names its image and takes the numbers it needs, and none keeps a macro after filling.
TEST_F(HtmlPages, ShippedTemplatesUseTheirMacros) {
    const char* env = std::getenv("LUMIVEX_DATA");
    std::string folder = env ? env : "";
    if (folder.empty() || !fs::exists(folder + "/models.dat")) GTEST_SKIP() << "models.dat not built";
    if (folder.back() != '/') folder += '/';
    g_DataFolder = folder;
    struct Case {
        const char* name;
        bool multi;
        const char* mustHold;
    } cases[] = {{kAnimPageOnePng, false, "url(\"anim.png\")"},
                 {kAnimPageCss, false, "steps(12)"},
                 {kAnimPageMultiPng, true, "<img src = \"anim_012.png\" />"}};
    for (const Case& c : cases) {
        const fs::path page = m_dir / "anim.html";
        ASSERT_TRUE(FillAnimationPageTemplate(c.name, page.string(), c.multi, "anim", 64, 48, 12, 83))
            << c.name;
        const std::string text = ReadText(page);
        EXPECT_EQ(text.find("{ANIM_"), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.mustHold), std::string::npos) << c.name;
        EXPECT_NE(text.find("64px"), std::string::npos) << c.name;
        EXPECT_NE(text.find("48px"), std::string::npos) << c.name;
    }
}

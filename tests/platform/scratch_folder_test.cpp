#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a folder for the life of the object.
class CTmpdir {
public:
    explicit CTmpdir(const std::string& path) {
        if (const char* old = std::getenv("TMPDIR")) m_old = std::make_unique<std::string>(old);
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~CTmpdir() {
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::unique_ptr<std::string> m_old;
};

TEST(ScratchFolder, LivesUnderTmpdirUntilItsOwnerEnds) {
    CScratchFolder base("lumivex-scratch-base");
    ASSERT_FALSE(base.Path().empty());
    const CTmpdir tmpdir(base.Path());
    std::string path;
    {
        CScratchFolder scratch("lumivex-inner");
        path = scratch.Path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(base.Path()));
        EXPECT_EQ(fs::path(path).filename().string().rfind("lumivex-inner-", 0), 0u);
        fs::create_directories(scratch / "sub");
        CScratchFolder::Write(scratch / "sub/file", "x");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(base.Path()));
}

// A death test's child that leaves through exit() unwinds nothing, yet takes its folders with it; a
// forked child's exit leaves the parent's folders alone.
TEST(ScratchFolderDeathTest, ExitRemovesTheFoldersOfItsOwnProcessOnly) {
    // The re-executed child of a "threadsafe" death test runs this body again: it finds the parent's
    // base through the environment instead of making one of its own.
    constexpr const char* kBase = "LUMIVEX_SCRATCH_TEST_BASE";
    std::unique_ptr<CScratchFolder> own;
    std::unique_ptr<CTmpdir> tmpdir;
    std::string base;
    if (const char* given = std::getenv(kBase)) {
        base = given;
    } else {
        own = std::make_unique<CScratchFolder>("lumivex-scratch-base");
        base = own->Path();
        ASSERT_FALSE(base.empty());
        setenv(kBase, base.c_str(), 1);
        tmpdir = std::make_unique<CTmpdir>(base);
    }

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CScratchFolder scratch("lumivex-exit");
            CScratchFolder::Write(scratch / "file", "x");
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(fs::is_empty(base)) << "the exiting child left its folder behind";

    GTEST_FLAG_SET(death_test_style, "fast");
    CScratchFolder parents("lumivex-parent");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_directory(parents.Path())) << "a forked child removed its parent's folder";
    unsetenv(kBase);
}

}  // namespace

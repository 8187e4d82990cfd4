/*
 * Checks how CPathParts divides a path into folder, name and extension, and the free helpers that
 * work on whole paths. The split cases need no files, while the temporary-name and association
 * tests work in a scratch folder of their own. The current folder and the environment belong to
 * the whole process, so tests that change them save the old values first and put them back at the
 * end. The association test builds a small desktop configuration and has it queried through the
 * installed xdg-mime.
 */
#include "foundation/path_parts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/scratch_folder.h"
#include "platform/process.h"

// The split falls at the last separator of either kind, then at the last dot after it:
// scene.tar.gz has the name scene.tar, and the dot in /a.b/c stays in the folder. A leading dot
// counts too, so .gif is all extension. The parts carry an upper-case drive letter.
TEST(PathParts, SplitsWithEitherSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
        const char* withoutExt;
    };
    const Case cases[] = {
        {"c:\\Work\\scene.ini", "C:\\Work\\", "scene", ".ini", "C:\\Work\\scene"},
        {"/home/u/scene.tar.gz", "/home/u/", "scene.tar", ".gz", "/home/u/scene.tar"},
        {"dir/sub\\mixed.lvp", "dir/sub\\", "mixed", ".lvp", "dir/sub\\mixed"},
        {"noext", "", "noext", "", "noext"},
        {".gif", "", "", ".gif", ""},
        {"folder/", "folder/", "", "", "folder/"},
        {"/a.b/c", "/a.b/", "c", "", "/a.b/c"},
    };
    for (const auto& c : cases) {
        const CPathParts p(c.path);
        EXPECT_EQ(p.GetFolder(), c.folder) << c.path;
        EXPECT_EQ(p.GetName(), c.name) << c.path;
        EXPECT_EQ(p.GetExtension(), c.ext) << c.path;
        EXPECT_EQ(p.GetFileName(), std::string(c.name) + c.ext) << c.path;
        EXPECT_EQ(p.GetPathWithoutExtension(), c.withoutExt) << c.path;
    }
    EXPECT_EQ(CPathParts("c:\\x.ini").GetPath(), "c:\\x.ini");  // the path itself keeps its case
    const std::string longName(400, 'n');
    EXPECT_EQ(CPathParts("/x/" + longName + ".ini").GetName(), longName);  // no part-buffer limit
}

// One separator-dot-separator group is taken out, and a group at index 0 is passed over. In
// \.\a\.\b the group at 0 stays and the one at 4 goes; .\a has no separator before its dot, so
// nothing matches.
TEST(PathParts, ReducesTheFirstDotFolderOnly) {
    EXPECT_EQ(CPathParts("C:\\a\\.\\b\\.\\c.txt").GetPath(), "C:\\a\\b\\.\\c.txt");
    EXPECT_EQ(CPathParts("/a/./b").GetPath(), "/a/b");
    EXPECT_EQ(CPathParts(".\\a").GetPath(), ".\\a");
    EXPECT_EQ(CPathParts("\\.\\a\\.\\b").GetPath(), "\\.\\a\\b");  // not at the very start
}

TEST(PathParts, EmptyPathIsTheProgram) {
    const CPathParts self("");
    EXPECT_EQ(self.GetPath(), std::filesystem::read_symlink("/proc/self/exe").string());
    // parent_path() drops the final separator that GetFolder() keeps, hence the added slash.
    EXPECT_EQ(self.GetFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
    EXPECT_TRUE(self.Exists());
}

TEST(PathParts, ExistenceAndCurrentFolder) {
    CScratchFolder dir;
    // A folder counts as existing, with or without its trailing separator.
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_TRUE(FileExists(dir.Path() + "/"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    CScratchFolder::Write(dir / "f.txt", "x");
    EXPECT_TRUE(CPathParts(dir / "f.txt").Exists());
    EXPECT_TRUE(FileExists("/"));

    const std::string cwd = GetCurrentFolder();
    EXPECT_EQ(cwd.back(), '/');
    EXPECT_TRUE(FileExists(cwd));
}

TEST(PathParts, AbsolutePathResolvesAgainstTheCurrentFolder) {
    CScratchFolder dir;
    const std::string oldCwd = GetCurrentFolder();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const std::string here = GetCurrentFolder();  // the folder as the process names it
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"card.lvp", here + "card.lvp"},
        {"./sub/../card.lvp", here + "card.lvp"},
        {"sub/", here + "sub/"},
        {"/abs/./x/../card.lvp", "/abs/card.lvp"},
        {"", ""},
    };
    // Dots are resolved in the text alone: sub was not created in the scratch folder, yet
    // ./sub/../card.lvp resolves. An empty path stays empty here, whereas CPathParts takes it as
    // the program.
    for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
}

TEST(PathParts, TempNamesAreNewFilesBesideThePath) {
    CScratchFolder dir;
    const std::string first = CPathParts(dir / "scene.ini").MakeTempFileName();
    ASSERT_FALSE(first.empty());
    const CPathParts made(first);
    EXPECT_EQ(made.GetFolder(), dir.Path() + "/");
    // Up to three letters of the original name start the new one, so scene gives sce.
    EXPECT_EQ(made.GetName().substr(0, 3), "sce");
    EXPECT_EQ(made.GetExtension(), ".tmp");
    EXPECT_TRUE(FileExists(first)) << "the name is taken by creating the file";
    // A second name is another file.
    const std::string second = CPathParts(dir / "scene.ini").MakeTempFileName(".avi");
    EXPECT_NE(second, first);
    EXPECT_EQ(CPathParts(second).GetExtension(), ".avi");
    // A path ending in a separator has no name to borrow from, so the prefix falls back to tmp.
    EXPECT_EQ(CPathParts(CPathParts(dir.Path() + "/").MakeTempFileName("")).GetName().substr(0, 3), "tmp");
    EXPECT_EQ(CPathParts(CPathParts(dir / "ab").MakeTempFileName()).GetName().substr(0, 2), "ab");

    // A relative path makes its name in the current folder, returned absolute.
    const std::string oldCwd = GetCurrentFolder();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const std::string relative = CPathParts("x.ini").MakeTempFileName();
    // Going back before the check shows that the returned name holds without the folder it was
    // made in being current.
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    EXPECT_EQ(relative.substr(0, dir.Path().size() + 1), dir.Path() + "/");

    // A folder that cannot hold files gives no name.
    EXPECT_EQ(CPathParts(dir / "missing/scene.ini").MakeTempFileName(), "");
}

// A desktop of its own: one MIME type, one program registered for it, its default set.
TEST(PathParts, AssociationQueryAsksTheDesktop) {
    if (FindOnPath("xdg-mime").empty()) GTEST_SKIP() << "xdg-mime is not installed";
    CScratchFolder dir;
    std::filesystem::create_directories(dir / "data/mime");
    std::filesystem::create_directories(dir / "data/applications");
    std::filesystem::create_directories(dir / "config");
    // Each globs2 line is weight, MIME type and file pattern.
    CScratchFolder::Write(dir / "data/mime/globs2", "50:application/x-lvxtest:*.lvxtest\n");
    // The Exec line runs sh, a program found on any such system, which is why the queries below
    // expect the path of sh.
    CScratchFolder::Write(dir / "data/applications/lvx-viewer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Lvx Viewer\nExec=sh %f\n");
    CScratchFolder::Write(dir / "config/mimeapps.list",
                          "[Default Applications]\napplication/x-lvxtest=lvx-viewer.desktop\n");
    const char* names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                           "XDG_CURRENT_DESKTOP"};
    std::string saved[5];
    // Remembers whether a variable was set at all, since an empty value and an unset one must be
    // restored differently.
    bool had[5];
    for (int i = 0; i < 5; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // The system folders are pointed at a missing one, so that installed applications and defaults
    // cannot answer in place of the entries written above.
    setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir / "none").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");

    const std::string sh = FindOnPath("sh");
    EXPECT_EQ(CPathParts(".lvxtest").GetAssociatedExecutable(), sh);
    EXPECT_EQ(CPathParts("/some/where/File.LVXTEST").GetAssociatedExecutable(),
              sh);  // a bare extension or a path
    EXPECT_EQ(CPathParts(".lvxtest").GetAssociatedAppName(), "Lvx Viewer");
    EXPECT_EQ(CPathParts(".unknownext").GetAssociatedExecutable(), "");
    EXPECT_EQ(CPathParts(".unknownext").GetAssociatedAppName(), "");
    // A file name cannot steer the query: it only ever reaches xdg-mime as one argument.
    EXPECT_EQ(CPathParts("x; touch pwned.lvxtest").GetAssociatedExecutable(), sh);

    // Later tests in this process would otherwise query the scratch desktop after its folder is
    // gone.
    for (int i = 0; i < 5; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

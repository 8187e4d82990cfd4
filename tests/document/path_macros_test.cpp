// Path macros: the folder order toward the macros, the letter case rules, the expansion of old macro
// forms, and stored Windows paths mapped to this platform's separators.
#include "document/path_macros.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/load_account.h"
#include "foundation/data_folder.h"

namespace {

// Sets the data and textures folders for one test and puts the process's values back afterwards.
class CFolderGuard {
public:
    // The initialiser list copies the old folders before the body overwrites the globals, and this
    // order is what makes the restore possible.
    CFolderGuard(const std::string& data, const std::string& textures)
        : m_data(g_DataFolder), m_textures(g_TexturesFolder) {
        g_DataFolder = data;
        g_TexturesFolder = textures;
    }
    // Restoring in the destructor also covers a test that an ASSERT leaves early, so changed
    // folders cannot leak into the next test.
    ~CFolderGuard() {
        g_DataFolder = m_data;
        g_TexturesFolder = m_textures;
    }

private:
    std::string m_data, m_textures;
};

// One row is a single call of InsertPathMacros together with the global folders it depends on. The
// flag toMacros gives the direction: true replaces folders by macros, false replaces macros by
// folders.
struct InsertCase {
    const char* name;
    bool toMacros;
    const char* data;
    const char* textures;
    const char* project;
    const char* path;
    const char* expected;
};

TEST(PathMacros, InsertPathMacrosTable) {
    // Toward macros the longer folder is tried first. With data "/w/lumivex/Data_lvx/" and project
    // "/w/lumivex/", the other order would turn x.png into "<PRJ_FOLDER>Data_lvx/x.png". At equal
    // lengths the project goes first. Toward folders, an empty project folder marks an undo state,
    // in which project macros and relative paths are left as they stand.
    const InsertCase cases[] = {
        {"empty path", true, "/d/Data/", "/d/Textures/", "/p/", "", ""},
        {"drive letter upper-cased before comparing", true, "/d/Data/", "/d/Textures/", "C:\\Users\\me\\proj\\",
         "c:\\Users\\me\\proj\\a.png", "<PRJ_FOLDER>a.png"},
        {"folder differing in case stays real", true, "/d/Data/", "/d/Textures/", "C:\\Users\\me\\proj\\",
         "c:\\users\\me\\proj\\a.png", "C:\\users\\me\\proj\\a.png"},
        {"data folder longer: data first", true, "/w/lumivex/Data_lvx/", "/w/lumivex/Textures/", "/w/lumivex/",
         "/w/lumivex/Data_lvx/x.png", "<DAT_FOLDER>x.png"},
        {"data folder longer: project file beside", true, "/w/lumivex/Data_lvx/", "/w/lumivex/Textures/",
         "/w/lumivex/", "/w/lumivex/a.png", "<PRJ_FOLDER>a.png"},
        {"project inside data folder: project wins", true, "/w/Data/", "/w/Textures/", "/w/Data/projects/",
         "/w/Data/projects/a.png", "<PRJ_FOLDER>a.png"},
        {"project inside data folder: data image", true, "/w/Data/", "/w/Textures/", "/w/Data/projects/",
         "/w/Data/b.png", "<DAT_FOLDER>b.png"},
        {"equal lengths: project first", true, "/w/same/", "/w/Textures/", "/w/same/", "/w/same/c.png",
         "<PRJ_FOLDER>c.png"},
        {"textures folder", true, "/w/Data/", "/w/Textures/", "/p/", "/w/Textures/wood.jpg", "<TEX_FOLDER>wood.jpg"},
        {"all occurrences", true, "/w/Data/", "/w/Textures/", "/p/", ";/w/Data/a.png;/w/Data/b.png",
         ";<DAT_FOLDER>a.png;<DAT_FOLDER>b.png"},
        {"empty project folder replaces nothing", true, "/w/Data/", "/w/Textures/", "", "/p/a.png", "/p/a.png"},
        {"toward folders", false, "/w/Data/", "/w/Textures/", "/p/", "<DAT_FOLDER>a.png;<TEX_FOLDER>b.png",
         "/w/Data/a.png;/w/Textures/b.png"},
        {"toward folders: project", false, "/w/Data/", "/w/Textures/", "/p/", "<PRJ_FOLDER>a.png", "/p/a.png"},
        {"undo state keeps project macro", false, "/w/Data/", "/w/Textures/", "", "<PRJ_FOLDER>a.png",
         "<PRJ_FOLDER>a.png"},
        {"stored Windows separators mapped", false, "/w/Data/", "/w/Textures/", "/p/", "<PRJ_FOLDER>sub\\dir\\a.png",
         "/p/sub/dir/a.png"},
        {"stored Windows drive path mapped", false, "/w/Data/", "/w/Textures/", "/p/", "C:\\Users\\me\\a.png",
         "C:/Users/me/a.png"},
        {"archive member keeps its bar", false, "/w/Data/", "/w/Textures/", "/p/", "<DAT_FOLDER>cd.dat|cd.png",
         "/w/Data/cd.dat|cd.png"},
        // A stored path may not leave the folder its macro names.
        {"climbing out of the textures folder refused", false, "/w/Data/", "/w/Textures/", "/p/",
         "<TEX_FOLDER>../../../../etc/passwd", ""},
        {"climbing out with Windows separators refused", false, "/w/Data/", "/w/Textures/", "/p/",
         "<DAT_FOLDER>..\\secret.png", ""},
        {"climbing out of the program folder refused", false, "/w/Data/", "/w/Textures/", "/p/",
         "<EXE_FOLDER>../x.png", ""},
        // The project folder is the user's: pictures beside it are good paths.
        {"beside the project folder kept", false, "/w/Data/", "/w/Textures/", "/p/", "<PRJ_FOLDER>../wood.png",
         "/p/../wood.png"},
        {"beside the project folder, Windows separators", false, "/w/Data/", "/w/Textures/", "/p/",
         "<PRJ_FOLDER>..\\wood.png", "/p/../wood.png"},
        {"absolute path after a macro refused", false, "/w/Data/", "/w/Textures/", "/p/", "<DAT_FOLDER>/etc/passwd",
         ""},
        {"a detour that stays inside is kept", false, "/w/Data/", "/w/Textures/", "/p/",
         "<TEX_FOLDER>sub/../wood.jpg", "/w/Textures/sub/../wood.jpg"},
        // A relative path is relative to the project's folder, not to the working folder of the process.
        {"relative path beside the project", false, "/w/Data/", "/w/Textures/", "/p/", "wood.png", "/p/wood.png"},
        {"relative path, Windows separators", false, "/w/Data/", "/w/Textures/", "/p/", "tex\\wood.png",
         "/p/tex/wood.png"},
        {"relative path above the project", false, "/w/Data/", "/w/Textures/", "/p/", "../wood.png",
         "/p/../wood.png"},
        {"relative archive member", false, "/w/Data/", "/w/Textures/", "/p/", "pics.dat|a.png", "/p/pics.dat|a.png"},
        {"relative picture with effects and crop", false, "/w/Data/", "/w/Textures/", "/p/", "wood.png;1;0,0,4,4",
         "/p/wood.png;1;0,0,4,4"},
        {"colour token is no path", false, "/w/Data/", "/w/Textures/", "/p/", "<COLOR_FF0000>", "<COLOR_FF0000>"},
        {"model texture is no path", false, "/w/Data/", "/w/Textures/", "/p/", "*tex/a.png", "*tex/a.png"},
        {"composed picture without a base", false, "/w/Data/", "/w/Textures/", "/p/", ";a.png;b.png",
         ";a.png;b.png"},
        {"undo state keeps a relative path", false, "/w/Data/", "/w/Textures/", "", "wood.png", "wood.png"},
    };
    for (const InsertCase& c : cases) {
        // The guard lives for one pass of the loop, so the real folders are back before the next
        // row sets its own.
        CFolderGuard guard(c.data, c.textures);
        // The account is global and collects failures, so it is emptied for each row. Otherwise
        // one refused path would make all later rows look refused.
        g_LoadAccount.Clear();
        EXPECT_EQ(InsertPathMacros(c.toMacros, c.path, c.project), c.expected) << c.name;
        // A refused path is named in the load account, so that what names it fails.
        const bool refused = std::string(c.expected).empty() && !std::string(c.path).empty();
        // The account must hold the path as it was stored, macro included, not the expanded form.
        // An empty result means a refusal only if the input was not empty, which is why the first
        // row expects no entry.
        EXPECT_EQ(g_LoadAccount.Holds(CLoadFailure::kPicture, c.path), refused) << c.name;
        // A row that is not refused must leave no entry of any kind, not merely none for its own
        // path.
        EXPECT_EQ(g_LoadAccount.Empty(), !refused) << c.name;
    }
    // The last refused rows must not be seen by other tests that read the same account.
    g_LoadAccount.Clear();
}

TEST(PathMacros, ProgramFolderRoundTrip) {
    // Folders that do not lie around the program keep the data and textures macros from matching
    // the program's path before its own macro can.
    CFolderGuard guard("/nowhere/Data/", "/nowhere/Textures/");
    const std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    // Folder and file name are joined without adding a separator, so the folder must end with one.
    // Otherwise the name would run into the folder's last part.
    ASSERT_EQ(program.back(), '/');
    EXPECT_EQ(InsertPathMacros(true, program + "a.ini", "/p/"), "<EXE_FOLDER>a.ini");
    EXPECT_EQ(InsertPathMacros(false, "<EXE_FOLDER>a.ini", "/p/"), program + "a.ini");
    // Real folders and back give the path again.
    const std::string path = "/nowhere/Data/models.dat|m.png";
    // The inner call gives the macro form and the outer one expands it again. The bar between
    // archive and member has to survive both.
    EXPECT_EQ(InsertPathMacros(false, InsertPathMacros(true, path, "/p/"), "/p/"), path);
}

TEST(PathMacros, ExpandPathMacrosTable) {
    // Old macros in braces become the ones in angle brackets. The old data macro is kept only for
    // an archive member, whose "#" becomes "|", and otherwise turns into the textures macro. That
    // choice is made once for the whole string: in the fifth row the leading a.png sends b.dat to
    // the textures folder as well. A path without an old macro keeps its "#".
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"{DAT_FOLDER}marble.jpg", "<TEX_FOLDER>marble.jpg"},
        {"{DAT_FOLDER}cd.dat#cd.png", "<DAT_FOLDER>cd.dat|cd.png"},
        {"<DAT_FOLDER>models.dat|x.png", "<DAT_FOLDER>models.dat|x.png"},
        {"{PRJ_FOLDER}a.png;{EXE_FOLDER}b.png", "<PRJ_FOLDER>a.png;<EXE_FOLDER>b.png"},
        // A ".png" before the "#" is a plain file, not an archive member.
        {"{DAT_FOLDER}a.png;{DAT_FOLDER}b.dat#c.png", "<TEX_FOLDER>a.png;<TEX_FOLDER>b.dat|c.png"},
        {"/abs/a.dat#b.png", "/abs/a.dat#b.png"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandPathMacros(c.path), c.expected) << c.path;
}

// Backslashes are separators only in paths written on Windows: a drive letter, a network share, or no
// '/' at all (what this program writes always holds one).
TEST(PathMacros, MapStoredPath) {
    // A drive letter decides before the slash rule, so "c:/a\b.png" is mapped although it holds a
    // '/'. Without a drive or share a single '/' is enough to keep every backslash as part of a
    // name, and the macro itself does not count as one.
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"C:\\a\\b.png", "C:/a/b.png"},
        {"c:/a\\b.png", "c:/a/b.png"},
        {"\\\\server\\share\\b.png", "//server/share/b.png"},
        {"textures\\wood.png", "textures/wood.png"},
        {"<PRJ_FOLDER>textures\\wood.png", "<PRJ_FOLDER>textures/wood.png"},
        {"/a/b.png", "/a/b.png"},
        {"/home/u/bg\\x.png", "/home/u/bg\\x.png"},
        {"<PRJ_FOLDER>sub/bg\\x.png", "<PRJ_FOLDER>sub/bg\\x.png"},
        {"<PRJ_FOLDER>./bg\\x.png", "<PRJ_FOLDER>./bg\\x.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapStoredPath(c.stored), c.expected) << c.stored;
}

// A path this program writes reads back as the same file, backslashes in its names included.
TEST(PathMacros, PathsWithBackslashesReadBackAsWritten) {
    CFolderGuard guard("/w/Data/", "/w/Textures/");
    const std::string project = "/home/u/proj/";
    // The names put a backslash directly after the project folder, below a subfolder, in the
    // textures folder, outside all folders and in an archive member. The last path has none and
    // serves as the plain case.
    const std::string paths[] = {
        "/home/u/proj/bg\\x.png",
        "/home/u/proj/a\\b\\c.png",
        "/home/u/proj/sub/bg\\x.png",
        "/w/Textures/wood\\1.jpg",
        "/elsewhere/bg\\x.png",
        "/w/Data/models.dat|m\\x.png",
        "/home/u/proj/plain.png",
    };
    for (const std::string& path : paths) {
        const std::string stored = InsertPathMacros(true, path, project);
        // The stored form may look different from the path. What counts is that expanding it names
        // the same file again.
        EXPECT_EQ(InsertPathMacros(false, stored, project), path) << stored;
    }
    // The "./" supplies the '/' that marks a path written here. As "<PRJ_FOLDER>bg\x.png" it would
    // be taken for a Windows path and read back as "bg/x.png", a different file.
    EXPECT_EQ(InsertPathMacros(true, "/home/u/proj/bg\\x.png", project), "<PRJ_FOLDER>./bg\\x.png");
    // Without a backslash there is nothing to mistake, so the stored path stays free of the extra
    // "./".
    EXPECT_EQ(InsertPathMacros(true, "/home/u/proj/plain.png", project), "<PRJ_FOLDER>plain.png");
}

}  // namespace

// What an OBJ file names and holds that the importer passes over without a word: its material libraries,
// and lines that are no OBJ statement or vertex lines that are not numbers. Good statements the program
// does not draw are no such lines.
#include "engine/model/import/obj_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CObjStatements Scan(const std::string& text) {
    return ScanObjStatements(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

TEST(ObjStatements, LinesTheReaderCannotUseAreCountedFromTheFirst) {
    const struct {
        const char* what;
        std::string text;
        std::size_t unusable;
        std::size_t first;
    } cases[] = {
        {"every kind of good statement",
         "# comment\n\n  \t\nv 1 2 3\nv 1 2 3 1\nv 1 2 3 0.5 0.5 0.5\nvt 0.5\nvt .5 -1.e2\nvn 0 0 1\nvp 0.1 0.2\n"
         "f 1 2 3\nf 1/1/1 2/2/2 3/3/3\nl 1 2\np 1\no x\ng a b\ns off\nmg 1 0.5\nusemtl m\ncstype rat bspline\n"
         "deg 3\ncurv 0 1 1 2\nparm u 0 1\nend\nlod 1\nmaplib a.mpc\nusemap off\nv 1 2 3 # trailing comment\n",
         0, 0},
        {"a line of words", "v 1 2 3\nthis is junk line\n", 1, 2},
        {"letters for numbers", "v a b c\n", 1, 1},
        {"too few numbers", "v 1 2\n", 1, 1},
        {"too many numbers", "vn 1 2 3 4\n", 1, 1},
        {"not a number", "vt 0.5x 1\nv nan 0 0\nv 1 2 3e\n", 3, 1},
        {"counted on after the first", "v 1 2 3\nzork\nv 1 2 3\nfoo 1\nbar\n", 3, 2},
        // Line ends: CR LF is one, a lone CR another; a byte order mark comes before the first line.
        {"CR LF and CR", "\xEF\xBB\xBFv 1 2 3\r\nv 1 2 3\rzork\r\n", 1, 3},
        // A statement continued over lines counts as one, from its first line.
        {"continued line", "v 1 \\\n 2 3\nv 1 \\\n x 3\n", 1, 3},
        {"continued to the end", "v 1 2 3\nv 1 \\", 1, 2},
        {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        const CObjStatements scan = Scan(c.text);
        EXPECT_EQ(scan.unusableLines, c.unusable) << c.what;
        EXPECT_EQ(scan.firstUnusableLine, c.first) << c.what;
    }
}

TEST(ObjStatements, MaterialLibrariesAreNamedOnceAsTheReaderNamesThem) {
    const CObjStatements scan =
        Scan("mtllib a.mtl\n  mtllib  b c.mtl \t\r\nmtllib a.mtl\nmtllib\nmtllibx d.mtl\nusemtl a\n");
    EXPECT_EQ(scan.materialLibraries, (std::vector<std::string>{"a.mtl", "b c.mtl"}));
    // "mtllib" alone names nothing; "mtllibx" is no statement.
    EXPECT_EQ(scan.unusableLines, 1u);
    EXPECT_EQ(scan.firstUnusableLine, 5u);
}

// The window layers stand on each other in one direction: the application shell (src/app) on the pages,
// the pages on the controls. A file that includes a header of a layer above its own turns that around;
// this reads every source file of the lower layers and names any such include.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The quoted or bracketed path of an #include line; "" for any other line.
std::string IncludedPath(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    const std::size_t open = line.find_first_of("\"<", at + 7);
    if (open == std::string::npos) return "";
    const std::size_t close = line.find_first_of("\">", open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// "file:line: path" for every include under `folder` of a path that starts with one of `above`.
std::vector<std::string> IncludesFromAbove(const fs::path& folder, const std::vector<std::string>& above) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string path = IncludedPath(line);
            for (const std::string& prefix : above)
                if (path.rfind(prefix, 0) == 0)
                    found.push_back(fs::relative(entry.path(), folder.parent_path()).string() + ":" +
                                    std::to_string(n) + ": " + path);
        }
    }
    return found;
}

}  // namespace

TEST(LayerIncludes, ReadsIncludeLines) {
    EXPECT_EQ(IncludedPath("#include \"app/pellanor_dlg.h\""), "app/pellanor_dlg.h");
    EXPECT_EQ(IncludedPath("  #  include <app/x.h>  // note"), "app/x.h");
    EXPECT_EQ(IncludedPath("// #include \"app/x.h\""), "");
    EXPECT_EQ(IncludedPath("#define include \"app/x.h\""), "");
}

TEST(LayerIncludes, NoLayerIncludesALayerAboveIt) {
    const fs::path src = fs::path(LUMIVEX_SOURCE_DIR) / "src";
    struct Layer {
        const char* folder;
        std::vector<std::string> above;
    } layers[] = {
        {"pages", {"app/"}},
        {"controls", {"app/", "pages/"}},
        {"output/dialogs", {"app/", "pages/"}},
    };
    for (const Layer& layer : layers) {
        ASSERT_TRUE(fs::is_directory(src / layer.folder)) << layer.folder;
        for (const std::string& include : IncludesFromAbove(src / layer.folder, layer.above))
            ADD_FAILURE() << include;
    }
}

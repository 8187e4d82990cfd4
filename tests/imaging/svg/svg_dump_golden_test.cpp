// Golden listings: every fixtures/dump/NAME.svg is read and its document listing compared with the
// reviewed NAME.txt beside it. Set LUMIVEX_UPDATE_GOLDEN=1 to rewrite the listings after a reviewed
// change (then read the diff before keeping it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_document_dump.h"

namespace fs = std::filesystem;

namespace {

std::string ListingOf(const fs::path& svg) {
    CSvgDocument doc;
    try {
        doc.Load(svg.c_str(), 0);
    } catch (const agg::exception& e) {
        return std::string("error: ") + e.msg() + "\n";  // as lumivex-svg dump prints it
    }
    return DumpSvgDocument(doc);
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(SvgDumpGolden, FixturesMatchTheirListings) {
    const fs::path dir = fs::path(LUMIVEX_TEST_DATA) / "imaging" / "svg" / "fixtures" / "dump";
    const bool update = std::getenv("LUMIVEX_UPDATE_GOLDEN") != nullptr;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".svg") continue;
        fs::path golden = entry.path();
        golden.replace_extension(".txt");
        std::string listing = ListingOf(entry.path());
        if (update) {
            std::ofstream(golden, std::ios::binary) << listing;
            continue;
        }
        ASSERT_TRUE(fs::exists(golden)) << golden;
        EXPECT_EQ(listing, ReadFile(golden)) << entry.path().filename();
        ++checked;
    }
    if (!update) EXPECT_GE(checked, 7);
}

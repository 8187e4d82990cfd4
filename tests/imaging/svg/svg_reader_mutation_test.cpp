// Mutation test of the SVG reader: reviewed fixtures are damaged in fixed, repeatable ways (byte
// changes, numbers made huge, elements repeated, text cut short) and read again. Every reading must
// either succeed or end in the reader's own error, and a document must be reusable after an error.
// Run under AddressSanitizer (LUMIVEX_SANITIZE=ON) this also checks every read and write.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_document_dump.h"

namespace fs = std::filesystem;

namespace {

// Each file is read in binary mode, so the mutations start from the exact bytes on disk, line ends
// included.
std::vector<std::string> Fixtures() {
    std::vector<std::string> out;
    const fs::path dir = fs::path(LUMIVEX_TEST_DATA) / "imaging" / "svg" / "fixtures" / "dump";
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".svg") continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        out.push_back(s.str());
    }
    return out;
}

// Applies one to four random edits to a copy of the text. The result can be empty, which the
// caller has to handle.
std::string Mutate(const std::string& in, std::mt19937& rng) {
    std::string s = in;
    // The pieces aim at different layers: numbers at or past the range of a double, stray number
    // and url() punctuation, unbalanced or self-referring elements, an entity, a valid and an
    // invalid UTF-8 sequence, and an arc with zero radii.
    static const char* const kInserts[] = {"1e308",
                                           "-1e308",
                                           "1e400",
                                           "0",
                                           "-",
                                           "e",
                                           ".",
                                           "%",
                                           "#",
                                           "(",
                                           ")",
                                           "url(#",
                                           "<g>",
                                           "</g>",
                                           "<use href='#g'/>",
                                           "&amp;",
                                           "\xC3\xA9",
                                           "\xFF",
                                           "9999999999",
                                           " ",
                                           "z",
                                           "M",
                                           "A0 0 0 0 0 0 0"};
    const int edits = 1 + int(rng() % 4);
    // The emptiness check protects the modulo below, because a cut at position 0 leaves nothing to
    // edit.
    for (int k = 0; k < edits && !s.empty(); ++k) {
        const size_t pos = rng() % s.size();
        switch (rng() % 5) {
            case 0:
                // Any byte value can appear, including 0, so the text must be handed on with its
                // length and not as a C string.
                s[pos] = char(rng() % 256);
                break;
            case 1:
                s.insert(pos, kInserts[rng() % (sizeof(kInserts) / sizeof(kInserts[0]))]);
                break;
            case 2:
                // erase() stops at the end of the string by itself, so the count needs no limit
                // here.
                s.erase(pos, 1 + rng() % 8);
                break;
            case 3: {
                // Limits the copied piece to what is left: at position 90 of 100 at most 10 bytes
                // are repeated.
                const size_t len = std::min<size_t>(1 + rng() % 64, s.size() - pos);
                s.insert(pos, s.substr(pos, len));
                break;
            }
            default:
                // Cuts the text at the chosen position, which leaves elements and attributes
                // unfinished.
                s.resize(pos);
                break;
        }
    }
    return s;
}

}  // namespace

TEST(SvgReaderMutation, DamagedFixturesEndInTheReadersOwnError) {
    const std::vector<std::string> fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    // The seed is constant and the C++ standard fixes the sequence of mt19937. Plain modulo is
    // used in the edits because the results of the library's distributions may differ between
    // implementations.
    std::mt19937 rng(20261214);
    int refused = 0, read = 0;
    // One document serves all readings, so state left behind by a failed one would show up in
    // those that follow.
    CSvgDocument reused;
    for (const std::string& fixture : fixtures) {
        for (int i = 0; i < 400; ++i) {
            const std::string text = Mutate(fixture, rng);
            if (text.empty()) continue;
            reused.Clear();
            try {
                reused.Load(text.data(), text.size());
                (void)DumpSvgDocument(reused);
                // Counted only after the dump as well, so a reading whose result cannot be listed
                // is not a success.
                ++read;
            } catch (const agg::exception& e) {
                EXPECT_NE(e.msg()[0], 0) << "an error always says what went wrong";
                ++refused;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "foreign exception " << e.what() << " for:\n" << text;
            }
        }
    }
    // Both outcomes occur, so the mutations reach past the XML layer.
    EXPECT_GT(refused, 100);
    EXPECT_GT(read, 100);

    reused.Clear();
    const std::string plain = "<svg width='4' height='4'><rect width='1' height='1'/></svg>";
    reused.Load(plain.data(), plain.size());
    // Exactly two records means that nothing from the many earlier readings is still in the
    // document.
    EXPECT_EQ(reused.RecordCount(), 2u);
}

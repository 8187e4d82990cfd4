// Bounded, deterministic mutations of the fixture pictures: each mutated text is read and rendered;
// the reader may refuse it, but loading and drawing must never crash (run under AddressSanitizer with
// LUMIVEX_SANITIZE=ON).
#include "imaging/svg/svg_dib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

TEST(SvgRenderMutation, MutatedFixturesNeverCrash)
{
    const std::string dir = LUMIVEX_TEST_DATA "/imaging/svg/fixtures/";
    std::mt19937 rng(135);
    const char* interesting[] = {"-1e308", "0", "1e9", "NaN", "url(#m)", "\"", "<", "%", "99999999999"};
    for (const char* name : {"shapes", "strokes", "gradients", "noise", "opacity", "mask", "clip", "blur",
                             "compop", "image", "text"}) {
        std::ifstream in(dir + name + ".svg", std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(original.empty()) << name;
        const int rounds = std::string(name) == "text" ? 40 : 150;
        for (int round = 0; round < rounds; ++round) {
            std::string text = original;
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const size_t pos = rng() % text.size();
                switch (rng() % 4) {
                case 0: text[pos] = char(rng() & 0xFF); break;
                case 1: text.erase(pos, 1 + rng() % 16); break;
                case 2: text.insert(pos, interesting[rng() % std::size(interesting)]); break;
                default: {
                    // replace a number with an extreme one
                    const size_t digit = text.find_first_of("0123456789", pos);
                    if (digit != std::string::npos)
                        text.replace(digit, 1, interesting[rng() % 5]);
                }
                }
            }
            CSvgDib dib;
            try {
                const int r = dib.LoadMemory("", text.c_str(), text.size(), true, -40, -40);
                EXPECT_TRUE(r == 0 || r == 1);
            } catch (const agg::exception&) {
                // errors thrown by programmatic use are fine; LoadMemory itself reports them as 0
            }
        }
    }
}

} // namespace

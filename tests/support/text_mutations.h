// Damages a text the way a broken file would: one to six edits, each a flipped bit, a cut, a byte from
// `specials` dropped in, or a few bytes taken out. The mutation tests of the text readers share it.
#pragma once

#include <random>
#include <string>
#include <string_view>

inline void MutateText(std::string& text, std::mt19937& random, std::string_view specials) {
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        switch (random() % 4) {
            case 0:
                text[at] = static_cast<char>(text[at] ^ (1u << (random() % 8)));
                break;
            case 1:
                text.resize(at);
                break;
            case 2:
                text.insert(at, 1, specials[random() % specials.size()]);
                break;
            default:
                text.erase(at, 1 + random() % 8);
                break;
        }
    }
}

#include "imaging/gradient_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const std::vector<GradientStop> kRedBlue = {{0xFFFF0000, 0.0}, {0xFF0000FF, 1.0}};

struct Read {
    std::vector<GradientStop> stops;
    double angle = -1, scale = -1, hue = -1, light = -1;
    int colors = -1;
};

Read ReadAll(const std::string& text) {
    Read r;
    ParseGradientString(text, r.stops, &r.angle, &r.scale, &r.hue, &r.light, &r.colors);
    return r;
}

}  // namespace

TEST(GradientText, WriteAndReadBack) {
    const std::string plain = WriteGradientString(kRedBlue);
    EXPECT_EQ(plain, "<GRADIENT_0,2,FF0000,0,0000FF,100>");
    EXPECT_EQ(plain.size(), 34u);
    Read r = ReadAll(plain);
    EXPECT_EQ(r.stops, kRedBlue);
    EXPECT_EQ(r.angle, 0);
    EXPECT_EQ(r.scale, 100);
    EXPECT_EQ(r.hue, 0);
    EXPECT_EQ(r.light, 0);
    EXPECT_EQ(r.colors, 0);

    const std::string full = WriteGradientString(kRedBlue, 90, 100, 0, 0, 0);
    EXPECT_EQ(full, "<GRADIENT_0,2,FF0000,0,0000FF,100,90,100,0,0,0>");
    r = ReadAll(WriteGradientString(kRedBlue, 12.5, 250, 3.25, 7, 64));
    EXPECT_EQ(r.angle, 12.5);
    EXPECT_EQ(r.scale, 250);
    EXPECT_EQ(r.hue, 3.25);
    EXPECT_EQ(r.light, 7);
    EXPECT_EQ(r.colors, 64);

    // Alpha is not written and reads back opaque; %g keeps six digits; order is kept, nothing sorted.
    const std::vector<GradientStop> odd = {{0x80123456, 1.0 / 3}, {0x00ABCDEF, 0.1}};
    const std::string text = WriteGradientString(odd);
    EXPECT_EQ(text, "<GRADIENT_0,2,123456,33.3333,ABCDEF,10>");
    r = ReadAll(text);
    ASSERT_EQ(r.stops.size(), 2u);
    EXPECT_EQ(r.stops[0].colour, 0xFF123456u);
    EXPECT_DOUBLE_EQ(r.stops[0].position, 0.333333);
    EXPECT_EQ(r.stops[1].colour, 0xFFABCDEFu);

    // A scale written without the angle is read as the angle (the fields are positional).
    r = ReadAll(WriteGradientString(kRedBlue, -99999999.0, 150));
    EXPECT_EQ(r.angle, 150);
    EXPECT_EQ(r.scale, 100);
}

TEST(GradientText, Recognition) {
    struct Case {
        const char* text;
        bool is;
    };
    for (Case c : {Case{"<GRADIENT_0,0>", true},
                   {"<GRADIENT_", false},
                   {"<GRADIENT_x", false},
                   {"<gradient_0,2,FF0000,0,0000FF,100>", false},
                   {"<GRADIENT_0,1,FF0000,0", false},
                   {"<GRADIENT_0>trailing", true},
                   {"<COLOR_FF0000>", false},
                   {"", false}})
        EXPECT_EQ(IsGradientString(c.text), c.is) << c.text;

    // Not a gradient text: nothing changes.
    Read r;
    r.stops = kRedBlue;
    ParseGradientString("<gradient_0,1,00FF00,50>", r.stops, &r.angle, &r.scale, &r.hue, &r.light, &r.colors);
    EXPECT_EQ(r.stops, kRedBlue);
    EXPECT_EQ(r.angle, -1);
    EXPECT_EQ(r.colors, -1);
}

TEST(GradientText, OddCountsAndFields) {
    // More stops announced than written: opaque black at 0 fill the gap.
    Read r = ReadAll("<GRADIENT_0,3,FF0000,0,0000FF,100>");
    ASSERT_EQ(r.stops.size(), 3u);
    EXPECT_EQ(r.stops[2], (GradientStop{0xFF000000, 0.0}));
    // A count above the fields present still reads the stops that are there.
    r = ReadAll("<GRADIENT_0,9,FF0000,0,0000FF,100>");
    ASSERT_EQ(r.stops.size(), 9u);
    EXPECT_EQ(r.stops[0], (GradientStop{0xFFFF0000, 0.0}));
    EXPECT_EQ(r.stops[1], (GradientStop{0xFF0000FF, 1.0}));
    EXPECT_EQ(r.stops[8], (GradientStop{0xFF000000, 0.0}));
    EXPECT_EQ(r.scale, 100);
    // An absurd count reads the stops present and allocates no more than the text is long.
    r = ReadAll("<GRADIENT_0,2000000000,00FF00,50>");
    ASSERT_EQ(r.stops.size(), 33u);
    EXPECT_EQ(r.stops[0], (GradientStop{0xFF00FF00, 0.5}));
    EXPECT_EQ(r.stops[1], (GradientStop{0xFF000000, 0.0}));
    EXPECT_EQ(r.angle, 0);
    r.stops = kRedBlue;
    ParseGradientString("<GRADIENT_0,99999999999999999999,1,2>", r.stops);
    EXPECT_EQ(r.stops.size(), 37u);
    // A negative count reads no stops and the optional values as missing.
    r = ReadAll("<GRADIENT_0,-2,FF0000,0,45>");
    EXPECT_TRUE(r.stops.empty());
    EXPECT_EQ(r.angle, 0);
    EXPECT_EQ(r.scale, 100);
    // Short and invalid colour text gives shorter pieces or 0; the last character is dropped whatever it is.
    r = ReadAll("<GRADIENT_0,3,FFF,10,GG12ZZ,abc,1234567,5>x");
    ASSERT_EQ(r.stops.size(), 3u);
    EXPECT_EQ(r.stops[0].colour, 0xFFFF0F00u);
    EXPECT_EQ(r.stops[1].colour, 0xFF001200u);
    EXPECT_EQ(r.stops[1].position, 0.0);
    EXPECT_EQ(r.stops[2].colour, 0xFF123456u);
    EXPECT_EQ(r.stops[2].position, 0.05);
    // Null outputs are simply not read.
    std::vector<GradientStop> stops;
    double angle = 7;
    ParseGradientString("<GRADIENT_0,0,33>", stops, &angle);
    EXPECT_EQ(angle, 33);
}

// Mutated project texts: never more stops than the text has bytes, never a crash (run under
// AddressSanitizer through the fuzz build as well).
TEST(GradientText, MutatedTextsStayBounded) {
    std::mt19937 rng(4);
    const std::string seeds[] = {"<GRADIENT_0,2,FF0000,0,0000FF,100,90,100,0,0,0>",
                                 "<GRADIENT_0,1,ABCDEF,50>", "<GRADIENT_0,3,,,,,,,,>"};
    const char alphabet[] = "<>,-.0123456789ABCDEFGRADIENT_x \xff";
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[round % 3];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    text.erase(at, 1 + rng() % 3);
                    break;
                default:
                    text.insert(at, std::string(1 + rng() % 12, alphabet[rng() % (sizeof alphabet - 1)]));
                    break;
            }
        }
        std::vector<GradientStop> stops;
        double angle = 0, scale = 0, hue = 0, light = 0;
        int colors = 0;
        ParseGradientString(text, stops, &angle, &scale, &hue, &light, &colors);
        ASSERT_LE(stops.size(), text.size()) << text;
        for (const GradientStop& s : stops) ASSERT_EQ(s.colour >> 24, 0xFFu);
    }
}

// What the writer produces is well formed; a text that reads as other stops than it claims (missing or
// unreadable stops, an unreadable count or value) is not, though the parser still reads it.
TEST(GradientText, WellFormedTexts) {
    struct Case {
        const char* text;
        bool good;
    };
    for (Case c : {Case{"<GRADIENT_0,2,FF0000,0,0000FF,100>", true},
                   {"<GRADIENT_0,2,FF0000,0,0000FF,100,90,100,0,0,0>", true},
                   {"<GRADIENT_0,3,ffd23f,0,FF6B35,50,C3207E,100,90>", true},
                   {"<GRADIENT_0,1,ABCDEF,33.3333>", true},
                   {"<GRADIENT_0,2,FF0000,-5,0000FF,1e2,,,,,>", true},
                   {"<GRADIENT_0,0>", false},
                   {"<GRADIENT_garbage>", false},
                   {"<GRADIENT_0,-1,x>", false},
                   {"<GRADIENT_0,x,FF0000,0>", false},
                   {"<GRADIENT_0,2,ZZZZZZ,0,0000FF,100>", false},
                   {"<GRADIENT_0,2,FFF,0,0000FF,100>", false},
                   {"<GRADIENT_0,9,FF0000,0,0000FF,100>", false},
                   {"<GRADIENT_0,2,FF0000,abc,0000FF,100>", false},
                   {"<GRADIENT_0,2,FF0000,,0000FF,100>", false},
                   {"<GRADIENT_0,2,FF0000,0,0000FF,100,ninety>", false},
                   {"<GRADIENT_0,2,FF0000,0,0000FF,100,0,100,0,0,2.5>", false},
                   {"<GRADIENT_0,2,FF0000,0,0000FF,100,0,100,0,0,0,7>", false},
                   {"<GRADIENT_0,2,FF0000,nan,0000FF,100>", false},
                   {"<GRADIENT_0,1,FF0000,0>x", false},
                   {"<gradient_0,1,FF0000,0>", false}})
        EXPECT_EQ(IsWellFormedGradientString(c.text), c.good) << c.text;

    std::mt19937 random(7);
    for (int k = 0; k < 200; ++k) {
        std::vector<GradientStop> stops(1 + random() % 6);
        for (GradientStop& s : stops)
            s = {static_cast<std::uint32_t>(random()), (random() % 100001) / 1000.0 - 50};
        const std::string text = WriteGradientString(stops, (random() % 720) - 360.0, (random() % 1000) / 7.0,
                                                     (random() % 100) / 3.0, (random() % 100) / 3.0,
                                                     static_cast<int>(random() % 300));
        EXPECT_TRUE(IsWellFormedGradientString(text)) << text;
        EXPECT_TRUE(IsWellFormedGradientString(WriteGradientString(stops))) << text;
    }
}

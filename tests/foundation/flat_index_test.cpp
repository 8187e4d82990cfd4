// Keys are numbered in the order they are first seen, also through the table's growth and when their
// hashes collide.
#include "foundation/flat_index.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Gives all keys the same hash, so that only comparing the keys themselves can tell them apart.
struct COneHash {
    std::size_t operator()(int) const { return 7; }
};

}  // namespace

TEST(FlatIndex, NumbersKeysInTheOrderTheyAreFirstSeen) {
    CFlatIndex<std::string_view> names;
    // Each step pairs a key with its number and whether it was new; the empty text is a key like
    // the others and takes number 2.
    const std::vector<std::pair<std::string_view, std::pair<std::size_t, bool>>> steps = {
        {"a", {0, true}}, {"b", {1, true}},  {"a", {0, false}},
        {"", {2, true}},  {"b", {1, false}}, {"", {2, false}},
    };
    for (const auto& [key, want] : steps) {
        SCOPED_TRACE(std::string(key));
        EXPECT_EQ(names.Insert(key), want);
    }
    EXPECT_EQ(names.Size(), 3u);
}

TEST(FlatIndex, KeepsTheNumbersWhileItGrowsAndWhenEveryHashIsTheSame) {
    CFlatIndex<int> many(4);
    CFlatIndex<int, COneHash> colliding;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(many.Insert(i * 7919), std::make_pair(static_cast<std::size_t>(i), true));
        if (i < 600) ASSERT_EQ(colliding.Insert(i), std::make_pair(static_cast<std::size_t>(i), true));
    }
    // Inserting the known keys again, last first, must give their first numbers and false, so a
    // table that renumbered its keys while growing would fail here.
    for (int i = 4999; i >= 0; --i) {
        ASSERT_EQ(many.Insert(i * 7919), std::make_pair(static_cast<std::size_t>(i), false));
        if (i < 600) ASSERT_EQ(colliding.Insert(i), std::make_pair(static_cast<std::size_t>(i), false));
    }
    EXPECT_EQ(many.Size(), 5000u);
    EXPECT_EQ(colliding.Size(), 600u);
}

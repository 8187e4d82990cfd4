// Transform lists are read in one pass: each function reads its arguments up to its own ")" and never
// looks at the rest of the list (which made long lists quadratic).
#include "imaging/svg/svg_transform.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

// The function text ends right before a page that may not be touched: a reader that scans on to the
// end of the whole attribute would fault.
TEST(SvgTransform, ArgumentsAreReadOnlyUpToTheClosingBracket) {
    const long page = sysconf(_SC_PAGESIZE);
    char* base = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    const std::string text = "translate(12.5,-3)";  // no terminating zero
    char* start = base + page - text.size();
    std::memcpy(start, text.data(), text.size());
    double values[2] = {0, 0};
    unsigned count = 0;
    EXPECT_EQ(ReadTransformArguments(start, values, 2, count, true), text.size() - 1);
    EXPECT_EQ(count, 2u);
    EXPECT_DOUBLE_EQ(values[0], 12.5);
    EXPECT_DOUBLE_EQ(values[1], -3.0);
    munmap(base, 2 * page);
}

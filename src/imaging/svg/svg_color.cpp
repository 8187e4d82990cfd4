/*
 * Converts SVG colour text to an agg::rgba8 and compositing-operation names to table indices and
 * back. ReadSvgColor skips leading spaces and then chooses by prefix: a hex form after '#', a
 * number list after "rgb(" or "rgba(", and otherwise a binary search of the sorted keyword table.
 * A wrong number of components or an overlong name throws, while an unknown shorter name gives
 * opaque black. The compositing functions share one name table whose positions are the operation
 * numbers. Both tables are constant, so calls do not depend on each other.
 */
#include "imaging/svg/svg_color.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/svg/svg_exception.h"
#include "imaging/svg/svg_path_data.h"

namespace {

struct NamedColor {
    const char* name;
    // Alpha is 255 for the keywords and 0 only for the last entry.
    agg::int8u r, g, b, a;
};

// The colour keywords in byte order, then a fully transparent entry that sorts last.
const NamedColor kColors[] = {
    {"aliceblue", 240, 248, 255, 255},
    {"antiquewhite", 250, 235, 215, 255},
    {"aqua", 0, 255, 255, 255},
    {"aquamarine", 127, 255, 212, 255},
    {"azure", 240, 255, 255, 255},
    {"beige", 245, 245, 220, 255},
    {"bisque", 255, 228, 196, 255},
    {"black", 0, 0, 0, 255},
    {"blanchedalmond", 255, 235, 205, 255},
    {"blue", 0, 0, 255, 255},
    {"blueviolet", 138, 43, 226, 255},
    {"brown", 165, 42, 42, 255},
    {"burlywood", 222, 184, 135, 255},
    {"cadetblue", 95, 158, 160, 255},
    {"chartreuse", 127, 255, 0, 255},
    {"chocolate", 210, 105, 30, 255},
    {"coral", 255, 127, 80, 255},
    {"cornflowerblue", 100, 149, 237, 255},
    {"cornsilk", 255, 248, 220, 255},
    {"crimson", 220, 20, 60, 255},
    {"cyan", 0, 255, 255, 255},
    {"darkblue", 0, 0, 139, 255},
    {"darkcyan", 0, 139, 139, 255},
    {"darkgoldenrod", 184, 134, 11, 255},
    {"darkgray", 169, 169, 169, 255},
    {"darkgreen", 0, 100, 0, 255},
    {"darkgrey", 169, 169, 169, 255},
    {"darkkhaki", 189, 183, 107, 255},
    {"darkmagenta", 139, 0, 139, 255},
    {"darkolivegreen", 85, 107, 47, 255},
    {"darkorange", 255, 140, 0, 255},
    {"darkorchid", 153, 50, 204, 255},
    {"darkred", 139, 0, 0, 255},
    {"darksalmon", 233, 150, 122, 255},
    {"darkseagreen", 143, 188, 143, 255},
    {"darkslateblue", 72, 61, 139, 255},
    {"darkslategray", 47, 79, 79, 255},
    {"darkslategrey", 47, 79, 79, 255},
    {"darkturquoise", 0, 206, 209, 255},
    {"darkviolet", 148, 0, 211, 255},
    {"deeppink", 255, 20, 147, 255},
    {"deepskyblue", 0, 191, 255, 255},
    {"dimgray", 105, 105, 105, 255},
    {"dimgrey", 105, 105, 105, 255},
    {"dodgerblue", 30, 144, 255, 255},
    {"firebrick", 178, 34, 34, 255},
    {"floralwhite", 255, 250, 240, 255},
    {"forestgreen", 34, 139, 34, 255},
    {"fuchsia", 255, 0, 255, 255},
    {"gainsboro", 220, 220, 220, 255},
    {"ghostwhite", 248, 248, 255, 255},
    {"gold", 255, 215, 0, 255},
    {"goldenrod", 218, 165, 32, 255},
    {"gray", 128, 128, 128, 255},
    {"green", 0, 128, 0, 255},
    {"greenyellow", 173, 255, 47, 255},
    {"grey", 128, 128, 128, 255},
    {"honeydew", 240, 255, 240, 255},
    {"hotpink", 255, 105, 180, 255},
    {"indianred", 205, 92, 92, 255},
    {"indigo", 75, 0, 130, 255},
    {"ivory", 255, 255, 240, 255},
    {"khaki", 240, 230, 140, 255},
    {"lavender", 230, 230, 250, 255},
    {"lavenderblush", 255, 240, 245, 255},
    {"lawngreen", 124, 252, 0, 255},
    {"lemonchiffon", 255, 250, 205, 255},
    {"lightblue", 173, 216, 230, 255},
    {"lightcoral", 240, 128, 128, 255},
    {"lightcyan", 224, 255, 255, 255},
    {"lightgoldenrodyellow", 250, 250, 210, 255},
    {"lightgray", 211, 211, 211, 255},
    {"lightgreen", 144, 238, 144, 255},
    {"lightgrey", 211, 211, 211, 255},
    {"lightpink", 255, 182, 193, 255},
    {"lightsalmon", 255, 160, 122, 255},
    {"lightseagreen", 32, 178, 170, 255},
    {"lightskyblue", 135, 206, 250, 255},
    {"lightslategray", 119, 136, 153, 255},
    {"lightslategrey", 119, 136, 153, 255},
    {"lightsteelblue", 176, 196, 222, 255},
    {"lightyellow", 255, 255, 224, 255},
    {"lime", 0, 255, 0, 255},
    {"limegreen", 50, 205, 50, 255},
    {"linen", 250, 240, 230, 255},
    {"magenta", 255, 0, 255, 255},
    {"maroon", 128, 0, 0, 255},
    {"mediumaquamarine", 102, 205, 170, 255},
    {"mediumblue", 0, 0, 205, 255},
    {"mediumorchid", 186, 85, 211, 255},
    {"mediumpurple", 147, 112, 219, 255},
    {"mediumseagreen", 60, 179, 113, 255},
    {"mediumslateblue", 123, 104, 238, 255},
    {"mediumspringgreen", 0, 250, 154, 255},
    {"mediumturquoise", 72, 209, 204, 255},
    {"mediumvioletred", 199, 21, 133, 255},
    {"midnightblue", 25, 25, 112, 255},
    {"mintcream", 245, 255, 250, 255},
    {"mistyrose", 255, 228, 225, 255},
    {"moccasin", 255, 228, 181, 255},
    {"navajowhite", 255, 222, 173, 255},
    {"navy", 0, 0, 128, 255},
    {"oldlace", 253, 245, 230, 255},
    {"olive", 128, 128, 0, 255},
    {"olivedrab", 107, 142, 35, 255},
    {"orange", 255, 165, 0, 255},
    {"orangered", 255, 69, 0, 255},
    {"orchid", 218, 112, 214, 255},
    {"palegoldenrod", 238, 232, 170, 255},
    {"palegreen", 152, 251, 152, 255},
    {"paleturquoise", 175, 238, 238, 255},
    {"palevioletred", 219, 112, 147, 255},
    {"papayawhip", 255, 239, 213, 255},
    {"peachpuff", 255, 218, 185, 255},
    {"peru", 205, 133, 63, 255},
    {"pink", 255, 192, 203, 255},
    {"plum", 221, 160, 221, 255},
    {"powderblue", 176, 224, 230, 255},
    {"purple", 128, 0, 128, 255},
    {"red", 255, 0, 0, 255},
    {"rosybrown", 188, 143, 143, 255},
    {"royalblue", 65, 105, 225, 255},
    {"saddlebrown", 139, 69, 19, 255},
    {"salmon", 250, 128, 114, 255},
    {"sandybrown", 244, 164, 96, 255},
    {"seagreen", 46, 139, 87, 255},
    {"seashell", 255, 245, 238, 255},
    {"sienna", 160, 82, 45, 255},
    {"silver", 192, 192, 192, 255},
    {"skyblue", 135, 206, 235, 255},
    {"slateblue", 106, 90, 205, 255},
    {"slategray", 112, 128, 144, 255},
    {"slategrey", 112, 128, 144, 255},
    {"snow", 255, 250, 250, 255},
    {"springgreen", 0, 255, 127, 255},
    {"steelblue", 70, 130, 180, 255},
    {"tan", 210, 180, 140, 255},
    {"teal", 0, 128, 128, 255},
    {"thistle", 216, 191, 216, 255},
    {"tomato", 255, 99, 71, 255},
    {"turquoise", 64, 224, 208, 255},
    {"violet", 238, 130, 238, 255},
    {"wheat", 245, 222, 179, 255},
    {"white", 255, 255, 255, 255},
    {"whitesmoke", 245, 245, 245, 255},
    {"yellow", 255, 255, 0, 255},
    {"yellowgreen", 154, 205, 50, 255},
    {"zzzzzzzzzzz", 0, 0, 0, 0},
};
// Checks only the number of entries. The order is not checked, yet the binary search in
// ReadSvgColor depends on it, so a new keyword must go in at its strcmp position and the count
// here must change with it.
static_assert(sizeof(kColors) / sizeof(kColors[0]) == 148, "147 keywords and the transparent entry");

// The index is the operation number, for example "src-over" is 3, so moving an entry changes what
// FindSvgCompOp returns. All kSvgCompOpCount slots must be filled, because a missing initialiser
// would leave a null pointer for strcmp.
const char* const kCompOps[kSvgCompOpCount] = {
    "clear",      "src",        "dst",        "src-over",  "dst-over", "src-in",      "dst-in",
    "src-out",    "dst-out",    "src-atop",   "dst-atop",  "xor",      "plus",        "minus",
    "multiply",   "screen",     "overlay",    "darken",    "lighten",  "color-dodge", "color-burn",
    "hard-light", "soft-light", "difference", "exclusion", "contrast", "invert",      "invert-rgb",
};

// False for the terminating zero, which is what stops the digit count in ReadSvgColor at the end
// of the text.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked the character with IsHex; whatever is not a digit or a lower-case
// letter is treated as upper case. Both 'c' and 'C' give 12.
unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    return unsigned(c - 'A' + 10);
}

agg::int8u ClipByte(double v) {
    // Huge values are limited before the cast, since converting a double that does not fit in a
    // long is undefined. 127.9 becomes 127, -0.5 becomes 0, and 300 stays 300 until the next line
    // limits it to 255.
    long t = v >= 1e6 ? 1000000 : v <= -1e6 ? -1000000 : long(v);  // truncation toward zero
    return agg::int8u(t < 0 ? 0 : t > 255 ? 255 : t);
}

}  // namespace

// The text must be zero-terminated; alphaGiven may be null. The flag is cleared first and set only
// for a well-formed rgba(), so it is false after an exception and also for the transparent keyword
// entry.
agg::rgba8 ReadSvgColor(const char* text, bool* alphaGiven) {
    if (alphaGiven) *alphaGiven = false;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '#') {
        const char* d = p + 1;
        // Counting stops at the first character that is not a hex digit, and whatever follows is
        // ignored.
        size_t run = 0;
        while (IsHex(d[run])) ++run;
        if (run == 3) {
            unsigned r = HexValue(d[0]), g = HexValue(d[1]), b = HexValue(d[2]);
            // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, and f becomes
            // 255.
            return agg::rgba8(r * 17, g * 17, b * 17, 255);
        }
        // Longer runs keep their last eight digits, as a 32-bit reading would.
        unsigned v = 0;
        for (size_t i = 0; i < run; ++i) v = (v << 4) | HexValue(d[i]);
        // "#ff8000" gives v = 0xFF8000 and so 255, 128, 0. With no digits at all v stays 0, which
        // is black.
        return agg::rgba8((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
    }
    if (std::strncmp(p, "rgb(", 4) == 0 || std::strncmp(p, "rgba(", 5) == 0) {
        // The prefix has matched, so p[3] is either '(' or 'a'.
        bool withAlpha = p[3] == 'a';
        const char* args = p + (withAlpha ? 5 : 4);
        double v[4] = {0, 0, 0, 0};
        unsigned wanted = withAlpha ? 4 : 3;
        unsigned n = 0;
        bool hasNumber = false;
        // Looks for any character that could belong to a number. Without one, n stays 0 and the
        // count check below throws without the list being read.
        for (const char* q = args; *q; ++q) {
            if (std::strchr("0123456789+-.eE", *q)) {
                hasNumber = true;
                break;
            }
        }
        if (hasNumber) {
            unsigned count = 0;
            // The first call has no buffer and serves only to get the count. The values are read
            // by a second call once the count is known to be right, so they fit in v.
            ReadNumberList(args, nullptr, 0, count);
            n = count;
            if (n == wanted) ReadNumberList(args, v, 4, count);
        }
        // Exactly three or four numbers are required: "rgb(1,2)" throws.
        if (n != wanted) throw agg::exception("parse_color: Invalid color '%s'", text);
        if (alphaGiven) *alphaGiven = withAlpha;
        return agg::rgba8(ClipByte(v[0]), ClipByte(v[1]), ClipByte(v[2]), withAlpha ? ClipByte(v[3]) : 255);
    }
    // The longest keyword, "lightgoldenrodyellow", has 20 characters, so this limit rejects none
    // of them. Trailing spaces count towards the length.
    if (std::strlen(p) >= 22) throw agg::exception("parse_color: Invalid color name '%s'", p);
    const NamedColor* begin = kColors;
    const NamedColor* end = kColors + sizeof(kColors) / sizeof(kColors[0]);
    const NamedColor* it = std::lower_bound(
        begin, end, p, [](const NamedColor& c, const char* key) { return std::strcmp(c.name, key) < 0; });
    // lower_bound gives the first entry not below the key, which may be just a neighbour: "blu"
    // lands on "blue". The comparison is exact, so upper-case letters or a trailing space prevent
    // a match.
    if (it != end && std::strcmp(it->name, p) == 0) return agg::rgba8(it->r, it->g, it->b, it->a);
    return agg::rgba8(0, 0, 0, 255);
}

// The match is exact and case-sensitive, and name must not be null.
int FindSvgCompOp(const char* name) {
    for (int i = 0; i < kSvgCompOpCount; ++i) {
        if (std::strcmp(kCompOps[i], name) == 0) return i;
    }
    return -1;
}

// Never returns null: a number outside the table, including the -1 from FindSvgCompOp, gives an
// empty string. The result points to static text and must not be freed.
const char* SvgCompOpName(int op) {
    return op >= 0 && op < kSvgCompOpCount ? kCompOps[op] : "";
}

/*
 * Finds PLY files whose data ends before the elements their header declares, and OBJ faces, lines
 * and points naming texture coordinates or normals the file does not have. Each check walks the
 * raw bytes without building a model and returns a message, or an empty string when it found
 * nothing or met something it does not judge. For PLY, the header parser yields the format, the
 * element list and the offset of the body, which then drive either the binary or the text walk.
 * The OBJ check stands apart: it counts in one pass and compares in a second. The views used on
 * the way point into the caller's bytes, which must stay in place during the call.
 */
#include "engine/model/import/model_file_checks.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// ---- PLY

struct CPlyProperty {
    int size = 0;       // bytes of a value (of the count, for a list)
    // Looked at for a list's count alone, where a set top bit means a negative number.
    bool isSigned = false;
    bool list = false;
    int itemSize = 0;   // bytes of a list item
};

struct CPlyElement {
    std::string name;
    // As declared in the header, up to 19 digits, so it may be far more than the file holds:
    // nothing is allocated from it.
    std::uint64_t count = 0;
    std::vector<CPlyProperty> properties;
};

// Bytes of a value of the named type; 0 for a name that is none.
int PlyTypeSize(std::string_view type, bool& isSigned) {
    // Set for the floating types too, which does no harm: the sign matters for list counts, and
    // ReadPlyHeader refuses floating ones.
    isSigned = type == "char" || type == "int8" || type == "short" || type == "int16" || type == "int" ||
               type == "int32" || type == "float" || type == "float32" || type == "double" || type == "float64";
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "int32" || type == "uint32" || type == "float" ||
        type == "float32")
        return 4;
    if (type == "double" || type == "float64") return 8;
    return 0;
}

// Splits at runs of spaces and tabs, so no word is empty and a blank line gives an empty list. The
// words are views into `line`, not copies.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        // Trailing blanks leave `start` at the end of the line with nothing after it; without this
        // test they would add an empty word.
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Takes plain digits, with no sign, point or blank. Nineteen digits reach 9999999999999999999 at
// most, which fits 64 unsigned bits, so the sum below cannot wrap; a twentieth digit could.
bool ParseCount(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return true;
}

enum class EPlyFormat { kAscii, kLittle, kBig };

// Reads the header; false where it is not one this check knows through to its end.
bool ReadPlyHeader(std::string_view text, EPlyFormat& format, std::vector<CPlyElement>& elements,
                   std::size_t& body) {
    std::size_t at = 0;
    bool sawFormat = false;
    for (int line = 0;; ++line) {
        const std::size_t end = text.find('\n', at);
        // Every header line, end_header included, must end in a newline, so a file cut inside its
        // header is not judged here.
        if (end == std::string_view::npos) return false;
        std::string_view row = text.substr(at, end - at);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        at = end + 1;
        const std::vector<std::string_view> w = Words(row);
        if (line == 0) {
            if (w.size() != 1 || w[0] != "ply") return false;
            continue;
        }
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header") {
            // `at` is already past the newline, so this is the offset of the first data byte. It
            // may equal the size of the text, when no data follows.
            body = at;
            return sawFormat && w.size() == 1;
        }
        if (w[0] == "format") {
            // A second format line is refused, as it would leave open how the body is to be read.
            // The version word is not looked at.
            if (w.size() != 3 || sawFormat) return false;
            if (w[1] == "ascii") format = EPlyFormat::kAscii;
            else if (w[1] == "binary_little_endian") format = EPlyFormat::kLittle;
            else if (w[1] == "binary_big_endian") format = EPlyFormat::kBig;
            else return false;
            sawFormat = true;
        } else if (w[0] == "element") {
            CPlyElement element;
            if (w.size() != 3 || !ParseCount(w[2], element.count)) return false;
            // The name is used in messages alone, so a very long one is cut to 40 bytes.
            element.name = std::string(w[1].substr(0, 40));
            elements.push_back(std::move(element));
        } else if (w[0] == "property") {
            // A property belongs to the element declared last before it, so one that comes first
            // has no owner.
            if (elements.empty()) return false;
            CPlyProperty property;
            if (w.size() == 5 && w[1] == "list") {
                bool itemSigned = false;
                property.list = true;
                property.size = PlyTypeSize(w[2], property.isSigned);
                property.itemSize = PlyTypeSize(w[3], itemSigned);
                // A count is a whole number.
                if (w[2].find("float") != std::string_view::npos || w[2] == "double" || property.itemSize == 0)
                    return false;
            } else if (w.size() == 3) {
                property.size = PlyTypeSize(w[1], property.isSigned);
            } else {
                return false;
            }
            // Both walks rely on this: each property has a size of at least one byte, and so an
            // element with properties has a stride above zero.
            if (property.size == 0) return false;
            elements.back().properties.push_back(property);
        } else {
            return false;
        }
    }
}

// `instance` counts from zero and the message from one. With 8 "vertex" and 12 "face" declared and
// instance 3 of the faces incomplete, it reads: declares 8 "vertex" and 12 "face" elements, and
// its data ends in "face" 4. Past eight elements the rest become an ellipsis.
std::string PlyCutShort(const std::vector<CPlyElement>& elements, std::size_t element, std::uint64_t instance) {
    std::string declared;
    for (std::size_t e = 0; e < elements.size() && e < 8; ++e) {
        if (e) declared += e + 1 == elements.size() ? " and " : ", ";
        declared += std::to_string(elements[e].count) + " \"" + elements[e].name + "\"";
    }
    if (elements.size() > 8) declared += ", ...";
    return "the PLY file is cut short: it declares " + declared + " elements, and its data ends in \"" +
           elements[element].name + "\" " + std::to_string(instance + 1);
}

// Where a list count is not a count the file is damaged otherwise: it is left to the importer (-1).
std::int64_t BinaryCount(const unsigned char* p, const CPlyProperty& property, bool big) {
    std::uint64_t value = 0;
    // Puts the bytes together lowest first, whatever the machine's own order. The bytes 01 02 give
    // 258 when big-endian and 513 when little-endian.
    for (int i = 0; i < property.size; ++i) value |= std::uint64_t(p[big ? property.size - 1 - i : i]) << (8 * i);
    if (property.isSigned && (value >> (8 * property.size - 1)) & 1) return -1;
    return std::int64_t(value);
}

// Steps over the body by sizes alone. `at` never passes `size`, since each step is first compared
// with what is left; that keeps `size - at` from wrapping.
std::string CheckPlyBinary(const unsigned char* data, std::size_t size, const std::vector<CPlyElement>& elements,
                           bool big) {
    std::size_t at = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const CPlyElement& element = elements[e];
        std::uint64_t stride = 0;
        bool lists = false;
        for (const CPlyProperty& property : element.properties) {
            lists = lists || property.list;
            stride += std::uint64_t(property.size);
        }
        // An element without properties takes no bytes, whatever its count; this also keeps the
        // division below from dividing by zero.
        if (stride == 0) continue;
        if (!lists) {
            // Without lists each instance has the same size, so one division replaces the loop.
            // With 100 bytes left and a stride of 12, 8 are whole; if 10 are declared, the data
            // ends in the ninth.
            const std::uint64_t whole = (size - at) / stride;
            if (whole < element.count) return PlyCutShort(elements, e, whole);
            // The product is no more than the bytes left, as the line above has shown, so it
            // cannot overflow.
            at += std::size_t(element.count * stride);
            continue;
        }
        // Every instance takes a byte at least, so that this ends with the data.
        for (std::uint64_t i = 0; i < element.count; ++i) {
            for (const CPlyProperty& property : element.properties) {
                if (size - at < std::size_t(property.size)) return PlyCutShort(elements, e, i);
                if (!property.list) {
                    at += std::size_t(property.size);
                    continue;
                }
                const std::int64_t items = BinaryCount(data + at, property, big);
                // Where the next value starts is unknown after such a count, so the whole walk
                // ends, not just this element.
                if (items < 0) return {};
                at += std::size_t(property.size);
                // Divides the bytes left instead of multiplying the count, whose product could
                // wrap where sizes have 32 bits. `itemSize` is not zero, as the header parser
                // refuses that.
                if (std::uint64_t(items) > (size - at) / std::uint64_t(property.itemSize))
                    return PlyCutShort(elements, e, i);
                at += std::size_t(items) * std::size_t(property.itemSize);
            }
        }
    }
    return {};
}

// Counts words across line breaks, so an instance may span several lines or share one. Values are
// not parsed, except list counts, which tell how many words follow.
std::string CheckPlyAscii(const unsigned char* data, std::size_t size, const std::vector<CPlyElement>& elements) {
    std::size_t at = 0;
    // Moves `at` past the next word and gives a view of it; false when nothing but blanks was
    // left.
    const auto next = [&](std::string_view& word) {
        while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
        const std::size_t start = at;
        while (at < size && data[at] != ' ' && data[at] != '\t' && data[at] != '\r' && data[at] != '\n') ++at;
        word = std::string_view(reinterpret_cast<const char*>(data) + start, at - start);
        return at > start;
    };
    std::string_view word;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const CPlyElement& element = elements[e];
        if (element.properties.empty()) continue;
        // Every instance takes a word at least, so that this ends with the data.
        for (std::uint64_t i = 0; i < element.count; ++i) {
            for (const CPlyProperty& property : element.properties) {
                if (!next(word)) return PlyCutShort(elements, e, i);
                if (!property.list) continue;
                std::uint64_t items = 0;
                // A count such as "-1" or "3.0" leaves the number of following words unknown, so
                // the walk ends without a verdict.
                if (!ParseCount(word, items)) return {};
                // A huge count costs no more than the words there are, since the first missing one
                // returns.
                for (std::uint64_t k = 0; k < items; ++k)
                    if (!next(word)) return PlyCutShort(elements, e, i);
            }
        }
    }
    return {};
}

// ---- OBJ

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// A whole number with an optional sign; false for anything else (left to the importer).
bool ParseIndex(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    // The limit on the magnitude keeps both the conversion and the negation in range. A lone sign
    // leaves an empty text, which ParseCount refuses.
    if (!ParseCount(text, magnitude) || magnitude > std::uint64_t(INT64_MAX)) return false;
    value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    return true;
}

}  // namespace

bool LooksLikePly(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that also holds for data shorter than the prefix.
    return text.rfind("ply\n", 0) == 0 || text.rfind("ply\r\n", 0) == 0;
}

// An empty result means that no shortfall was found or that the header was not understood, not
// that the file is sound. Bytes left over after the last element are not reported.
std::string CheckPlyElements(const unsigned char* data, std::size_t size) {
    EPlyFormat format = EPlyFormat::kAscii;
    std::vector<CPlyElement> elements;
    std::size_t body = 0;
    if (!LooksLikePly(data, size) ||
        !ReadPlyHeader(std::string_view(reinterpret_cast<const char*>(data), size), format, elements, body))
        return {};
    if (format == EPlyFormat::kAscii) return CheckPlyAscii(data + body, size - body, elements);
    return CheckPlyBinary(data + body, size - body, elements, format == EPlyFormat::kBig);
}

// Returns a message for the first bad reference in file order, or an empty string. The vertex
// number before the first slash is not compared with anything.
std::string CheckObjReferences(const unsigned char* data, std::size_t size) {
    // Two passes: positive numbers count from the start of the whole file's list, negative ones back
    // from the end of what was read before the line.
    std::uint64_t totals[2] = {0, 0};  // texture coordinates, normals
    for (int pass = 0; pass < 2; ++pass) {
        // Starts again from zero in the second pass, so that it holds what was read before the
        // current line, as negative numbers need.
        std::uint64_t seen[2] = {0, 0};
        std::uint64_t lineNumber = 0;
        std::size_t at = 0;
        while (at < size) {
            // One line, with the lines a backslash continues.
            const std::size_t start = at;
            ++lineNumber;
            // Messages name the line where a continued statement begins, while `lineNumber` goes
            // on counting the physical lines.
            const std::uint64_t firstLine = lineNumber;
            while (at < size && data[at] != '\n') {
                if (data[at] == '\\' && (at + 1 < size && (data[at + 1] == '\n' ||
                                                           (data[at + 1] == '\r' && at + 2 < size && data[at + 2] == '\n')))) {
                    // Steps over the backslash and the line break together, 2 bytes or 3 with a
                    // carriage return, so the newline does not end the statement.
                    at += data[at + 1] == '\n' ? 2 : 3;
                    ++lineNumber;
                    continue;
                }
                ++at;
            }
            const std::size_t end = at;
            if (at < size) ++at;
            std::size_t p = start;
            while (p < end && IsBlank(data[p])) ++p;
            const std::size_t keyStart = p;
            while (p < end && !IsBlank(data[p]) && data[p] != '\r' && data[p] != '\\') ++p;
            const std::string_view key(reinterpret_cast<const char*>(data) + keyStart, p - keyStart);
            if (key == "vt") {
                ++seen[0];
                continue;
            }
            if (key == "vn") {
                ++seen[1];
                continue;
            }
            // The first pass is for counting: until it is over, `totals` is zero and each positive
            // number would look out of range.
            if (pass == 0 || (key != "f" && key != "l" && key != "p")) continue;
            // A '#' ends the statement. The word loop stops at it without moving, and this test
            // then leaves the loop.
            while (p < end && data[p] != '#') {
                while (p < end && (IsBlank(data[p]) || data[p] == '\r' || data[p] == '\\' || data[p] == '\n')) ++p;
                const std::size_t wordStart = p;
                while (p < end && !IsBlank(data[p]) && data[p] != '\r' && data[p] != '\\' && data[p] != '\n' &&
                       data[p] != '#')
                    ++p;
                const std::string_view wordText(reinterpret_cast<const char*>(data) + wordStart, p - wordStart);
                // "v", "v/t", "v//n", "v/t/n": the second and third part.
                std::size_t slash = wordText.find('/');
                for (int part = 0; part < 2 && slash != std::string_view::npos; ++part) {
                    const std::size_t after = slash + 1;
                    // Moved on before the tests below can skip the part. In "7//3" the first part
                    // is empty, and the second still starts after the second slash and gives 3.
                    slash = wordText.find('/', after);
                    const std::string_view number =
                        wordText.substr(after, slash == std::string_view::npos ? std::string_view::npos : slash - after);
                    std::int64_t index = 0;
                    if (number.empty() || !ParseIndex(number, index) || index == 0) continue;
                    // Positive numbers start at 1, so the total itself is allowed. Of the negative
                    // ones -1 is the latest entry: -3 becomes 2, which is below `seen` once three
                    // entries were read.
                    const bool inRange = index > 0 ? std::uint64_t(index) <= totals[part]
                                                    : std::uint64_t(-(index + 1)) < seen[part];
                    if (!inRange) {
                        const char* what = part == 0 ? "texture coordinate " : "normal ";
                        return "line " + std::to_string(firstLine) + " names " + what + std::string(number) +
                               ", but the file has " + std::to_string(index > 0 ? totals[part] : seen[part]) +
                               (index > 0 ? "" : " before it");
                    }
                }
            }
        }
        // Set after the whole pass, so a face may name entries that come later in the file.
        totals[0] = seen[0];
        totals[1] = seen[1];
    }
    return {};
}

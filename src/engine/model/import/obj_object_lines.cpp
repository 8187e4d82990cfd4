#include "engine/model/import/obj_object_lines.h"

#include <string_view>

#include "foundation/flat_index.h"

namespace {

bool IsSpaceOrLineEnd(unsigned char c) {
    return IsObjSpace(c) || IsObjLineEnd(c);
}

// The object an "o" line names, as the reader takes it: the word after the keyword.
std::string_view ObjectName(const unsigned char* line, const unsigned char* end) {
    const unsigned char* at = line;
    while (at < end && !IsSpaceOrLineEnd(*at)) ++at;
    while (at < end && IsObjSpace(*at)) ++at;
    const unsigned char* name = at;
    while (at < end && !IsSpaceOrLineEnd(*at)) ++at;
    return {reinterpret_cast<const char*>(name), static_cast<std::size_t>(at - name)};
}

}  // namespace

std::size_t RewriteObjObjectLines(std::vector<unsigned char>& bytes, std::size_t minObjects) {
    const unsigned char* const begin = bytes.data();
    const unsigned char* const end = begin + bytes.size();
    CFlatIndex<std::string_view> names;
    std::vector<std::size_t> rewrite;
    const unsigned char* line = begin;
    if (bytes.size() >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF) line += 3;
    while (line < end) {
        const unsigned char* lineEnd = line;
        while (lineEnd < end && !IsObjLineEnd(*lineEnd)) ++lineEnd;
        // A backslash before the end continues the line: what follows is no line of its own.
        if (lineEnd < end && lineEnd > line && lineEnd[-1] == '\\') return 0;
        const unsigned char* first = line;
        while (first < lineEnd && IsObjSpace(*first)) ++first;
        if (first < lineEnd) {
            // Groups and curve sections change what an object line does; such files stay as they are.
            if (*first == 'g' || *first == 'c') return 0;
            if (*first == 'o') {
                const std::string_view name = ObjectName(first, lineEnd);
                // A nameless "o" line does nothing; the reader's own default object may be named again.
                if (!name.empty() && name != "defaultobject") {
                    if (!names.Insert(name).second) return 0;
                    if (first == line) rewrite.push_back(static_cast<std::size_t>(first - begin));
                }
            }
        }
        line = lineEnd + 1;
    }
    if (rewrite.size() < minObjects) return 0;
    for (const std::size_t at : rewrite) bytes[at] = 'g';
    return rewrite.size();
}

bool IsObjFileName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find_first_of("/|", dot) != std::string::npos) return false;
    const std::string_view extension = std::string_view(path).substr(dot + 1);
    if (extension.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((extension[i] | 0x20) != "obj"[i]) return false;
    return true;
}

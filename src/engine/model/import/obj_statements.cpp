#include "engine/model/import/obj_statements.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/model/import/obj_object_lines.h"

namespace {

// Every statement of the OBJ format: those the reader draws, and those it reads or passes over as a
// good file may hold them (groups, smoothing and merging groups, free-form geometry, display and
// rendering attributes).
constexpr std::array<std::string_view, 38> kStatements = {
    "v",      "vt",    "vn",      "vp",       "f",        "fo",        "l",      "p",
    "o",      "g",     "s",       "mg",       "usemtl",   "mtllib",    "cstype", "deg",
    "bmat",   "step",  "curv",    "curv2",    "surf",     "parm",      "trim",   "hole",
    "scrv",   "sp",    "end",     "con",      "bevel",    "c_interp",  "d_interp", "lod",
    "maplib", "usemap", "shadow_obj", "trace_obj", "ctech", "stech",
};

bool IsNumber(std::string_view word) {
    std::size_t at = 0;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at, ++digits;
    if (at < word.size() && word[at] == '.') {
        ++at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        ++at;
        if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
        std::size_t exponent = 0;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at, ++exponent;
        if (exponent == 0) return false;
    }
    return at == word.size();
}

// Takes the next word of a statement from `at` on, up to a comment; false at its end.
bool NextWord(std::string_view text, std::size_t& at, std::string_view& word) {
    while (at < text.size() && (IsObjSpace(text[at]) || text[at] == '\\')) ++at;
    if (at >= text.size() || text[at] == '#') return false;
    const std::size_t start = at;
    while (at < text.size() && !IsObjSpace(text[at]) && text[at] != '\\') ++at;
    word = text.substr(start, at - start);
    return true;
}

// Whether a statement (without its line end) is one the reader can use.
bool IsUsable(std::string_view text) {
    std::size_t at = 0;
    std::string_view keyword;
    if (!NextWord(text, at, keyword)) return true;
    if (std::find(kStatements.begin(), kStatements.end(), keyword) == kStatements.end()) return false;
    // Vertex data: numbers only, as many as the statement takes (a position may carry w, or a colour).
    std::size_t least = 0, most = 0;
    if (keyword == "v") least = 3, most = 7;
    else if (keyword == "vn") least = 3, most = 3;
    else if (keyword == "vt" || keyword == "vp") least = 1, most = 3;
    else return true;
    std::size_t numbers = 0;
    for (std::string_view word; NextWord(text, at, word); ++numbers)
        if (!IsNumber(word)) return false;
    return numbers >= least && numbers <= most;
}

}  // namespace

CObjStatements ScanObjStatements(const unsigned char* data, std::size_t size) {
    CObjStatements result;
    const unsigned char* const end = data + size;
    const unsigned char* line = data;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) line += 3;
    std::size_t number = 0;
    std::string continued;  // a statement continued over lines ending in a backslash
    std::size_t continuedFrom = 0;
    while (line < end) {
        const unsigned char* lineEnd = line;
        while (lineEnd < end && !IsObjLineEnd(*lineEnd)) ++lineEnd;
        // "\r\n" is one line end.
        ++number;
        std::string_view text(reinterpret_cast<const char*>(line), static_cast<std::size_t>(lineEnd - line));
        if (!text.empty() && text.back() == '\\') {
            if (continued.empty()) continuedFrom = number;
            continued.append(text.substr(0, text.size() - 1)).push_back(' ');
        } else {
            std::size_t statementLine = number;
            if (!continued.empty()) {
                continued.append(text);
                text = continued;
                statementLine = continuedFrom;
            }
            std::size_t first = 0;
            while (first < text.size() && IsObjSpace(text[first])) ++first;
            const std::string_view statement = text.substr(first);
            if (statement.starts_with("mtllib") && statement.size() > 6 && IsObjSpace(statement[6])) {
                std::string_view name = statement.substr(7);
                while (!name.empty() && IsObjSpace(name.front())) name.remove_prefix(1);
                while (!name.empty() && IsObjSpace(name.back())) name.remove_suffix(1);
                if (!name.empty() && std::find(result.materialLibraries.begin(), result.materialLibraries.end(),
                                               name) == result.materialLibraries.end())
                    result.materialLibraries.emplace_back(name);
            } else if (!IsUsable(statement)) {
                if (result.unusableLines++ == 0) result.firstUnusableLine = statementLine;
            }
            continued.clear();
        }
        if (lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n') ++lineEnd;
        line = lineEnd + 1;
    }
    if (!continued.empty() && !IsUsable(continued)) {
        if (result.unusableLines++ == 0) result.firstUnusableLine = continuedFrom;
    }
    return result;
}

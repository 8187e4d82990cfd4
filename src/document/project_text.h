// The project text as the project readers take it. Every value goes through these typed reads: a key that
// is missing gives the default the file format names for it, and a key that is present with a value that
// cannot be used (no number, a number beyond its type, a value outside what it may be, no colour) is
// noted in the load account as "Section/Key" with its reason and gives the default, so that the file
// fails instead of being drawn with a default in the value's place. What the format reads leniently
// (a count below its least value, a negative variation, a negative zoom or line spacing, angles that
// their setters wrap or limit, a shadow type without a drawing of its own) is left to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/text_string.h"
#include "platform/win_types.h"

class CProjectText {
public:
    // Reals of a scene beyond this magnitude (angles, positions, factors, sizes in millimetres) are
    // noted: no project holds them, and they would turn into infinite floats further on.
    static constexpr double kMaxReal = 1.0e6;

    // Not explicit: a project text handed to a reader is read through these reads.
    CProjectText(const CIniFile& ini) : m_ini(ini) {}  // NOLINT(google-explicit-constructor)

    const CIniFile& Ini() const { return m_ini; }
    bool Has(const std::string& section, const std::string& key) const;
    std::string String(const std::string& section, const std::string& key,
                       const std::string& defaultValue = std::string()) const;

    int Int(const std::string& section, const std::string& key, int defaultValue) const;
    // An integer that must lie in [least, most]; outside it is noted and gives the default.
    int Int(const std::string& section, const std::string& key, int defaultValue, int least, int most) const;
    // An integer in [least, limit]: below least it is noted as out of range, above the limit as "more
    // than the limit of" it; either gives the default.
    int IntUpTo(const std::string& section, const std::string& key, int defaultValue, int least, int limit) const;
    // 0 or 1.
    int Flag(const std::string& section, const std::string& key, int defaultValue) const;
    // A real of at most kMaxReal in magnitude.
    double Real(const std::string& section, const std::string& key, double defaultValue) const;
    // A real that must lie in [least, most].
    double Real(const std::string& section, const std::string& key, double defaultValue, double least,
                double most) const;
    // Four comma-separated integers; fewer fields give the default (as the format says), a field that
    // is no number is noted.
    RECT Rect(const std::string& section, const std::string& key, const RECT& defaultValue) const;
    // Up to `most` comma-separated integers into `values` (the rest left as they are); the number read.
    int IntArray(const std::string& section, const std::string& key, int* values, int most) const;
    std::vector<int> IntList(const std::string& section, const std::string& key) const;
    // Comma-separated reals, each like Real; an empty value is an empty list.
    std::vector<float> RealList(const std::string& section, const std::string& key) const;
    // A colour token ("<COLOR_RRGGBB>", or "{COLOR_RRGGBB}" of older files) or a decimal 32-bit value,
    // whose red, green and blue make the colour: the colours of a project are opaque, as a token says;
    // nothing when the key is missing or the value is no colour (which is noted).
    std::optional<std::uint32_t> Color(const std::string& section, const std::string& key) const;

    // Notes each line of the text that its reading could not use ("Line 12: '[Design' has no closing
    // ']'"): with a suffix, only the lines in the sections of the project it names.
    void NoteLineFaults(const std::string& suffix) const;
    // Notes a present value as outside what it may be ("Section/Key: 'value' is out of range").
    void NoteOutOfRange(const std::string& section, const std::string& key) const;
    // Notes a value with a reason of its own: `reason` holds "%s" where the quoted value goes.
    void NoteValue(const std::string& section, const std::string& key, const std::string& reason) const;
    // Notes a count whose item `missing` the text does not hold
    // ("Section/Key: 'value' names Params.0, which is missing").
    void NoteMissing(const std::string& section, const std::string& key, const std::string& missing) const;
    // A string list: "Key.Count" items under "Key.0", "Key.1", ... A count below 0, or one that names
    // an item the text does not hold, is noted and gives the items before it.
    std::vector<std::string> StringList(const std::string& section, const std::string& key) const;
    // A list of string lists: "Key.Counts" lists, each a string list named "Key.0", "Key.1", ...
    std::vector<std::vector<std::string>> StringLists(const std::string& section,
                                                      const std::string& key) const;

private:
    void Note(const std::string& section, const std::string& key, EIniNumber what) const;
    // The comma-separated fields of a value, each read by `parse`; the first that does not read is noted
    // and gives an empty list, as does a missing or empty value.
    template <typename T, typename Parse>
    std::vector<T> ParsedList(const std::string& section, const std::string& key, Parse parse) const {
        const std::optional<std::string> stored = m_ini.FindString(section, key);
        if (!stored || stored->empty()) return {};
        const CTextString text = *stored;
        const int count = text.GetFieldCount(',');
        std::vector<T> values(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const EIniNumber what = parse(text.GetField(',', i), values[static_cast<std::size_t>(i)]);
            if (what != EIniNumber::kRead) {
                Note(section, key, what);
                return {};
            }
        }
        return values;
    }

    const CIniFile& m_ini;
};

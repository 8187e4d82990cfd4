/*
 * Reads the project's ini text as typed values and turns each unusable one into a load account
 * entry plus a fallback, so callers need no error path of their own. The scalar reads let the ini
 * object parse, check the result against a range and pass a failure to Note, which words it and
 * adds it to g_LoadAccount. String lists take their counts through Int, while comma-separated
 * values are split and parsed field by field. The text is neither changed nor cached, so reads may
 * come in any order, but reading a bad value twice reports it twice.
 */
#include "document/project_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/color_token.h"
#include "engine/load_account.h"
#include "foundation/language.h"
#include "foundation/string_conversions.h"
#include "foundation/text_string.h"

namespace {

// The value as the account shows it: quoted, and cut short when long.
std::string Quoted(const std::string& value) {
    // The limit counts bytes: a value of exactly 40 is shown whole, one of 41 as its first 40 and
    // "...".
    constexpr std::size_t kShown = 40;
    std::string shown = value.size() > kShown ? value.substr(0, kShown) + "..." : value;
    // Tabs and line breaks become spaces, which keeps an entry on one line. The unsigned cast
    // spares bytes from 0x80 up, which are negative where char is signed and would be blanked too.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "'" + shown + "'";
}

// isxdigit is undefined for negative values other than EOF, hence the cast.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Tests presence, not content: whether the value can be used shows only when a typed read parses
// it.
bool CProjectText::Has(const std::string& section, const std::string& key) const {
    return m_ini.FindString(section, key).has_value();
}

std::string CProjectText::String(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    return m_ini.GetString(section, key, defaultValue);
}

// Fetches the value again as text, because the typed reads pass on only the outcome and the
// account has to show what was written.
void CProjectText::Note(const std::string& section, const std::string& key, EIniNumber what) const {
    const std::string value = m_ini.GetString(section, key, "");
    std::string reason;
    switch (what) {
        case EIniNumber::kOutOfRange:
            reason = g_Language.TranslateText("Messages", "valueoutofrange", "%s is out of range");
            break;
        case EIniNumber::kNotNumber:
            reason = g_Language.TranslateText("Messages", "valuenotnumber", "%s is not a number");
            break;
        // A missing key is no fault, so callers may pass on any outcome but a good read and still
        // get a silent default.
        case EIniNumber::kMissing:
        case EIniNumber::kRead:
            return;
    }
    g_LoadAccount.Add(CLoadFailure::kValue, section + "/" + key, FormatStringInText(reason, Quoted(value)));
}

void CProjectText::NoteLineFaults(const std::string& suffix) const {
    for (const CIniLineFault& fault : m_ini.GetLineFaults()) {
        // The length is tested first because the unsigned subtraction would wrap for a section
        // name shorter than the suffix. With "_2", "Project_2" is compared from position 7 and
        // matches, while "Project_12" ends in "12" and is skipped.
        if (!suffix.empty() && (fault.m_section.size() < suffix.size() ||
                                !EqualNoCase(std::string_view(fault.m_section).substr(fault.m_section.size() -
                                                                                      suffix.size()),
                                             suffix)))
            continue;
        // The translation key and its English text must change as a pair. These starting values
        // are the ones kNotKeyLine keeps.
        const char* key = "linenotkey";
        const char* english = "%s is no key=value line";
        switch (fault.m_why) {
            case CIniLineFault::kNoClosingBracket:
                key = "linenobracket", english = "%s has no closing ']'";
                break;
            case CIniLineFault::kNoSectionName:
                key = "linenosection", english = "%s names no section";
                break;
            case CIniLineFault::kNotKeyLine:
                break;
            case CIniLineFault::kOutsideSection:
                key = "linebeforesection", english = "%s stands before the first section";
                break;
            case CIniLineFault::kBlockNotClosed:
                key = "lineblockopen", english = "%s opens a block that is never closed";
                break;
            case CIniLineFault::kGivenTwice:
                key = "linegiventwice", english = "%s is given twice";
                break;
            case CIniLineFault::kNulByte:
                key = "linenulbyte", english = "%s holds a NUL byte";
                break;
        }
        // A faulty line may have no usable key, so its line number stands where other entries have
        // "Section/Key".
        g_LoadAccount.Add(
            CLoadFailure::kValue,
            FormatStringInText(g_Language.TranslateText("Messages", "projectline", "Line %s"),
                               std::to_string(fault.m_line)),
            FormatStringInText(g_Language.TranslateText("Messages", key, english), Quoted(fault.m_text)));
    }
}

// Lets a caller that does its own range check report it in the same words as the reads here.
void CProjectText::NoteOutOfRange(const std::string& section, const std::string& key) const {
    Note(section, key, EIniNumber::kOutOfRange);
}

// The value is looked up here, so a key that is absent is quoted as ''.
void CProjectText::NoteValue(const std::string& section, const std::string& key,
                             const std::string& reason) const {
    g_LoadAccount.Add(CLoadFailure::kValue, section + "/" + key,
                      FormatStringInText(reason, Quoted(m_ini.GetString(section, key, ""))));
}

void CProjectText::NoteMissing(const std::string& section, const std::string& key,
                               const std::string& missing) const {
    std::string reason =
        g_Language.TranslateText("Messages", "valuenamesmissing", "%s names %s, which is missing");
    // The first "%s" takes the value, the second the missing name.
    const std::size_t value = reason.find("%s");
    // The guard matters: npos + 2 wraps round to 1, and the search would then start inside the
    // text.
    const std::size_t name = value == std::string::npos ? value : reason.find("%s", value + 2);
    // The missing name goes in first, leaving one "%s" for NoteValue to fill with the value. A
    // translation with fewer than two places simply goes without the name.
    if (name != std::string::npos) reason.replace(name, 2, missing);
    NoteValue(section, key, reason);
}

std::vector<std::string> CProjectText::StringList(const std::string& section, const std::string& key) const {
    std::vector<std::string> items;
    // A missing, unreadable or negative count comes back as 0, so the loop does not run and the
    // list is empty.
    const int count = Int(section, key + ".Count", 0, 0, INT_MAX);
    // Each item must be there: the loop ends at the first one that is not, however large the count.
    for (int i = 0; i < count; ++i) {
        const std::string item = key + "." + std::to_string(i);
        const std::optional<std::string> value = m_ini.FindString(section, item);
        // The entry is filed under the count, since that is the key promising the item. With a
        // count of 3 and only items 0 and 1 present, both are returned and item 2 is named as
        // missing.
        if (!value) {
            NoteMissing(section, key + ".Count", item);
            break;
        }
        items.push_back(*value);
    }
    return items;
}

std::vector<std::vector<std::string>> CProjectText::StringLists(const std::string& section,
                                                                const std::string& key) const {
    std::vector<std::vector<std::string>> lists;
    const int count = Int(section, key + ".Counts", 0, 0, INT_MAX);
    for (int i = 0; i < count; ++i) {
        const std::string list = key + "." + std::to_string(i);
        // StringList would silently read a missing inner count as an empty list, so its presence
        // is checked first. An inner count of 0 is kept as an empty list, which preserves the
        // positions of later lists. An inner list that is cut short does not end this loop.
        if (!Has(section, list + ".Count")) {
            NoteMissing(section, key + ".Counts", list + ".Count");
            break;
        }
        lists.push_back(StringList(section, list));
    }
    return lists;
}

int CProjectText::Int(const std::string& section, const std::string& key, int defaultValue) const {
    int value = defaultValue;
    const EIniNumber what = m_ini.ReadInt(section, key, &value);
    if (what != EIniNumber::kRead) {
        Note(section, key, what);
        // Returns the default itself, so the result does not depend on what a failed ReadInt
        // leaves in value.
        return defaultValue;
    }
    return value;
}

int CProjectText::Int(const std::string& section, const std::string& key, int defaultValue, int least,
                      int most) const {
    int value = defaultValue;
    EIniNumber what = m_ini.ReadInt(section, key, &value);
    // Only a value that was read is range-checked. The default is not, so a caller may use one
    // outside the range, such as -1 with a range from 0 to 10, to recognise a failed read.
    if (what == EIniNumber::kRead && (value < least || value > most)) what = EIniNumber::kOutOfRange;
    if (what != EIniNumber::kRead) {
        Note(section, key, what);
        return defaultValue;
    }
    return value;
}

int CProjectText::IntUpTo(const std::string& section, const std::string& key, int defaultValue, int least,
                          int limit) const {
    int value = defaultValue;
    const EIniNumber what = m_ini.ReadInt(section, key, &value);
    // Only a value above the limit is handled here; with a limit of 100, 101 is reported and 100
    // goes on. Everything else is read again by Int, whose upper bound is left open, so no value
    // is reported by both.
    if (what == EIniNumber::kRead && value > limit) {
        std::string why = g_Language.TranslateText("Messages", "countabovelimit", "%s is more than the limit of %s");
        // The value is filled in before the limit, so a translation has to keep that order.
        why = FormatStringInText(why, Quoted(m_ini.GetString(section, key, "")));
        g_LoadAccount.Add(CLoadFailure::kValue, section + "/" + key, FormatStringInText(why, std::to_string(limit)));
        return defaultValue;
    }
    return Int(section, key, defaultValue, least, INT_MAX);
}

int CProjectText::Flag(const std::string& section, const std::string& key, int defaultValue) const {
    // Other nonzero numbers do not count as true: 2 or -1 is reported as out of range.
    return Int(section, key, defaultValue, 0, 1);
}

double CProjectText::Real(const std::string& section, const std::string& key, double defaultValue) const {
    return Real(section, key, defaultValue, -kMaxReal, kMaxReal);
}

double CProjectText::Real(const std::string& section, const std::string& key, double defaultValue,
                          double least, double most) const {
    double value = defaultValue;
    EIniNumber what = m_ini.ReadDouble(section, key, &value);
    // Written as a negated "inside" test so that NaN fails it: comparisons with NaN are false, and
    // testing for below or above the range would let it through.
    if (what == EIniNumber::kRead && !(value >= least && value <= most)) what = EIniNumber::kOutOfRange;
    if (what != EIniNumber::kRead) {
        Note(section, key, what);
        // A default that is itself no number (a scene value gone wrong) is not passed on.
        return std::isfinite(defaultValue) ? defaultValue : 0.0;
    }
    return value;
}

RECT CProjectText::Rect(const std::string& section, const std::string& key, const RECT& defaultValue) const {
    int v[4] = {0, 0, 0, 0};
    // IntArray returns 0 for a bad field, so that case ends in the default as well. The order is
    // left, top, right, bottom, and a fifth field is ignored.
    if (IntArray(section, key, v, 4) < 4) return defaultValue;
    return RECT{v[0], v[1], v[2], v[3]};
}

int CProjectText::IntArray(const std::string& section, const std::string& key, int* values, int most) const {
    const std::optional<std::string> stored = m_ini.FindString(section, key);
    // Without the check on most, a negative one would become an enormous vector size below.
    if (!stored || stored->empty() || most <= 0) return 0;
    const CTextString text = *stored;
    const int count = std::min(text.GetFieldCount(','), most);
    // Fields are parsed into a scratch vector and copied out only once all have been read, so
    // "1,2,x" leaves the caller's array untouched. Fields beyond most are not parsed and cannot
    // cause an entry.
    std::vector<int> read(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const EIniNumber what = CIniFile::ParseInt(text.GetField(',', i), &read[static_cast<std::size_t>(i)]);
        if (what != EIniNumber::kRead) {
            Note(section, key, what);
            return 0;
        }
    }
    for (int i = 0; i < count; ++i) values[i] = read[static_cast<std::size_t>(i)];
    return count;
}

std::vector<int> CProjectText::IntList(const std::string& section, const std::string& key) const {
    // Adapts ParseInt to the form ParsedList expects; one bad field empties the whole list.
    return ParsedList<int>(section, key, [](const CTextString& field, int& value) {
        return CIniFile::ParseInt(field, &value);
    });
}

std::vector<float> CProjectText::RealList(const std::string& section, const std::string& key) const {
    return ParsedList<float>(section, key, [](const CTextString& field, float& value) {
        double read = 0.0;
        const EIniNumber what = CIniFile::ParseDouble(field, &read);
        value = static_cast<float>(read);
        // The limit is judged on the double, before narrowing can round it. ParsedList drops the
        // list on any failure, so the float stored for a rejected field is not seen.
        return what == EIniNumber::kRead && std::fabs(read) > kMaxReal ? EIniNumber::kOutOfRange : what;
    });
}

std::optional<std::uint32_t> CProjectText::Color(const std::string& section, const std::string& key) const {
    const std::optional<std::string> stored = m_ini.FindString(section, key);
    // A missing key and a bad value both return nothing, but only the bad one is reported; a
    // caller that must tell them apart needs Has.
    if (!stored) return std::nullopt;
    const std::string& text = *stored;
    bool valid = false;
    // 14 is the 7-character prefix, six digits at positions 7 to 12 and the closing bracket at 13.
    // The prefix is matched with regard to case, the digits are not.
    if (text.size() == 14 && (text.compare(0, 7, "<COLOR_") == 0 || text.compare(0, 7, "{COLOR_") == 0)) {
        // The closing bracket must be of the opening one's kind: "<COLOR_FF0000}" is refused.
        valid = text[13] == (text[0] == '<' ? '>' : '}');
        for (int i = 7; i < 13; ++i) valid = valid && IsHex(text[static_cast<std::size_t>(i)]);
    } else {
        // A stored 32-bit value, written signed or unsigned, in decimal.
        const std::size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text.find_first_of("xX") == std::string::npos) {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE
            // would otherwise condemn a good value.
            errno = 0;
            const long long v = std::strtoll(text.c_str() + first, &end, 10);
            std::size_t rest = static_cast<std::size_t>(end - text.c_str());
            while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t')) ++rest;
            // At least one digit must have been converted and only blanks may follow, so "12 px"
            // is no colour.
            if (end != text.c_str() + first && rest == text.size()) {
                // The range joins signed and unsigned 32-bit values: -65536 and 4294901760 are
                // both 0xFFFF0000. Returning here keeps the value from also being reported below
                // as no colour.
                if (errno == ERANGE || v < -2147483648LL || v > 4294967295LL) {
                    Note(section, key, EIniNumber::kOutOfRange);
                    return std::nullopt;
                }
                valid = true;
            }
        }
    }
    // A present but empty value ends here and is reported, unlike in the comma-separated lists,
    // where it means an empty list.
    if (!valid) {
        g_LoadAccount.Add(CLoadFailure::kValue, section + "/" + key,
                          FormatStringInText(g_Language.TranslateText("Messages", "valuenotcolour",
                                                                      "%s is not a colour"),
                                             Quoted(text)));
        return std::nullopt;
    }
    // A decimal value written without its alpha byte (0x00RRGGBB) is the same colour as its token.
    return ParseColorToken(text) | 0xFF000000u;
}

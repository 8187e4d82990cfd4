// The translators' comparison tool: for each target language it writes a file in the reference file's
// exact layout filled with the target's texts (NAME_NEW) and a list of the keys it still lacks
// (NAME_DIFFS), then checks that the new file reads the same as the target.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "platform/file_read.h"
#include "platform/message_sink.h"

namespace {

// A string of nothing but white space gives "", so a blank line of the reference file reaches the
// later tests as an empty one.
std::string TrimSpace(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const std::size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// Holds the same six characters as the set in TrimSpace, so a value is quoted below exactly when
// trimming would alter it. Both lists must change together.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::string text;
    if (ReadRegularFile(path, kMaxTextFileBytes, text) != FileReadResult::kOk) return false;
    std::istringstream in(text);
    // getline drops the line feed, but a carriage return before it stays; CompareOne trims that
    // off.
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

// The section a header line opens: the text after '[' up to the first ']' ("" without one).
std::string HeaderSection(const std::string& line) {
    const std::size_t close = line.find(']');
    // The caller passes only lines that start with '[', so close is at least 1: "[Info] x" has it
    // at 5 and yields the four characters "Info".
    return close == std::string::npos ? std::string() : line.substr(1, close - 1);
}

// A value that only points at another entry needs no translation.
bool IsReferenceValue(const std::string& key, const std::string& value) {
    if (value.find("]/", 1) == std::string::npos) return false;
    if (!value.empty() && value[0] == '[') return true;
    // In a hint the reference may follow a leading id: "hint_0" with the value "12,[A]/b" counts,
    // while the same value under a key without that prefix does not.
    return key.compare(0, 5, "hint_") == 0 && value.find(",[", 1) != std::string::npos;
}

// Writes NAME_NEW and NAME_DIFFS for one target and checks the new file; false when a file could not
// be read or written (already reported).
bool CompareOne(const std::string& referencePath, const std::string& targetPath) {
    const CPathParts target(targetPath);
    const std::string base = target.GetFolder() + target.GetName();
    const std::string newPath = base + "_NEW" + target.GetExtension();
    const std::string diffsPath = base + "_DIFFS" + target.GetExtension();

    std::vector<std::string> lines;
    if (!ReadLines(referencePath, lines)) {
        ShowMessage("Find Diffs: cannot read " + referencePath, MB_OK | MB_ICONERROR);
        return false;
    }
    const CIniFile targetFile(targetPath, false, false);

    std::string newText, diffsText;
    std::string section, lastDiffSection;
    int missing = 0;
    // The first pass walks the reference file, so its order decides the layout; a key found only
    // in the target reaches neither output.
    for (const std::string& raw : lines) {
        const std::string line = TrimSpace(raw);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            const std::string key = TrimSpace(line.substr(0, eq));
            std::string value = targetFile.GetString(section, key, "");
            if (!value.empty()) {
                // White space at either end would be lost to trimming, so such a value goes out in
                // quotes; the second pass compares what is read back with the target's value.
                if (IsSpace(value.front()) || IsSpace(value.back())) value = "\"" + value + "\"";
                newText += key + "=" + value + "\n";
                continue;
            }
            // The target lacks this key, but the reference line can be copied whole, and the key
            // is not counted as missing.
            if (IsReferenceValue(key, TrimSpace(line.substr(eq + 1)))) {
                newText += line + "\n";
                continue;
            }
            newText += key + "=\n";
            // A section's header is written at its first missing key, so complete sections do not
            // appear. Keys ahead of any header have section "", equal to the initial
            // lastDiffSection, and are listed without one.
            if (section != lastDiffSection) {
                if (!lastDiffSection.empty()) diffsText += "\n";
                diffsText += "[" + section + "]\n";
                lastDiffSection = section;
            }
            diffsText += key + "=\n";
            ++missing;
            continue;
        }
        newText += line + "\n";
        if (!line.empty() && line[0] == '[') section = HeaderSection(line);
    }
    if (!WriteFileAtomically(newPath, newText) || !WriteFileAtomically(diffsPath, diffsText)) {
        ShowMessage("Find Diffs: cannot write " + newPath + " or " + diffsPath, MB_OK | MB_ICONERROR);
        return false;
    }
    LogLine("Find Diffs: " + targetPath + ": wrote " + newPath + " and " + diffsPath + " (" +
            std::to_string(missing) + " missing)");

    // The check: every key of the reference reads the same from the new file as from the target.
    const CIniFile newFile(newPath, false, false);
    const std::string caption = "Find Diffs: " + target.GetPathWithoutExtension();
    // The first pass leaves the last section here; without the reset, keys ahead of the first
    // header would be looked up in it.
    section.clear();
    int differences = 0;
    for (const std::string& raw : lines) {
        const std::string line = TrimSpace(raw);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            const std::string key = TrimSpace(line.substr(0, eq));
            const std::string oldValue = targetFile.GetString(section, key, "");
            const std::string newValue = newFile.GetString(section, key, "");
            // A key the target lacks gives the default "" on one side, and its bare "key=" line
            // gives "" on the other, so it is no difference.
            if (oldValue != newValue) {
                ++differences;
                const std::string text = "Not equal: [" + section + "]/" + key + "\nOld value: \"" +
                                         oldValue + "\"\nNew value: \"" + newValue + "\"\nCancel test?";
                // Yes ends the check of this target only: both files are already written and the
                // result stays true.
                if (ShowMessage(text, MB_YESNO, caption) == IDYES) break;
            }
            continue;
        }
        if (!line.empty() && line[0] == '[') section = HeaderSection(line);
    }
    if (differences == 0)
        LogLine("Find Diffs: " + targetPath + ": the new file reads the same as the target");
    return true;
}

}  // namespace

bool CLanguage::FindDiffs(const std::string& referenceName, const std::string& target) {
    // The list's size stands for "not found", as no valid index can equal it.
    std::size_t reference = m_paths.size();
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (CPathParts(m_paths[i]).GetName() == referenceName) {
            reference = i;
            break;
        }
    }
    if (reference == m_paths.size()) {
        LogLine("Find Diffs: no language file named " + referenceName);
        return false;
    }
    bool any = false;
    bool ok = true;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (i == reference) continue;
        const std::string name = CPathParts(m_paths[i]).GetName();
        // Skips further files that share the reference's name, so naming the reference as target
        // matches nothing and returns false.
        if (name == referenceName) continue;
        if (target != "*" && name != target) continue;
        any = true;
        // A failed target is remembered, but the loop still goes on to the others.
        if (!CompareOne(m_paths[reference], m_paths[i])) ok = false;
    }
    if (!any) LogLine("Find Diffs: no language file named " + target);
    return any && ok;
}

// Fuzz target for the INI reader (memory and file-bound modes), the line-wise update of a collection and
// the language-file reader: any bytes must parse without harm, the saved form of what was read must read
// back the same, an update must read back as its edit, and language lookups (references, escapes, hints)
// must end. The lines named as unusable are lines of the text.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "support/scratch_folder.h"

namespace {

// The target's own folder under $TMPDIR, removed when the fuzzer exits.
const std::string& ScratchFolder() {
    static const CScratchFolder scratch("lumivex-ini-fuzz");
    if (scratch.Path().empty()) std::abort();
    static const std::string folder = scratch.Path() + "/";
    return folder;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (const bool keepCase : {false, true}) {
        CIniFile ini;
        ini.Parse(text, size, true, keepCase);
        CIniFile again;
        const std::string saved = ini.GetText();
        again.Parse(saved.data(), saved.size(), true, keepCase);
        Check(again.GetSections() == ini.GetSections());
        // Every line named as unusable is a line of the text, and what the writer gives of a text without
        // such lines has none either.
        const std::size_t lines = static_cast<std::size_t>(std::count(text, text + size, '\n')) + 1;
        for (const CIniLineFault& fault : ini.GetLineFaults())
            Check(fault.m_line >= 1 && fault.m_line <= lines);
        if (ini.GetLineFaults().empty()) Check(again.GetLineFaults().empty());
        std::vector<std::string> items;
        std::vector<std::vector<std::string>> lists;
        std::vector<int> ints;
        for (const auto& [section, keys] : ini.GetSections()) {
            for (const auto& [key, value] : keys) {
                ini.GetStringList(section, key, items);
                ini.GetIntVector(section, key, ints);
                ini.GetRect(section, key, RECT{});
                ini.GetDouble(section, key, 0.0);
                // A value the typed read takes whole reads the same through the plain getter.
                int whole = 0;
                if (ini.ReadInt(section, key, &whole) == EIniNumber::kRead)
                    Check(whole == ini.GetInt(section, key, 0));
                double real = 0.0;
                if (ini.ReadDouble(section, key, &real) == EIniNumber::kRead) Check(std::isfinite(real));
                // No key holds "=": the line splits at the first one.
                Check(ini.ReadInt(section, key + "=", &whole) == EIniNumber::kMissing);
                const std::size_t dot = key.rfind(".count");
                if (dot != std::string::npos) {
                    ini.GetList(section, key.substr(0, dot), items);
                    ini.GetListOfLists(section, key.substr(0, dot), lists);
                }
            }
        }
    }

    // The bytes as a template collection that a locked update changes line by line: no change gives the
    // bytes back, a change reads back as the edited object (or is refused, for a text that ends inside a
    // value block); sections taken away lose their lines.
    {
        const std::string original(text, size);
        CIniFile ini;
        ini.Parse(text, size, true, false);
        const auto same = MergeIniText(original, ini);
        Check(same && *same == original);
        ini.SetString("Scene_12", "Count", "7");
        ini.SetString("Scene_12", "Text", "p\nq");
        if (!ini.GetSections().empty()) ini.SetString(ini.GetSections().begin()->first, "key", "value");
        if (const auto merged = MergeIniText(original, ini)) {
            CIniFile back;
            back.Parse(merged->data(), merged->size(), true, false);
            Check(back.GetSections() == ini.GetSections());
        }
        // A template written again: its sections go whole and come back with other keys.
        CIniFile removed;
        removed.Parse(text, size, true, false);
        if (!removed.GetSections().empty()) {
            const std::string first = removed.GetSections().begin()->first;
            removed.RemoveSection(first);
            removed.SetString(first, "type", "8");
        }
        if (removed.GetSections().size() > 1) removed.RemoveSection(removed.GetSections().rbegin()->first);
        if (const auto merged = MergeIniText(original, removed)) {
            CIniFile back;
            back.Parse(merged->data(), merged->size(), true, false);
            Check(back.GetSections() == removed.GetSections());
        }
    }

    // The same bytes as a language file, read the way the language manager reads one.
    const std::string path = ScratchFolder() + "fuzz.lng";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CIniFile onDisk(path, false);
    onDisk.GetString("Info", "program", "");
    onDisk.GetInt("Info", "version", 0);
    CLanguage::SetSearchFolder(ScratchFolder());
    CLanguage language("Lumivex/Pellanor", 0);
    if (language.LoadLanguage("")) {
        if (const auto file = language.GetLanguageFile()) {
            for (const auto& [section, keys] : file->GetSections())
                for (const auto& [key, value] : keys) language.Translate(section, key, "default");
        }
        for (int id = 0; id < 4; ++id) language.GetHintText("main dialog", id, "");
    }
    return 0;
}

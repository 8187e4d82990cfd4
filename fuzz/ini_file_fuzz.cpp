// Fuzz target for the INI reader (memory and file-bound modes) and the language-file reader: any bytes
// must parse without harm, the saved form of what was read must read back the same, and language lookups
// (references, escapes, hints) must end.
#include <unistd.h>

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
        std::vector<std::string> items;
        std::vector<std::vector<std::string>> lists;
        std::vector<int> ints;
        for (const auto& [section, keys] : ini.GetSections()) {
            for (const auto& [key, value] : keys) {
                ini.GetStringList(section, key, items);
                ini.GetIntVector(section, key, ints);
                ini.GetRect(section, key, RECT{});
                ini.GetDouble(section, key, 0.0);
                const std::size_t dot = key.rfind(".count");
                if (dot != std::string::npos) {
                    ini.GetList(section, key.substr(0, dot), items);
                    ini.GetListOfLists(section, key.substr(0, dot), lists);
                }
            }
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

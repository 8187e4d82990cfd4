#include "foundation/language.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "platform/codepage.h"
#include "platform/file_read.h"

// The program's language manager, built before anything else runs and destroyed at exit.
CLanguage g_Language("Lumivex/Pellanor", 590);
std::string g_DegreeSign;

namespace {

// References are followed at most this deep; a chain that goes on (a cycle) gives the default.
constexpr int kMaxReferenceDepth = 8;

std::mutex g_SearchFolderMutex;
std::atomic<CLanguage::KeyRecorder> g_KeyRecorder{nullptr};

std::string& SearchFolderSetting() {
    static std::string folder;
    return folder;
}

// "\n" becomes a line break and "\t" a tab; any other backslash pair stays as it is and is not
// looked at again.
std::string ReplaceEscapes(std::string s) {
    std::size_t i = 0;
    while (i + 1 < s.size()) {
        if (s[i] == '\\') {
            if (s[i + 1] == 'n' || s[i + 1] == 't') {
                s.replace(i, 2, 1, s[i + 1] == 'n' ? '\n' : '\t');
                i += 1;
            } else {
                i += 2;
            }
        } else {
            i += 1;
        }
    }
    return s;
}

// Whether `codePage` is one to convert language text from: a code page iconv knows other than UTF-8.
bool ConvertsFrom(int codePage) {
    return codePage != CP_ACP && codePage != CP_UTF8 && !CodePageName(codePage).empty();
}

// A text of a language file as UTF-8: text that is UTF-8 already is taken as it is, whatever the
// file's "cp" says (ASCII reads the same in every code page a language file may declare, and a
// Windows-1252 text with a letter beyond ASCII is next to never well-formed UTF-8); other text is
// converted from the declared code page, or reads as missing where that names UTF-8 or none known.
std::string LanguageText(const std::string& value, int codePage) {
    if (IsValidUtf8(value)) return value;
    return ConvertsFrom(codePage) ? CodePageToUtf8(value, codePage) : std::string();
}

// A language file read whole, its text as UTF-8 (see LanguageText). A file in the code page its
// "cp" declares is converted as a whole before its lines are read, since a double-byte character may
// hold a byte that means something to the reader.
std::shared_ptr<const CIniFile> LoadLanguageFile(const std::string& path) {
    auto file = std::make_shared<CIniFile>(path, true, false);
    auto allValid = [&] {
        for (const auto& [section, keys] : file->GetSections())
            for (const auto& [key, value] : keys)
                if (!IsValidUtf8(value)) return false;
        return true;
    };
    if (allValid()) return file;
    const int codePage = file->GetInt("Info", "cp", 0);
    std::string bytes;
    if (ConvertsFrom(codePage) && ReadRegularFile(path, kMaxTextFileBytes, bytes) == FileReadResult::kOk) {
        const std::string text = CodePageToUtf8(bytes, codePage);
        file->Parse(text.data(), text.size(), true, false);
        if (allValid()) return file;
    }
    // Values that are not UTF-8 read as missing: their callers' English texts stand in.
    std::vector<std::pair<std::string, std::string>> invalid;
    for (const auto& [section, keys] : file->GetSections())
        for (const auto& [key, value] : keys)
            if (!IsValidUtf8(value)) invalid.emplace_back(section, key);
    for (const auto& [section, key] : invalid) file->SetString(section, key, "");
    return file;
}

bool EndsWithLng(const std::string& name) {
    return name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == ".lng";
}

}  // namespace

bool IsLanguageReference(const std::string& value) {
    return !value.empty() && value[0] == '[' && value.find("]/") != std::string::npos;
}

void CLanguage::SetSearchFolder(const std::string& folder) {
    std::lock_guard lock(g_SearchFolderMutex);
    SearchFolderSetting() = folder;
}

std::string CLanguage::GetSearchFolder() {
    std::string folder;
    {
        std::lock_guard lock(g_SearchFolderMutex);
        folder = SearchFolderSetting();
    }
    if (folder.empty()) folder = CPathParts().GetFolder();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

CLanguage::CLanguage(const std::string& programId, int minVersion) {
    EnumLanguages(programId, minVersion);
}

void CLanguage::EnumLanguages(const std::string& programId, int minVersion) {
    if (programId.empty()) return;
    m_programId = programId;
    m_minVersion = minVersion;
    m_names.clear();
    m_paths.clear();
    const std::string folder = GetSearchFolder();
    for (const std::string& dir : {folder, folder + "langs/"}) {
        std::error_code ec;
        std::vector<std::string> files;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) continue;
            const std::string name = it->path().filename().string();
            if (EndsWithLng(name)) files.push_back(name);
        }
        // The listing order of the file system is arbitrary here; name order gives every start the
        // same list (the order the original file system listed them in).
        std::sort(files.begin(), files.end());
        for (const auto& name : files) {
            const std::string path = dir + name;
            const CIniFile file(path, false, false);
            const std::string program = file.GetString("Info", "program", "");
            const int version = file.GetInt("Info", "version", 0);
            if (LowerAscii(program) != LowerAscii(m_programId) || version < m_minVersion) continue;
            m_paths.push_back(path);
            m_names.push_back(LanguageText(file.GetString("Info", "name", ""), file.GetInt("Info", "cp", 0)));
        }
    }
}

bool CLanguage::LoadLanguage(const std::string& name) {
    if (m_names.empty()) return false;
    const std::string wanted = LowerAscii(name);
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const bool prefix =
            m_names[i].size() >= wanted.size() && LowerAscii(m_names[i].substr(0, wanted.size())) == wanted;
        if (prefix || LowerAscii(CPathParts(m_paths[i]).GetName()) == wanted) {
            chosen = i;
            break;
        }
    }
    // The new file is read completely before it replaces the old one, so a lookup on another thread
    // sees either language, never a half-loaded one.
    std::shared_ptr<const CIniFile> file = LoadLanguageFile(m_paths[chosen]);
    {
        std::lock_guard lock(m_fileMutex);
        m_file = std::move(file);
        m_currentIndex = static_cast<int>(chosen);
    }
    return true;
}

std::string CLanguage::GetLanguageName(int index) const {
    if (index == -1) index = m_currentIndex;
    if (index < 0 || index >= static_cast<int>(m_names.size())) return {};
    return m_names[static_cast<std::size_t>(index)];
}

int CLanguage::FindLanguage(const std::string& name) const {
    if (name.empty()) return m_currentIndex;
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const CIniFile> CLanguage::GetLanguageFile() const {
    std::lock_guard lock(m_fileMutex);
    return m_file;
}

int CLanguage::GetCodePage() const {
    const auto file = GetLanguageFile();
    return file ? file->GetInt("Info", "cp", 0) : 0;
}

std::string CLanguage::GetLanguageCode(int index) const {
    if (index < 0 || index >= static_cast<int>(m_paths.size())) return {};
    return CIniFile(m_paths[static_cast<std::size_t>(index)], false, false).GetString("Info", "Suffix", "");
}

SDesktopLocale SDesktopLocale::FromEnvironment() {
    auto get = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {get("LANGUAGE"), get("LC_ALL"), get("LC_MESSAGES"), get("LANG")};
}

namespace {

// "de_AT.UTF-8@euro" -> "de_AT"; the codeset and the modifier say nothing about the language.
std::string LocaleLanguage(const std::string& locale) {
    return locale.substr(0, locale.find_first_of(".@"));
}

// The listed language for one locale name: its whole language and territory first, then the language.
const SLanguageChoice* FindLocaleLanguage(const std::string& locale,
                                          const std::vector<SLanguageChoice>& languages) {
    const std::string full = LowerAscii(LocaleLanguage(locale));
    if (full.empty()) return nullptr;
    const std::string base = full.substr(0, full.find('_'));
    for (const std::string& wanted : {full, base}) {
        for (const SLanguageChoice& choice : languages)
            if (!choice.code.empty() && LowerAscii(choice.code) == wanted) return &choice;
    }
    return nullptr;
}

}  // namespace

std::string ChooseDesktopLanguage(const SDesktopLocale& locale,
                                  const std::vector<SLanguageChoice>& languages) {
    std::string messages = locale.lcAll;
    if (messages.empty()) messages = locale.lcMessages;
    if (messages.empty()) messages = locale.lang;
    std::vector<std::string> candidates;
    // gettext looks at LANGUAGE only when the message locale is not the plain C one.
    if (!messages.empty() && messages != "C" && messages != "POSIX") {
        std::size_t start = 0;
        while (start <= locale.language.size()) {
            const std::size_t colon = locale.language.find(':', start);
            const std::size_t end = colon == std::string::npos ? locale.language.size() : colon;
            if (end > start) candidates.push_back(locale.language.substr(start, end - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    candidates.push_back(messages);
    for (const std::string& candidate : candidates) {
        if (candidate == "C" || candidate == "POSIX") break;
        if (const SLanguageChoice* choice = FindLocaleLanguage(candidate, languages)) return choice->name;
    }
    return "English";
}

std::string ChooseDesktopLanguage(const SDesktopLocale& locale, const CLanguage& manager) {
    std::vector<SLanguageChoice> languages;
    for (int i = 0; i < manager.GetLanguageCount(); ++i)
        languages.push_back({manager.GetLanguageName(i), manager.GetLanguageCode(i)});
    return ChooseDesktopLanguage(locale, languages);
}

std::string CLanguage::Lookup(const std::string& section, const std::string& key,
                              const std::string& defaultText, int depth) const {
    const auto file = GetLanguageFile();
    if (!file) return defaultText;
    std::string value = file->GetString(section, key, "");
    if (value.empty()) return defaultText;
    if (IsLanguageReference(value)) {
        if (depth >= kMaxReferenceDepth) return defaultText;
        const std::size_t split = value.find("]/");
        value = Lookup(value.substr(1, split - 1), value.substr(split + 2), defaultText, depth + 1);
    }
    return ReplaceEscapes(std::move(value));
}

void CLanguage::SetKeyRecorder(KeyRecorder recorder) { g_KeyRecorder.store(recorder); }

std::string CLanguage::Translate(const std::string& section, const std::string& key,
                                 const std::string& defaultText) const {
    if (!defaultText.empty())
        if (KeyRecorder recorder = g_KeyRecorder.load()) recorder(section, key);
    return Lookup(section, key, defaultText, 0);
}

std::string CLanguage::TranslateMenuItem(const std::string& section, int commandId,
                                         const std::string& defaultText) const {
    return Translate(section, std::to_string(commandId), defaultText);
}

std::string CLanguage::ResolveReference(const std::string& reference, const std::string& defaultText) const {
    if (!IsLanguageReference(reference)) return defaultText;
    const std::size_t split = reference.find("]/");
    return Lookup(reference.substr(1, split - 1), reference.substr(split + 2), defaultText, 1);
}

std::string CLanguage::GetHintText(const std::string& section, int controlId,
                                   const std::string& defaultText) const {
    for (int n = 0;; ++n) {
        const std::string value = Translate(section, "hint_" + std::to_string(n), "");
        if (value.empty()) return defaultText;
        const std::size_t comma = value.find(',');
        const long id =
            comma == std::string::npos ? 0 : std::strtol(value.substr(0, comma).c_str(), nullptr, 0);
        if (id != controlId) continue;
        std::string text = comma == std::string::npos ? std::string() : value.substr(comma + 1);
        if (IsLanguageReference(text)) text = ResolveReference(text, "");
        return text;
    }
}

int CLanguage::GetStringList(const std::string& section, const std::string& key,
                             std::vector<std::string>& items) const {
    items.clear();
    const auto file = GetLanguageFile();
    if (!file) return 0;
    file->GetStringList(section, key, items);
    return static_cast<int>(items.size());
}

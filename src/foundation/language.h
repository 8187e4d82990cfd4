// CLanguage: the language manager. It lists the language files (".lng", INI text) beside the program and
// in its "langs/" folder, loads the one chosen by name and answers lookups by section, key and the
// caller's English default, following references ("[Section]/key") and turning "\n" and "\t" into line
// breaks and tabs. One global instance, g_Language, serves the program.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ini_file.h"

class CLanguage {
public:
    // Lists the languages of the program folder (see SetSearchFolder) with EnumLanguages.
    CLanguage(const std::string& programId, int minVersion);

    // Fills the name and path lists; an empty program id leaves the object unchanged.
    void EnumLanguages(const std::string& programId, int minVersion);
    // Chooses the first language whose name starts with `name` or whose file name (without folder and
    // extension) equals it, both ignoring case, else the first language, and loads it. False when there
    // is no language at all.
    bool LoadLanguage(const std::string& name);
    // The name of language `index` (-1: the current one); "" while none is loaded or out of range.
    std::string GetLanguageName(int index = -1) const;
    // Index of the language with exactly this name; -1 when none; "" gives the current index.
    int FindLanguage(const std::string& name) const;
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetLanguageCount() const { return static_cast<int>(m_names.size()); }
    const std::vector<std::string>& GetNames() const { return m_names; }
    const std::vector<std::string>& GetPaths() const { return m_paths; }
    const std::string& GetProgramId() const { return m_programId; }
    int GetMinVersion() const { return m_minVersion; }
    // [Info] cp of the current language (0 when none).
    int GetCodePage() const;
    // [Info] Suffix of language `index`, its short code ("en", "de"); "" when it has none.
    std::string GetLanguageCode(int index) const;

    // The current language's text, or the default when no language is loaded or the value is missing or
    // empty. Safe to call from another thread while the language is switched.
    std::string Translate(const std::string& section, const std::string& key,
                          const std::string& defaultText) const;
    std::string TranslateText(const std::string& section, const std::string& key,
                              const std::string& defaultText) const {
        return Translate(section, key, defaultText);
    }
    std::string TranslateMenuItem(const std::string& section, int commandId,
                                  const std::string& defaultText) const;
    std::string ResolveReference(const std::string& reference, const std::string& defaultText) const;
    // The hint text of the first "hint_N" (N = 0, 1, ... up to the first empty one) whose leading id is
    // `controlId`; the default when none.
    std::string GetHintText(const std::string& section, int controlId, const std::string& defaultText) const;
    // A comma list of the current language (combo-box items, column titles); empty without a language.
    int GetStringList(const std::string& section, const std::string& key,
                      std::vector<std::string>& items) const;
    // The current language file (shared, never changed in place); null while none is loaded.
    std::shared_ptr<const CIniFile> GetLanguageFile() const;

    // The language-file comparison tool: for each target (a listed file's name without extension, or
    // "*" for all but the reference) writes NAME_NEW and NAME_DIFFS beside it and checks the new file
    // against the target, asking through the message sink at the first difference. False when the
    // reference or the target names no listed file, or a file could not be read or written; the
    // differences the check finds are no failure.
    bool FindDiffs(const std::string& referenceName, const std::string& target);

    // Test support: every lookup made with a non-empty English default is reported, so that a test can
    // check that the English language file holds every key the code reads. Null switches it off.
    using KeyRecorder = void (*)(const std::string& section, const std::string& key);
    static void SetKeyRecorder(KeyRecorder recorder);

    // The folder searched by the constructor (default: the program's folder). Tests set it before they
    // construct a manager.
    static void SetSearchFolder(const std::string& folder);
    static std::string GetSearchFolder();

private:
    std::string Lookup(const std::string& section, const std::string& key, const std::string& defaultText,
                       int depth) const;

    std::string m_programId;
    int m_minVersion = 0;
    int m_currentIndex = -1;
    std::vector<std::string> m_names;
    std::vector<std::string> m_paths;
    mutable std::mutex m_fileMutex;
    std::shared_ptr<const CIniFile> m_file;
};

// The locale variables that decide the desktop's message language, as gettext reads them.
struct SDesktopLocale {
    std::string language;    // LANGUAGE: a colon list of languages, tried in order
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG

    static SDesktopLocale FromEnvironment();
};

// A listed language: its name and its short code ([Info] Suffix).
struct SLanguageChoice {
    std::string name;
    std::string code;
};

// The language a first start takes when the user has never chosen one: the desktop's message language
// when one of `languages` has its code, else "English". gettext's precedence: LANGUAGE's entries first
// (unless the locale is "C" or "POSIX", which ignores it), then the first non-empty of LC_ALL,
// LC_MESSAGES and LANG. A locale "de_AT.UTF-8@euro" matches the code "de_AT" first, then "de".
std::string ChooseDesktopLanguage(const SDesktopLocale& locale,
                                  const std::vector<SLanguageChoice>& languages);
// The same over the languages that `manager` lists.
std::string ChooseDesktopLanguage(const SDesktopLocale& locale, const CLanguage& manager);

// True when the value begins with "[" and contains "]/".
bool IsLanguageReference(const std::string& value);

// The program's language manager: program id "Lumivex/Pellanor", minimum version 590.
extern CLanguage g_Language;
// The degree sign of the current language (its "Messages" text "degreechar"), set when the main window
// applies the language; empty until then. The pages' angle labels end in it.
extern std::string g_DegreeSign;

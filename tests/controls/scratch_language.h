// A language of the tests' own: the file is written into a scratch folder with the program's header,
// the language manager is pointed at that folder and loads it. The folder setting is restored at the end.
#pragma once

#include <memory>
#include <string>

#include "foundation/language.h"
#include "support/scratch_folder.h"

class CScratchLanguage {
public:
    explicit CScratchLanguage(const std::string& sections) {
        CScratchFolder::Write(m_folder / "testish.lng",
                              "[Info]\nprogram=Lumivex/Pellanor\nversion=700\nname=Testish\n\n" + sections);
        CLanguage::SetSearchFolder(m_folder.Path());
        m_language = std::make_unique<CLanguage>("Lumivex/Pellanor", 590);
        m_language->LoadLanguage("Testish");
    }
    ~CScratchLanguage() { CLanguage::SetSearchFolder(""); }

    CLanguage& operator*() { return *m_language; }
    CLanguage* operator->() { return m_language.get(); }
    CLanguage* Get() { return m_language.get(); }

private:
    CScratchFolder m_folder;
    std::unique_ptr<CLanguage> m_language;
};

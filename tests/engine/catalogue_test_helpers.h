// A small model catalogue for the engine's tests: a temporary data folder holding models.dat with
// models.ini and the definitions named in it, and a message sink that records what was shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/message_sink.h"
#include "support/scratch_folder.h"

namespace catalogue_test {

// Records every message box text instead of showing it.
class CRecordingSink : public IMessageSink {
public:
    CRecordingSink() { SetMessageSink(this); }
    ~CRecordingSink() override { SetMessageSink(nullptr); }
    int Show(const std::string& text, const std::string&, unsigned style) override {
        shown.push_back(text);
        return DefaultAnswer(style);
    }
    void Log(const std::string&) override {}
    std::vector<std::string> shown;
};

// A temporary data folder; g_DataFolder points at it while the object lives.
class CDataFolder {
public:
    CDataFolder();
    ~CDataFolder();
    // Writes models.dat holding these members (name -> content).
    void WriteModelsDat(const std::map<std::string, std::string>& members);
    // Writes a plain file inside the folder.
    void WriteFile(const std::string& name, const std::string& content);

private:
    CScratchFolder m_scratch{"lumivex-catalogue"};  // first: `folder` is made from it

public:
    std::string folder;  // the folder's path with a trailing '/'

private:
    std::string m_savedDataFolder;
};

// The members of the standard test catalogue: a box (id 0) with three presets in three forms, two
// variations, three sides and two texture sets; the text block (id 9999); a disc (id 5) with an
// imported 3D file and a preset copied from the box; and one line naming a missing definition.
std::map<std::string, std::string> StandardCatalogue();

// Loads the standard catalogue afresh into the globals (the previous catalogue is cleared).
void LoadStandardCatalogue(CDataFolder& data);

}  // namespace catalogue_test

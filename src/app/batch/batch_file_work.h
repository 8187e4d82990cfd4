// What the stages of one file of a batch run share: its paths and macros, its log and what went wrong
// so far. The run makes one for each file it works on and hands it from stage to stage.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/string_conversions.h"

struct CBatchFileWork {
    std::string projectPath;
    std::string imagePath;  // image mode only
    std::string projectFolder;
    std::string projectName;
    std::vector<std::pair<std::string, std::string>> macros;
    std::string log;
    bool error = false;    // a side image, an object or a parameter the project lacks, an internal error
    bool changed = false;  // an object was edited
    bool refusedOption = false;  // an option of the run was refused while parsing
    bool refusedPath = false;
    bool refusedSize = false;
    bool templateFailed = false;
    // With -z: the zoom at which a picture of custom size is framed (the project's own), else 0.
    float framingZoom = 0.0f;
    int templateNumber = -1;
    std::string templateName;  // the name of its template in the collection ("_12"), when one is saved
    // Internal errors shown before this file was opened: one more and the file fails.
    unsigned long internalErrorsBefore = 0;
    // Fonts that could not be made before this file was opened (those are internal errors too).
    unsigned long fontsNotMadeBefore = 0;
    bool templateSaved = false;  // its template went into the template file or its picture into the strip
    // The entries of the load account (by index) this file's log has already named.
    std::set<std::size_t> accountNamed;

    std::string Expand(std::string text) const {
        for (const auto& [name, value] : macros) ReplaceAll(text, name, value);
        return text;
    }
    void AddLine(const std::string& line) { log += "\r\n" + line; }
    bool Failed() const { return error || refusedOption || refusedPath || refusedSize || templateFailed; }
};

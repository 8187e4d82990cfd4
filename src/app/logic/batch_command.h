// What the Batch Processing dialog edits, without the toolkit: the table of batch options it offers,
// the per-object side values with the one wildcard mask among them, and the argument vector (and its
// display and shell forms) built from all of it for the batch engine.
#pragma once

#include <functional>
#include <string>
#include <vector>

inline constexpr int kBatchTextObjectType = 9999;

// One option of the parameter combo. The first character of `option` gives the kind: "!" a flag
// (written alone when its value is not empty), "%" one entry per object, "@" one entry per text object
// (both written with the object suffix), anything else one entry written as it is, then the value.
struct BatchParamRow {
    const char* section;
    const char* key;
    const char* label;
    const char* hint;
    const char* option;
};
const std::vector<BatchParamRow>& BatchParameterTable();

// One entry of the parameter combo: its text, its table row and the object it belongs to (-1 for
// rows that are not per object).
struct BatchParamEntry {
    std::string text;
    int row = 0;
    int object = -1;
};
using BatchTranslateFn =
    std::function<std::string(const std::string& section, const std::string& key, const std::string& def)>;
// The combo's entries in table order, objects in scene order within a row. Object names are added
// (" / name") when the scene holds two objects or more.
std::vector<BatchParamEntry> BuildBatchParamEntries(const BatchTranslateFn& translate,
                                                    const std::vector<int>& objectTypes,
                                                    const std::vector<std::string>& objectNames);

// "" for object 0, "_2" for object 1, ...
std::string BatchObjectSuffix(int object);

struct BatchCommandLine {
    std::vector<std::string> args;  // element 0 the project, then switches and values
    std::string text;               // the display form: quoted program path, " -b", the arguments
    int masks = 0;                  // values holding "*"
};
// The argument vector from the dialog's values. A value list shorter than the entries it should
// cover counts as empty values; a side row without a side id is left out.
BatchCommandLine BuildBatchArgs(const std::string& programPath, const std::string& project,
                                const std::vector<std::vector<std::string>>& sideValues,
                                const std::vector<std::vector<int>>& sideIds, const std::vector<int>& objectTypes,
                                const std::vector<std::string>& paramValues);

// One argument quoted for a POSIX shell: in single quotes, each "'" written as '\''.
std::string ShellQuote(const std::string& argument);
// The line that, pasted into a shell, starts the program with "-b" and exactly `args`.
std::string ShellCommandLine(const std::string& programPath, const std::vector<std::string>& args);

// The macros menu: command id, English text, macro. The first five name the project, the last six
// the current image of an image mask.
struct BatchMacro {
    int command;
    const char* text;
    const char* macro;
};
const std::vector<BatchMacro>& BatchMacros();
inline constexpr int kFirstImageMacroCommand = 32958;

// Inserts `macro` into `value` at `caret` (held to 0 .. length; a negative caret appends). Returns the
// new value; `caret`, when not negative, is moved past the macro.
std::string InsertBatchMacro(const std::string& value, const std::string& macro, int& caret);

// The folder part of a path up to and including its last '/' or '\'; empty without one.
std::string PathFolder(const std::string& path);

// The project the dialog works on, for the mask's defaults.
struct BatchProjectInfo {
    std::string path;             // the project's full path
    std::string imageOutputName;  // the project's image output file name (may be empty)
};

// The dialog's values and its mask. Kind 0 no mask, 1 project mask, 2 image mask; an image mask sits
// at one object's row.
class CBatchModel {
public:
    std::vector<int> objectTypes;
    std::vector<std::vector<std::string>> sideValues;
    std::vector<std::vector<int>> sideIds;
    std::vector<std::string> paramValues;
    std::string project;
    int maskKind = -1;
    int maskObject = -1;
    int maskRow = -1;

    // The file a side (by side id) of an object currently shows; the image mask's shared sides are
    // those showing the same file.
    std::function<std::string(int object, int sideId)> slotFile;

    // Stored settings apply only when they were made for the same object types in the same order;
    // each object's values are cut to the rows it has now (rowCounts) and the parameter values to the
    // combo's entries, so nothing is read past its list. False when they were ignored.
    bool ApplyStored(const std::vector<int>& storedTypes, const std::vector<std::vector<std::string>>& storedSides,
                     const std::vector<std::string>& storedParams, const std::vector<int>& rowCounts,
                     std::size_t paramCount);

    // Where the stored values put the mask: a project text with "*" is a project mask, else the first
    // side value with "*" (objects and rows in order) an image mask. Sets kind, object and row.
    void FindMask();

    // Moves the mask. Kind 2 puts an image mask on `row` of `object`: the row becomes its folder with
    // "*.*" (a value that already holds "*" keeps its pattern), the sides sharing its file refer to the
    // current image, and the result image gets a default name with the image's wildcard part. Leaving
    // an image mask empties every value that refers to the image. Kind 1 makes the project a mask of
    // the project's folder; kind 0 removes any mask.
    void SetMask(int kind, int object, int row, const BatchProjectInfo& info);

    // Whether a value holds "*" (a mask).
    static bool IsMask(const std::string& value) { return value.find('*') != std::string::npos; }

    // The value of a row, empty when it does not exist.
    std::string SideValue(int object, int row) const;
    void SetSideValue(int object, int row, const std::string& value);
    std::string ParamValue(std::size_t entry) const;

    BatchCommandLine Build(const std::string& programPath) const {
        return BuildBatchArgs(programPath, project, sideValues, sideIds, objectTypes, paramValues);
    }
};

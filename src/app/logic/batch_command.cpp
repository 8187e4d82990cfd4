/*
 * Turns the values of the batch dialog into an argument vector, and keeps the model behind those
 * values consistent when its wildcard mask moves. The option table drives both the list of
 * parameter entries and the arguments: parameter values are a flat list matched to entries by
 * position alone, so both walks must visit rows and objects in the same order. CBatchModel expects
 * its object types before stored values are applied; FindMask then derives the mask from those
 * values, and SetMask rewrites them when the user chooses another mask.
 */
#include "app/logic/batch_command.h"

#include <algorithm>
#include <cctype>

const std::vector<BatchParamRow>& BatchParameterTable() {
    // Row order is part of the contract. The result image must stay first, because SetMask writes
    // it as paramValues[0], and moving any row shifts the meaning of parameter values stored by
    // position.
    static const std::vector<BatchParamRow> table = {
        {"Messages", "resultimage", "Result image", "", "-res"},
        {"Messages", "recursivefolderscanning", "Recursive folder scanning", "", "!-r"},
        {"Messages", "samesideimages", "Identical side images for all objects", "", "!-ssi"},
        {"Messages", "objectcolor", "Object color", "RRGGBB", "%-c"},
        {"Model", "1036", "Zoom", "", "-z"},
        {"Shadow", "0", "Shadow", "on|off", "-sh"},
        {"Reflection", "0", "Reflection", "on|off", "-rf"},
        {"Design", "1077", "Background", "RRGGBB", "-bg"},
        {"Messages", "imagesizeincludemargin", "Image size includes margin", "", "!-is"},
        {"Messages", "imagekeepprop", "Keep proportion", "on|off", "-ikp"},
        {"Messages", "imagewidth", "Image width", "px", "-iw"},
        {"Messages", "imageheight", "Image height", "px", "-ih"},
        {"Messages", "imagemargin", "Image margin", "px", "-im"},
        {"Messages", "imagedpi", "Image DPI", "", "-id"},
        {"Messages", "imageformat", "Image format", "png|jpg|gif|bmp|webp", "-if"},
        {"Messages", "imagequality", "Image quality", "1-100", "-iq"},
        {"Messages", "texttoreplace", "Text / Replacement term", "", "@-t"},
        {"Messages", "texttofind", "Search term", "", "@-f"},
    };
    return table;
}

namespace {

// Whether row kind `kind` has an entry for object j.
bool RowCoversObject(char kind, int type) {
    // Both BuildBatchParamEntries and BuildBatchArgs ask this, which keeps their entry counts
    // equal.
    return kind == '%' || (kind == '@' && type == kBatchTextObjectType);
}

bool IsPerObject(char kind) { return kind == '%' || kind == '@'; }

void AppendDisplay(std::string& text, const std::string& value, bool quoteBlanks) {
    text += ' ';
    if (quoteBlanks && value.find(' ') != std::string::npos)
        text += '"' + value + '"';
    else
        text += value;
}

}  // namespace

// With two objects, the second a text object, entries 0 to 2 are the first three rows, 3 and 4 the
// object colors, 5 the zoom, and the last two the text rows of object 1, 19 in all.
std::vector<BatchParamEntry> BuildBatchParamEntries(const BatchTranslateFn& translate,
                                                    const std::vector<int>& objectTypes,
                                                    const std::vector<std::string>& objectNames) {
    std::vector<BatchParamEntry> entries;
    const int n = static_cast<int>(objectTypes.size());
    const auto& table = BatchParameterTable();
    for (int r = 0; r < static_cast<int>(table.size()); ++r) {
        const BatchParamRow& row = table[r];
        const std::string label = translate ? translate(row.section, row.key, row.label) : row.label;
        const std::string hint = row.hint[0] ? std::string(" (") + row.hint + ")" : std::string();
        const char kind = row.option[0];
        if (!IsPerObject(kind)) {
            entries.push_back({label + hint, r, -1});
            continue;
        }
        for (int j = 0; j < n; ++j) {
            if (!RowCoversObject(kind, objectTypes[j])) continue;
            std::string text = label;
            // An object without a name still gets the separator, so its entry stays distinct from
            // a row that is not per object.
            if (n >= 2) text += " / " + (j < static_cast<int>(objectNames.size()) ? objectNames[j] : std::string());
            entries.push_back({text + hint, r, j});
        }
    }
    return entries;
}

std::string BatchObjectSuffix(int object) { return object <= 0 ? std::string() : "_" + std::to_string(object + 1); }

// Builds two forms side by side: args holds the raw values for the engine, text is for display
// only. The "-b" appears in text but not in args. Only the project and the side values count
// towards masks.
BatchCommandLine BuildBatchArgs(const std::string& programPath, const std::string& project,
                                const std::vector<std::vector<std::string>>& sideValues,
                                const std::vector<std::vector<int>>& sideIds, const std::vector<int>& objectTypes,
                                const std::vector<std::string>& paramValues) {
    BatchCommandLine out;
    out.text = "\"" + programPath + "\" -b";
    out.args.push_back(project);
    AppendDisplay(out.text, project, true);
    if (CBatchModel::IsMask(project)) ++out.masks;

    for (int o = 0; o < static_cast<int>(sideValues.size()); ++o) {
        const bool textObject = o < static_cast<int>(objectTypes.size()) && objectTypes[o] == kBatchTextObjectType;
        for (int w = 0; w < static_cast<int>(sideValues[o].size()); ++w) {
            const std::string& v = sideValues[o][w];
            if (v.empty()) continue;
            // A text object's rows are numbered by position and need no side id. Other objects use
            // the id of the row, with id 10 written as 7: on object 1 that gives "-s7_2".
            int k = w;
            if (!textObject) {
                if (o >= static_cast<int>(sideIds.size()) || w >= static_cast<int>(sideIds[o].size())) continue;
                k = sideIds[o][w] == 10 ? 7 : sideIds[o][w];
            }
            const std::string option = "-s" + std::to_string(k) + BatchObjectSuffix(o);
            out.args.push_back(option);
            out.text += " " + option;
            out.args.push_back(v);
            AppendDisplay(out.text, v, true);
            if (CBatchModel::IsMask(v)) ++out.masks;
        }
    }

    std::size_t i = 0;
    // Each call consumes one entry, and a missing one reads as empty. It has to be called once for
    // every entry, even one that is then skipped, or all later values would land on the wrong
    // option.
    auto next = [&]() {
        const std::size_t at = i++;
        return at < paramValues.size() ? paramValues[at] : std::string();
    };
    const int n = static_cast<int>(objectTypes.size());
    for (const BatchParamRow& row : BatchParameterTable()) {
        const char kind = row.option[0];
        if (kind == '!') {
            const std::string value = next();
            // Any text switches the flag on; the value itself is not passed along.
            if (!value.empty()) {
                out.args.push_back(row.option + 1);
                out.text += std::string(" ") + (row.option + 1);
            }
        } else if (IsPerObject(kind)) {
            for (int j = 0; j < n; ++j) {
                if (!RowCoversObject(kind, objectTypes[j])) continue;
                // Taken after the coverage test and before the empty test: an object without an
                // entry must not use up a value, while an empty entry must.
                const std::string value = next();
                if (value.empty()) continue;
                const std::string option = std::string(row.option + 1) + BatchObjectSuffix(j);
                out.args.push_back(option);
                out.args.push_back(value);
                out.text += " " + option;
                AppendDisplay(out.text, value, false);
            }
        } else {
            const std::string value = next();
            if (value.empty()) continue;
            out.args.push_back(row.option);
            out.args.push_back(value);
            out.text += std::string(" ") + row.option;
            AppendDisplay(out.text, value, false);
        }
    }
    return out;
}

// Nothing is expanded inside single quotes, so masks and macros such as "*.lvp" reach the program
// unchanged. An empty argument becomes '' and still counts as one; it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& argument) {
    std::string out = "'";
    for (char c : argument) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ShellCommandLine(const std::string& programPath, const std::vector<std::string>& args) {
    std::string out = ShellQuote(programPath) + " -b";
    for (const std::string& a : args) out += " " + ShellQuote(a);
    return out;
}

// The image macros share the prefix "{IMAGE_", which SetMask searches for when an image mask is
// left, so a new one has to start the same way.
const std::vector<BatchMacro>& BatchMacros() {
    static const std::vector<BatchMacro> macros = {
        {32953, "Project Path", "{PROJECT_PATH}"},
        {32954, "Project File (Without Extension)", "{PROJECT_FILE}"},
        {32955, "Project Path/File", "{PROJECT_PATH_FILE}"},
        {32956, "Project Wildcard Part", "{PROJECT_WILDCARD}"},
        {32957, "Project Path/Wildcard Part", "{PROJECT_PATH_WILDCARD}"},
        {32958, "Image Path", "{IMAGE_PATH}"},
        {32959, "Image File (Without Extension)", "{IMAGE_FILE}"},
        {32960, "Image Extension", "{IMAGE_EXT}"},
        {32961, "Image Path/File", "{IMAGE_PATH_FILE}"},
        {32962, "Image Wildcard Part", "{IMAGE_WILDCARD}"},
        {32963, "Image Path/Wildcard Part", "{IMAGE_PATH_WILDCARD}"},
    };
    return macros;
}

// Inserting "{X}" into "ab" at caret 1 gives "a{X}b" and moves the caret to 4, ready for another
// macro. A caret beyond the end is treated as the end.
std::string InsertBatchMacro(const std::string& value, const std::string& macro, int& caret) {
    if (caret < 0) return value + macro;
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(caret), value.size());
    caret = static_cast<int>(at + macro.size());
    return value.substr(0, at) + macro + value.substr(at);
}

std::string PathFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

std::string FileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder, so "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot);
}

}  // namespace

bool CBatchModel::ApplyStored(const std::vector<int>& storedTypes, const std::vector<std::vector<std::string>>& storedSides,
                              const std::vector<std::string>& storedParams, const std::vector<int>& rowCounts,
                              std::size_t paramCount) {
    // Tested before anything is assigned, so a mismatch leaves the model as it was. The mask
    // fields are not updated here; FindMask does that.
    if (storedTypes != objectTypes) return false;
    sideValues = storedSides;
    // Resizing both cuts and pads: missing objects, rows and parameters become empty values, and a
    // negative row count gives no rows.
    sideValues.resize(objectTypes.size());
    for (std::size_t o = 0; o < sideValues.size(); ++o)
        sideValues[o].resize(o < rowCounts.size() ? static_cast<std::size_t>(std::max(0, rowCounts[o])) : 0);
    paramValues = storedParams;
    paramValues.resize(paramCount);
    return true;
}

// The project is tested first and wins even when a side value also holds "*"; object and row then
// stay -1. With sides {"a.png", "b*.png"} and {"c*.png"} the mask is object 0, row 1.
void CBatchModel::FindMask() {
    maskObject = maskRow = -1;
    if (!project.empty() && IsMask(project)) {
        maskKind = 1;
        return;
    }
    for (int o = 0; o < static_cast<int>(sideValues.size()); ++o)
        for (int r = 0; r < static_cast<int>(sideValues[o].size()); ++r)
            if (IsMask(sideValues[o][r])) {
                maskKind = 2;
                maskObject = o;
                maskRow = r;
                return;
            }
    maskKind = 0;
}

std::string CBatchModel::SideValue(int object, int row) const {
    if (object < 0 || row < 0 || object >= static_cast<int>(sideValues.size()) ||
        row >= static_cast<int>(sideValues[object].size()))
        return std::string();
    return sideValues[object][row];
}

// Writing to a row that does not exist is ignored, which lets SetMask pass on its object and row
// unchecked.
void CBatchModel::SetSideValue(int object, int row, const std::string& value) {
    if (object < 0 || row < 0 || object >= static_cast<int>(sideValues.size()) ||
        row >= static_cast<int>(sideValues[object].size()))
        return;
    sideValues[object][row] = value;
}

std::string CBatchModel::ParamValue(std::size_t entry) const {
    return entry < paramValues.size() ? paramValues[entry] : std::string();
}

// Works in a fixed order: clear what belonged to the old image mask, fill in the new one, then
// record the new place. The first two steps need the old maskObject and maskRow, so these must not
// be overwritten earlier.
void CBatchModel::SetMask(int kind, int object, int row, const BatchProjectInfo& info) {
    const bool hadImageMask = maskObject >= 0 && maskRow >= 0;
    // Choosing the row that already carries the mask keeps its side values untouched.
    const bool same = kind == 2 && object == maskObject && row == maskRow;
    if (hadImageMask && !same) {
        // The old row is emptied only while it still holds a mask; a plain path typed there since
        // then stays.
        if (IsMask(SideValue(maskObject, maskRow))) SetSideValue(maskObject, maskRow, std::string());
        for (auto& values : sideValues)
            for (std::string& v : values)
                if (v.find("{IMAGE_") != std::string::npos) v.clear();
    }
    if (kind == 2 && !same) {
        const std::string text = SideValue(object, row);
        if (text.empty())
            SetSideValue(object, row, PathFolder(info.path) + "*.*");
        else if (!IsMask(text))
            SetSideValue(object, row, PathFolder(text) + "*.*");
        const int id = object >= 0 && object < static_cast<int>(sideIds.size()) &&
                               row >= 0 && row < static_cast<int>(sideIds[object].size())
                           ? sideIds[object][row]
                           : -1;
        const std::string maskFile = slotFile && id >= 0 ? slotFile(object, id) : std::string();
        // Without this test, sides that show no file would match each other and all be tied to the
        // mask.
        if (!maskFile.empty()) {
            for (int o = 0; o < static_cast<int>(sideValues.size()); ++o)
                for (int r = 0; r < static_cast<int>(sideValues[o].size()); ++r) {
                    // The mask row shows the same file by definition and must keep its pattern.
                    if (o == object && r == row) continue;
                    if (o >= static_cast<int>(sideIds.size()) || r >= static_cast<int>(sideIds[o].size())) continue;
                    if (slotFile(o, sideIds[o][r]) == maskFile)
                        sideValues[o][r] = "{IMAGE_PATH_FILE}{IMAGE_EXT}";
                }
        }
    }
    if (kind == 2) {
        maskObject = object;
        maskRow = row;
    } else {
        maskObject = maskRow = -1;
    }
    // The branches below write entry 0, the result image, which must exist even when no parameters
    // have been set.
    if (paramValues.empty()) paramValues.resize(1);
    if (kind == 1) {
        project = PathFolder(info.path) + "*.lvp";
        paramValues[0].clear();
    } else if (kind == 0) {
        project = info.path;
        paramValues[0].clear();
    } else if (kind == 2) {
        project = info.path;
        // A result name that already uses a macro is kept, any other is replaced. With the output
        // name "out.jpg" it becomes "{PROJECT_PATH}{IMAGE_WILDCARD}_result.jpg"; without an output
        // name the extension is ".png".
        if (paramValues[0].find('{') == std::string::npos) {
            std::string ext = FileExtension(info.imageOutputName.empty() ? std::string("new.png") : info.imageOutputName);
            paramValues[0] = "{PROJECT_PATH}{IMAGE_WILDCARD}_result" + ext;
        }
    }
    maskKind = kind;
}

#include "document/path_macros.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/load_account.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "platform/message_sink.h"

std::string GetProgramFolder() {
    return CPathParts(GetProgramPath()).GetFolder();
}

namespace {

const char* const kMacros[] = {"<DAT_FOLDER>", "<TEX_FOLDER>", "<PRJ_FOLDER>", "<EXE_FOLDER>"};

// A drive letter ("C:") or a network share (two backslashes) at the start: a Windows path, whoever wrote it.
bool HasWindowsRoot(const std::string& path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// The length of the folder macro `path` starts with; 0 when it starts with none.
std::size_t LeadingMacro(const std::string& path) {
    for (const char* macro : kMacros)
        if (path.starts_with(macro)) return std::strlen(macro);
    return 0;
}

// Whether a stored value (a path mapped to '/') is a relative file path: not absolute, no macro, and
// none of the values that stand where a path may: a colour token or a gradient ("<COLOR_...>",
// "<GRADIENT_...>"), a model's texture ("*name") or a composed picture without a base (";overlay;mask").
bool IsRelativeStoredPath(const std::string& path) {
    if (path.empty() || HasWindowsRoot(path)) return false;
    return path[0] != '/' && path[0] != '<' && path[0] != '*' && path[0] != ';';
}

}  // namespace

bool IsWindowsStoredPath(const std::string& path) {
    return HasWindowsRoot(path) || path.find('/') == std::string::npos;
}

std::string MapStoredPath(const std::string& path) {
    std::string mapped = path;
    if (!IsWindowsStoredPath(mapped)) return mapped;
    for (char& c : mapped)
        if (c == '\\') c = '/';
    return mapped;
}

namespace {

// A path that names a folder of the program (data, textures, program) must stay inside that folder:
// what follows the macro may not be absolute or climb out with "..", whatever the stored file says.
// The project folder is the user's own: pictures beside it ("../wood.png") are as good as any path.
bool LeavesMacroFolder(const std::string& path) {
    for (const char* macro : kMacros) {
        if (std::strcmp(macro, "<PRJ_FOLDER>") == 0) continue;
        const std::size_t at = path.find(macro);
        if (at == std::string::npos) continue;
        // The part inside the folder ends where an archive entry name begins.
        std::string rest = path.substr(at + std::strlen(macro));
        rest = rest.substr(0, rest.find('|'));
        if (!rest.empty() && rest[0] == '/') return true;
        int depth = 0;
        for (std::size_t start = 0; start <= rest.size();) {
            const std::size_t slash = std::min(rest.find('/', start), rest.size());
            const std::string part = rest.substr(start, slash - start);
            if (part == "..") {
                if (--depth < 0) return true;
            } else if (!part.empty() && part != ".") {
                ++depth;
            }
            start = slash + 1;
        }
    }
    return false;
}

}  // namespace

std::string InsertPathMacros(bool toMacros, const std::string& path, const std::string& projectFolder) {
    if (path.empty()) return path;
    std::string result = path;
    if (result.size() > 1 && result[1] == ':')
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    const std::string programFolder = GetProgramFolder();
    if (toMacros) {
        // The longer folder goes first, so that a project kept inside the data folder (or the data
        // folder inside a project folder) is named by the folder closest to the file.
        if (g_DataFolder.size() > projectFolder.size()) {
            ReplaceAll(result, g_DataFolder, "<DAT_FOLDER>");
            ReplaceAll(result, g_TexturesFolder, "<TEX_FOLDER>");
            ReplaceAll(result, projectFolder, "<PRJ_FOLDER>");
        } else {
            ReplaceAll(result, projectFolder, "<PRJ_FOLDER>");
            ReplaceAll(result, g_DataFolder, "<DAT_FOLDER>");
            ReplaceAll(result, g_TexturesFolder, "<TEX_FOLDER>");
        }
        ReplaceAll(result, programFolder, "<EXE_FOLDER>");
        // A Linux file name may hold a backslash. Where nothing else in the stored path would show it
        // written here, "./" after its macro (or at its start) does, so that it is read back as the same
        // file, not as a Windows path; Windows reads the path as the same file too.
        if (result.find('\\') != std::string::npos && result.find('/') == std::string::npos &&
            !HasWindowsRoot(result))
            result.insert(LeadingMacro(result), "./");
        return result;
    }
    result = MapStoredPath(result);
    // The "./" that marks a path written here is dropped again after its macro.
    if (const std::size_t macro = LeadingMacro(result); macro && result.compare(macro, 2, "./") == 0)
        result.erase(macro, 2);
    // A relative path names a file beside the project, wherever the process runs (an undo state, with
    // no project folder, holds real paths).
    if (!projectFolder.empty() && IsRelativeStoredPath(result)) result.insert(0, projectFolder);
    if (LeavesMacroFolder(result)) {
        LogLine("Refused: the stored path " + path + " leaves the folder it names");
        // What the path names is not loaded: the project read is not the one stored, so it fails.
        g_LoadAccount.Add(CLoadFailure::kPicture, path,
                          g_Language.TranslateText("Messages", "pathleavesfolder",
                                                   "the stored path leaves the program folder it names"));
        return std::string();
    }
    if (!g_DataFolder.empty()) ReplaceAll(result, "<DAT_FOLDER>", g_DataFolder);
    if (!g_TexturesFolder.empty()) ReplaceAll(result, "<TEX_FOLDER>", g_TexturesFolder);
    if (!projectFolder.empty()) ReplaceAll(result, "<PRJ_FOLDER>", projectFolder);
    if (!programFolder.empty()) ReplaceAll(result, "<EXE_FOLDER>", programFolder);
    return result;
}

std::string ExpandPathMacros(const std::string& path) {
    std::string result = path;
    ReplaceAll(result, "{PRJ_FOLDER}", "<PRJ_FOLDER>");
    ReplaceAll(result, "{DAT_FOLDER}", "<DAT_FOLDER>");
    ReplaceAll(result, "{EXE_FOLDER}", "<EXE_FOLDER>");
    if (result.find("<DAT_FOLDER>") == std::string::npos || result.find('|') != std::string::npos) return result;
    const std::size_t hash = result.find('#');
    const std::size_t png = result.find(".png");
    const bool insideArchive = hash != std::string::npos && png != std::string::npos && png >= hash;
    if (!insideArchive) ReplaceAll(result, "<DAT_FOLDER>", "<TEX_FOLDER>");
    if (hash != std::string::npos && hash > 0) ReplaceAll(result, ".dat#", ".dat|");
    return result;
}

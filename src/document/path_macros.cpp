#include "document/path_macros.h"

#include <cctype>

#include "foundation/data_folder.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"

std::string GetProgramFolder() {
    return CPathParts(GetProgramPath()).GetFolder();
}

std::string MapStoredPath(const std::string& path) {
    std::string mapped = path;
    for (char& c : mapped)
        if (c == '\\') c = '/';
    return mapped;
}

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
        return result;
    }
    result = MapStoredPath(result);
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

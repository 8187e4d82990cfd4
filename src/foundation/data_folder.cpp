#include "foundation/data_folder.h"

#include <cstdlib>

#include "foundation/path_parts.h"

std::string g_DataFolder;
std::string g_TexturesFolder;

void InitDataFolders(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (const char* env = std::getenv("LUMIVEX_DATA"); env && *env) {
        g_DataFolder = env;
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
    } else if (FileExists(folder + "Data_lvx/")) {
        g_DataFolder = folder + "Data_lvx/";
    } else {
        // Not tested for existence: a missing folder shows up as a missing models.dat later.
        g_DataFolder = folder + "Data/";
    }
    g_TexturesFolder = folder + "Textures/";
}

// The folders the shipped data is read from. Start-up fixes them once, before any scene exists; the
// catalogue, texture composition and templates put g_DataFolder in front of the names they open.
#pragma once

#include <string>

// The data folder with its trailing '/': the program's folder + "Data_lvx/" when that folder exists,
// else + "Data/". The environment variable LUMIVEX_DATA overrides it (tests, packaged installs).
extern std::string g_DataFolder;
// The program's folder + "Textures/".
extern std::string g_TexturesFolder;

// Sets both globals for a program living in `programFolder` (with its trailing separator).
void InitDataFolders(const std::string& programFolder);

// The profile's sub-keys below the program's settings root: the pages keep their presets as one key
// each ("Section\name") and list, save and delete them through these.
#pragma once

#include <string>
#include <vector>

// True for a preset key "Section\name": no empty part (so no leading, trailing or doubled "\"), at
// least two parts, and no "..".
bool IsPresetKeyName(const std::string& subKey);

// Deletes a key below the program's registry root with everything under it. An empty name, or one that
// would address a whole section rather than one preset below it, is refused. True when deleted.
bool DeleteProfileSubKey(const std::string& subKey);

// Appends the names of the sub-keys of the program's registry key named by section.
void EnumProfileSubKeys(const std::string& section, std::vector<std::string>& names);

// Small services of the application shell that several windows call: version comparison for the
// update check, web addresses with their language and campaign keys, the online help address, and the
// profile sub-keys that hold the pages' presets. Toolkit-free.
#pragma once

#include <string>
#include <vector>

// The program-wide test switch ("-test" as the first argument): web pages go to the maker's test site
// and CompareVersions always reports a newer version.
extern bool g_TestMode;

// 1 when `running` is older than `latest`, -1 when newer, 0 when equal (fields major.minor.patch; a
// running version ending in " beta" counts as one less than its release).
int CompareVersions(const std::string& latest, const std::string& running);

// The address with its language placeholder "$LNG" filled and, when content is not empty, the campaign
// keys appended.
std::string DecorateWebUrl(const std::string& address, const std::string& content);

// Opens an http or https address in the web browser (decorated first); anything else is refused.
// True when the browser was started.
bool OpenWebUrl(const std::string& address, const std::string& content);

// The online help address of a topic ("index.html" when empty), before decoration.
std::string BuildHelpAddress(const std::string& topic);

// Deletes a key below the program's registry root with everything under it. An empty name, or one that
// would address a whole section rather than one preset below it, is refused. True when deleted.
bool DeleteProfileSubKey(const std::string& subKey);

// Appends the names of the sub-keys of the program's registry key named by section.
void EnumProfileSubKeys(const std::string& section, std::vector<std::string>& names);

// The scale bucket of the DPI-sized image strips: the largest of 100, 125, 150, 175, 200 not above
// percent (100 below that).
int ScaleBucket(int percent);

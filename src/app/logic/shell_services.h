// Small services of the application shell that several windows call: version comparison for the
// update check, web addresses with their language and campaign keys, the online help address and the
// DPI-sized image strips. Toolkit-free.
#pragma once

#include <string>
#include <vector>

// The presets' sub-keys (IsPresetKeyName, DeleteProfileSubKey, EnumProfileSubKeys) live below the pages.
#include "foundation/profile_keys.h"

// The program-wide test switch ("-test" as the first argument): web pages go to the maker's test site
// and CompareVersions always reports a newer version.
extern bool g_TestMode;

// 1 when `running` is older than `latest`, -1 when newer, 0 when equal (fields major.minor.patch; a
// running version ending in " beta" counts as one less than its release). Each field is read as its
// leading decimal digits (none: 0) and held to at most kMaxVersionField, so no string from the network
// can overflow the comparison.
int CompareVersions(const std::string& latest, const std::string& running);
inline constexpr long long kMaxVersionField = 99999999;

// The maker's web site (profile string "Web site" of the root section, default kDefaultWebSite), with
// no slash at the end. The pages' addresses are this followed by "$LNG" and their path.
inline constexpr const char* kDefaultWebSite = "https://www.tellivar.example";
std::string GetWebSiteAddress();

// The address with its language placeholder "$LNG" filled and, when content is not empty, the campaign
// keys appended.
std::string DecorateWebUrl(const std::string& address, const std::string& content);

// The address OpenWebUrl hands to the browser: the "Support url" override for the support page,
// decorated, moved to the test site under the test switch. Empty when the result is not an http or https
// address (such an address is never opened).
std::string PrepareWebUrl(const std::string& address, const std::string& content);

// True for "http://" or "https://" (either case) followed by at least one character.
bool IsWebAddress(const std::string& address);

// Opens an http or https address in the web browser (decorated first); anything else is refused.
// True when the browser was started.
bool OpenWebUrl(const std::string& address, const std::string& content);

// What starts the browser: by default the process launcher with the argument vector
// {"xdg-open", address}. Tests put a recorder in its place; null restores the default.
using WebBrowserStarter = bool (*)(const std::vector<std::string>& argv);
void SetWebBrowserStarter(WebBrowserStarter starter);

// Opens a page shipped with the program (a local file) in the web browser, through the same starter.
bool OpenLocalPage(const std::string& path);

// The online help address of a topic ("index.html" when empty), before decoration.
std::string BuildHelpAddress(const std::string& topic);


// The scale bucket of the DPI-sized image strips: the largest of 100, 125, 150, 175, 200 not above
// percent (100 below that).
int ScaleBucket(int percent);

// The image of the strip for a scale: g_DataFolder + prefix + ScaleBucket(percent) + "." + extension
// (the prefix may name an archive entry, as in "models.dat|models_").
std::string ScaledImageName(int percent, const std::string& prefix, const std::string& extension);

#include "app/logic/shell_services.h"

// Placeholder bodies; the real services replace them.
bool g_TestMode = false;

int CompareVersions(const std::string&, const std::string&) { return 0; }
std::string DecorateWebUrl(const std::string& address, const std::string&) { return address; }
bool OpenWebUrl(const std::string&, const std::string&) { return false; }
std::string BuildHelpAddress(const std::string& topic) { return topic; }
bool DeleteProfileSubKey(const std::string&) { return false; }
void EnumProfileSubKeys(const std::string&, std::vector<std::string>&) {}
int ScaleBucket(int percent) { return percent < 125 ? 100 : percent; }

// Imports the shipped default settings (the registry script "_lumivex_settings.reg" in models.dat) into
// the settings store on a first run or after a version change.
#pragma once

#include <string>

// Imports the script from g_DataFolder + "models.dat|_lumivex_settings.reg". Sections may name only the
// program's own root below the current user; every other section is skipped with a log line. "Version"
// is written once the import has been attempted, so a partly failed import does not overwrite the
// user's settings again at every start. Returns false when any section or value failed (logged).
bool ImportDefaultSettings();
// The same for a script given as text (tests, tools).
bool ImportDefaultSettingsText(const std::string& scriptText);

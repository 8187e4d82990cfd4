// The desktop's base folders ($XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_RUNTIME_DIR, $XDG_DATA_DIRS, ...),
// read in one place so that every reader follows the same rule: a value that is not an absolute path is
// ignored, and the folder falls back to its default, as if the variable were not set.
#pragma once

#include <string>
#include <vector>

// The variable's value when it is an absolute path; "" when it is unset, empty or relative.
std::string XdgDir(const char* variable);

// XdgDir(variable), else $HOME + "/" + underHome (".config", ".local/state", ...); "" when neither
// gives a folder.
std::string XdgHomeDir(const char* variable, const std::string& underHome);

// The absolute entries of a colon-separated list ($XDG_DATA_DIRS, $XDG_CONFIG_DIRS), in order; the
// colon-separated `defaults` when the variable is unset or empty. Relative entries are left out.
std::vector<std::string> XdgDirList(const char* variable, const std::string& defaults);

// Makes the process's own environment follow the same rule, for the libraries it loads (Mesa keeps its
// shader cache under $XDG_CACHE_HOME, the toolkit reads the others): a base-folder variable whose value
// is not an absolute path is removed, and a folder list keeps only its absolute entries (removed when
// none is left). Call first thing, before any library reads them or a thread starts.
void DropRelativeXdgVariables();

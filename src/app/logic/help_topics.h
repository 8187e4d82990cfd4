// The help pages: which page a help request opens, and where the shipped page of that topic lies.
// Toolkit-free.
#pragma once

#include <string>

// Dialogs ask for help with this bit plus their template number.
inline constexpr unsigned kDialogHelpBase = 0x20000;
// The help command of a context request (the other commands open the index).
inline constexpr unsigned kHelpContext = 1;

struct SHelpTopic {
    std::string page;     // "index.html", "save-image.html", ...
    std::string context;  // "dialog" or "main_menu": the link's source
};

// The page and context of a help request (help data, help command).
SHelpTopic HelpTopicForRequest(unsigned data, unsigned command);

// The shipped page of a topic: <dataFolder>help/<suffix>/<topic> when the language has its own pages,
// else <dataFolder>help/<topic>; "" when neither exists or the topic is not a plain page name.
std::string LocalHelpPage(const std::string& dataFolder, const std::string& languageSuffix,
                          const std::string& topic);

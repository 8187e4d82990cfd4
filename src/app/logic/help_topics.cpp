/*
 * Turns a help request into a page name with HelpTopicForRequest, and a page name into a file path
 * with LocalHelpPage, where an empty path means that no local page was found.
 */
#include "app/logic/help_topics.h"

#include <filesystem>

namespace {

// Only a page name of this folder: no separators, no parent references.
bool IsPlainPageName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    return name != "." && name != "..";
}

}  // namespace

SHelpTopic HelpTopicForRequest(unsigned data, unsigned command) {
    // The context depends on the dialog bit alone, so a request with that bit and another command
    // still reports "dialog" although it opens the index.
    SHelpTopic topic{"index.html", (data & kDialogHelpBase) ? "dialog" : "main_menu"};
    if (command != kHelpContext) return topic;
    switch (data) {
        case kDialogHelpBase + 141:  // Save Image
        case kDialogHelpBase + 299:  // image options
            topic.page = "save-image.html";
            break;
        case kDialogHelpBase + 193:  // Save Animation
        case kDialogHelpBase + 195:  // animation options
            topic.page = "save-animation.html";
            break;
        case kDialogHelpBase + 316:  // recommended size
            topic.page = "recommended-sizes.html";
            break;
        case kDialogHelpBase + 321:  // Batch Processing
            topic.page = "batch-processing.html";
            break;
        default:
            break;
    }
    return topic;
}

std::string LocalHelpPage(const std::string& dataFolder, const std::string& languageSuffix,
                          const std::string& topic) {
    const std::string page = topic.empty() ? std::string("index.html") : topic;
    if (!IsPlainPageName(page)) return {};
    std::error_code error;
    // The fallback works page by page: a language folder that lacks this page, or a suffix that is
    // no plain name, leads to the shared page. The error_code overload gives false for a missing
    // file instead of throwing.
    if (!languageSuffix.empty() && IsPlainPageName(languageSuffix)) {
        const std::string own = dataFolder + "help/" + languageSuffix + "/" + page;
        if (std::filesystem::is_regular_file(own, error)) return own;
    }
    const std::string shared = dataFolder + "help/" + page;
    if (std::filesystem::is_regular_file(shared, error)) return shared;
    return {};
}

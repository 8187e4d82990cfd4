// Small rules of the main window that need no toolkit: the command-line dispatch of start-up, the zoom
// step of the mouse wheel, the profile's frame rate text, the edition test and message formatting.
#pragma once

#include <string>
#include <vector>

// FormatNumberInText and FormatStringInText live with the other string helpers.
#include "foundation/string_conversions.h"
// MessageTranslator and WriteErrorReason come from the output layer, shared with the batch.
#include "output/write_error_reason.h"

// What start-up does with the program's first argument.
struct CStartupDispatch {
    enum Kind {
        kNone,     // no argument (or an empty one): the welcome screen may follow
        kTest,     // "-test": test mode
        kBatch,    // "-b": the batch runs before the window is shown
        kIgnored,  // "--anything": read elsewhere
        kOpen,     // a project file or folder
    };
    Kind kind = kNone;
    std::string path;                    // kOpen
    std::vector<std::string> batchArgs;  // kBatch: the arguments after "-b", options lower-cased
};
// args[0] is the program; the rest are its arguments. The batch list ends at the first empty argument.
CStartupDispatch DispatchStartupArguments(const std::vector<std::string>& args);

// The relative zoom change of a wheel rotation: delta / 20, truncated towards zero.
int WheelZoomStep(int wheelDelta);

// "Default frame rate" of the profile: a decimal number; text that is no number gives 0.
float ParseFrameRate(const std::string& text);

// The Japanese edition: a version text ending in "JE", or exactly one installed language whose name holds
// "japanese" in any letter case.
bool IsJapaneseEdition(const std::string& version, const std::vector<std::string>& languageNames);

// The text with "{PRODUCT_NAME}" and "{VERSION}" filled in with the product's name and version.
std::string FillProductPlaceholders(std::string text);

// The one box for a project that LoadProject did not open: what is wrong, a blank line and the file.
// Empty when the loader has shown its own box already (1: the render could not be stopped; 2: the file
// is missing or is no project; 6: its counts are out of range), so that a failed open never shows two.
std::string ProjectNotOpenedText(int result, const std::string& path, MessageTranslator translate);

// "Sorry, can't save your project ...!" for the file name, followed by the reason when there is one.
std::string ProjectNotSavedText(const std::string& fileName, int error, MessageTranslator translate);

// The batch run's log lines: texts of the "Messages" section in the user's language with their "%s"
// filled, and the reasons for a failed write that several stages of the run name alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// A text of the "Messages" section in the user's language, `text` its English default.
std::string BatchMessage(const char* key, const char* text);

// A translated log line with its "%s" filled in order; a value is never read as a format itself.
std::string BatchMessageWith(const char* key, const char* text, std::initializer_list<std::string> values);

// "RRGGBB" of a colour 0xAARRGGBB, as the colour option takes it.
std::string ColourHex(std::uint32_t colour);

// "Could not save image" with the system's reason for the last failed write, when there is one.
std::string ImageNotSavedLine(const std::string& path);

// Why a settings file (a template collection) was not written, from UpdateIniFileLocked's reason.
std::string CollectionProblem(int error);

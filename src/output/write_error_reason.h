// The reason the system gave for a failed write, in words for the user: shared by the window's save
// boxes and the batch log.
#pragma once

#include <string>

// A message's text in the program's language: section "Messages", `key`, with the English default.
using MessageTranslator = std::string (*)(const char* key, const char* english);

// The reason the system gave for a failed write (an errno value) in words for the user: the common
// ones in the program's language, any other as the system words it; empty for 0.
std::string WriteErrorReason(int error, MessageTranslator translate);

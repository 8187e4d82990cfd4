// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks), used where bytes travel as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const void* bytes, std::size_t length);
std::string Base64EncodeString(std::string_view text);

// Helpers of the SVG `image` element: Base64 of embedded PNG pictures and the resolution of linked
// picture names against the picture's own folder or archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Standard Base64 (length a multiple of 4, "=" padding); empty when the text is not valid.
std::vector<uint8_t> DecodeSvgBase64(const std::string& text);

// The path of a linked picture, relative to the SVG file `sourceName` (a plain path or
// "archive|entry"). Empty (refused) for absolute names, names with "..", URLs, archive names and
// pictures without a source.
std::string ResolveSvgLinkedImage(const std::string& sourceName, const std::string& href);

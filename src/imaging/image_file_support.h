// Helpers shared by the image file readers and writers: the size limits every reader enforces,
// the combined archive-entry names and whole-file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_read.h"

// Largest picture any reader accepts: 16384 pixels per side and at most 1 GiB of 32-bit pixels.
constexpr int kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

// True when a picture of width x height may be allocated (both sides positive and within limits).
bool IsAcceptableImageSize(int64_t width, int64_t height);

// Splits "archive|entry" (or "archive#entry" when there is no bar) into its two halves. The sign
// must stand after the first character; a name without one is a plain path (false).
bool SplitArchiveEntryName(const std::string& path, std::string& archive, std::string& entry);

// Reads one archive entry named by a combined name. False when the name is no entry name or the
// archive or the entry is missing.
bool ReadArchiveEntryBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Reads a whole regular file of at most kMaxImageFileBytes. False when it cannot be opened or read,
// is no regular file (a FIFO, a device) or is larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

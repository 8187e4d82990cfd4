// The archive's LZ codec: 16-bit flag words followed by literals and matches of up to 256 bytes at
// distances of up to 8192. Entries stored with the compressed flag alone use it. The encoder's
// choices are fixed so that its output matches the archives already written.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

// Appends the stream for `size` bytes to `out`; returns the number of bytes appended.
size_t LzCompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out);
// Compresses the whole input; the number of bytes written, or -1 when a write fails.
long long LzCompress(std::istream& in, std::ostream& out);

// Decodes one stream from the `size` bytes at `data` into `out` (replacing its contents). False when
// the stream is damaged or truncated, or would decode to more than `maxSize` bytes. State lives in a
// per-call object, so streams may be decoded on several threads at once.
bool LzDecompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out, size_t maxSize);

// The archive's block-sort codec: run-length pairs, a sort of the block's cyclic rotations,
// move-to-front with bijective zero runs, and an adaptive multiplication-based range coder with
// 26-bit registers. Directories, solid blocks and every entry the program writes use it; all the
// constants are part of the stored format.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <vector>

// Appends a stream (header "ResJ", 900000-byte blocks) for `size` bytes to `out`.
void BlockSortCompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out);
// Compresses the whole input into `out`; false when the input cannot be read or a write fails.
bool BlockSortCompress(std::istream& in, std::ostream& out);

// Decodes one stream (header "Res" + 'A'+k or "BZ0" + digit) from the `size` bytes at `data` into
// `out` (replacing its contents). False for a bad header or a damaged or truncated stream, or when it
// would decode to more than `maxSize` bytes; the program goes on either way. State lives in a
// per-call object, so streams may be decoded on several threads at once.
bool BlockSortDecompress(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                         size_t maxSize);

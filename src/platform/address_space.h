// Whether the process can still take a block of address space of a given size. Under an address-space
// limit (ulimit -v) the software rasteriser aborts or crashes when it cannot map the memory it compiles
// a shader into; drawing code asks here first.
#pragma once

#include <cstddef>

// True when `bytes` of address space can be reserved now (nothing is kept or touched). Without a
// limit on the address space the answer is always true.
bool AddressSpaceAvailable(std::size_t bytes);

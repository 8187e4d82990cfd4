#include "platform/address_space.h"

#include <sys/mman.h>
#include <sys/resource.h>

bool AddressSpaceAvailable(std::size_t bytes) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    if (bytes == 0) return true;
    // An inaccessible, unreserved mapping costs no memory but counts against the limit.
    void* block = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    munmap(block, bytes);
    return true;
}

// The rewrite of OBJ object lines reads any bytes within bounds and changes nothing but the first
// letter of object lines; a rewritten file holds group lines, so it is never rewritten again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/model/import/obj_object_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    const std::size_t rewritten = RewriteObjObjectLines(bytes, 1);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == data[i]) continue;
        if (data[i] != 'o' || bytes[i] != 'g') std::abort();
        ++changed;
    }
    if (changed != rewritten) std::abort();
    if (rewritten && RewriteObjObjectLines(bytes, 1) != 0) std::abort();
    return 0;
}

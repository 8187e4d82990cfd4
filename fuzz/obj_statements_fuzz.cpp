// The scan of an OBJ file's statements reads any bytes within bounds; what it counts and names stays
// within the file: no more unusable lines than lines, the first of them among them, and every material
// library name a name: not empty, on one line, without blanks around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/model/import/obj_statements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CObjStatements scan = ScanObjStatements(data, size);
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n' || data[i] == '\r' || data[i] == '\0' || data[i] == '\f') ++lineEnds;
    if (scan.unusableLines > lineEnds + 1) std::abort();
    if ((scan.unusableLines == 0) != (scan.firstUnusableLine == 0)) std::abort();
    if (scan.firstUnusableLine > lineEnds + 1) std::abort();
    for (const std::string_view name : scan.materialLibraries) {
        if (name.empty() || name.find_first_of(std::string_view("\r\n\f\0", 4)) != std::string_view::npos) std::abort();
        if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t') std::abort();
    }
    return 0;
}

// The look at glTF files before import reads any bytes: as binary glTF, as JSON text, or not at all,
// without reading out of bounds, without recursion, and with a reason for every refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/model/import/gltf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CGltfCheck file = CheckGltfFile(data, size);
    if (file.Refused() == file.m_message.empty()) std::abort();
    // The same bytes as bare JSON text.
    const CGltfCheck text = CheckGltfJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text.Refused() == text.m_message.empty()) std::abort();
    // Text that opens an object at once is read the same either way.
    if (size > 0 && data[0] == '{' && (file.m_outcome != text.m_outcome || file.m_message != text.m_message))
        std::abort();
    return 0;
}

// Fuzz target: the TIFF reader, including the raw CMYK sample path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../data/tools/cmyk_profile_model.h"
#include "imaging/dib.h"
#include "imaging/image_files.h"

// With a CMYK profile set, CMYK data goes through Little CMS instead of the plain formula.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cmsHPROFILE profile = cmyk_model::BuildProfile();
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        std::vector<uint8_t> bytes(size);
        if (cmsSaveProfileToMem(profile, bytes.data(), &size)) SetCmykProfile(bytes.data(), size);
    }
    if (profile) cmsCloseProfile(profile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDib image;
    ReadTiffMemory(image, data, size, true);
    return 0;
}

// Writes the shipped CMYK colour profile (models_cmyk.icc) to the path given as the only argument.
#include <cstdio>

#include "cmyk_profile_model.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.icc\n", argv[0]);
        return 2;
    }
    cmsHPROFILE profile = cmyk_model::BuildProfile();
    if (!profile) {
        std::fprintf(stderr, "make_cmyk_profile: the profile could not be built\n");
        return 1;
    }
    bool ok = cmsSaveProfileToFile(profile, argv[1]) != 0;
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "make_cmyk_profile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

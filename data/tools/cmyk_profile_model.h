// The CMYK colour profile shipped in models.dat as "models_cmyk.icc": a plain CMYK printing model
// with grey-component replacement (black generation) and a 300 % total ink limit, built with
// Little CMS. Used by the build-time generator and by the imaging tests.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace cmyk_model {

struct Cargo {
    cmsHTRANSFORM labToRgb;
    cmsHTRANSFORM rgbToLab;
};

constexpr double kInkLimit = 3.0;      // 300 % of total coverage
constexpr double kBlackStart = 0.25;   // grey component below this is left to C, M and Y
constexpr double kBlackAmount = 0.85;  // share of the grey component taken over by black

// Device CMYK to sRGB: each ink absorbs its complementary primary, black absorbs all three.
inline void CmykToRgb(const double cmyk[4], double rgb[3]) {
    for (int i = 0; i < 3; ++i) rgb[i] = (1.0 - cmyk[i]) * (1.0 - cmyk[3]);
}

// sRGB to device CMYK with black generation, under-colour removal and the ink limit.
inline void RgbToCmyk(const double rgb[3], double cmyk[4]) {
    double c = 1.0 - std::clamp(rgb[0], 0.0, 1.0);
    double m = 1.0 - std::clamp(rgb[1], 0.0, 1.0);
    double y = 1.0 - std::clamp(rgb[2], 0.0, 1.0);
    double grey = std::min({c, m, y});
    double k = grey <= kBlackStart ? 0.0 : kBlackAmount * (grey - kBlackStart) / (1.0 - kBlackStart);
    if (grey >= 0.999) k = 1.0;
    // Remove what black now carries; the inks keep the rest of their coverage.
    if (k < 1.0) {
        c = (c - k) / (1.0 - k);
        m = (m - k) / (1.0 - k);
        y = (y - k) / (1.0 - k);
    } else {
        c = m = y = 0.0;
    }
    double total = c + m + y + k;
    if (total > kInkLimit && c + m + y > 0) {
        double scale = (kInkLimit - k) / (c + m + y);
        c *= scale;
        m *= scale;
        y *= scale;
    }
    cmyk[0] = std::clamp(c, 0.0, 1.0);
    cmyk[1] = std::clamp(m, 0.0, 1.0);
    cmyk[2] = std::clamp(y, 0.0, 1.0);
    cmyk[3] = std::clamp(k, 0.0, 1.0);
}

inline int LabToCmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    auto* p = static_cast<Cargo*>(cargo);
    double rgb[3], cmyk[4];
    cmsDoTransform(p->labToRgb, in, rgb, 1);
    RgbToCmyk(rgb, cmyk);
    for (int i = 0; i < 4; ++i) out[i] = cmsUInt16Number(std::lround(cmyk[i] * 65535.0));
    return 1;
}

inline int CmykToLabSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    auto* p = static_cast<Cargo*>(cargo);
    double cmyk[4], rgb[3];
    for (int i = 0; i < 4; ++i) cmyk[i] = in[i] / 65535.0;
    CmykToRgb(cmyk, rgb);
    cmsDoTransform(p->rgbToLab, rgb, out, 1);
    return 1;
}

inline void SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// Device-side and PCS-side identity curves frame each table, as the LUT tag types of version 4
// profiles need them.
// The profile as a Little CMS handle (the caller closes it), or null.
inline cmsHPROFILE BuildProfile() {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    Cargo cargo{};
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cargo.labToRgb =
        cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    cargo.rgbToLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);

    cmsHPROFILE profile = nullptr;
    if (cargo.labToRgb && cargo.rgbToLab) profile = cmsCreateProfilePlaceholder(nullptr);
    bool ok = profile != nullptr;
    if (ok) {
        cmsSetProfileVersion(profile, 4.3);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);

        cmsPipeline* toDevice = cmsPipelineAlloc(nullptr, 3, 4);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
        ok = toDevice && clut && cmsStageSampleCLut16bit(clut, LabToCmykSampler, &cargo, 0) &&
             cmsPipelineInsertStage(toDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
             cmsPipelineInsertStage(toDevice, cmsAT_END, clut) &&
             cmsPipelineInsertStage(toDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr)) &&
             cmsWriteTag(profile, cmsSigBToA0Tag, toDevice);
        if (toDevice) cmsPipelineFree(toDevice);

        cmsPipeline* fromDevice = cmsPipelineAlloc(nullptr, 4, 3);
        clut = cmsStageAllocCLut16bit(nullptr, 11, 4, 3, nullptr);
        ok = ok && fromDevice && clut && cmsStageSampleCLut16bit(clut, CmykToLabSampler, &cargo, 0) &&
             cmsPipelineInsertStage(fromDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr)) &&
             cmsPipelineInsertStage(fromDevice, cmsAT_END, clut) &&
             cmsPipelineInsertStage(fromDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
             cmsWriteTag(profile, cmsSigAToB0Tag, fromDevice);
        if (fromDevice) cmsPipelineFree(fromDevice);

        ok = ok && cmsLinkTag(profile, cmsSigAToB1Tag, cmsSigAToB0Tag) &&
             cmsLinkTag(profile, cmsSigAToB2Tag, cmsSigAToB0Tag) &&
             cmsLinkTag(profile, cmsSigBToA1Tag, cmsSigBToA0Tag) &&
             cmsLinkTag(profile, cmsSigBToA2Tag, cmsSigBToA0Tag);
        ok = ok && cmsWriteTag(profile, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ()));
        SetText(profile, cmsSigProfileDescriptionTag,
                "Lumivex plain CMYK (black generation, 300% ink limit)");
        SetText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    }
    if (cargo.labToRgb) cmsDeleteTransform(cargo.labToRgb);
    if (cargo.rgbToLab) cmsDeleteTransform(cargo.rgbToLab);
    if (!ok && profile) {
        cmsCloseProfile(profile);
        profile = nullptr;
    }
    return profile;
}

}  // namespace cmyk_model

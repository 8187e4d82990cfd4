/*
 * Converts what projects of older versions store (transforms, sizes, picture paths, slot ids, text
 * blocks) into the values the present scene expects; nearly every step checks the version first,
 * so newer projects pass through unchanged. CLegacyReadState carries what one object's conversion
 * leaves for later steps: Begin clears it, then ConvertLegacySize adds to it object by object.
 * ConvertLegacySize works from the rotation, position and scale already in the view, so
 * ReadLegacyTransform has to come before it. The scene-wide steps, RescaleLegacyObjects and
 * LegacyLightDistance, need the maxima over all objects and so belong after the last conversion.
 * Picture paths pass through several macro forms on their way to a real path, and the order of
 * those passes matters.
 */
#include "document/project_legacy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "document/path_macros.h"
#include "document/static_gl_view.h"
#include "engine/color_token.h"
#include "engine/model_type.h"
#include "engine/pellanor_view.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "document/project_text.h"
#include "foundation/ini_file.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// An empty prefix matches nothing. RepairOldDataFolderPath relies on this: with no data folder
// set, a single path is returned as it came.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char holding a non-ASCII
        // byte may be.
        const unsigned char a = static_cast<unsigned char>(text[i]);
        const unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// Old values are rounded to three decimals, halves away from zero.
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// A double narrowed to float without leaving its range (NaN stays NaN; callers keep NaN out).
float ToFloat(double v) {
    // Converting a double beyond the float range is undefined, so the value is clamped first; an
    // infinity becomes the largest float of its sign.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -limit, limit));
}

// Whether a path names something that can be read: a file, or a member of an archive ("archive|member").
bool SpecPathExists(const std::string& path) {
    if (path.empty()) return false;
    const std::size_t bar = path.find('|');
    if (bar == std::string::npos) return FileExists(path);
    // Only the first '|' separates archive from member, and the archive is opened only once its
    // file is known to exist.
    const std::string archivePath = path.substr(0, bar);
    if (!FileExists(archivePath)) return false;
    CDataArchive archive(archivePath, 0);
    return archive.FindEntry(path.substr(bar + 1)) != nullptr;
}

// The first size preset of a variation of a catalogue type; null when there is none.
const CModelSize* FirstPreset(int type, int variation) {
    // Null covers an unknown type, a variation out of range and an empty preset list; callers then
    // keep the values they have. The pointer refers into the catalogue entry itself, so nobody
    // frees it.
    CModelType* entry = FindModelType(type);
    if (!entry || entry->m_variations.empty()) return nullptr;
    if (variation < 0 || variation >= entry->GetVariationCount()) return nullptr;
    const auto& presets = entry->m_variations[variation].m_sizePresets;
    return presets.empty() ? nullptr : &presets.front();
}

// Equal up to one single-precision step relative to the larger value: 0.7 and its float neighbour
// 0.69999999 differ by about 1.2e-8, below the allowed 8.3e-8. Two zeros are equal.
bool SameWithinFloat(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= scale * std::ldexp(1.0, -23);
}

// The old disc sides: an image of the disc archive becomes the composed picture of the disc print
// under its mask.
std::string ApplyDiscFix(const std::string& spec) {
    // Only the current "|" form matches, so ExpandPathMacros has to run first on older text. The
    // 12 cut off below is the length of "<DAT_FOLDER>": "<DAT_FOLDER>cd.dat|cd1.png" becomes
    // ";cd.dat|cd1.png;cd.dat|cd_mask.png". The result starts with ';', so a second pass leaves it
    // alone.
    static const std::string kPrefix = "<DAT_FOLDER>cd.dat|cd";
    if (spec.compare(0, kPrefix.size(), kPrefix) != 0) return spec;
    return ";" + spec.substr(12) + ";cd.dat|cd_mask.png";
}

}  // namespace

void CLegacyReadState::Begin(int version, int objectCount) {
    *this = CLegacyReadState();
    m_version = version;
    const int count = std::max(objectCount, 0);
    m_ratios.assign(count, 0.0);
    m_swapSlots04.assign(count, false);
    m_typeZeroRealSize = GetReferenceRealSize();
}

bool CLegacyReadState::SwapsSlots04(int object) const {
    return object >= 0 && object < static_cast<int>(m_swapSlots04.size()) && m_swapSlots04[object];
}

// Exchanges slots 0 and 4 for the objects ConvertLegacySize marked, and leaves other slots and
// objects alone. Asking before that conversion would return the id unmapped.
int CLegacyReadState::MapSlotId(int slotId, int object) const {
    if (!SwapsSlots04(object)) return slotId;
    return slotId == 0 ? 4 : slotId == 4 ? 0 : slotId;
}

// The version check matters because ExpandPathMacros also alters current paths:
// "<DAT_FOLDER>wood.jpg" would come back as "<TEX_FOLDER>wood.jpg".
std::string ExpandLegacyPath(const std::string& path, int version) {
    return version < 6 ? ExpandPathMacros(path) : path;
}

// Covers versions up to 5, which differ in where the scale is kept: up to version 4 in one zoom
// plus three factors of the project section, in version 5 in three zooms of the model section.
void ReadLegacyTransform(CStaticGLView& view, const CProjectText& ini, const std::string& modelSection,
                         const std::string& projectSection, int object, const CLegacyReadState& state) {
    const int version = state.m_version;
    if (version >= 6) return;
    static const char* const kPosition[3] = {"Model position x", "Model position y", "Model position z"};
    static const char* const kRotation[3] = {"Model rotation x", "Model rotation y", "Model rotation z"};
    for (int axis = 0; axis < 3; ++axis)
        view.SetObjectPosition(axis, ini.Real(modelSection, kPosition[axis], 0.0), object, 0);
    for (int axis = 0; axis < 3; ++axis)
        view.SetObjectRotation(axis, ini.Real(modelSection, kRotation[axis], 0.0), object, 0);

    CPellanorView& scene = view.GetScene();
    // A factor of 0 or below draws the object flat or mirrored.
    constexpr double kLeast = std::numeric_limits<float>::min(), kMost = CProjectText::kMaxReal;
    if (version <= 4) {
        // The common zoom is set before the factors per axis, because a missing factor falls back
        // to the scale the scene holds at that moment.
        const double zoom =
            ini.Real(modelSection, "Model zoom", scene.GetObjectScaleX(object), kLeast, kMost);
        view.SetObjectScale(ToFloat(zoom), object, 0);
        // The old width and height factors counted double, the depth factor five times.
        const double zx =
            ini.Real(projectSection, "Zoom x", scene.GetObjectScaleX(object), kLeast, kMost) * 0.5;
        // A stored "Zoom x" of 2 gives a scale of 1, and so does a "Zoom z" of 5 further down.
        view.SetObjectScaleX(ToFloat(zx), object, 0);
        const double zy =
            ini.Real(projectSection, "Zoom y", scene.GetObjectScaleY(object), kLeast, kMost) * 0.5;
        view.SetObjectScaleY(ToFloat(zy), object, 0);
        const double zz =
            ini.Real(projectSection, "Zoom z", scene.GetObjectScaleZ(object), kLeast, kMost) / 5.0;
        view.SetObjectScaleZ(ToFloat(zz), object, 0);
    } else {
        // Version 5 already stores one true scale per axis, so nothing is divided here.
        const double zx =
            ini.Real(modelSection, "Model zoom x", scene.GetObjectScaleX(object), kLeast, kMost);
        view.SetObjectScaleX(ToFloat(zx), object, 0);
        const double zy =
            ini.Real(modelSection, "Model zoom y", scene.GetObjectScaleY(object), kLeast, kMost);
        view.SetObjectScaleY(ToFloat(zy), object, 0);
        const double zz =
            ini.Real(modelSection, "Model zoom z", scene.GetObjectScaleZ(object), kLeast, kMost);
        view.SetObjectScaleZ(ToFloat(zz), object, 0);
    }
}

// Takes x, y and z as factors and hands them back as percent, but from version 5 on returns at
// once with everything untouched. The result is 0, or 4 when the catalogue has no such type; by
// then type, subtype, sizes and the object's placement may already have changed, so a caller must
// not go on using them.
int ConvertLegacySize(CStaticGLView& view, const CProjectText& ini, const std::string& projectSection,
                      int object, CLegacyReadState& state, int& type, int& subtype, int& currentSize,
                      double& x, double& y, double& z) {
    const int version = state.m_version;
    if (version > 4) return 0;
    CPellanorView& scene = view.GetScene();
    // Values the caller read may be anything a damaged file holds; the old default size stands in.
    for (double* v : {&x, &y, &z})
        if (!std::isfinite(*v)) *v = 1.0;

    // With a custom size the caller's x, y and z stand; otherwise the factors stored for the
    // chosen size replace them, and are compared with the preset near the end.
    int custom = ini.Int(projectSection, "Custom size", 0);
    if (custom == 0) {
        x = ini.Real(projectSection, "Size x", 1.0);
        y = ini.Real(projectSection, "Size y", 1.0);
        z = ini.Real(projectSection, "Size z", 1.0);
    }

    // Subtypes 0 and 1 change places. Subtype 2 keeps its number but is turned by -90 degrees, and
    // its flag makes MapSlotId exchange slots 0 and 4.
    if (type == 36) {
        if (subtype == 0) {
            subtype = 1;
        } else if (subtype == 1) {
            subtype = 0;
        } else if (subtype == 2) {
            // The old layout faced the other way: turned a quarter and the front and back images
            // exchanged.
            view.SetObjectRotation(1, view.GetObjectRotation(1, object) - 90.0, object, 0);
            if (object >= 0) {
                // The flags were sized from the count given to Begin; an object beyond it extends
                // them instead of writing past the end.
                if (object >= static_cast<int>(state.m_swapSlots04.size())) state.m_swapSlots04.resize(object + 1);
                state.m_swapSlots04[object] = true;
            }
        }
    }

    if (version <= 2) {
        if (type == 3) {
            x = y;
            if (const CModelSize* p = FirstPreset(3, 0)) z = p->m_factorZ;
        } else if (type == 4) {
            if (const CModelSize* p = FirstPreset(4, 0)) z = p->m_factorZ;
        } else if (type == 5) {
            // The old z says on which side of the middle the sphere was cut and how deep: above
            // 0.5 is subtype 1, and t is the height of the remaining cap. t is at least 0.1 (at z
            // = 0.5), so the divisions below never meet a zero.
            subtype = z > 0.5 ? 1 : 0;
            const double t = std::fabs(0.5 - z) * 1.8 + 0.1;
            // For a cap with rim radius x and height t, q is the distance from the sphere's centre
            // to the rim plane and d the sphere's radius, held to 1. With x = 0.8 and z = 0.75, t
            // is 0.55, q about 0.307 and d about 0.857. The new x is then 0.857, and the new z,
            // the height as a share of the diameter, is 0.321.
            const double q = (x * x / t - t) * 0.5;
            const double d = std::min(std::sqrt(x * x + q * q), 1.0);
            const double newX = Round3(d);
            const double newZ = Round3(t * 0.5 / d);
            const double rx = view.GetObjectRotation(0, object) * kPi / 180.0;
            const double ry = view.GetObjectRotation(1, object) * kPi / 180.0;
            // newZ * newX is half the cap's height, and the middle factor gives its sign: -1 for
            // subtype 0, +1 for subtype 1. In the example above, at scale 1 and without rotation,
            // the object moves by 0.275 along z and not at all along x.
            const double shift = scene.GetObjectScaleX(object) * (2.0 * subtype - 1.0) * newZ * newX * std::cos(rx);
            view.SetObjectPosition(0, view.GetObjectPosition(0, object) + Round3(std::sin(ry) * shift), object, 0);
            view.SetObjectPosition(2, view.GetObjectPosition(2, object) + Round3(std::cos(ry) * shift), object, 0);
            x = newX;
            z = newZ;
            custom = 1;
        } else if (type == 31 || type == 2 || type == 8 || type == 24) {
            // These four types became the second variation of the type one number lower, so 31
            // turns into type 30, subtype 1.
            type -= 1;
            subtype = 1;
        }
        if (type != CModelType::kTextType) custom = 1;
    }

    // Checked only after the renumbering above, so that the new type is the one looked up.
    if (!FindModelType(type)) return 4;
    const int variation = std::max(subtype, 0);

    if (version <= 2 && type != CModelType::kTextType) {
        state.m_anyModel = true;
        const CModelSize* preset = FirstPreset(type, variation);
        const double presetValue = preset ? preset->m_realSize : 0.0;
        const double scaleX = scene.GetObjectScaleX(object);
        // A preset without a real size gives no ratio rather than a division by zero.
        if (presetValue > 0.0 && object >= 0) {
            // Scale times reference size over preset size: with a reference of 100, a scale of 0.5
            // and a preset size of 200 the ratio is 0.25. The rescaling needs the maxima over all
            // objects, so the results are only collected here.
            const double ratio = scaleX * state.m_typeZeroRealSize / presetValue;
            if (object >= static_cast<int>(state.m_ratios.size())) state.m_ratios.resize(object + 1, 0.0);
            state.m_ratios[object] = ratio;
            state.m_largestRatio = std::max(state.m_largestRatio, ratio);
            state.m_largestScaleX = std::max(state.m_largestScaleX, static_cast<float>(scaleX));
            // The strict comparison keeps the first of several objects with equal preset sizes,
            // and DistanceDivisor uses that object's ratio.
            if (presetValue > state.m_largestPresetValue) {
                state.m_largestPresetValue = presetValue;
                state.m_largestPresetObject = object;
            }
        }
    }

    // The selected size survives only when the file named no custom size and all three factors
    // match the first preset; otherwise -1 marks it as custom. The comparison has to come before
    // the conversion to percent, as the presets hold factors.
    bool keep = false;
    if (custom == 0) {
        if (const CModelSize* p = FirstPreset(type, variation))
            keep = SameWithinFloat(x, p->m_factorX) && SameWithinFloat(y, p->m_factorY) && SameWithinFloat(z, p->m_factorZ);
    }
    if (!keep) currentSize = -1;

    // Percent, kept inside what the single-precision size setters can hold.
    const double limit = std::numeric_limits<float>::max();
    x = std::clamp(x * 100.0, -limit, limit);
    y = std::clamp(y * 100.0, -limit, limit);
    z = std::clamp(z * 100.0, -limit, limit);
    return 0;
}

// Before version 4 the stored size left out the margins: a width of 1000 with margins of 20 and 20
// becomes 1040. The sums are made in long long and clamped, so extreme numbers in a damaged file
// cannot overflow an int.
void AdjustLegacyImageSize(const CProjectText& ini, const std::string& imageSection, int version, int& width,
                           int& height) {
    if (version >= 4) return;
    const long long w = static_cast<long long>(width) + ini.Int(imageSection, "Margin x1", 0) +
                        ini.Int(imageSection, "Margin x2", 0);
    const long long h = static_cast<long long>(height) + ini.Int(imageSection, "Margin y1", 0) +
                        ini.Int(imageSection, "Margin y2", 0);
    const long long limit = std::numeric_limits<int>::max();
    width = static_cast<int>(std::clamp(w, -limit, limit));
    height = static_cast<int>(std::clamp(h, -limit, limit));
}

namespace {

// The ratio an object is rescaled by; objects without one (text blocks) are treated as having the
// reference real size, so they shrink with the rest of the scene instead of vanishing.
double ObjectRatio(const CStaticGLView& view, const CLegacyReadState& state, int object) {
    if (object < static_cast<int>(state.m_ratios.size()) && state.m_ratios[object] > 0.0)
        return state.m_ratios[object];
    // This is the ratio formula with the preset size equal to the reference size: the two cancel
    // and the scale is left.
    return view.GetObjectScaleX(object);
}

// The divisor shared by the camera and the light distances; 0 when the values give none.
double DistanceDivisor(const CLegacyReadState& state) {
    // Uses the object with the largest preset size. Take a reference of 100, object A with preset
    // 200 and scale 0.5 (ratio 0.25), and object B with preset 50 and scale 1 (ratio 2): A is
    // chosen, and the divisor is 200 * 0.25 / 2 = 25.
    const int k = state.m_largestPresetObject;
    if (k < 0 || k >= static_cast<int>(state.m_ratios.size()) || state.m_largestRatio <= 0.0) return 0.0;
    return state.m_largestPresetValue * state.m_ratios[k] / state.m_largestRatio;
}

// A scene of text blocks only, or one whose presets have no real size, has no ratio to go by and
// keeps its measures.
bool RescaleApplies(const CLegacyReadState& state) {
    return state.m_version <= 2 && state.m_anyModel && state.m_largestRatio > 0.0;
}

}  // namespace

// Changes the scales it may itself read, so it must run once only, after every object has been
// converted. Positions shrink by the same number as the scales, which keeps the arrangement in
// proportion.
void RescaleLegacyObjects(CStaticGLView& view, const CLegacyReadState& state) {
    if (!RescaleApplies(state)) return;
    const int count = view.GetScene().GetObjectCount();
    for (int j = 0; j < count; ++j) {
        // Read before the scale is set, since the ratio of an object without a preset size is its
        // present scale. The object with the largest collected ratio ends at scale 1.
        const double ratio = ObjectRatio(view, state, j);
        view.SetObjectScale(ToFloat(Round3(ratio / state.m_largestRatio)), j, 0);
        for (int axis = 0; axis < 3; ++axis)
            view.SetObjectPosition(axis, Round3(view.GetObjectPosition(axis, j) / state.m_largestRatio), j, 0);
    }
    const double divisor = DistanceDivisor(state);
    if (divisor <= 0.0) return;
    // With objects A and B from DistanceDivisor's example the factor is 1 * 100 / 25 = 4. A zero
    // or non-finite factor leaves the camera where it is.
    const double factor = state.m_largestScaleX * state.m_typeZeroRealSize / divisor;
    if (factor > 0.0 && std::isfinite(factor)) view.GetScene().DivideCameraDistance(ToFloat(factor));
}

// Reads the collected state and not the view, so it may run before or after RescaleLegacyObjects,
// but not before the last ConvertLegacySize. Where no divisor can be formed, the distance is
// returned unchanged.
float LegacyLightDistance(float distance, const CLegacyReadState& state) {
    if (!RescaleApplies(state)) return distance;
    const double divisor = DistanceDivisor(state);
    if (divisor <= 0.0) return distance;
    const double result = distance * state.m_typeZeroRealSize / divisor;
    return std::isfinite(result) ? ToFloat(result) : distance;
}

// Type 3 has its front picture in slot 10, the slot ReadLegacySideImages also fills for it.
int RepairLegacySlotId(int slotId, int type, int version) {
    if (version < 8 && type == 3 && slotId == 0) return 10;
    return slotId;
}

std::string RepairLegacySideSpec(const std::string& spec, int slotId, int type, int version) {
    (void)type;
    if (version >= 8) return spec;
    std::string result = version < 6 ? ExpandPathMacros(spec) : spec;
    // Both ids are accepted, so the outcome is the same whether or not RepairLegacySlotId has
    // already turned 0 into 10. The expansion has to come first, because it turns "cd.dat#" into
    // the "cd.dat|" the disc fix looks for.
    if (slotId == 0 || slotId == 10) result = ApplyDiscFix(result);
    return result;
}

// Builds a small RTF document with one font, one colour and centred text at 50 points (\fs counts
// half points). A front image is added to `textures` as a raw pointer, which the holder of that
// vector then owns.
std::string BuildLegacyTextRtf(const CProjectText& ini, const std::string& projectSection,
                               const std::string& designSection, std::uint32_t currentColor,
                               std::vector<CTextureSlot*>& textures, const std::string& projectFolder) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset1 ";
    rtf += ini.String(projectSection, "Font name", "");
    // The lone ";" is the automatic colour at index 0, so the entry that follows is number 1, the
    // one \cf1 selects.
    rtf += ";}}{\\colortbl ;";
    const std::string frontImage = ini.String(designSection, "Front image", "");
    if (!frontImage.empty()) {
        // With an image the colour entry is this fixed value instead of a real colour, and the
        // picture travels as the texture with slot id 1.
        rtf += "\\red1\\green0\\blue1";
        auto slot = std::make_unique<CTextureSlot>();
        slot->m_slotId = 1;
        // Stored in the old macro form, which no loader reads: brought to the current one and expanded.
        slot->m_spec = InsertPathMacros(false, ExpandPathMacros(frontImage), projectFolder);
        textures.push_back(slot.release());
    } else {
        // Old files store the colour as a number; a colour token is taken as well.
        const std::uint32_t c = ini.Color(designSection, "Object color").value_or(currentColor);
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest eight: 0x336699 gives
        // \red51\green102\blue153.
        rtf += "\\red" + std::to_string((c >> 16) & 255) + "\\green" + std::to_string((c >> 8) & 255) + "\\blue" +
               std::to_string(c & 255);
    }
    rtf += ";}\r\n\\viewkind4\\uc1\\pard\\qc";
    if (ini.Int(projectSection, "Font italic", 0) != 0) rtf += "\\i";
    if (ini.Int(projectSection, "Font bold", 0) != 0) rtf += "\\b";
    // The space at the end closes the last control word; without it, text starting with a digit
    // would be read as part of the font size.
    rtf += "\\cf1\\f0\\fs100 ";
    rtf += ini.String(projectSection, "Text", "");
    rtf += "\\par\r\n}\r\n\r\n";
    // Done after the text is in place, so its line-break marks are reached: "A{_LUMIVEX_BR_}B"
    // becomes "A\par B".
    ReplaceAll(rtf, "{_LUMIVEX_BR_}", "\\par ");
    return rtf;
}

// Finds pictures that once lay loose in the data folder and now sit in an archive there. Expects
// real folders, not macros, because it tests for files. It answers with the old '#' separator,
// which ExpandPathMacros later turns into '|'.
std::string RepairOldDataFolderPath(const std::string& spec) {
    const std::string& dataFolder = g_DataFolder;
    const bool hasSemicolon = spec.find(';') != std::string::npos;
    if (!hasSemicolon) {
        if (!StartsWithNoCase(spec, dataFolder) || spec.find('#') != std::string::npos || SpecPathExists(spec))
            return spec;
    }
    // The fields as they stand before any repair; a repaired field rewrites all its occurrences.
    std::vector<std::string> fields;
    // Empty fields are kept, so a field's index still tells its role: ";a;b" gives three fields,
    // the first of them empty.
    for (std::size_t start = 0;;) {
        const std::size_t semi = spec.find(';', start);
        fields.push_back(spec.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    std::string result = spec;
    for (std::size_t j = 0; j < fields.size(); ++j) {
        const std::string& field = fields[j];
        if (field.empty()) continue;
        if (j == 0 && SpecPathExists(field)) continue;
        // The first field is a complete path; the later ones are named relative to the data
        // folder.
        const std::string base = j == 0 ? std::string() : dataFolder;
        if (SpecPathExists(base + field)) continue;
        const std::size_t slash = field.find_last_of("/\\");
        const std::string fileName = slash == std::string::npos ? field : field.substr(slash + 1);
        std::string cut = field;
        // Cuts the name at its last underscore until an archive of that name turns up, so the
        // longest match wins. With data folder "/d/", "/d/wood_oak_1.jpg" tries "/d/wood_oak.dat",
        // then "/d/wood.dat"; if the second exists, the result is "/d/wood.dat#wood_oak_1.png".
        // When none exists the field stays as it was.
        for (;;) {
            const std::size_t underscore = cut.rfind('_');
            if (underscore == std::string::npos || underscore == 0) break;
            cut.resize(underscore);
            if (FileExists(base + cut + ".dat")) {
                ReplaceAll(result, field, cut + ".dat#" + fileName);
                ReplaceAll(result, ".jpg", ".png");
                break;
            }
        }
    }
    return result;
}

void ReadLegacySideImages(CStaticGLView& view, const CProjectText& ini, const std::string& designSection,
                          int object, int type, int variation, int version, const std::string& projectFolder,
                          std::string& failedImages) {
    // The two arrays run in parallel: the picture stored under name j goes to slot kSlots[j]. The
    // cases below redirect a slot by changing its name; a cleared name means that nothing is read
    // for it.
    static const char* const kNames[8] = {"Front", "Top", "Left", "Right", "Back", "Bottom", "Screen", "CD"};
    static const int kSlots[8] = {0, 1, 2, 3, 4, 5, 6, 10};
    std::string names[8];
    for (int j = 0; j < 8; ++j) names[j] = kNames[j];
    if (version == 1 && (type == 17 || type == 18)) {
        names[6] = "Front";
        names[0].clear();
    }
    // Up to version 2 the picture stored as "CD" serves both slot 4 and slot 10 of type 3; from
    // version 3 on slot 10 takes "Front".
    if (version <= 2 && type == 3) {
        names[0].clear();
        names[4] = "CD";
    } else if (version <= 2 && (type == 4 || type == 5)) {
        names[4].clear();
    } else if (version >= 3 && type == 3) {
        names[0].clear();
        names[7] = "Front";
    }

    CModelType* entry = FindModelType(type);
    // Old files knew no texture sets: a picture stood on every side. When the entry's current set
    // paints a side that holds one, the first set that takes all of them (the most, failing that)
    // is chosen, so that the pictures are shown and saved again instead of dropped.
    auto pictureOf = [&](int j) {
        return names[j].empty() ? std::string() : ini.String(designSection, names[j] + " image", "");
    };
    auto isSide = [&](int slot) { return entry && entry->FindSideBySlot(slot, variation) >= 0; };
    if (entry) {
        // Counts the stored pictures a texture set could show, looking only at slots that are
        // sides of this variation.
        auto taken = [&](int set) {
            int count = 0;
            for (int j = 0; j < 8; ++j)
                if (!pictureOf(j).empty() && isSide(kSlots[j]) &&
                    entry->IsSideCustomizable(set, kSlots[j], true, variation))
                    ++count;
            return count;
        };
        // Only a higher count replaces the choice, so the current set wins a tie and the earliest
        // set wins among the others. If the current set takes 1 and the sets take 1, 3 and 3,
        // index 1 is selected. This must precede the loop below, which asks about the current set.
        const int current = entry->m_currentTextureSet;
        int best = current, bestCount = taken(current);
        for (int set = 0; set < static_cast<int>(entry->m_textureSetNames.size()); ++set) {
            const int count = taken(set);
            if (count > bestCount) best = set, bestCount = count;
        }
        if (best != current) entry->SelectTextureSet(best);
    }
    for (int j = 0; j < 8; ++j) {
        const int slot = kSlots[j];
        // Each object takes eight steps of the bar: object 2, picture 3 is position 19.
        view.GetHost().SetProgressPos(8 * object + j);
        view.GetHost().PumpMessages(30);
        const bool usable = !names[j].empty() && entry &&
                            entry->IsSideCustomizable(CModelType::kCurrentSet, slot, true, variation);
        if (!usable) {
            // A picture no texture set of the entry can show is reported, never dropped without a word.
            const std::string lost = pictureOf(j);
            if (!lost.empty() && isSide(slot)) failedImages += "\n" + lost;
            // The slot is emptied even when nothing was stored, so no earlier picture or crop
            // remains on it.
            view.ResetSlotCrop(slot, object, 0, 0);
            view.SetSideImage(slot, std::string(), 1, object, 0);
            continue;
        }
        std::string spec = ini.String(designSection, names[j] + " image", "");
        // InsertPathMacros knows only the angle-bracket macros, so the braces are changed before
        // the path is made real.
        ReplaceAll(spec, "{DAT_FOLDER}", "<DAT_FOLDER>");
        ReplaceAll(spec, "{PRJ_FOLDER}", "<PRJ_FOLDER>");
        ReplaceAll(spec, "{EXE_FOLDER}", "<EXE_FOLDER>");
        spec = InsertPathMacros(false, spec, projectFolder);
        spec = RepairOldDataFolderPath(spec);
        // The repair needed real paths, while ExpandPathMacros and the disc fix work on macros, so
        // the data folder is put back as a macro here and expanded again at the end. If only
        // wood.dat exists, "{DAT_FOLDER}wood_1.jpg" becomes "wood.dat#wood_1.png" in the repair,
        // then "<DAT_FOLDER>wood.dat|wood_1.png", then a real path.
        ReplaceAll(spec, g_DataFolder, "{DAT_FOLDER}");
        view.ResetSlotCrop(slot, object, 0, 0);
        spec = ExpandPathMacros(spec);
        if (slot == 10) spec = ApplyDiscFix(spec);
        spec = InsertPathMacros(false, spec, projectFolder);
        // A picture that fails is added to the list on a line of its own, with its expanded path,
        // and the remaining sides are still read.
        if (!view.SetSideImage(slot, spec, 1, object, 0)) failedImages += "\n" + spec;
    }
}

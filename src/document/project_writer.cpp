// The project writer: the scene, the output and the batch settings as project text (the file form with
// full keys and the output sections, or the short-key undo form), and the project file itself, a data
// archive holding "project.ini" and, on request, the floor-shadow image.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/path_macros.h"
#include "document/project_keys.h"
#include "document/static_gl_view.h"
#include "engine/color_token.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "imaging/mask8.h"
#include "platform/message_sink.h"
#include "platform/version.h"

using namespace project_keys;

namespace {

constexpr int kProjectVersion = 9;
constexpr int kTextVersion = 3;
const char kLineBreak[] = "{_LUMIVEX_BR_}";

// The RTF text on one line: every line break becomes the break marker, stray carriage returns go.
std::string OneLineRtf(std::string text) {
    ReplaceAll(text, "\n\r", kLineBreak);
    ReplaceAll(text, "\r\n", kLineBreak);
    ReplaceAll(text, "\n", kLineBreak);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// The file extension of a still-image format id (the writers' codes: 0 PNG, 1 JPEG, 2 GIF, 3 BMP,
// 4 WebP); an unknown id gives PNG's.
const char* ImageExtension(int formatId) {
    switch (formatId) {
        case 1:
            return ".jpg";
        case 2:
            return ".gif";
        case 3:
            return ".bmp";
        case 4:
            return ".webp";
        default:
            return ".png";
    }
}

// The sections that belong to one object.
const char* const kObjectBases[] = {kProject, kText, kDesign, kTransformation, kModel};

// The object index of a project section named as Section(base, index, "") names it, base one of the
// object bases, compared without regard to case: 0 for the base alone, 1 for "_2" and so on; -1 for
// any other name ("_1", "_02", a suffix, a number of more than nine digits).
int ObjectSectionIndex(const std::string& name, const char** base) {
    for (const char* candidate : kObjectBases) {
        const std::size_t length = std::char_traits<char>::length(candidate);
        if (name.size() < length || LowerAscii(name.substr(0, length)) != LowerAscii(candidate)) continue;
        *base = candidate;
        if (name.size() == length) return 0;
        const std::string number = name.substr(length + 1);
        if (name[length] != '_' || number.empty() || number.size() > 9 || number[0] == '0' ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int index = std::stoi(number) - 1;
        if (index >= 1) return index;
    }
    return -1;
}

// Puts a section with its keys into `ini`, also when it has none.
void PutSection(CIniFile& ini, const std::string& name, const CIniFile::Keys& keys) {
    const std::string header = "[" + name + "]\n";
    ini.Parse(header.data(), header.size(), false);
    for (const auto& [key, value] : keys) ini.SetString(name, key, value);
}

// How many objects' sections template `suffix` may hold in a collection: the objects its scene section
// counts or the template written now will have, whichever is more.
int TemplateObjects(const CIniFile& ini, const std::string& suffix, int objects) {
    return std::clamp(std::max(ini.GetInt(Section(kScene, 0, suffix), "Count", 1), objects), 1, kMaxObjects);
}

// Takes template `suffix` out of a collection: each of its sections, for the objects its scene section
// counts or the template written now will have, whichever is more. Other templates' sections stay, also
// those whose names end alike ("_12" beside "_2").
void RemoveTemplateSections(CIniFile& ini, const std::string& suffix, int objects) {
    const int count = TemplateObjects(ini, suffix, objects);
    for (const char* base : {kScene, kCamera, kLight, kShadow, kReflection, kImage, kVideo, kBatch})
        ini.RemoveSection(Section(base, 0, suffix));
    for (const char* base : kObjectBases)
        for (int object = 0; object < count; ++object) ini.RemoveSection(Section(base, object, suffix));
}

// Whether another template of the collection holds a section that template `suffix` of `objects`
// objects would write or replace. A section's name joins the object's number and the template's name,
// so "Project_2" of template "_5" and "Project" of template "_2_5" are one section: writing the one
// template would overwrite the other.
bool SharesSectionsWithAnotherTemplate(const CIniFile& ini, const std::string& suffix, int objects) {
    const auto objectSections = [](const std::string& templateSuffix, int count) {
        std::set<std::string> names;
        for (const char* base : kObjectBases)
            for (int object = 0; object < count; ++object)
                names.insert(LowerAscii(Section(base, object, templateSuffix)));
        return names;
    };
    const std::set<std::string> own = objectSections(suffix, TemplateObjects(ini, suffix, objects));
    const std::string scene = LowerAscii(kScene);
    for (const auto& [name, keys] : ini.GetSections()) {
        const std::string lower = LowerAscii(name);
        if (lower.size() <= scene.size() || lower.compare(0, scene.size(), scene) != 0) continue;
        const std::string other = name.substr(scene.size());
        if (LowerAscii(other) == LowerAscii(suffix)) continue;
        for (const std::string& section : objectSections(other, TemplateObjects(ini, other, 1)))
            if (own.count(section)) return true;
    }
    return false;
}

const CIniFile::Keys* FindSection(const CIniFile& ini, const std::string& name) {
    const auto& sections = ini.GetSections();
    const auto found = sections.find(ini.GetKeepCase() ? name : LowerAscii(name));
    return found == sections.end() ? nullptr : &found->second;
}

// The number written right after `prefix` (compared without regard to case) at the start of `key`, and
// where the digits end; -1 when no digit follows the prefix.
int NumberAfter(const std::string& key, const std::string& prefix, std::size_t* end) {
    if (key.size() <= prefix.size() || !EqualNoCase(std::string_view(key).substr(0, prefix.size()), prefix))
        return -1;
    std::size_t at = prefix.size();
    long long number = 0;
    while (at < key.size() && key[at] >= '0' && key[at] <= '9') {
        if (number < 1000000000) number = number * 10 + (key[at] - '0');
        ++at;
    }
    if (at == prefix.size()) return -1;
    *end = at;
    return static_cast<int>(std::min<long long>(number, 1000000000));
}

// Takes away every key of `section` that `stale` picks.
template <class Stale>
void RemoveKeysIf(CIniFile& ini, const std::string& section, Stale stale) {
    const CIniFile::Keys* keys = FindSection(ini, section);
    if (!keys) return;
    std::vector<std::string> gone;
    for (const auto& [key, value] : *keys)
        if (stale(key)) gone.push_back(key);
    for (const std::string& key : gone) ini.RemoveKey(section, key);
}

// Numbered entries from `count` on: keys of `prefix`, a number and `separator` (" 3 id" style keys
// with an empty prefix, "Texture 3 file"), or with an empty separator keys that end with the number.
void RemoveEntriesFrom(CIniFile& ini, const std::string& section, const std::string& prefix,
                       const std::string& separator, int count) {
    RemoveKeysIf(ini, section, [&](const std::string& key) {
        std::size_t end = 0;
        const int n = NumberAfter(key, prefix, &end);
        if (n < count) return false;
        return separator.empty() ? end == key.size()
                                 : key.compare(end, separator.size(), separator) == 0;
    });
}

// The items of a string list beyond its length, and of a list of string lists the lists beyond their
// number and the items beyond each list's length.
void RemoveListTail(CIniFile& ini, const std::string& section, const std::string& name, std::size_t items) {
    RemoveEntriesFrom(ini, section, name + ".", "", static_cast<int>(items));
}

void RemoveListsTail(CIniFile& ini, const std::string& section, const std::string& name,
                     const std::vector<std::vector<std::string>>& lists) {
    RemoveEntriesFrom(ini, section, name + ".", ".", static_cast<int>(lists.size()));
    for (std::size_t n = 0; n < lists.size(); ++n)
        RemoveListTail(ini, section, name + "." + std::to_string(n), lists[n].size());
}

}  // namespace

void CStaticGLView::KeepProjectSource(const CIniFile& text) {
    m_projectSource = text.GetText();
    const int count = m_scene.GetObjectCount();
    m_projectSourceObjects = count;
    for (int i = 0; i < count; ++i) {
        const C3DObject* o = m_scene.GetObjects()[static_cast<std::size_t>(i)];
        if (!o) continue;
        auto& kept = m_keptObjectSections[o->m_serial];
        kept.clear();
        for (const char* base : kObjectBases)
            if (const CIniFile::Keys* keys = FindSection(text, Section(base, i, ""))) kept[base] = *keys;
    }
}

void CStaticGLView::SeedProjectSave(CIniFile& ini) const {
    ini.Parse(m_projectSource.data(), m_projectSource.size());
    const int count = m_scene.GetObjectCount();
    const int read = m_projectSourceObjects;

    // Sections that stood beyond the count when the text was read belong to no object: they stay, beyond
    // the count. When objects added since reach them, they move up whole, their lowest to the first index
    // past the objects, so that no object takes a key of theirs and none of them is lost.
    struct CStray {
        const char* base;
        int index;
        std::string name;
    };
    std::vector<CStray> strays;
    int lowest = -1;
    for (const auto& [name, keys] : ini.GetSections()) {
        const char* base = nullptr;
        const int index = ObjectSectionIndex(name, &base);
        if (index < read) continue;
        strays.push_back({base, index, name});
        if (lowest < 0 || index < lowest) lowest = index;
    }
    if (lowest >= 0 && lowest < count) {
        const long long shift = count - lowest;
        std::vector<std::pair<std::string, CIniFile::Keys>> moved;
        for (const CStray& stray : strays)
            moved.emplace_back(Section(stray.base, static_cast<int>(stray.index + shift), ""),
                               *FindSection(ini, stray.name));
        for (const CStray& stray : strays) ini.RemoveSection(stray.name);
        for (const auto& [name, keys] : moved) PutSection(ini, name, keys);
    }

    // The sections of the objects read are their objects' own: each object's are written where it stands
    // now, and nothing of an object deleted since is.
    for (int i = 0; i < std::max(count, read); ++i) {
        const C3DObject* o = i < count ? m_scene.GetObjects()[static_cast<std::size_t>(i)] : nullptr;
        const auto kept = o ? m_keptObjectSections.find(o->m_serial) : m_keptObjectSections.end();
        for (const char* base : kObjectBases) {
            const std::string section = Section(base, i, "");
            const CIniFile::Keys* have = FindSection(ini, section);
            const CIniFile::Keys* want = nullptr;
            if (kept != m_keptObjectSections.end())
                if (const auto found = kept->second.find(base); found != kept->second.end())
                    want = &found->second;
            // An object where it was read keeps its sections as they are, byte for byte.
            if (have && want ? *have == *want : have == want) continue;
            ini.RemoveSection(section);
            if (want) PutSection(ini, section, *want);
        }
    }
}

void CStaticGLView::PutProjectReal(CIniFile& ini, const std::string& section, const std::string& key,
                                   double value) const {
    if (m_exactProjectNumbers)
        ini.SetString(section, key, DoubleToString(value, "%.17g"));
    else
        ini.SetDouble(section, key, value);
}

void CStaticGLView::WriteProject(CIniFile& ini, int fileMode, const std::string& suffix,
                                 const std::string& projectFolder) {
    const std::string scene = Section(kScene, 0, suffix);
    const int count = m_scene.GetObjectCount();
    ini.SetInt(scene, "Version", kProjectVersion);
    ini.SetInt(scene, "Count", count);
    ini.SetInt(scene, "Transparent background", m_transparentBackground);
    ini.SetString(scene, "Background image", InsertPathMacros(true, m_backgroundPath, projectFolder));
    ini.SetString(scene, "Background color", FormatColorToken(m_scene.GetBackgroundColor()));
    if (fileMode) {
        RECT area;
        GetPreviewArea(&area);
        ini.SetRect(scene, "Preview area", area);
    } else {
        ini.SetInt(scene, "co", m_scene.GetCurrentObject());
        ini.SetInt(scene, "tcp", m_editorSelection);
    }

    const int current = m_scene.GetCurrentObject();
    for (int i = 0; i < count; ++i) {
        C3DObject* o = m_scene.Get3DO(i);
        if (!o) continue;
        m_scene.SetCurrentObject(i);
        const std::string project = Section(kProject, i, suffix);
        if (ini.GetInt(project, "Version", -1) != -1) ini.SetInt(project, "Version", kProjectVersion);
        // An object standing in for a model file that could not be loaded is saved as that model.
        const bool unloaded =
            o->m_type != CPellanorView::kImportedModelType && !o->m_unloadedModelPath.empty();
        ini.SetInt(project, "Type", unloaded ? CPellanorView::kImportedModelType : o->m_type);
        ini.SetInt(project, "Subtype", o->m_variation);
        if (o->m_type == CPellanorView::kImportedModelType)
            ini.SetString(project, "Custom model",
                          InsertPathMacros(true, o->m_customModelPath, projectFolder));
        else if (unloaded)
            ini.SetString(project, "Custom model",
                          InsertPathMacros(true, o->m_unloadedModelPath, projectFolder));
        else
            ini.RemoveKey(project, "Custom model");
        ini.SetInt(project, "Current size", o->m_sizePreset);
        const CModelSize size = m_scene.GetObjectSize(i);
        PutProjectReal(ini, project, kCustomSizeX.Name(fileMode), size.m_sizeX);
        PutProjectReal(ini, project, kCustomSizeY.Name(fileMode), size.m_sizeY);
        PutProjectReal(ini, project, kCustomSizeZ.Name(fileMode), size.m_sizeZ);
        ini.SetInt(project, kCustomSizeUnit.Name(fileMode), size.m_unit);
        PutProjectReal(ini, project, kCustomSizeReal.Name(fileMode), size.m_realSize);
        ini.SetString(project, "Name", GetObjectName(i, 0));
        if (m_exactProjectNumbers) {
            std::string text;
            for (std::size_t k = 0; k < o->m_params.size(); ++k)
                text += (k ? "," : "") + DoubleToString(o->m_params[k], "%.9g");
            ini.SetString(project, "Params", text);
        } else {
            ini.SetFloatVector(project, "Params", o->m_params);
        }

        // Only the sections of what the object is now: a text block has no design, a model no text.
        if (o->m_type == CPellanorView::kTextType)
            ini.RemoveSection(Section(kDesign, i, suffix));
        else
            ini.RemoveSection(Section(kText, i, suffix));
        if (o->m_type == CPellanorView::kTextType) {
            const std::string text = Section(kText, i, suffix);
            ini.SetInt(text, "Text version", kTextVersion);
            ini.SetInt(text, "Align", o->m_alignment);
            PutProjectReal(ini, text, "Y space", o->m_lineSpacing);
            ini.SetString(text, "Text3", OneLineRtf(o->m_text));
            const int textures = static_cast<int>(o->m_inlineTextures.size());
            ini.SetInt(text, "Texture count", textures);
            for (int n = 0; n < textures; ++n) {
                const CTextureSlot& slot = o->m_inlineTextures[static_cast<std::size_t>(n)];
                const std::string prefix = TexturePrefix(n, fileMode);
                ini.SetInt(text, prefix + "id", slot.m_slotId);
                ini.SetInt(text, prefix + "type", slot.m_kind);
                ini.SetInt(text, prefix + "effects", slot.m_flags);
                ini.SetRect(text, prefix + "crop", slot.m_cropRect);
                std::string spec = slot.m_spec;
                if (!spec.empty() && slot.m_kind == CTextureSlot::kKindImage)
                    spec = InsertPathMacros(true, spec, projectFolder);
                ini.SetString(text, prefix + "file", spec);
            }
            RemoveEntriesFrom(ini, text, fileMode ? "Texture " : "t", " ", textures);
        } else {
            const std::string design = Section(kDesign, i, suffix);
            if (!fileMode) {
                ini.SetInt(design, "c_tex_cnt", static_cast<int>(o->m_sideSpecs.size()));
                char key[32];
                for (std::size_t u = 0; u < o->m_sideSpecs.size(); ++u) {
                    std::snprintf(key, sizeof key, "c_tex.%u", static_cast<unsigned>(u));
                    ini.SetString(design, key, o->m_sideSpecs[u]);
                }
            }
            ini.SetString(design, "Object color", FormatColorToken(o->m_color));
            ini.SetInt(design, "Images count", 0);
            int k = 0;
            if (unloaded) {
                for (const auto& [key, value] : StandInDesign(*o, projectFolder))
                    ini.SetString(design, key, value);
            } else if (const CModelType* type = FindModelType(o->m_type)) {
                const int sides = type->GetSideCount(o->m_variation);
                for (int side = 0; side < sides; ++side) {
                    const int slot = type->GetSideSlotId(o->m_variation, side);
                    // Loading a project puts every type back to its default texture set, which may not let
                    // the user fill a side that holds a picture; a side whose picture is not the set's own
                    // is written all the same, or the next save of a loaded project would drop it.
                    const std::string held = m_scene.GetSlotSpec(slot, i);
                    const bool ownPicture =
                        !held.empty() && type->IsSideCustomizable(-1, side, false, o->m_variation) &&
                        held != type->ResolveSideTexture(CModelType::kCurrentSet, side, g_DataFolder, held);
                    if (!type->IsSideCustomizable(CModelType::kCurrentSet, side, false, o->m_variation) && !ownPicture)
                        continue;
                    const std::string prefix = std::to_string(k) + " ";
                    ini.SetInt(design, prefix + "id", slot);
                    ini.SetInt(design, prefix + "type", m_scene.GetSlotKind(slot, i));
                    ini.SetInt(design, prefix + "effects", m_scene.GetSlotFlags(slot, i));
                    ini.SetRect(design, prefix + "crop", m_scene.GetSlotCropRect(slot, i));
                    std::string spec = m_scene.GetSlotSpec(slot, i);
                    if (!spec.empty()) spec = InsertPathMacros(true, spec, projectFolder);
                    ini.SetString(design, prefix + "image", spec);
                    ++k;
                }
            }
            if (!unloaded) ini.SetInt(design, "Images count", k);
            RemoveEntriesFrom(ini, design, "", " ", ini.GetInt(design, "Images count", 0));
            if (!fileMode)
                RemoveEntriesFrom(ini, design, "c_tex.", "", static_cast<int>(o->m_sideSpecs.size()));
        }

        const std::string transform = Section(kTransformation, i, suffix);
        for (int axis = 0; axis < 3; ++axis)
            PutProjectReal(ini, transform, kPosition[axis].Name(fileMode), GetObjectPosition(axis, i));
        for (int axis = 0; axis < 3; ++axis)
            PutProjectReal(ini, transform, kRotation[axis].Name(fileMode), GetObjectRotation(axis, i));
        PutProjectReal(ini, transform, kScale[0].Name(fileMode), m_scene.GetObjectScaleX(i));
        PutProjectReal(ini, transform, kScale[1].Name(fileMode), m_scene.GetObjectScaleY(i));
        PutProjectReal(ini, transform, kScale[2].Name(fileMode), m_scene.GetObjectScaleZ(i));
    }
    m_scene.SetCurrentObject(current);

    const std::string camera = Section(kCamera, 0, suffix);
    const CTransform3D view = m_scene.GetCameraTransform();
    for (int axis = 0; axis < 3; ++axis)
        PutProjectReal(ini, camera, kRotation[axis].Name(fileMode), view.GetRotation(axis));
    for (int axis = 0; axis < 3; ++axis)
        PutProjectReal(ini, camera, kScale[axis].Name(fileMode), view.GetScale(axis));
    for (int axis = 0; axis < 3; ++axis)
        PutProjectReal(ini, camera, kPosition[axis].Name(fileMode), view.GetPosition(axis));
    ini.SetInt(camera, kProjection.Name(fileMode), m_scene.GetProjectionMode());
    PutProjectReal(ini, camera, kPerspective.Name(fileMode), m_scene.GetPerspective());
    // Single precision, as the zoom field shows it.
    float zoom = m_scene.GetZoom() * 110.0f;
    zoom = zoom + zoom;
    zoom -= 10.0f;
    PutProjectReal(ini, camera, kZoom.Name(fileMode), zoom);
    PutProjectReal(ini, camera, kFocusBlur.Name(fileMode), m_scene.GetFocusBlur());
    PutProjectReal(ini, camera, kFocusShift.Name(fileMode), m_scene.GetFocusShift());

    const std::string light = Section(kLight, 0, suffix);
    ini.SetInt(light, kLightsFixed.Name(fileMode), m_scene.GetLightPlacement());
    PutProjectReal(ini, light, kGlobalLight.Name(fileMode), m_scene.GetAmbientLevel());
    for (int n = 1; n <= 2; ++n) {
        const std::string prefix = LightPrefix(n, fileMode);
        ini.SetInt(light, prefix + "enabled", m_scene.GetLightEnabled(n - 1));
        ini.SetInt(light, prefix + "angle 1", static_cast<int>(m_scene.GetLightParam(n - 1, 0)));
        ini.SetInt(light, prefix + "angle 2", static_cast<int>(m_scene.GetLightParam(n - 1, 1)));
        PutProjectReal(ini, light, prefix + "distance", m_scene.GetLightParam(n - 1, 2));
        PutProjectReal(ini, light, prefix + "intensity", m_scene.GetLightParam(n - 1, 3));
    }

    const std::string shadow = Section(kShadow, 0, suffix);
    ini.SetInt(shadow, "Enabled", m_scene.GetShadowEnabled());
    ini.SetInt(shadow, "Type", m_scene.GetShadowType());
    PutProjectReal(ini, shadow, "Direction", m_scene.GetShadowAngle(0));
    PutProjectReal(ini, shadow, "Length", m_scene.GetShadowAngle(1));
    PutProjectReal(ini, shadow, "Intensity", m_scene.GetShadowIntensity());
    PutProjectReal(ini, shadow, "Opacity", m_scene.GetShadowOpacity());
    PutProjectReal(ini, shadow, "Blur", m_scene.GetShadowBlur());
    PutProjectReal(ini, shadow, "Depth blur 0", m_scene.GetShadowDepthBlur(0));
    PutProjectReal(ini, shadow, "Depth blur 1", m_scene.GetShadowDepthBlur(1));

    const std::string reflection = Section(kReflection, 0, suffix);
    ini.SetInt(reflection, "Enabled", m_scene.GetReflectionEnabled());
    PutProjectReal(ini, reflection, "Intensity", m_scene.GetReflectionIntensity());
    PutProjectReal(ini, reflection, "Opacity", m_scene.GetReflectionOpacity());
    PutProjectReal(ini, reflection, "Depth blur", m_scene.GetReflectionBlur());

    if (!fileMode) return;

    const std::string video = Section(kVideo, 0, suffix);
    ini.SetString(
        video, "File name",
        m_videoFileName.empty() ? std::string() : InsertPathMacros(true, m_videoFileName, projectFolder));
    ini.SetInt(video, "Format", m_videoFormat);
    ini.SetInt(video, "Center scene", m_videoCenterScene);
    ini.SetInt(video, "Custom size", m_videoCustomSize);
    ini.SetInt(video, "Width", m_videoWidth);
    ini.SetInt(video, "Height", m_videoHeight);
    ini.SetInt(video, "Rotate type", m_videoRotateType);
    ini.SetInt(video, "Rotate direction", m_videoRotateDirection);
    ini.SetInt(video, "Frames", m_videoFrames);
    PutProjectReal(ini, video, "Frame rate", m_videoFrameRate);
    ini.SetInt(video, "MP4 quality", m_videoMp4Quality);
    ini.SetInt(video, "WebP quality", m_videoWebpQuality);
    ini.SetInt(video, "Gif error diff", m_videoGifErrorDiffusion);
    ini.SetInt(video, "Swf quality", m_videoSwfQuality);
    ini.SetInt(video, "Avi flip", m_videoAviFlip);
    ini.SetInt(video, "Avi codec", m_videoAviCodec);
    ini.SetInt(video, "Avi quality", m_videoAviQuality);

    const std::string image = Section(kImage, 0, suffix);
    // A template inside a collection names no output file of its own.
    std::string imageName;
    if (suffix.empty() && !m_imageFileName.empty())
        imageName = InsertPathMacros(true, m_imageFileName, projectFolder);
    ini.SetString(image, "File name", imageName);
    ini.SetInt(image, "Format", m_imageFormat);
    ini.SetInt(image, "Center scene", m_imageCenterScene);
    ini.SetInt(image, "Custom size", m_imageCustomSize);
    ini.SetInt(image, "Width", m_imageWidth);
    ini.SetInt(image, "Height", m_imageHeight);
    ini.SetInt(image, "Margin x1", m_imageMarginX1);
    ini.SetInt(image, "Margin y1", m_imageMarginY1);
    ini.SetInt(image, "Margin x2", m_imageMarginX2);
    ini.SetInt(image, "Margin y2", m_imageMarginY2);
    ini.SetInt(image, "Margin proportion", m_imageMarginProportion);
    ini.SetInt(image, "Keep proportion", m_imageKeepProportion);
    ini.SetInt(image, "Keep proportion size", m_imageKeepProportionSize);
    ini.SetInt(image, "DPI", m_imageDpi);
    ini.SetInt(image, "Jpeg quality", m_imageJpegQuality);
    ini.SetInt(image, "WebP quality", m_imageWebpQuality);
    ini.SetInt(image, "Gif error diff", m_imageGifErrorDiffusion);

    const std::string batch = Section(kBatch, 0, suffix);
    ini.SetString(batch, "Project", m_batchProjectFile);
    ini.SetList(batch, "Params", m_batchParams);
    RemoveListTail(ini, batch, "Params", m_batchParams.size());
    ini.SetListOfLists(batch, "Textures", m_batchTextures);
    RemoveListsTail(ini, batch, "Textures", m_batchTextures);
    ini.SetIntVector(batch, "Models", m_batchModels);
}

int TemplateCollectionProblem(const std::string& text) {
    if (!IsIniSettingsText(text)) return kIniUpdateNotIniText;
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        std::string_view content(text.data() + line, end - line);
        while (!content.empty() && std::isspace(static_cast<unsigned char>(content.front())))
            content.remove_prefix(1);
        while (!content.empty() && std::isspace(static_cast<unsigned char>(content.back())))
            content.remove_suffix(1);
        if (content.size() == 7 && LowerAscii(std::string(content)) == "[scene]") return kTemplateTargetIsProject;
        line = end + 1;
    }
    return 0;
}

int CStaticGLView::SaveProject(const std::string& path, const std::string& suffix, bool storeShadowTexture,
                               bool* templateWritten) {
    if (templateWritten) *templateWritten = false;
    m_lastSaveError = 0;
    if (m_renderState.load() == kShadowTexture && !StopRender()) {
        ShowBox("Error (sp): rendering not stopped!", kProductName, MB_ICONERROR);
        return 0;
    }
    const bool archiveForm = suffix.empty();
    // The archive form starts from the text the document was read from (nothing for a new one), never
    // from the file at the path, which may be another project's: keys this save does not write (objects
    // beyond the current count, keys of other versions) are the document's own.
    CIniFile ini;
    if (archiveForm) SeedProjectSave(ini);

    // "--updateprojectfile" keeps the file a project save replaces as NAME_BACKUP.EXT. The backup is a
    // copy: the project stays at its path until the new one replaces it, so a failed save loses
    // nothing. A template collection is no project being replaced: it is updated in place, and moving
    // it away would drop every other template it holds.
    if (archiveForm && !m_arguments.empty() && m_arguments[0] == "--updateprojectfile") {
        const CPathParts parts(path);
        const std::string backup = parts.GetPathWithoutExtension() + "_BACKUP" + parts.GetExtension();
        std::error_code ec;
        std::ifstream old;
        if (std::filesystem::is_regular_file(path, ec)) old.open(path, std::ios::binary);
        if (old.is_open()) {
            const std::string bytes((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (!old.bad()) WriteFileAtomically(backup, bytes);
        }
    }
    if (m_imageFileName.empty())
        SetImageFileName(CPathParts(path).GetPathWithoutExtension() + ImageExtension(m_imageFormat));

    auto writeText = [&](CIniFile& ini) {
        // A template written again replaces its own sections whole: a key of the template it replaces
        // (an imported model's file beside a catalogue type) would otherwise come back with it.
        if (!archiveForm && SharesSectionsWithAnotherTemplate(ini, suffix, m_scene.GetObjectCount())) {
            m_lastSaveError = kTemplateSectionsTaken;
            return false;
        }
        if (!archiveForm) RemoveTemplateSections(ini, suffix, m_scene.GetObjectCount());
        WriteProject(ini, 1, suffix, CPathParts(path).GetFolder());
        // A template name the collection cannot hold as a section name ("]", a line break) leaves its
        // sections out: nothing of it is saved then.
        if (!archiveForm && !ini.FindString(project_keys::Section(kScene, 0, suffix), "Version")) return false;
        // The custom-size-scale mode is never written; a mode the text read says and the document no
        // longer has goes, or the next open would switch it back on.
        const std::string image = project_keys::Section(kImage, 0, suffix);
        if (ini.GetInt(image, "sact", 0) != m_customScaleMode) ini.RemoveKey(image, "sact");
        if (m_customScaleMode) {
            ini.SetDouble(image, "Custom size scale", m_customScale);
            const int rects[8] = {m_customScaleRect1.left,  m_customScaleRect1.top,
                                  m_customScaleRect1.right, m_customScaleRect1.bottom,
                                  m_customScaleRect2.left,  m_customScaleRect2.top,
                                  m_customScaleRect2.right, m_customScaleRect2.bottom};
            ini.SetIntArray(image, "Custom size rect", rects, 8);
        }
        return true;
    };

    if (!archiveForm) {
        // A template collection may be written by several runs at once: the template goes in as one
        // locked update of the whole file, never as a read and write of the file per key.
        // The collection is judged again under the lock: a file moved onto its name during a long run
        // (a project, any binary file) is refused and left as it is.
        const bool written = UpdateIniFileLocked(path, writeText, &m_lastSaveError, TemplateCollectionProblem);
        if (templateWritten) *templateWritten = written;
        if (m_renderState.load() != kRendering && m_autoPreview && !m_fullRender)
            StartRender(1, 1, nullptr, 1);
        return 0;
    }

    writeText(ini);

    const CMask8* shadowImage = m_scene.m_shadowImage.get();
    const bool withShadow =
        storeShadowTexture && m_scene.GetShadowTextureComplete() && shadowImage && shadowImage->IsValid();

    if (m_renderState.load() != kRendering && m_autoPreview && !m_fullRender) StartRender(1, 1, nullptr, 1);

    // Both members go into a new archive beside the file, which replaces the old file only once it is
    // complete: a failed save leaves the old project as it was.
    const std::string text = ini.GetText();
    std::vector<CArchiveMember> members{{"project.ini", text.data(), text.size()}};
    if (withShadow) {
        // The shadow image is an extra: a project without it is still a good project.
        members.push_back({"shadowtexture.dib", shadowImage->m_data,
                           static_cast<std::size_t>(shadowImage->m_width) *
                               static_cast<std::size_t>(shadowImage->m_height),
                           false});
    }
    const bool saved = SaveArchiveAtomically(path, members, &m_lastSaveError);
    if (!saved) return 0;
    // What was saved is the document's text now.
    KeepProjectSource(ini);

    m_modified = 0;
    m_host->UpdateWindowTitle(-1);
    return 1;
}

std::vector<std::pair<std::string, std::string>> CStaticGLView::StandInDesign(
    const C3DObject& object, const std::string& projectFolder) {
    std::vector<std::pair<std::string, std::string>> keys = object.m_unloadedModelDesign;
    if (projectFolder == object.m_unloadedModelFolder) return keys;
    for (auto& [key, value] : keys) {
        const bool picture = key.size() > 6 && key.compare(key.size() - 6, 6, " image") == 0;
        if (picture && !value.empty())
            value = InsertPathMacros(true, InsertPathMacros(false, value, object.m_unloadedModelFolder),
                                     projectFolder);
    }
    return keys;
}

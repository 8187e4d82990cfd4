// The project reader: applies a project text (file form or undo form) to the scene, the output and the
// batch settings through the setters, so that an unchanged value changes nothing; and the project file
// loader, which keeps the document as it was when the file cannot be used.
//
// LoadProject results: 0 loaded; 1 the running render did not stop; 2 the file is missing or is not a
// project (no [Scene] or [Project] section: garbage, a damaged archive, another kind of file);
// 3 a catalogue type of 40 or more in a project older than version 8; 4 an old size conversion found
// no catalogue entry; 5 a type or variation missing from the catalogue; 6 a count in the text
// ("Count", "Texture count", "Images count", "c_tex_cnt") beyond the limits of project_keys.h.
// Every failure leaves the scene, the output settings and the batch settings as they were.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/path_macros.h"
#include "document/project_keys.h"
#include "document/project_legacy.h"
#include "document/project_text.h"
#include "document/static_gl_view.h"
#include "engine/color_token.h"
#include "engine/load_account.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"
#include "imaging/mask8.h"
#include "platform/message_sink.h"
#include "platform/version.h"

using namespace project_keys;

namespace {

constexpr int kResultNotProject = 2;
constexpr int kResultTooLarge = 6;
constexpr int kResultNoGlMemory = 7;

std::string Translated(const char* key, const char* english) {
    return g_Language.TranslateText("Messages", key, english);
}

// The version and the count as the limits are checked before reading: plain reads, since nothing is
// noted for a text that is refused; the reading notes what is no number.
int ReadVersion(const CIniFile& ini, const std::string& suffix) {
    const int fallback = ini.GetInt(Section(kProject, 0, suffix), "Version", 1);
    return ini.GetInt(Section(kScene, 0, suffix), "Version", fallback);
}

int ReadVersion(const CProjectText& text, const std::string& suffix) {
    const std::string scene = Section(kScene, 0, suffix), project = Section(kProject, 0, suffix);
    // The first object's version is the fallback only: not read when the scene names one.
    // Versions begin at 1.
    const int fallback = text.Has(scene, "Version") ? text.Ini().GetInt(project, "Version", 1)
                                                    : text.Int(project, "Version", 1, 1, INT_MAX);
    return text.Int(scene, "Version", fallback, 1, INT_MAX);
}

int ReadCount(const CIniFile& ini, const std::string& suffix) {
    return std::max(ini.GetInt(Section(kScene, 0, suffix), "Count", 1), 1);
}

// The counts a text states, checked before anything changes: a damaged or hostile text must not build
// a million objects or textures. Empty when every count is inside its limit, else the count beyond its
// limit ("Scene/Count: '10000' is more than the limit of 1000").
std::string CheckCounts(const CIniFile& ini, int fileMode, const std::string& suffix) {
    auto beyond = [&](const std::string& section, const char* key, int limit) {
        std::string why = Translated("countabovelimit", "%s is more than the limit of %s");
        why = FormatStringInText(why, "'" + ini.GetString(section, key, "") + "'");
        return section + "/" + key + ": " + FormatStringInText(why, std::to_string(limit));
    };
    const int count = ReadCount(ini, suffix);
    if (count > kMaxObjects) return beyond(Section(kScene, 0, suffix), "Count", kMaxObjects);
    const char* textBase = ReadVersion(ini, suffix) < 6 ? kProject : kText;
    for (int i = 0; i < count; ++i) {
        const std::string text = Section(textBase, i, suffix);
        if (ini.GetInt(text, "Texture count", 0) > kMaxTextures)
            return beyond(text, "Texture count", kMaxTextures);
        const std::string design = Section(kDesign, i, suffix);
        if (ini.GetInt(design, "Images count", -1) > kMaxTextures)
            return beyond(design, "Images count", kMaxTextures);
        if (!fileMode && ini.GetInt(design, "c_tex_cnt", 0) > kMaxCustomTextures)
            return beyond(design, "c_tex_cnt", kMaxCustomTextures);
    }
    return std::string();
}

// Whether the in-memory text holds the scene or the first object of the project the suffix names.
// Takes the message boxes while the previous document is put back: its messages were shown when it was
// loaded, and the failure has its own message.
class CQuietSink : public IMessageSink {
public:
    CQuietSink() : m_previous(&GetMessageSink()) { SetMessageSink(this); }
    ~CQuietSink() override { SetMessageSink(m_previous); }
    CQuietSink(const CQuietSink&) = delete;
    CQuietSink& operator=(const CQuietSink&) = delete;
    int Show(const std::string&, const std::string&, unsigned style) override { return DefaultAnswer(style); }
    void Log(const std::string& line) override { m_previous->Log(line); }

private:
    IMessageSink* m_previous;
};

}  // namespace

bool IsReadDenied(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

namespace {

// The design keys of a model that could not be loaded, kept by its stand-in as the text has them. An undo
// state writes them in its own terms; read back, a design that says the same is left as it was, so that
// the project's own form of the paths survives undo and redo.
void KeepStandInDesign(const CProjectText& ini, const std::string& design, const std::string& projectFolder,
                       C3DObject& object) {
    static const char* const kFields[] = {"id", "type", "effects", "crop", "image"};
    const std::string absent(1, '\x7f');
    std::vector<std::pair<std::string, std::string>> keys;
    const int images = ini.Int(design, "Images count", -1);
    if (images >= 0) keys.emplace_back("Images count", ini.String(design, "Images count", ""));
    for (int k = 0; k < images; ++k)
        for (const char* field : kFields) {
            const std::string key = std::to_string(k) + " " + field;
            std::string value = ini.String(design, key, absent);
            if (value != absent) keys.emplace_back(key, std::move(value));
        }
    if (!object.m_unloadedModelDesign.empty() && CStaticGLView::StandInDesign(object, projectFolder) == keys)
        return;
    object.m_unloadedModelDesign = std::move(keys);
    object.m_unloadedModelFolder = projectFolder;
}

// Whether every model parameter lies in the range the model's catalogue gives it. A share of the size
// (kind size) is kept by the page's bar within minimum / 100 .. maximum / 100 of the unit reference and,
// typed, within the same share of the largest side; a percentage is stored as its fraction; any other
// kind as it is. A value without a definition is not judged.
bool ParamsInRange(const std::vector<float>& params, int type, int variation, const CModelSize& size) {
    const CModelType* entry = FindModelType(type);
    if (!entry || variation < 0 || variation >= entry->GetVariationCount()) return true;
    const std::vector<CModelParam>& defs =
        entry->m_variations[static_cast<std::size_t>(variation)].m_paramDefs;
    for (std::size_t k = 0; k < params.size() && k < defs.size(); ++k) {
        const CModelParam& def = defs[k];
        double lo = std::min(def.m_minimum, def.m_maximum);
        double hi = std::max(def.m_minimum, def.m_maximum);
        if (def.m_kind == CModelParam::kKindSize) {
            const double largest = size.m_unit == CModelSize::kUnitPercent
                                       ? 100.0
                                       : std::max({size.m_sizeX, size.m_sizeY, size.m_sizeZ});
            const double reference = size.GetUnitReference();
            const double share = reference > 0.0 ? largest / reference : 1.0;
            lo /= 100.0;
            hi /= 100.0;
            lo = std::min(lo, lo * share);
            hi = std::max(hi, hi * share);
        } else if (def.m_kind == CModelParam::kKindOther) {
            lo /= 100.0;
            hi /= 100.0;
        }
        // The file holds six digits of each value.
        const double slack = 1e-5 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
        const double v = params[k];
        if (!(v >= lo - slack && v <= hi + slack)) return false;
    }
    return true;
}

// A scale factor of 0 or below draws an object flat or mirrored, showing its back: no page sets one.
constexpr double kLeastScale = std::numeric_limits<float>::min();
// The effect bits a texture slot knows.
constexpr int kSlotEffectBits = CTextureSlot::kFlagCrop | CTextureSlot::kFlagRotate90Cw |
                                CTextureSlot::kFlagRotate90Ccw | CTextureSlot::kFlagRotate180 |
                                CTextureSlot::kFlagMirrorX | CTextureSlot::kFlagFlipY;

// A crop rectangle switched on by the effects must hold pixels: an empty one is noted and the crop
// switched off, so that the picture is not refused as damaged.
int CheckedCrop(const CProjectText& ini, const std::string& section, const std::string& key, int effects,
                const RECT& crop) {
    if (!(effects & CTextureSlot::kFlagCrop) || (crop.right > crop.left && crop.bottom > crop.top))
        return effects;
    ini.NoteOutOfRange(section, key);
    return effects & ~CTextureSlot::kFlagCrop;
}

// Whether a stored preview area is one the writer gives: none (0,0,0,0), or an area of at most the frame
// centred in it (the part of the render buffer a window's preview showed). Any other area would frame a
// batch picture as no window did: one of 2 x 2 pixels blows the scene up to a plane of one colour.
bool IsWrittenPreviewArea(const RECT& area, int frameWidth, int frameHeight) {
    if (area == RECT{0, 0, 0, 0}) return true;
    auto centred = [](int low, int high, int frame) {
        const long long size = static_cast<long long>(high) - low;
        return size >= 0 && size <= frame && low == std::lround((frame - size) * 0.5);
    };
    return centred(area.left, area.right, frameWidth) && centred(area.top, area.bottom, frameHeight);
}

bool HoldsProject(const CIniFile& ini, const std::string& suffix) {
    const auto& sections = ini.GetSections();
    auto has = [&](const std::string& name) {
        for (const auto& [section, keys] : sections)
            if (EqualNoCase(section, name)) return true;
        return false;
    };
    return has(Section(kScene, 0, suffix)) || has(Section(kProject, 0, suffix));
}

}  // namespace

int CStaticGLView::ReadProject(CIniFile& file, int fileMode, const std::string& suffix, int skipFlags,
                               int loadImages, const std::string& projectFolder) {
    if (!CheckCounts(file, fileMode, suffix).empty()) return kResultTooLarge;
    // Every value is read through the reads that note what cannot be used.
    const CProjectText ini(file);
    // What the project names and cannot be loaded is told once, in one box, after the whole reading;
    // an undo state's reading adds to the account of the project it belongs to and shows nothing.
    if (fileMode) g_LoadAccount.Clear();
    ini.NoteLineFaults(suffix);

    const std::string scene = Section(kScene, 0, suffix);
    m_scene.SetUseRealSizes(ini.Flag(scene, "Use real sizes", 1));
    const int version = ReadVersion(ini, suffix);
    // A count below 1 builds one object.
    const int count = std::max(ini.Int(scene, "Count", 1), 1);
    // Every object the count names has its sections; one without would be drawn as a default object.
    for (int i = 1; i < count; ++i)
        if (!file.HasSection(Section(kProject, i, suffix))) {
            ini.NoteMissing(scene, "Count", Section(kProject, i, suffix));
            break;
        }
    if (version >= 10)
        ShowBox(Translated(
                    "newerfileversion",
                    "This project was saved in a newer version of the program.\nPossible incorrect display."),
                kProductName, MB_ICONWARNING);
    if (version >= 8) {
        RECT area = ini.Rect(scene, "Preview area", RECT{0, 0, 0, 0});
        if (!IsWrittenPreviewArea(area, m_scene.GetFrameWidth() > 0 ? m_scene.GetFrameWidth() : m_bufferSize,
                                  m_scene.GetFrameHeight() > 0 ? m_scene.GetFrameHeight() : m_bufferSize)) {
            ini.NoteOutOfRange(scene, "Preview area");
            area = RECT{0, 0, 0, 0};
        }
        m_projectPreviewArea = area;
    }

    int autoDistance = 0;
    if (version < 6) autoDistance = m_scene.SetAutoCameraDistance(0, 1);

    CLegacyReadState legacy;
    legacy.Begin(version, count);
    const bool holdModels = FindModelType(CPellanorView::kImportedModelType) != nullptr;
    if (holdModels) SetModelCacheHold(true);
    if (loadImages) m_host->SetProgressRange(0, count * 8 - 1);

    auto finish = [&] {
        if (holdModels) SetModelCacheHold(false);
        if (version < 6) m_scene.SetAutoCameraDistance(autoDistance, 0);
    };

    // Objects: a file rebuilds them all; an undo state reuses those that exist.
    if (fileMode) {
        StopForChange("Error (sc): rendering not stopped!");
        m_scene.MakeCurrent();
        m_scene.DeleteAllObjects();
        for (int i = 0; i < count; ++i) m_scene.SetCurrentObject(m_scene.AddObject(0, -1));
        m_shadowStale = 1;
    } else {
        while (m_scene.GetObjectCount() > count) DeleteObject(m_scene.GetObjectCount() - 1, 0);
        while (m_scene.GetObjectCount() < count) AddObject(0, 0, 0);
    }

    for (int i = 0; i < count; ++i) {
        if (!m_scene.Get3DO(i)) continue;
        m_scene.SetCurrentObject(i);
        const int result =
            ReadProjectObject(ini, fileMode, suffix, loadImages, projectFolder, i, version, &legacy);
        if (result != 0) {
            finish();
            return result;
        }
    }
    m_host->SetProgressPos(0);

    ReadProjectScene(ini, fileMode, suffix, skipFlags, projectFolder, version, &legacy);
    finish();

    const int objects = m_scene.GetObjectCount();
    if (fileMode) {
        m_scene.SetCurrentObject(0);
        m_editorSelection = 0;
        // A template read from a file of many projects names its pictures in the wizard, not here; a
        // batch run names each entry in its own log.
        if (suffix.empty() && !g_LoadAccount.Empty() && !m_host->IsBatchMode())
            ShowBox(LoadAccountBoxText(g_LoadAccount), kProductName, MB_ICONWARNING);
    } else {
        m_scene.SetCurrentObject(std::clamp(ini.Int(scene, "co", 0), 0, std::max(objects - 1, 0)));
        m_editorSelection = ini.Int(scene, "tcp", 0);
    }
    return 0;
}

int CStaticGLView::ReadProjectObject(const CProjectText& ini, int fileMode, const std::string& suffix, int loadImages,
                                     const std::string& projectFolder, int i, int version,
                                     void* legacyState) {
    CLegacyReadState& legacy = *static_cast<CLegacyReadState*>(legacyState);
    const std::string project = Section(kProject, i, suffix);
    const std::string transform = Section(kTransformation, i, suffix);

    SetObjectName(i, ini.String(project, "Name", ""), 0);

    if (version >= 6) {
        for (int axis = 0; axis < 3; ++axis)
            SetObjectPosition(axis, ini.Real(transform, kPosition[axis].Name(fileMode), 0.0), i, 0);
        for (int axis = 0; axis < 3; ++axis)
            SetObjectRotation(axis, ini.Real(transform, kRotation[axis].Name(fileMode), 0.0), i, 0);
        SetObjectScaleX(
            static_cast<float>(ini.Real(transform, kScale[0].Name(fileMode), m_scene.GetObjectScaleX(i),
                                        kLeastScale, CProjectText::kMaxReal)),
            i, 0);
        SetObjectScaleY(
            static_cast<float>(ini.Real(transform, kScale[1].Name(fileMode), m_scene.GetObjectScaleY(i),
                                        kLeastScale, CProjectText::kMaxReal)),
            i, 0);
        SetObjectScaleZ(
            static_cast<float>(ini.Real(transform, kScale[2].Name(fileMode), m_scene.GetObjectScaleZ(i),
                                        kLeastScale, CProjectText::kMaxReal)),
            i, 0);
    } else {
        ReadLegacyTransform(*this, ini, Section(kModel, i, suffix), project, i, legacy);
    }

    int type = ini.Int(project, "Type", CPellanorView::kTextType);
    int subtype = ini.Int(project, "Subtype", 0);
    // A model file belongs to the imported-model type alone.
    const std::string customModel =
        type == CPellanorView::kImportedModelType ? ini.String(project, "Custom model", "") : "";
    if (version < 8 && type != CPellanorView::kTextType && type >= 40) return 3;
    // An imported model without its file has nothing to draw: it stands in as catalogue type 0, as a
    // model file that does not load does.
    const bool noModelFile = type == CPellanorView::kImportedModelType && customModel.empty();
    if (noModelFile) {
        g_LoadAccount.Add(CLoadFailure::kValue, project + "/Custom model",
                          Translated("modelfilemissing", "an imported model needs its model file"));
        type = 0;
        subtype = 0;
    }

    // A size preset index, or -1 for the object's own size.
    int currentSize = version >= 5 ? ini.Int(project, "Current size", 0, -1, INT_MAX) : ini.Int(project, "Current size", 0);
    if (noModelFile) currentSize = -1;
    double x = ini.Real(project, kCustomSizeX.Name(fileMode), m_scene.GetObjectCustomSizeX(i));
    double y = ini.Real(project, kCustomSizeY.Name(fileMode), m_scene.GetObjectCustomSizeY(i));
    double z = ini.Real(project, kCustomSizeZ.Name(fileMode), m_scene.GetObjectCustomSizeZ(i));
    if (version <= 4) {
        if (const int result =
                ConvertLegacySize(*this, ini, project, i, legacy, type, subtype, currentSize, x, y, z))
            return result;
    } else if (currentSize < 0) {
        // An own size that leaves nothing to draw: no width or height, or a depth below zero.
        const CKey* keys[3] = {&kCustomSizeX, &kCustomSizeY, &kCustomSizeZ};
        const double sizes[3] = {x, y, z};
        for (int axis = 0; axis < 3; ++axis)
            if ((axis < 2 ? sizes[axis] <= 0.0 : sizes[axis] < 0.0) && ini.Has(project, keys[axis]->Name(fileMode)))
                ini.NoteOutOfRange(project, keys[axis]->Name(fileMode));
    }
    // An imported model's stored variation is the cache slot it had when saved; the model file decides
    // the slot now, so only the catalogue entry itself must exist.
    const bool imported = type == CPellanorView::kImportedModelType;
    const CModelType* entry = FindModelType(type, imported ? -1 : std::max(subtype, 0));
    if (version >= 5 && !entry) return 5;
    // A size preset the variation does not have would draw the object in its own size instead.
    if (version >= 5 && entry && !imported && currentSize >= 0 && subtype >= 0 &&
        subtype < entry->GetVariationCount()) {
        const std::size_t presets = entry->m_variations[static_cast<std::size_t>(subtype)].m_sizePresets.size();
        if (presets > 0 && static_cast<std::size_t>(currentSize) >= presets)
            ini.NoteOutOfRange(project, "Current size");
    }

    // Unit codes: 0 percent, 1 millimetres, 2 inches.
    const int unit = ini.Int(project, kCustomSizeUnit.Name(fileMode), 0, 0, 2);
    const double ownReal = entry ? entry->m_realSize : 100.0;
    double realSize = ini.Real(project, kCustomSizeReal.Name(fileMode), ownReal);
    // An own size is measured against its real size, which is a length.
    if (version >= 5 && currentSize < 0 && realSize <= 0.0 &&
        ini.Has(project, kCustomSizeReal.Name(fileMode))) {
        ini.NoteOutOfRange(project, kCustomSizeReal.Name(fileMode));
        realSize = ownReal;
    }
    std::vector<float> params;
    if (version >= 8) params = ini.RealList(project, "Params");

    int variation = subtype;
    std::string unloadedModel;
    if (!customModel.empty()) {
        const std::string path = InsertPathMacros(false, customModel, projectFolder);
        std::string reason;
        // A file that failed for this project fails again without being read: an undo step must not
        // wait for the importer's time limit once more.
        const auto known = m_failedModels.find(path);
        const int slot = known != m_failedModels.end() ? -1 : SetCustomModelFile(path, i, &reason);
        if (slot < 0) {
            type = 0;
            variation = 0;
            currentSize = -1;
            if (known != m_failedModels.end()) reason = known->second;
            m_failedModels.emplace(path, reason);
            g_LoadAccount.Add(CLoadFailure::kModel, path, reason);
            unloadedModel = path;
        } else {
            variation = slot;
        }
    }
    if (variation < 0) variation = 0;
    const C3DObject* o = m_scene.Get3DO(i);
    if (type == CPellanorView::kImportedModelType || type != o->m_type || variation != o->m_variation)
        SetObjectModel(type, variation, i, 0);
    // The stand-in keeps the file's reference, so that saving the project does not drop it.
    if (C3DObject* object = m_scene.Get3DO(i)) {
        object->m_unloadedModelPath = unloadedModel;
        if (unloadedModel.empty()) {
            object->m_unloadedModelDesign.clear();
            object->m_unloadedModelFolder.clear();
        }
    }

    SetObjectSizePreset(currentSize, i, 0);
    if (currentSize < 0)
        SetCustomSize(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), unit,
                      static_cast<float>(realSize), i, 0);

    if (!params.empty() && !ParamsInRange(params, m_scene.GetObjectType(i), m_scene.GetObjectVariation(i),
                                          m_scene.GetObjectSize(i))) {
        ini.NoteOutOfRange(project, "Params");
        params.clear();
    }
    if (!params.empty() && params != m_scene.Get3DO(i)->m_params) {
        BeginChange(0);
        m_scene.SetObjectParams(params, i);
        EndChange(0, true);
    }

    if (m_scene.GetObjectType(i) == CPellanorView::kTextType) {
        ReadProjectText(ini, fileMode, suffix, i, version, projectFolder);
    } else
        ReadProjectModel(ini, fileMode, suffix, loadImages, projectFolder, i, m_scene.GetObjectType(i),
                         m_scene.GetObjectVariation(i), version, legacyState);
    RefreshObjectPlacement(i);
    return 0;
}

void CStaticGLView::ReadProjectText(const CProjectText& ini, int fileMode, const std::string& suffix, int i,
                                    int version, const std::string& projectFolder) {
    const std::string text = Section(version < 6 ? kProject : kText, i, suffix);
    if (fileMode) {
        StopForChange("Error (sc): rendering not stopped!");
        m_scene.MakeCurrent();
        m_scene.SetObjectText(std::string(), nullptr, 0, i);
    }
    std::string rtf = ini.String(text, "Text3", "");
    // A text object whose text section is missing altogether, with no old text keys to build from, has
    // lost its text: nothing of it would be drawn.
    // (An object whose type could not be read is a text by default: that is noted already.)
    const std::string project = Section(kProject, i, suffix);
    // (An object whose own section is missing is named by the count that names it.)
    if (version >= 6 && ini.Ini().HasSection(project) && !ini.Ini().HasSection(text) && !ini.Has(project, "Text") &&
        !g_LoadAccount.Holds(CLoadFailure::kValue, project + "/Type"))
        g_LoadAccount.Add(CLoadFailure::kValue, text,
                          Translated("textsectionmissing", "missing: the text object has no text"));
    if (ini.Int(text, "Text version", 2) <= 2) ReplaceAll(rtf, "\\fs33 ", "\\fs100 ");

    // The records are the caller's: they are copied by the text object and freed here.
    std::vector<CTextureSlot*> textures;
    std::vector<std::unique_ptr<CTextureSlot>> owned;
    if (rtf.empty()) {
        rtf = BuildLegacyTextRtf(ini, Section(kProject, i, suffix), Section(kDesign, i, suffix),
                                 m_scene.Get3DO(i)->m_color, textures, projectFolder);
        for (CTextureSlot* t : textures) owned.emplace_back(t);
    }
    const int count = ini.Int(text, "Texture count", 0, 0, INT_MAX);
    // Every texture the count names has its id and its picture; the letters of an id find the first
    // texture of that id, so a second one would never be shown.
    bool noted = false;
    std::vector<int> readIds;
    for (int n = 0; n < count; ++n) {
        const std::string prefix = TexturePrefix(n, fileMode);
        const bool hasId = ini.Has(text, prefix + "id");
        const bool hasFile = ini.Has(text, prefix + "file");
        if (!hasId || !hasFile) {
            if (!noted) ini.NoteMissing(text, "Texture count", prefix + (hasId ? "file" : "id"));
            noted = true;
            if (!hasId) continue;
        }
        auto slot = std::make_unique<CTextureSlot>();
        slot->m_slotId = ini.Int(text, prefix + "id", 0);
        if (std::find(readIds.begin(), readIds.end(), slot->m_slotId) != readIds.end()) {
            ini.NoteValue(text, prefix + "id",
                          Translated("valuesametexture", "%s names the texture of an earlier entry"));
            continue;
        }
        readIds.push_back(slot->m_slotId);
        slot->m_flags = ini.Int(text, prefix + "effects", 0, 0, kSlotEffectBits);
        slot->m_cropRect = ini.Rect(text, prefix + "crop", RECT{0, 0, 0, 0});
        slot->m_flags = CheckedCrop(ini, text, prefix + "crop", slot->m_flags, slot->m_cropRect);
        slot->m_spec = InsertPathMacros(
            false, ExpandLegacyPath(ini.String(text, prefix + "file", ""), version), projectFolder);
        // The program writes a picture, a gradient or a colour for every texture: an empty one would
        // draw its letters white.
        if (hasFile && slot->m_spec.empty())
            ini.NoteValue(text, prefix + "file", Translated("valuenopicture", "%s names no picture"));
        textures.push_back(slot.get());
        owned.push_back(std::move(slot));
    }

    ReplaceAll(rtf, "{_LUMIVEX_BR_}", "\r\n");
    if (rtf.empty()) rtf = m_scene.Get3DO(i)->m_text;
    SetObjectText(rtf, &textures, fileMode ? 0 : 1, i, 0);

    C3DObject* o = m_scene.Get3DO(i);
    // 0 left, 1 centred, 2 right.
    SetTextAlign(ini.Int(text, "Align", o->m_alignment, 0, 2), i, 0);
    SetLineSpacing(static_cast<float>(ini.Real(text, "Y space", o->m_lineSpacing)), i, 0);
}

void CStaticGLView::ReadProjectModel(const CProjectText& ini, int fileMode, const std::string& suffix, int loadImages,
                                     const std::string& projectFolder, int i, int type, int variation,
                                     int version, void* legacyState) {
    CLegacyReadState& legacy = *static_cast<CLegacyReadState*>(legacyState);
    const std::string design = Section(kDesign, i, suffix);
    if (const std::optional<std::uint32_t> color = ini.Color(design, "Object color")) SetObjectColor(*color, i, 0);

    // The pictures of a model that could not be loaded are not the stand-in's: they are kept as read.
    if (C3DObject* standIn = m_scene.Get3DO(i); standIn && !standIn->m_unloadedModelPath.empty()) {
        KeepStandInDesign(ini, design, projectFolder, *standIn);
        return;
    }

    const CModelType* entry = FindModelType(type);
    if (!loadImages) {
        if (entry)
            for (int side = 0; side < entry->GetSideCount(variation); ++side)
                SetSideImage(entry->GetSideSlotId(variation, side), std::string(), 1, i, 0);
        return;
    }

    // A picture that does not load is noted in the load account by the slot itself.
    const int images = ini.Int(design, "Images count", -1);
    if (images < 0) {
        std::string failed;
        ReadLegacySideImages(*this, ini, design, i, type, variation, version, projectFolder, failed);
        // The old layouts may name a picture for a side this model no longer has.
        for (std::size_t start = 1; start <= failed.size();) {
            const std::size_t end = std::min(failed.find('\n', start), failed.size());
            const std::string picture = failed.substr(start, end - start);
            if (!picture.empty() && !g_LoadAccount.Holds(CLoadFailure::kPicture, picture))
                g_LoadAccount.Add(CLoadFailure::kPicture, picture,
                                  Translated("loadnoside", "no side of the model can show it"));
            start = end + 1;
        }
    } else {
        BeginImageCache();
        std::vector<int> readSlots;
        bool noted = false;
        for (int k = 0; k < images; ++k) {
            const std::string prefix = std::to_string(k) + " ";
            // An entry the count names is there, with its id: without it, its picture would not be shown.
            // (An id of -1, for a side without a slot, is skipped as written.)
            if (!ini.Has(design, prefix + "id")) {
                if (!noted) ini.NoteMissing(design, "Images count", prefix + "id");
                noted = true;
                continue;
            }
            const int storedId = legacy.MapSlotId(ini.Int(design, prefix + "id", -1), i);
            if (storedId < 0) continue;
            const int slot = RepairLegacySlotId(storedId, type, version);
            // A picture for a side the model does not have, or for a side an earlier entry gave one,
            // would not be shown.
            if (entry && entry->FindSideBySlot(slot, variation) < 0) {
                ini.NoteValue(design, prefix + "id",
                              Translated("valuenoside", "%s names no side of the model"));
                continue;
            }
            if (std::find(readSlots.begin(), readSlots.end(), slot) != readSlots.end()) {
                ini.NoteValue(design, prefix + "id",
                              Translated("valuesameside", "%s names the side of an earlier entry"));
                continue;
            }
            readSlots.push_back(slot);
            ini.Int(design, prefix + "type", 1);
            const int notedFlags = GetSlotFlags(slot, i);
            const RECT notedCrop = GetSlotCropRect(slot, i);
            const RECT crop = ini.Rect(design, prefix + "crop", RECT{0, 0, 0, 0});
            const int effects = CheckedCrop(ini, design, prefix + "crop",
                                            ini.Int(design, prefix + "effects", 0, 0, kSlotEffectBits), crop);
            if (effects != notedFlags) {
                BeginChange(0);
                m_scene.SetSlotFlags(slot, i, effects);
            }
            SetSlotCropRect(slot, i, crop, 0, 0);
            std::string spec = ini.String(design, prefix + "image", "");
            spec = RepairLegacySideSpec(spec, storedId, type, version);
            spec = InsertPathMacros(false, spec, projectFolder);
            if (!fileMode && m_scene.GetSlotSpec(slot, i) == spec && effects == notedFlags &&
                (!(notedFlags & CTextureSlot::kFlagCrop) || GetSlotCropRect(slot, i) == notedCrop))
                continue;
            m_host->SetProgressPos(k + 8 * i);
            m_host->PumpMessages(15);
            SetSideImage(slot, spec, 1, i, 0);
            // The crop is cut from the picture: a rectangle reaching beyond it was made for another one.
            const CTextureSlot* loaded = m_scene.GetTextureSlot(slot, i);
            if ((effects & CTextureSlot::kFlagCrop) && loaded && loaded->m_cropSourceWidth > 0 &&
                (crop.left < 0 || crop.top < 0 || crop.right > loaded->m_cropSourceWidth ||
                 crop.bottom > loaded->m_cropSourceHeight))
                ini.NoteValue(design, prefix + "crop",
                              Translated("valuenotinpicture", "%s does not lie within the picture"));
        }
        EndImageCache();
    }

    C3DObject* o = m_scene.Get3DO(i);
    if (fileMode) {
        if (entry) {
            const int set = FindMatchingTextureVariation(i);
            for (int side = 0; side < entry->GetSideCount(variation); ++side) {
                const int slot = entry->GetSideSlotId(variation, side);
                if (slot < 0) continue;
                if (slot >= static_cast<int>(o->m_sideSpecs.size())) o->m_sideSpecs.resize(slot + 1);
                o->m_sideSpecs[slot] = entry->IsSideCustomizable(set, side, false, variation)
                                           ? GetSideImagePath(slot, i)
                                           : std::string();
            }
        }
    } else {
        const int count = ini.Int(design, "c_tex_cnt", 0, 0, INT_MAX);
        if (count > 0 && static_cast<int>(o->m_sideSpecs.size()) < count) o->m_sideSpecs.resize(count);
        for (int u = 0; u < count; ++u)
            o->m_sideSpecs[u] = ini.String(design, "c_tex." + std::to_string(u), "");
    }
}

void CStaticGLView::ReadProjectScene(const CProjectText& ini, int fileMode, const std::string& suffix, int skipFlags,
                                     const std::string& projectFolder, int version, void* legacyState) {
    const CLegacyReadState& legacy = *static_cast<const CLegacyReadState*>(legacyState);

    const std::string keys = Section(version < 6 ? kDesign : kScene, 0, suffix);
    SetTransparentBackground(ini.Flag(keys, "Transparent background", 0), 0);
    SetBackgroundColor(ini.Color(keys, "Background color")
                           .value_or(ParseColorToken(FormatColorToken(m_scene.GetBackgroundColor()))),
                       0);
    const std::string background =
        InsertPathMacros(false, ini.String(keys, "Background image", ""), projectFolder);
    SetBackgroundImage(background, 0);

    const std::string camera = Section(version < 6 ? kModel : kCamera, 0, suffix);
    CTransform3D view;
    view.SetRotation(ini.Real(camera, kRotation[0].Name(fileMode), 0.0),
                     ini.Real(camera, kRotation[1].Name(fileMode), 0.0),
                     ini.Real(camera, kRotation[2].Name(fileMode), 0.0));
    view.SetScale(ini.Real(camera, kScale[0].Name(fileMode), 0.0, 0.0, CProjectText::kMaxReal),
                  ini.Real(camera, kScale[1].Name(fileMode), 0.0, 0.0, CProjectText::kMaxReal),
                  ini.Real(camera, kScale[2].Name(fileMode), 0.0, 0.0, CProjectText::kMaxReal));
    view.SetPosition(ini.Real(camera, kPosition[0].Name(fileMode), 0.0),
                     ini.Real(camera, kPosition[1].Name(fileMode), 0.0),
                     ini.Real(camera, kPosition[2].Name(fileMode), 0.0));
    if (!(view == m_scene.GetCameraTransform())) {
        BeginChange(0);
        m_scene.SetCameraTransform(&view);
        m_cameraCopy = view;
        EndChange(0, true);
    }
    SetProjectionMode(ini.Flag(camera, kProjection.Name(fileMode), 0), 0);
    SetPerspective(ini.Real(camera, kPerspective.Name(fileMode), m_scene.GetPerspective(), 0.0, 2.0), 0);
    SetZoom(static_cast<float>(ini.Real(camera, kZoom.Name(fileMode), GetZoom())), 0);
    SetFocusBlur(static_cast<float>(ini.Real(camera, kFocusBlur.Name(fileMode), 0.0, 0.0, 1.0)), 0);
    SetFocusShift(static_cast<float>(ini.Real(camera, kFocusShift.Name(fileMode), 0.0)), 0);

    if (fileMode && !(skipFlags & 8)) {
        const std::string image = Section(kImage, 0, suffix);
        m_customScaleMode = ini.Flag(image, "sact", 0);
        // A scale is above 0; -1 says there is none.
        m_customScale = ini.Real(image, "Custom size scale", -1.0);
        if (m_customScale != -1.0 && m_customScale <= 0.0) {
            ini.NoteOutOfRange(image, "Custom size scale");
            m_customScale = -1.0;
        }
        // Two rectangles, all eight numbers or none.
        int rects[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
        const int fields = ini.IntArray(image, "Custom size rect", rects, 9);
        if (fields != 0 && fields != 8) {
            ini.NoteOutOfRange(image, "Custom size rect");
            std::fill(std::begin(rects), std::end(rects), -1);
        }
        m_customScaleRect1 = RECT{rects[0], rects[1], rects[2], rects[3]};
        m_customScaleRect2 = RECT{rects[4], rects[5], rects[6], rects[7]};

        auto fileName = [&](const std::string& section) {
            const std::string stored = ini.String(section, "File name", "");
            return InsertPathMacros(false, ExpandLegacyPath(stored, version), projectFolder);
        };
        SetImageFileName(fileName(image));
        // A format id no row of the format table has: no writer makes that picture.
        SetImageFormat(ini.Int(image, "Format", 0, 0, kImageFormatCount - 1));
        SetImageCenterScene(ini.Flag(image, "Center scene", 0));
        SetImageCustomSize(ini.Flag(image, "Custom size", 0));
        // A size below zero is none; with the custom size on, one that leaves no pixel neither.
        const int customSize = m_imageCustomSize;
        const int least = customSize ? 1 : 0;
        int width = ini.IntUpTo(image, "Width", 200, least, kMaxImageSize);
        int height = ini.IntUpTo(image, "Height", 200, least, kMaxImageSize);
        AdjustLegacyImageSize(ini, image, version, width, height);
        SetImageWidth(width);
        SetImageHeight(height);
        SetImageMarginX1(ini.IntUpTo(image, "Margin x1", 0, 0, kMaxImageMargin));
        SetImageMarginY1(ini.IntUpTo(image, "Margin y1", 0, 0, kMaxImageMargin));
        SetImageMarginX2(ini.IntUpTo(image, "Margin x2", 0, 0, kMaxImageMargin));
        SetImageMarginY2(ini.IntUpTo(image, "Margin y2", 0, 0, kMaxImageMargin));
        SetImageMarginProportion(ini.Flag(image, "Margin proportion", 0));
        SetImageKeepProportion(ini.Flag(image, "Keep proportion", 1));
        SetImageKeepProportionSize(ini.Flag(image, "Keep proportion size", 0));
        SetImageDpi(ini.IntUpTo(image, "DPI", 0, 0, kMaxImageDpi));
        SetImageJpegQuality(ini.Int(image, "Jpeg quality", 95, 0, 100));
        SetImageWebpQuality(ini.Int(image, "WebP quality", 95, 0, 100));
        SetImageGifErrorDiffusion(ini.Flag(image, "Gif error diff", 0));

        const std::string video = Section(kVideo, 0, suffix);
        SetVideoFileName(fileName(video));
        SetVideoFormat(ini.Int(video, "Format", 0, 0, kAnimationFormatCount - 1));
        SetVideoCenterScene(ini.Flag(video, "Center scene", 0));
        // Bit 0: the width is given, bit 1: the height.
        SetVideoCustomSize(ini.Int(video, "Custom size", 0, 0, 3));
        SetVideoWidth(ini.Int(video, "Width", 200, 0, INT_MAX));
        SetVideoHeight(ini.Int(video, "Height", 200, 0, INT_MAX));
        SetVideoRotateType(ini.Flag(video, "Rotate type", 0));
        SetVideoRotateDirection(ini.Flag(video, "Rotate direction", 0));
        // 0 frames, or a frame rate of 0, let the animation dialog offer its own.
        SetVideoFrames(ini.Int(video, "Frames", 40, 0, INT_MAX));
        SetVideoFrameRate(
            static_cast<float>(ini.Real(video, "Frame rate", 20.0, 0.0, CProjectText::kMaxReal)));
        SetVideoMp4Quality(ini.Int(video, "MP4 quality", 6000000));
        SetVideoWebpQuality(ini.Int(video, "WebP quality", 95, 0, 100));
        SetVideoGifErrorDiffusion(ini.Flag(video, "Gif error diff", 1));
        SetVideoSwfQuality(ini.Int(video, "Swf quality", 95, 0, 100));
        SetVideoAviFlip(ini.Flag(video, "Avi flip", 0));
        SetVideoAviCodec(ini.Int(video, "Avi codec", 0));
        SetVideoAviQuality(ini.Int(video, "Avi quality", 0));

        const std::string batch = Section(kBatch, 0, suffix);
        m_batchProjectFile = ini.String(batch, "Project", "");
        m_batchParams = ini.StringList(batch, "Params");
        m_batchTextures = ini.StringLists(batch, "Textures");
        m_batchModels = ini.IntList(batch, "Models");

        RescaleLegacyObjects(*this, legacy);
    }

    if (!(skipFlags & 1)) {
        const std::string light = Section(kLight, 0, suffix);
        SetLightsFixed(ini.Flag(light, kLightsFixed.Name(fileMode), 0), 0);
        SetGlobalLight(static_cast<float>(ini.Real(light, kGlobalLight.Name(fileMode),
                                                   m_scene.GetAmbientLevel(), 0.0, CProjectText::kMaxReal)),
                       0);
        for (int n = 1; n <= 2; ++n) {
            const int l = n - 1;
            const std::string prefix = LightPrefix(n, fileMode);
            SetLightEnabled(l, ini.Flag(light, prefix + "enabled", m_scene.GetLightEnabled(l)), 0);
            SetLightAngle(l, 0,
                          static_cast<float>(ini.Int(light, prefix + "angle 1",
                                                        static_cast<int>(m_scene.GetLightParam(l, 0)))),
                          0);
            SetLightAngle(l, 1,
                          static_cast<float>(ini.Int(light, prefix + "angle 2",
                                                        static_cast<int>(m_scene.GetLightParam(l, 1)))),
                          0);
            const float distance = static_cast<float>(ini.Real(
                light, prefix + "distance", m_scene.GetLightParam(l, 2), 0.0, CProjectText::kMaxReal));
            SetLightDistance(l, distance, 0);
            const float rescaled = LegacyLightDistance(distance, legacy);
            if (rescaled != distance) SetLightDistance(l, rescaled, 0);
            SetLightIntensity(
                l,
                static_cast<float>(ini.Real(light, prefix + "intensity", 0.5, 0.0, CProjectText::kMaxReal)),
                0);
        }
    }
    if (!(skipFlags & 2)) {
        const std::string shadow = Section(kShadow, 0, suffix);
        const int type = ini.Int(shadow, "Type", m_scene.GetShadowType());
        const int enabled = ini.Flag(shadow, "Enabled", type != 0 ? 1 : 0);
        SetShadowType(enabled ? type : 0, 0);
        SetShadowAngle(0, static_cast<float>(ini.Real(shadow, "Direction", m_scene.GetShadowAngle(0))),
                       0);
        SetShadowAngle(1, static_cast<float>(ini.Real(shadow, "Length", m_scene.GetShadowAngle(1))), 0);
        SetShadowIntensity(
            static_cast<float>(ini.Real(shadow, "Intensity", m_scene.GetShadowIntensity(), 0.0, 1.0)), 0);
        SetShadowOpacity(static_cast<float>(ini.Real(shadow, "Opacity", m_scene.GetShadowOpacity(), 0.0, 1.0)), 0);
        // A blur radius below zero is no radius.
        SetShadowBlur(static_cast<float>(
                          ini.Real(shadow, "Blur", m_scene.GetShadowBlur(), 0.0, CProjectText::kMaxReal)),
                      0);
        SetShadowDepthBlur(0, static_cast<float>(ini.Real(shadow, "Depth blur 0", 0.0)), 0);
        SetShadowDepthBlur(1, static_cast<float>(ini.Real(shadow, "Depth blur 1", 0.0)), 0);
    }
    if (!(skipFlags & 4)) {
        const std::string reflection = Section(kReflection, 0, suffix);
        SetReflectionEnabled(ini.Flag(reflection, "Enabled", m_scene.GetReflectionEnabled()), 0);
        SetReflectionIntensity(
            static_cast<float>(ini.Real(reflection, "Intensity", m_scene.GetReflectionIntensity(), 0.0, 1.0)), 0);
        SetReflectionOpacity(
            static_cast<float>(ini.Real(reflection, "Opacity", m_scene.GetReflectionOpacity(), 0.0, 1.0)), 0);
        SetReflectionBlur(static_cast<float>(ini.Real(reflection, "Depth blur", 0.0, 0.0, 1.0)), 0);
    }
}

int CStaticGLView::LoadProject(const std::string& path, const std::string& suffix, int skipFlags,
                               int interactive, int loadImages) {
    m_loadRefusal.clear();
    if (!StopRender()) {
        ShowBox("Error (lp): rendering not stopped!", kProductName, MB_ICONERROR);
        return 1;
    }
    SuspendUndo(1, 0);

    CIniFile ini(path + "|project.ini", false, false);
    // A project text outside an archive (a plain file, a template collection) is read into memory as the
    // text of an archive is: one text reads as one project however it is stored, and a save, which
    // starts from this text, writes what was drawn.
    if (ini.IsEmpty()) ini.Load(path, true, false);

    // Refuse what is no project before anything changes: a missing file, garbage, a damaged archive or
    // another kind of file would otherwise read as an empty default scene.
    // A batch run says why in its own log.
    auto refuse = [&](int result, const std::string& why) {
        if (!m_host->IsBatchMode()) ShowBox(why + "\n\n" + path, kProductName, MB_ICONERROR);
        SuspendUndo(0, 0);
        return result;
    };
    std::string archive, member;
    const std::string file = SplitArchivePath(path, archive, member) ? archive : path;
    if (!FileExists(file))
        return refuse(kResultNotProject, Translated("projectnotfound", "Project file not found:"));
    if (IsReadDenied(file))
        return refuse(kResultNotProject, Translated("projectpermissiondenied",
                                                    "This project cannot be read: Permission denied"));
    const CIniFile* text = &ini;
    {
        if (!HoldsProject(*text, suffix))
            return refuse(kResultNotProject,
                          Translated("notaproject", "This file is damaged or is not a Lumivex project:"));
        const std::string beyond = CheckCounts(*text, 1, suffix);
        m_loadRefusal = beyond;
        if (!beyond.empty())
            return refuse(kResultTooLarge,
                          Translated("projecttoolarge", "This project file is damaged (counts out of range):") +
                              "\n" + beyond);
    }

    // The document as it is, kept exactly, so that a project that fails half-way is undone completely.
    CIniFile snapshot;
    m_exactProjectNumbers = true;
    WriteProject(snapshot, 1, "", "");
    m_exactProjectNumbers = false;
    const int keptCurrent = m_scene.GetCurrentObject();
    const int keptSelection = m_editorSelection;
    const RECT keptArea = m_projectPreviewArea;
    const int keptModified = m_modified;
    const int keptScaleMode = m_customScaleMode;
    const double keptScale = m_customScale;
    const RECT keptRect1 = m_customScaleRect1, keptRect2 = m_customScaleRect2;
    std::vector<std::string> keptImageFile{m_imageFileName, m_videoFileName};
    // What the text keeps only in part: the custom-texture lists, the own sizes of objects that use a
    // size preset, the fractions of the light angles and the zoom in its own units.
    std::vector<std::vector<std::string>> keptSideSpecs;
    std::vector<CModelSize> keptOwnSizes;
    std::vector<int> keptSerials;
    for (const C3DObject* o : m_scene.GetObjects()) {
        keptSideSpecs.push_back(o ? o->m_sideSpecs : std::vector<std::string>{});
        keptOwnSizes.push_back(o ? o->m_ownSize : CModelSize());
        keptSerials.push_back(o ? o->m_serial : 0);
    }
    float keptAngles[2][2];
    for (int l = 0; l < 2; ++l)
        for (int a = 0; a < 2; ++a) keptAngles[l][a] = m_scene.GetLightParam(l, a);
    const float keptZoom = m_scene.GetZoom();

    // The failures of the document as it is go with it: the project read now tries its model files afresh
    // (a file may have been mended since), and a failed open puts the document back with its own.
    std::map<std::string, std::string> keptFailedModels;
    keptFailedModels.swap(m_failedModels);
    int result = ReadProject(ini, 1, suffix, skipFlags, loadImages, CPathParts(path).GetFolder());
    // A text whose letters the GL had no memory for would render with holes: the project cannot be
    // opened on this machine. Looked at once every object is read, so that a reading never stops half-way
    // for it (the document restored below is read the same way).
    for (const C3DObject* o : m_scene.GetObjects())
        if (result == 0 && o && o->m_glyphFailures > 0) result = kResultNoGlMemory;
    if (result != 0) {
        const char* why = result == 3   ? "it uses a model type of a newer version"
                          : result == 4 ? "an old model size names no catalogue model"
                          : result == 5 ? "it uses a model type missing from the catalogue"
                          : result == kResultNoGlMemory ? "its texts need more graphics memory than there is"
                                        : "it holds counts out of range";
        // A batch run says it in its own log.
        if (!m_host->IsBatchMode())
            LogLine("The project was not opened (result " + std::to_string(result) + ", " + why +
                    "): " + path);
        m_failedModels.swap(keptFailedModels);
        {
            CQuietSink quiet;
            ReadProject(snapshot, 1, "", 0, 1, "");
        }
        m_imageFileName = keptImageFile[0];
        m_videoFileName = keptImageFile[1];
        m_customScaleMode = keptScaleMode;
        m_customScale = keptScale;
        m_customScaleRect1 = keptRect1;
        m_customScaleRect2 = keptRect2;
        m_projectPreviewArea = keptArea;
        for (std::size_t k = 0; k < keptSideSpecs.size(); ++k)
            if (C3DObject* o = m_scene.Get3DO(static_cast<int>(k))) {
                o->m_sideSpecs = keptSideSpecs[k];
                o->m_serial = keptSerials[k];
                if (o->m_sizePreset >= 0) o->m_ownSize = keptOwnSizes[k];
            }
        for (int l = 0; l < 2; ++l)
            for (int a = 0; a < 2; ++a) m_scene.SetLightAngle(l, a, keptAngles[l][a]);
        m_scene.SetZoom(keptZoom);
        m_scene.SetCurrentObject(std::clamp(keptCurrent, 0, std::max(m_scene.GetObjectCount() - 1, 0)));
        m_editorSelection = keptSelection;
        m_modified = keptModified;
        RecomputeShadowTexture();
        SuspendUndo(0, 0);
        return result;
    }

    // The text a save of this document starts from; a template begins a new document, which has none.
    m_keptObjectSections.clear();
    if (suffix.empty())
        KeepProjectSource(*text);
    else
        m_projectSource.clear();

    ResetModelTextureSets();
    bool restored = false;
    if (ini.GetInt(Section(kScene, 0, suffix), "Version", 0) >= 8) {
        CMask8* shadow = m_scene.m_shadowImage.get();
        CDataArchive project(file, 0);
        std::size_t size = 0;
        unsigned char* data =
            project.IsOpen() ? project.ReadEntry("shadowtexture.dib", false, &size) : nullptr;
        if (data && shadow && shadow->IsValid() &&
            size == static_cast<std::size_t>(shadow->m_width) * static_cast<std::size_t>(shadow->m_height)) {
            std::memcpy(shadow->m_data, data, size);
            m_scene.SetShadowTextureComplete(1);
            m_scene.MakeCurrent();
            m_scene.BlurShadowTexture();
            m_shadowStale = 0;
            restored = true;
        }
        delete[] data;
    }
    if (!restored) RecomputeShadowTexture();

    if (interactive == 1) {
        RequestRender(0);
        m_modified = 0;
        m_host->UpdateWindowTitle(-1);
    } else {
        m_modified = 0;
    }
    SuspendUndo(0, 0);
    return 0;
}

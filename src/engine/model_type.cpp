/*
 * Turns the sections of an ini definition into a model type and answers questions about it
 * afterwards. Loading runs in a fixed order because later parts lean on earlier ones: identity,
 * sides, then the variations with their parameters, size presets, flags and meshes, and last the
 * texture sets, which hold one texture per side. Selecting a set caches a texture name for each
 * side; the side queries read that cache or the set tables. For imported models the side count and
 * names come from cached material names instead of the definition.
 */
#include "engine/model_type.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/color_token.h"
#include "engine/texture_slot.h"
#include "foundation/data_archive.h"
#include "platform/file_read.h"
#include "foundation/ini_file.h"
#include "foundation/string_conversions.h"

// The map owns nothing: whoever registers a type keeps it alive and takes it out before deleting
// it.
std::map<int, CModelType*> g_ModelTypes;
// While this is null, variations still get their mesh path, flags and transforms, but no mesh is
// loaded and none counts as failed.
CatalogueMeshLoaderFn g_CatalogueMeshLoader = nullptr;

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Badly formed numbers read as 0, as the catalogue's format promises.
float ToFloat(const std::string& s) {
    return static_cast<float>(std::strtod(s.c_str(), nullptr));
}

int ToInt(const std::string& s) {
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Gives one field more than there are commas, so even an empty string yields one empty field and
// the first element can be taken without a check.
std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = s.find(',', start);
        out.push_back(Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A plain file or an archive member as text; empty when missing.
std::string ReadTextMember(const std::string& name) {
    if (IsArchivePath(name)) return LoadArchiveEntryString(name, false, kMaxTextFileBytes);
    std::string text;
    ReadRegularFile(name, kMaxTextFileBytes, text);
    return text;
}

// The folder of a definition, with its trailing separator: for an archive member the folder of the
// archive, so that the files it names sit beside (or inside) the archive.
std::string DefinitionFolder(const std::string& path) {
    std::string head = path;
    std::string archive, entry;
    // For "data/models.dat|box.ini" the part before the bar is cut, giving "data/". A path without
    // a separator gives an empty folder, so the names stay as written.
    if (SplitArchivePath(path, archive, entry)) head = archive;
    const std::size_t slash = head.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : head.substr(0, slash + 1);
}

std::string LicensePath(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    // A dot counts as the start of an extension only behind the last separator or bar:
    // "sets.v2/box" becomes "sets.v2/box_license.txt", not "sets_license.txt".
    const std::size_t sep = path.find_last_of("/\\|");
    std::string stem = path;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) stem = path.substr(0, dot);
    return stem + "_license.txt";
}

// Parameter values of a preset are stored normalised: a size parameter relative to the preset's unit
// reference, a percentage (any other word) relative to 100.
void NormaliseParams(const std::vector<CModelParam>& defs, CModelSize& preset) {
    // The preset's unit and real size must be set before this point, since the reference comes
    // from them. With a reference of 200 a size parameter of 50 becomes 0.25, while a percentage
    // of 50 becomes 0.5; float, check and int parameters stay as written. A second run on the same
    // preset would divide again.
    const double reference = preset.GetUnitReference();
    for (std::size_t i = 0; i < preset.m_params.size() && i < defs.size(); ++i) {
        if (defs[i].m_kind == CModelParam::kKindSize) {
            if (reference != 0.0) preset.m_params[i] = static_cast<float>(preset.m_params[i] / reference);
        } else if (defs[i].m_kind == CModelParam::kKindOther) {
            preset.m_params[i] /= 100.0f;
        }
    }
}

int ParamKind(const std::string& word) {
    const std::string w = LowerAscii(word);
    if (w == "float") return CModelParam::kKindFloat;
    if (w == "check") return CModelParam::kKindCheck;
    if (w == "int") return CModelParam::kKindInt;
    if (w == "size") return CModelParam::kKindSize;
    return CModelParam::kKindOther;
}

// The first entry of a list carries no number: variation 0 gives "0.size", then "0.size.1",
// "0.size.2" and so on.
std::string IndexedKey(int v, const char* name, int n) {
    std::string key = std::to_string(v) + name;
    if (n > 0) key += "." + std::to_string(n);
    return key;
}

// Reads the word by position: the axis letter first, the reference letter at index 2, the
// direction from index 4. The axis goes into the low bits and the other two choose the high ones,
// so "y_c_asc" gives 0x440 | 2 = 0x442 and "z_h_desc" gives 0x280 | 4 = 0x284. An unknown axis
// letter adds nothing, and a reference other than c or h takes the last pair of values.
int FaceSortWord(const std::string& value) {
    const std::string s = LowerAscii(value);
    if (s == "none" || s.empty()) return 0;
    int axis = 0;
    if (s[0] == 'x') axis = 1;
    else if (s[0] == 'y') axis = 2;
    else if (s[0] == 'z') axis = 4;
    const bool descending = s.size() > 4 && s.substr(4) == "desc";
    const char reference = s.size() > 2 ? s[2] : '\0';
    int word = 0;
    if (reference == 'c') word = descending ? 0x480 : 0x440;
    else if (reference == 'h') word = descending ? 0x280 : 0x240;
    else word = descending ? 0x180 : 0x140;
    return word | axis;
}

}  // namespace

// The result of Load is dropped here, so a caller has to judge the object by its fields, as the
// catalogue does by a negative m_typeId.
CModelType::CModelType(const std::string& path, const std::string& key, int number) {
    Load(path, key, number);
}

// Expects a fresh object, since the lists of sides, variations and texture sets are appended to.
// False means an empty definition, a missing id or name, or a mesh that failed to load; in the
// last case the rest of the type is still filled in.
bool CModelType::Load(const std::string& path, const std::string& key, int number) {
    m_number = number;
    m_path = path;
    // The prefix lets several types share one file: key "big" reads the sections "big_Model",
    // "big_Textures" and "big_Variations".
    m_key = key.empty() ? std::string() : key + "_";
    m_glassSlotId = -1;
    m_defaultTextureSet = m_currentTextureSet = 0;
    m_complexReflection = 0;
    m_licenseText = ReadTextMember(LicensePath(path));
    CIniFile ini(path);
    if (ini.IsEmpty()) return false;

    const std::string S = m_key + "Model", T = m_key + "Textures", V = m_key + "Variations";
    m_typeId = ini.GetInt(S, "id", -1);
    m_name = ini.GetString(S, "name");
    m_code = ini.GetString(S, "code");
    m_complexReflection = ini.GetInt(S, "complex_reflection", 0);
    m_realSize = static_cast<float>(ini.GetDouble(S, "real_size_mm", 0.0));
    if (m_name.empty() || m_typeId < 0) return false;

    const std::string color = ini.GetString(S, "color");
    m_color = color.empty() ? 0u : ParseColorToken(color);
    const std::string idText = std::to_string(m_typeId);
    std::string templates = ini.GetString(S, "templates", idText);
    // The value is a number or "file,number", either one with ",common" behind it, or the single
    // word "common", which uses the type id. The suffix of seven characters must go before the
    // search for a comma, or "7,common" would be split into a file "7" and a number.
    if (templates == "common") {
        templates = idText;
        m_commonTemplates = 1;
    } else if (EndsWith(templates, ",common")) {
        templates.resize(templates.size() - 7);
        m_commonTemplates = 1;
    }
    const std::size_t comma = templates.find(',');
    if (comma != std::string::npos) {
        m_templatesFile = templates.substr(0, comma);
        m_templatesNumber = ToInt(templates.substr(comma + 1));
    } else {
        m_templatesNumber = ToInt(templates);
        m_templatesFile = "templates.dat|templates.plp";
    }
    const std::string templatesImage = ini.GetString(S, "templates_image", idText);

    // Sides.
    for (int i = 0;; ++i) {
        // The first index without an id or a name ends the list, so sides must be numbered without
        // gaps.
        const int id = ini.GetInt(T, std::to_string(i) + ".id", -1);
        const std::string name = ini.GetString(T, std::to_string(i) + ".name");
        if (id < 0 || name.empty()) break;
        if (name == "<OBJECT_GLASS>") m_glassSlotId = id;
        m_sideSlotIds.push_back(id);
        m_sideNames.push_back(name);
    }
    // The side count is fixed from here on: the flags of each variation and the textures of each
    // set are brought to this length, so that one side index serves them all.
    const int sideCount = static_cast<int>(m_sideSlotIds.size());
    const std::string folder = DefinitionFolder(path);

    bool complete = true;
    for (int v = 0;; ++v) {
        const std::string vs = std::to_string(v);
        std::string file = ini.GetString(S, vs + ".3d_file");
        // A gap in the numbering ends the variations. Further down, a variation without size
        // presets and a mesh that fails to load end them too.
        if (file.empty()) break;
        CModelVariation variation;
        if (file.find('|', 1) != std::string::npos && !EndsWith(LowerAscii(file), ".ase")) {
            variation.m_hasMaterialMap = true;
            std::vector<int> pairs;
            ini.GetIntVector(S, vs + ".ai_textures", pairs);
            // The numbers are taken in pairs: 3, 20, 4, 21 map 3 to 20 and 4 to 21. An odd last
            // number is left out, and a repeated first number keeps its later partner.
            for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) variation.m_materialMap[pairs[i]] = pairs[i + 1];
        }

        // Parameters.
        for (int p = 0;; ++p) {
            const std::string pkey = IndexedKey(v, ".param", p);
            std::vector<std::string> items;
            if (ini.GetStringList(S, pkey, items) <= 0) break;
            // A short entry is skipped without ending the list. Later parameters then move up one
            // index, while their default names still count by the position in the file.
            if (items.size() < 3) continue;
            CModelParam param;
            param.m_kind = ParamKind(items[0]);
            param.m_minimum = ToFloat(items[1]);
            param.m_maximum = ToFloat(items[2]);
            param.m_name = ini.GetString(S, pkey + ".name", "PARAM " + std::to_string(p + 1));
            variation.m_paramDefs.push_back(param);
            // Definitions and defaults grow together, so one index serves both.
            variation.m_paramDefaults.push_back(items.size() > 3 ? ToFloat(items[3]) : 0.0f);
        }

        // Size presets.
        const double rs = ini.GetDouble(S, vs + ".real_size_mm", m_realSize);
        // The number of items chooses the form. One item takes the presets of an earlier variation
        // of this type and two take those of another type's variation; both end the list, and a
        // valid reference replaces what was read so far. Three items are percentages, and a fourth
        // names the unit.
        for (int s = 0;; ++s) {
            const std::string skey = IndexedKey(v, ".size", s);
            std::vector<std::string> items;
            ini.GetStringList(S, skey, items);
            if (items.empty()) break;
            if (items.size() == 1) {
                const int n = ToInt(items[0]);
                // The current variation is not stored yet, so only earlier ones can be referred
                // to.
                if (n >= 0 && n < static_cast<int>(m_variations.size())) {
                    variation.m_sizePresets = m_variations[n].m_sizePresets;
                    for (CModelSize& preset : variation.m_sizePresets) {
                        // Copied parameters are already normalised and must not be divided again;
                        // only presets without any take this variation's defaults.
                        if (!preset.m_params.empty()) continue;
                        preset.m_params = variation.m_paramDefaults;
                        NormaliseParams(variation.m_paramDefs, preset);
                    }
                }
                break;
            }
            if (items.size() == 2) {
                // The other type has to be registered already, so in the catalogue it must come
                // before this one. Its presets are copied with their parameters unchanged.
                const CModelType* other = FindModelType(ToInt(items[0]));
                const int n = ToInt(items[1]);
                if (other && n >= 0 && n < other->GetVariationCount())
                    variation.m_sizePresets = other->m_variations[n].m_sizePresets;
                break;
            }
            CModelSize preset;
            const float x = ToFloat(items[0]), y = ToFloat(items[1]), z = ToFloat(items[2]);
            preset.m_sizeX = x, preset.m_sizeY = y, preset.m_sizeZ = z;
            // Percentages 50, 100, 25 become the factors 0.5, 1, 0.25. When no positive real size
            // is given, the largest of the three numbers serves as one.
            if (items.size() == 3) {
                preset.m_unit = CModelSize::kUnitPercent;
                preset.m_factorX = x / 100.0f, preset.m_factorY = y / 100.0f, preset.m_factorZ = z / 100.0f;
                preset.m_realSize = rs > 0.0 ? static_cast<float>(rs) : std::max({x, y, z});
            } else {
                preset.m_unit = LowerAscii(items[3]) == "in" ? CModelSize::kUnitInch : CModelSize::kUnitMillimetre;
                // A size of 40 x 20 x 10 inches gives a real size of 1016 mm and the factors 1,
                // 0.5, 0.25, so the largest side always has factor 1. When the largest is zero the
                // factors keep their initial 0 instead of being divided by it.
                const float m = std::max({x, y, z});
                preset.m_realSize = preset.m_unit == CModelSize::kUnitInch ? m * 25.4f : m;
                if (m != 0.0f) preset.m_factorX = x / m, preset.m_factorY = y / m, preset.m_factorZ = z / m;
            }
            preset.m_name = ini.GetString(S, skey + ".name");
            ini.GetFloatVector(S, skey + ".params", preset.m_params);
            // A list of the wrong length is replaced as a whole, so that values and definitions
            // keep matching by index. This comes before normalising because the defaults are held
            // as written in the file.
            if (preset.m_params.size() != variation.m_paramDefaults.size()) preset.m_params = variation.m_paramDefaults;
            NormaliseParams(variation.m_paramDefs, preset);
            variation.m_sizePresets.push_back(std::move(preset));
        }
        // Such a variation is not stored, but those before it remain and the load does not count
        // as failed for it.
        if (variation.m_sizePresets.empty()) break;

        std::vector<std::string> fit;
        if (ini.GetStringList(S, vs + ".fit_mul", fit) == 3)
            for (int i = 0; i < 3; ++i) variation.m_fitMul[i] = ToFloat(fit[i]);
        variation.m_name = ini.GetString(S, vs + ".name", m_name);
        variation.m_variationCode = ini.GetString(S, vs + ".code", variation.m_name);
        variation.m_templateImage = ini.GetString(S, vs + ".templates_image", templatesImage);
        variation.m_icon = ini.GetInt(S, vs + ".icon", m_typeId);
        // Sides are on unless the file says otherwise: a short flag list is filled up with 1 and a
        // long one is cut to the side count.
        variation.m_sideFlags.assign(sideCount, 1);
        std::vector<int> flags;
        if (ini.GetIntVector(S, vs + ".textures", flags) > 0) {
            flags.resize(sideCount, 1);
            variation.m_sideFlags = flags;
        }

        // File arguments.
        if (file.find(',', 1) != std::string::npos) {
            const std::vector<std::string> fields = SplitCommas(file);
            file = fields[0];
            for (std::size_t i = 1; i < fields.size(); ++i) {
                const std::string& f = fields[i];
                // "%p20012" is stored as 2, "50%" as 0.5 and "3.5" as it stands.
                if (StartsWith(f, "%p")) variation.m_params.push_back(static_cast<float>(ToInt(f.substr(2)) - 20010));
                else if (!f.empty() && f.back() == '%') variation.m_params.push_back(ToFloat(f) / 100.0f);
                else variation.m_params.push_back(ToFloat(f));
            }
        }
        variation.m_code = file;

        bool meshFailed = false;
        // A name that opens with a brace stays in m_code without a folder and loads no mesh, as
        // does anything under the imported type.
        if (!file.empty() && file[0] != '{' && m_typeId != kImportedModelType) {
            if (variation.m_hasMaterialMap) {
                variation.m_code = folder + file;
            } else {
                const std::string options = LowerAscii(ini.GetString(S, vs + ".options", "none"));
                variation.m_isAseMesh = true;
                variation.m_meshPath = folder + file;
                // The value 2 is set in every case, so the result is 2 by default, 3 for
                // reverse_order and 7 for 3ds_axes.
                variation.m_meshLoadFlags =
                    (options == "reverse_order" ? 1 : options == "3ds_axes" ? 5 : 0) | 2;
                // Steps are kept in the order of the file. An unknown word or one with too few
                // items is passed over and reading goes on; only a missing number ends the list.
                for (int t = 0;; ++t) {
                    std::vector<std::string> items;
                    if (ini.GetStringList(S, vs + ".transform." + std::to_string(t), items) <= 0) break;
                    const std::string word = LowerAscii(items[0]);
                    CMeshTransform step;
                    if (word == "swap" && items.size() >= 3) {
                        const std::string a = LowerAscii(items[1]), b = LowerAscii(items[2]);
                        auto pair = [&](const char* p, const char* q) {
                            return (a == p && b == q) || (a == q && b == p);
                        };
                        // The two axes may come in either order, so "y","x" means the same as
                        // "x","y". Equal or unknown axes give 0 and the step is dropped.
                        step.m_swapMode = pair("x", "y") ? 1 : pair("x", "z") ? 2 : pair("y", "z") ? 3 : 0;
                        if (step.m_swapMode == 0) continue;
                        step.m_kind = 1;
                        step.m_withNormals = items.size() > 3 && LowerAscii(items[3]) == "true";
                    } else if (word == "scale" && items.size() >= 4) {
                        step.m_kind = 2;
                        for (int i = 0; i < 3; ++i) step.m_scale[i] = ToFloat(items[1 + i]);
                        step.m_withNormals = items.size() > 4 && LowerAscii(items[4]) == "true";
                    } else {
                        continue;
                    }
                    variation.m_meshTransforms.push_back(step);
                }
                variation.m_faceSortWord = FaceSortWord(ini.GetString(S, vs + ".faces_sorting", "y_c_asc"));
                // The loader is handed the whole variation, so path, flags, transforms and sort
                // word must be filled in before this call.
                if (g_CatalogueMeshLoader) {
                    variation.m_mesh = g_CatalogueMeshLoader(variation);
                    meshFailed = variation.m_mesh == nullptr;
                }
            }
        }
        // Stored before the failure is acted on, so a variation whose mesh did not load stays in
        // the list with a null mesh, as the last one.
        m_variations.push_back(std::move(variation));
        if (meshFailed) {
            complete = false;
            break;
        }
    }

    ini.GetIntVector(S, "submodel_order", m_submodelOrder);
    // This needs the final variation count, so it has to follow the loop above; the fallback order
    // is simply 0, 1, 2 and so on.
    if (m_submodelOrder.empty())
        for (int v = 0; v < GetVariationCount(); ++v) m_submodelOrder.push_back(v);

    // Texture sets.
    for (int u = 0;; ++u) {
        const std::string us = std::to_string(u);
        // Set 0 exists even when the file names none, because its name defaults to "Custom"; later
        // sets need a name of their own.
        const std::string name = ini.GetString(V, us + ".name", u == 0 ? "Custom" : "");
        if (name.empty()) break;
        m_textureSetNames.push_back(name);
        const std::string setColor = ini.GetString(V, us + ".color");
        m_textureSetColors.push_back(setColor.empty() ? 0u : ParseColorToken(setColor));
        m_textureSetModels.push_back(ini.GetInt(V, us + ".3d_model", -1));
        std::vector<std::string> textures;
        for (int i = 0; i < sideCount; ++i) {
            // A side whose name is itself a tag, such as "<OBJECT_GLASS>", falls back on that tag,
            // and an ordinary side on "<CUSTOM>".
            const std::string fallback = StartsWith(m_sideNames[i], "<") ? m_sideNames[i] : "<CUSTOM>";
            textures.push_back(ini.GetString(V, us + ".texture." + std::to_string(i), fallback));
        }
        m_textureSetTextures.push_back(std::move(textures));
    }
    // With two or more sets the one after set 0 is the default, unless the file chooses another.
    m_defaultTextureSet = ini.GetInt(V, "default", m_textureSetNames.size() >= 2 ? 1 : 0);
    SelectTextureSet(m_defaultTextureSet);
    return complete;
}

// A set outside the table is not refused: for a catalogue type GetSideTexture then returns
// nothing, and each side takes its own name where it has one.
void CModelType::SelectTextureSet(int set) {
    m_currentTextureSet = set;
    m_sideTextureNames.assign(m_sideSlotIds.size(), std::string());
    for (std::size_t i = 0; i < m_sideTextureNames.size(); ++i) {
        const std::string t = GetSideTexture(set, static_cast<int>(i));
        // A type built in code may give slot ids without side names; such a side has no name to fall back on.
        m_sideTextureNames[i] = !t.empty() ? t : i < m_sideNames.size() ? m_sideNames[i] : std::string();
    }
}

bool CModelType::GetTemplateImageStrip(int variation, CDib& strip, int& cellSize, int& fallbackResource) const {
    // An index outside the variations falls back on the type id as image name, the same default
    // Load uses when the file gives none.
    const std::string name = variation >= 0 && variation < GetVariationCount() ? m_variations[variation].m_templateImage
                                                                               : std::to_string(m_typeId);
    return LoadTemplateImages(name, strip, cellSize, fallbackResource);
}

// The cache index picks one list of material names of an imported model and plays no part for
// catalogue types. An index out of range counts as no sides, so loops over the sides simply do not
// run.
int CModelType::GetSideCount(int cache) const {
    if (m_typeId == kImportedModelType) {
        if (cache < 0 || cache >= static_cast<int>(m_cachedMaterialNames.size())) return 0;
        return static_cast<int>(m_cachedMaterialNames[cache].size());
    }
    return static_cast<int>(m_sideSlotIds.size());
}

int CModelType::GetSideSlotId(int /*cache*/, int side) const {
    // Imported sides have no slot table; their slots start at 20, so side 3 has slot 23. The side
    // is not checked against a count here.
    if (m_typeId == kImportedModelType) return side + 20;
    if (side < 0 || side >= static_cast<int>(m_sideSlotIds.size())) return -1;
    return m_sideSlotIds[side];
}

// Works for both kinds of model, since count and slot come from the two methods above. When
// several sides share a slot the first is returned, and -1 when none has it.
int CModelType::FindSideBySlot(int slotId, int cache) const {
    const int count = GetSideCount(cache);
    for (int s = 0; s < count; ++s)
        if (GetSideSlotId(cache, s) == slotId) return s;
    return -1;
}

std::string CModelType::GetSideName(int cache, int side) const {
    if (m_typeId == kImportedModelType) {
        if (cache < 0 || cache >= static_cast<int>(m_cachedMaterialNames.size())) return {};
        const auto& names = m_cachedMaterialNames[cache];
        return side >= 0 && side < static_cast<int>(names.size()) ? names[side] : std::string();
    }
    return side >= 0 && side < static_cast<int>(m_sideNames.size()) ? m_sideNames[side] : std::string();
}

// Reads the names cached by the last SelectTextureSet, so a change to the set tables shows here
// only after another selection.
std::string CModelType::GetSideTextureName(int side) const {
    if (side < 0 || side >= static_cast<int>(m_sideTextureNames.size())) return {};
    return m_sideTextureNames[side];
}

std::string CModelType::GetSideTexture(int set, int side) const {
    if (m_typeId == kImportedModelType) return "<CUSTOM>";
    // Replaced before the range check, which would otherwise test the marker as if it were an
    // index.
    if (set == kCurrentSet) set = m_currentTextureSet;
    if (set < 0 || set >= static_cast<int>(m_textureSetTextures.size())) return {};
    const auto& textures = m_textureSetTextures[set];
    return side >= 0 && side < static_cast<int>(textures.size()) ? textures[side] : std::string();
}

std::string CModelType::ResolveSideTexture(int set, int side, const std::string& folder,
                                           const std::string& userSpec) const {
    const std::string t = GetSideTexture(set, side);
    if (t.empty()) return userSpec;
    // The text behind the eight characters of the tag replaces the user's own from the first
    // semicolon on: "<CUSTOM>;a" with "photo.png;b" gives "photo.png;a". Without a semicolon the
    // user's whole text is kept. This test and the next must precede the general one for "<",
    // which would match both tags.
    if (StartsWith(t, "<CUSTOM>")) return userSpec.substr(0, userSpec.find(';')) + t.substr(8);
    if (StartsWith(t, "<OBJECT_COLOR")) return {};
    if (StartsWith(t, "*") || StartsWith(t, "<")) return t;
    return folder + t;
}

bool CModelType::IsSideCustomizable(int set, int sideOrSlot, bool bySlot, int variation) const {
    if (m_typeId == kImportedModelType) return true;
    if (set == kCurrentSet) set = m_currentTextureSet;
    int side = sideOrSlot;
    if (bySlot) {
        // From here on a slot id is turned into a side index, the first side with that slot,
        // because flags and textures are indexed by side.
        const auto it = std::find(m_sideSlotIds.begin(), m_sideSlotIds.end(), sideOrSlot);
        if (it == m_sideSlotIds.end()) return false;
        side = static_cast<int>(it - m_sideSlotIds.begin());
    }
    if (side < 0 || side >= static_cast<int>(m_sideSlotIds.size())) return false;
    // A set that is still negative here asks about the side alone: its name decides, and neither
    // the texture tables nor the variation's flags are consulted.
    if (set < 0) return side < static_cast<int>(m_sideNames.size()) && !StartsWith(m_sideNames[side], "<");
    if (!StartsWith(GetSideTexture(set, side), "<CUSTOM>")) return false;
    if (variation < 0 || variation >= GetVariationCount()) return false;
    const auto& flags = m_variations[variation].m_sideFlags;
    return side < static_cast<int>(flags.size()) && flags[side] != 0;
}

// Fits the two extents of a side into a square of the given size, divides each by its fit
// multiplier and scales the result so that the larger one equals the size again. For size 1000,
// slot 0, width 200 and height 100 with multipliers of 1 the result is 1000 x 500; an x multiplier
// of 2 halves the width first, which gives 1000 x 1000. Imported models get 0 x 0.
void CModelType::GetRecommendedSideSize(int size, float width, float height, float depth, int sideOrSlot,
                                        bool isSlot, int variation, int& outWidth, int& outHeight) const {
    outWidth = outHeight = 0;
    if (m_typeId == kImportedModelType) return;
    const int slot = isSlot ? sideOrSlot : GetSideSlotId(variation, sideOrSlot);
    float fx = 1.0f, fy = 1.0f, fz = 1.0f;
    if (variation >= 0 && variation < GetVariationCount()) {
        fx = m_variations[variation].m_fitMul[0];
        fy = m_variations[variation].m_fitMul[1];
        fz = m_variations[variation].m_fitMul[2];
    }
    const float f = static_cast<float>(size);
    // A zero fit multiplier or extent gives no recommendation rather than a division by zero.
    auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    float w = 0.0f, h = 0.0f;
    // The slot decides which two extents span the side: 0 and 4 use width and height, 1 and 5
    // width and depth, 2 and 3 depth and height. Other slots leave the result at 0 x 0.
    if (slot == 0 || slot == 4) {
        const float m = std::max(width, height);
        w = ratio(f * ratio(width, m), fx), h = ratio(f * ratio(height, m), fy);
    } else if (slot == 1 || slot == 5) {
        const float m = std::max(width, depth);
        w = ratio(f * ratio(width, m), fx), h = ratio(f * ratio(depth, m), fz);
    } else if (slot == 2 || slot == 3) {
        const float m = std::max(depth, height);
        w = ratio(f * ratio(depth, m), fz), h = ratio(f * ratio(height, m), fy);
    } else {
        return;
    }
    const float larger = std::max(w, h);
    // Zero extents or multipliers end here, before the division by the larger value.
    if (larger == 0.0f) return;
    outWidth = static_cast<int>(std::lround(w * f / larger));
    outHeight = static_cast<int>(std::lround(h * f / larger));
}

// A negative variation asks for the type alone. With any other, a non-null result also guarantees
// that this variation exists.
CModelType* FindModelType(int typeId, int variation) {
    const auto it = g_ModelTypes.find(typeId);
    if (it == g_ModelTypes.end() || !it->second) return nullptr;
    if (variation >= 0 && variation >= it->second->GetVariationCount()) return nullptr;
    return it->second;
}

// The argument is lowered and compared with the codes as they are stored. The map runs by
// ascending id, so of equal codes the lowest id wins.
CModelType* FindModelTypeByCode(const std::string& code) {
    const std::string lower = LowerAscii(code);
    for (const auto& [id, type] : g_ModelTypes)
        if (type && type->m_code == lower) return type;
    return nullptr;
}

double GetReferenceRealSize() {
    // Asking for variation 0 makes the index below valid, so only its presets still need a check;
    // 0 tells the caller that there is no reference.
    const CModelType* type = FindModelType(0, 0);
    if (!type || type->m_variations[0].m_sizePresets.empty()) return 0.0;
    return type->m_variations[0].m_sizePresets[0].m_realSize;
}

// Goes through SelectTextureSet instead of setting the index alone, so that the cached texture
// names of the sides follow.
void ResetModelTextureSets() {
    for (auto& [id, type] : g_ModelTypes)
        if (type) type->SelectTextureSet(type->m_defaultTextureSet);
}

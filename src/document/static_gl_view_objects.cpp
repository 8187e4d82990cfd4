// Object list services of the preview control: add, duplicate, delete and move objects, and the names
// and icons the object list shows.
#include <algorithm>
#include <utility>

#include "document/static_gl_view.h"
#include "engine/model_catalogue.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/text/rtf_reader.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "foundation/string_conversions.h"

namespace {
// Edits the scene's object list and answers what an object is called, which icon it has and which
// texture set it wears. Edits run between BeginChange and EndChange and leave the current index
// pointing into the list; requests that move nothing return before a change is opened. The queries
// fetch the object through GetObject, then look its type up in the model catalogue, with a
// fallback result when either is absent.
constexpr int kMultipleObjectsType = 99991;

}  // namespace

// Returns null for an empty scene without resolving the index, so callers test the result before
// use.
C3DObject* CStaticGLView::GetObject(int object) const {
    if (m_scene.GetObjectCount() == 0) return nullptr;
    return m_scene.Get3DO(ObjectIndex(object));
}

int CStaticGLView::AddObject(int type, int makeCurrent, int interactive) {
    BeginChange(interactive);
    m_scene.MakeCurrent();
    const int index = m_scene.AddObject(type, -1);
    if (makeCurrent) m_scene.SetCurrentObject(index);
    EndChange(interactive, true);
    return index;
}

int CStaticGLView::DuplicateObject(int object, int makeCurrent, int interactive) {
    BeginChange(interactive);
    m_scene.MakeCurrent();
    // Duplication is an ordinary add with a special type; the second argument then names the
    // source object, where AddObject passes -1.
    const int index = m_scene.AddObject(CPellanorView::kDuplicateType, ObjectIndex(object));
    if (makeCurrent) m_scene.SetCurrentObject(index);
    EndChange(interactive, true);
    return index;
}

int CStaticGLView::DeleteObject(int object, int interactive) {
    const int index = object < 0 ? m_scene.GetCurrentObject() : object;
    BeginChange(interactive);
    m_scene.MakeCurrent();
    m_scene.DeleteObject(index);
    // Uses the count after deletion: removing index 2 of 3 leaves 2 objects, so object 1 becomes
    // current. Removing the last remaining object sets the current index to 0.
    const int count = m_scene.GetObjectCount();
    // A current index past the end would leave no current object at all.
    if (index >= count || m_scene.GetCurrentObject() >= count) m_scene.SetCurrentObject(std::max(count - 1, 0));
    EndChange(interactive, true);
    return index;
}

int CStaticGLView::MoveCurrentObject(int delta, int interactive) {
    const int count = m_scene.GetObjectCount();
    const int current = m_scene.GetCurrentObject();
    int target = current + delta;
    // The target is clamped to the list, so moving the last of 3 objects by 5 ends at its own
    // index and returns 0. In an empty scene count - 1 makes the target -1, which the next test
    // rejects.
    if (target < 1) target = 0;
    target = std::min(target, count - 1);
    if (target == current || target < 0 || current < 0 || current >= count) return 0;
    BeginChange(interactive);
    // Exchanges the two objects rather than shifting those between: moving A by 2 in A, B, C gives
    // C, B, A. The current index then follows the moved object.
    std::swap(m_scene.m_objects[current], m_scene.m_objects[target]);
    m_scene.SetCurrentObject(target);
    EndChange(interactive, true);
    return 1;
}

int CStaticGLView::GetObjectIconIndex(int typeOrObject, int variation, int fromObject) const {
    int type = typeOrObject;
    // With fromObject set, the first argument is an object index and the passed variation is
    // replaced by the object's own.
    if (fromObject) {
        const C3DObject* o = GetObject(typeOrObject);
        if (!o) return 0;
        type = o->m_type;
        variation = o->m_variation;
    }
    if (type == kMultipleObjectsType) return 2;
    if (type == CPellanorView::kTextType) return 3;
    const CModelType* entry = FindModelType(type, -1);
    if (entry && variation >= 0 && variation < entry->GetVariationCount())
        return entry->m_variations[static_cast<std::size_t>(variation)].m_icon + g_FirstModelIcon;
    // Reached for a type without a catalogue entry or a variation out of range, such as -1.
    return type + g_FirstModelIcon;
}

std::string CStaticGLView::GetObjectDisplayName(int typeOrObject, int variation, int fromObject,
                                                int variationOnly) const {
    int type = typeOrObject;
    const C3DObject* o = nullptr;
    if (fromObject) {
        o = GetObject(typeOrObject);
        if (!o) return std::string();
        type = o->m_type;
        variation = o->m_variation;
    }
    if (type == kMultipleObjectsType) return g_Language.TranslateText("Project", "multi_obj", "Multiple objects");
    // Text shows its own content, which needs an object; a bare text type goes on to the catalogue
    // lookup.
    if (type == CPellanorView::kTextType && o) return RtfToPlainText(o->m_text);
    if (type < 0) return std::string();
    const CModelType* entry = FindModelType(type, -1);
    if (!entry) return "!";
    std::string name = entry->m_name;
    std::string suffix;
    // A year in brackets ("Box (2019)") is not part of the translated name.
    if (name.size() >= 8 && name.back() == ')' && name.compare(name.size() - 6, 2, "(2") == 0) {
        // For "Box (2019)", 10 characters long, "(2" is found at position 4 and the cut is at 3,
        // so the suffix keeps its leading space and "Box" remains to be translated.
        suffix = name.substr(name.size() - 7);
        name.erase(name.size() - 7);
    }
    const std::string key = entry->m_key.empty() ? name : entry->m_key;
    std::string result = g_Language.TranslateText("Project", key, name) + suffix;
    if (variation >= 0 && variation < entry->GetVariationCount()) {
        const CModelVariation& v = entry->m_variations[static_cast<std::size_t>(variation)];
        if (type == CPellanorView::kImportedModelType) {
            result = v.m_name;
        } else if (entry->GetVariationCount() >= 2) {
            result += ": ";
            // Clearing here also drops the model name and separator, leaving "Large" instead of
            // "Box: Large". A model with a single variation never gets here, so it keeps its model
            // name even when variationOnly is set.
            if (variationOnly) result.clear();
            const std::string vkey = v.m_variationCode.empty() ? v.m_name : v.m_variationCode;
            result += g_Language.TranslateText("Project", vkey, v.m_name);
        }
    }
    return result;
}

std::string CStaticGLView::GetObjectName(int object, int fallback) const {
    const C3DObject* o = GetObject(object);
    if (!o) return "INVALID ID !!!";
    if (!o->m_name.empty() || !fallback) return o->m_name;
    std::string name = GetObjectDisplayName(object, -1, 1, 0);
    // An imported model's display name is its variation's name, which is reduced here to the file
    // name part.
    if (o->m_type == CPellanorView::kImportedModelType) name = CPathParts(name).GetFileName();
    return name;
}

std::string CStaticGLView::GetObjectRtf(int object) const {
    const C3DObject* o = GetObject(object);
    return o ? o->m_text : std::string();
}

// Returns the index of the texture set the object's sides currently match. Sets are tried from the
// last to the first, so the higher index wins when several match. A result of 0 can mean the first
// set, no match, or no object.
int CStaticGLView::FindMatchingTextureVariation(int object) const {
    const C3DObject* o = GetObject(object);
    if (!o) return 0;
    const CModelType* entry = FindModelType(o->m_type, -1);
    if (!entry) return 0;
    const int sets = static_cast<int>(entry->m_textureSetTextures.size());
    if (sets < 2) return 0;
    const int index = ObjectIndex(object);
    // A set beyond the end of the list counts as unrestricted, the same as a negative entry.
    auto restriction = [&](int s) {
        return s < static_cast<int>(entry->m_textureSetModels.size()) ? entry->m_textureSetModels[static_cast<std::size_t>(s)] : -1;
    };
    auto setColor = [&](int s) {
        return s < static_cast<int>(entry->m_textureSetColors.size()) ? entry->m_textureSetColors[static_cast<std::size_t>(s)] : 0u;
    };
    for (int s = sets - 1; s >= 0; --s) {
        if (restriction(s) >= 0 && restriction(s) != o->m_variation) continue;
        const int n = entry->GetSideCount(o->m_variation);
        if (n < 1) return s;
        bool matches = true;
        bool all = true;
        for (int i = 0; i < n && matches; ++i) {
            const int slot = entry->GetSideSlotId(o->m_variation, i);
            const std::string current = m_scene.GetSlotSpec(slot, index);
            const std::string expected = entry->ResolveSideTexture(s, i, g_DataFolder, current);
            // A differing side rules the set out only if the set names a fixed texture for it; an
            // empty entry or one starting with the 13 characters of "<OBJECT_COLOR" is tolerated.
            const std::string raw = entry->GetSideTexture(s, i);
            if (current != expected && !raw.empty() && raw.compare(0, 13, "<OBJECT_COLOR") != 0)
                matches = false;
            else if (!entry->IsSideCustomizable(s, i, false, o->m_variation))
                all = false;
        }
        if (!matches) continue;
        // The colour matters only when some side is not customizable; a set colour of 0 accepts
        // any object colour.
        if (all || setColor(s) == 0 || setColor(s) == o->m_color) return s;
    }
    // With no match, prefers the first set tied to this variation.
    for (int s = 0; s < sets; ++s)
        if (restriction(s) >= 0 && restriction(s) == o->m_variation) return s;
    return 0;
}

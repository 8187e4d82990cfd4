#include "app/batch/batch_object_edits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/batch/batch_file_work.h"
#include "app/batch/batch_messages.h"
#include "app/batch/batch_text.h"
#include "document/static_gl_view.h"
#include "engine/load_account.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/text/textured_text.h"
#include "imaging/image_files.h"

namespace {

// The fields of `text` between each `separator` (one field when there is none).
std::vector<std::string> SplitFields(const std::string& text, const std::string& separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::string::npos; pos = text.find(separator, start)) {
        fields.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    fields.push_back(text.substr(start));
    return fields;
}

constexpr const char* kSideKeys[8][2] = {{"frontimage", "Front image"},   {"topimage", "Top image"},
                                         {"leftimage", "Left image"},     {"rightimage", "Right image"},
                                         {"backimage", "Back image"},     {"bottomimage", "Bottom image"},
                                         {"screenimage", "Screen image"}, {"discimage", "Disc image"}};

// Whether a side (by slot id) of a model object takes a user image: in the texture set its sides
// follow (`set`, as the Design page finds it for a newly selected object), or by its own kind (a side
// whose name is no "<...>" marker); the catalogue's current set belongs to the pages.
bool TakesUserImage(const CModelType& type, int set, int slot, int variation) {
    return type.IsSideCustomizable(set, slot, true, variation) ||
           type.IsSideCustomizable(-1, slot, true, variation);
}

// Gives every character of text object `index` that shows a colour (the default colour or its own, not
// an inline texture's marker) the colour 0xAARRGGBB; false, with nothing changed, when no character
// does.
bool ColourTextCharacters(CStaticGLView& view, int index, std::uint32_t colour) {
    C3DObject* object = view.GetObject(index);
    if (!object || object->m_type != C3DObject::kTextType) return false;
    CRichTextDocument document;
    document.SetRtf(object->m_text);
    const COLORREF real =
        CTexturedText::RealColor(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    std::vector<CRichTextParagraph> paragraphs = document.Paragraphs();
    bool any = false;
    for (CRichTextParagraph& paragraph : paragraphs) {
        for (CRichTextRun& run : paragraph.runs) {
            CRichTextFormat& format = run.format;
            const bool marker =
                !format.autoColor && GetRValue(format.color) == 1 && GetGValue(format.color) == 0;
            if (marker) continue;
            format.autoColor = false;
            format.color = real;
            if (!run.text.empty()) any = true;
        }
    }
    if (!any) return false;
    document.SetParagraphs(std::move(paragraphs));
    std::vector<CTextureSlot*> slots;
    for (CTextureSlot& slot : object->m_inlineTextures) slots.push_back(&slot);
    view.SetObjectText(document.GetRtf(), &slots, 0, index, 0);
    return true;
}

// 0xRRGGBB of a Windows colour (0x00BBGGRR).
std::uint32_t RgbOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// What the Design page's colour button shows (0xRRGGBB) once object `index` is selected and the pages
// are refreshed from it, given what it showed before: a model's object colour; for a text object, the
// colour of the characters of the stored editor selection when they all share one (black for the
// default colour and where the selection shows an inline texture), else what it showed before.
std::uint32_t ColourButtonAfterSelection(CStaticGLView& view, int index, std::uint32_t shown) {
    const C3DObject* object = view.GetObject(index);
    if (!object) return shown;
    if (object->m_type != C3DObject::kTextType) return view.GetObjectColor(index) & 0xFFFFFFu;
    CTexturedText text;
    text.Document().SetRtf(object->m_text);
    text.Textures() = object->m_inlineTextures;
    const auto stored = static_cast<unsigned>(view.m_editorSelection);
    const int length = text.Document().GetLength();
    int from = std::min(static_cast<int>(stored >> 16), length),
        to = std::min(static_cast<int>(stored & 0xFFFF), length);
    if (from > to) std::swap(from, to);
    if (text.FindTextureIndex(text.GetRangeTextureId(from, to)) >= 0) return 0;
    CRichTextFormat format;
    if (!(text.Document().GetRangeFormat(from, to, format) & kRtfColor)) return shown;
    return format.autoColor ? 0 : RgbOf(format.color);
}

// The colour the "auto" colour modes take for a model object (0xRRGGBB), as the Design page derives its
// colour button from the side images: the main colour (solid colour, first pixel of the image, or the
// gradient's colour) of the first of the sides 2, 1, 0, 3, 4, 5, 6 that takes a user image and has
// something on it; light grey when none has.
std::uint32_t ColourFromSides(CStaticGLView& view, int index) {
    constexpr std::uint32_t kNone = 0xC0C0C0;
    const C3DObject* object = view.GetObject(index);
    if (!object) return kNone;
    const auto entry = g_ModelTypes.find(object->m_type);
    if (entry == g_ModelTypes.end() || !entry->second) return kNone;
    const int set = view.FindMatchingTextureVariation(index);
    const CPellanorView& scene = view.GetScene();
    for (int slot : {2, 1, 0, 3, 4, 5, 6}) {
        if (!TakesUserImage(*entry->second, set, slot, object->m_variation)) continue;
        if (scene.GetSlotSpec(slot, index).empty()) continue;
        return scene.GetSlotMainColor(slot, index) & 0xFFFFFFu;
    }
    return kNone;
}

// A model parameter from a percentage of its range, in the unit the object stores: kind 1 values are
// stored in hundredths, size parameters (kind 0) as a share of the object's size.
float ParameterFromPercent(const CModelParam& def, int percent) {
    const float c = def.m_minimum + (def.m_maximum - def.m_minimum) * static_cast<float>(percent) / 100.0f;
    const float lo = std::min(def.m_minimum, def.m_maximum), hi = std::max(def.m_minimum, def.m_maximum);
    if (def.m_kind == CModelParam::kKindOther || def.m_kind == CModelParam::kKindSize)
        return std::clamp(c, lo, hi) / 100.0f;
    return std::clamp(c, lo, hi);
}

// Sizes a model object from the proportions of the images on its sides (0 width x height, 1 width x
// depth, 2 and 3 depth x height); text objects are left alone.
void FitSizesToSideImages(CStaticGLView& view, int index) {
    C3DObject* object = view.GetObject(index);
    if (!object || object->m_type == C3DObject::kTextType) return;
    const auto entry = g_ModelTypes.find(object->m_type);
    if (entry == g_ModelTypes.end() || !entry->second) return;
    const CModelType& type = *entry->second;
    if (object->m_variation < 0 || object->m_variation >= static_cast<int>(type.m_variations.size())) return;
    const CModelVariation& variation = type.m_variations[static_cast<size_t>(object->m_variation)];
    // The sizes shown for the object: its chosen standard size, or its own.
    const CModelSize& shown =
        (object->m_sizePreset >= 0 && object->m_sizePreset < static_cast<int>(variation.m_sizePresets.size()))
            ? variation.m_sizePresets[static_cast<size_t>(object->m_sizePreset)]
            : object->m_ownSize;
    double x = shown.m_sizeX, y = shown.m_sizeY, z = shown.m_sizeZ;
    double a[3] = {1.0, 1.0, 1.0};
    if (!variation.m_sizePresets.empty()) {
        const CModelSize& first = variation.m_sizePresets.front();
        a[0] = first.m_factorX, a[1] = first.m_factorY, a[2] = first.m_factorZ;
    }
    const double fx = variation.m_fitMul[0] < 0 ? 1.0 : variation.m_fitMul[0];
    const double fy = variation.m_fitMul[1] < 0 ? 1.0 : variation.m_fitMul[1];
    const double fz = variation.m_fitMul[2] < 0 ? 1.0 : variation.m_fitMul[2];
    const double g = shown.m_unit == CModelSize::kUnitPercent
                         ? 100.0
                         : std::max({shown.m_sizeX, shown.m_sizeY, shown.m_sizeZ});
    const int set = view.FindMatchingTextureVariation(index);
    auto customizable = [&](int side) { return TakesUserImage(type, set, side, object->m_variation); };
    auto counts = [&](int side, double& w, double& h) {
        const CTextureSlot* slot = object->GetSlot(side);
        if (!slot || slot->m_kind != CTextureSlot::kKindImage || slot->m_width == 0 || !customizable(side))
            return false;
        w = slot->m_width, h = slot->m_height;
        return true;
    };
    double w = 0, h = 0;
    if (counts(1, w, h)) {
        const double d = std::max(w * fx, h * fz);
        x = w * fx * g / d, z = h * fz * g / d;
    }
    for (int side : {3, 2}) {
        if (!counts(side, w, h)) continue;
        const double d = std::max(w * fz, h * fy);
        z = w * fz * g / d, y = h * fy * g / d;
    }
    if (counts(0, w, h)) {
        const double d = std::max(w * fx, h * fy);
        x = w * fx * g / d, y = h * fy * g / d;
        if (!customizable(2) && !customizable(3) && !customizable(4)) {
            z = w * fx * g / d;
        } else {
            for (int side : {3, 2}) {
                double sw = 0, sh = 0;
                if (!counts(side, sw, sh) || sh == 0) continue;
                z = sw * fz * y / (sh * fy);
                if (z > g) {
                    x /= z / g, y /= z / g;
                    z = g;
                }
            }
        }
    }
    const int m0 = static_cast<int>(variation.m_fitMul[0]), m1 = static_cast<int>(variation.m_fitMul[1]),
              m2 = static_cast<int>(variation.m_fitMul[2]);
    if (m0 == -2 && a[1] != 0) x = a[0] * y / a[1];
    if (m0 == -3 && a[2] != 0) x = a[0] * z / a[2];
    if (m1 == -1 && a[0] != 0) y = a[1] * x / a[0];
    if (m1 == -3 && a[2] != 0) y = a[1] * z / a[2];
    if (m2 == -2 && a[1] != 0) z = a[2] * y / a[1];
    if (m2 == -1 && a[0] != 0) z = a[2] * x / a[0];
    auto cut = [](double v) { return static_cast<float>(std::trunc(v * 100.0) / 100.0); };
    view.SuspendUndo(1, 0);
    view.SetObjectSizePreset(-1, index, 0);
    // A size that comes out empty or not a number keeps the previous value.
    auto usable = [](float v) { return std::isfinite(v) && v >= 0.01f; };
    if ((type.m_typeId < 3 || type.m_typeId > 5) && usable(cut(z))) view.SetCustomSizeZ(cut(z), index, 0);
    if (usable(cut(x))) view.SetCustomSizeX(cut(x), index, 0);
    if (usable(cut(y))) view.SetCustomSizeY(cut(y), index, 0);
    view.SuspendUndo(0, 1);
}

// What the edits of one file share: the view, the options, the file's log, and the changes given to
// every object.
struct CEdits {
    CEdits(CStaticGLView& v, const BatchOptions& options, CBatchFileWork& w) : view(v), o(options), work(w) {}

    CStaticGLView& view;
    const BatchOptions& o;
    CBatchFileWork& work;
    // A change given to every object (object 1's values under -ssi, and -fsi), and whether an object
    // took it: an object of the other kind passes it over, and it fails only when no object took it.
    std::map<std::string, bool> shared;
    const std::string noSlot = BatchMessage("batchnoslot", "the object has no such side or texture");

    // A change the object cannot take changes nothing in the picture: it fails the file, unless it is
    // shared.
    void CannotTake(const std::string& label, const std::string& change, const std::string& why,
                    bool sharedChange) {
        if (sharedChange) {
            shared.emplace(change, false);
            return;
        }
        work.AddLine(label + change + ": " + why);
        work.error = true;
    }
};

// The object being edited.
struct CEditedObject {
    int i;              // its index in the scene
    C3DObject* object;  // never null
    std::string label;  // "1." for the first object
    int v;              // the object whose values it takes (0 under -ssi)
    bool isText;
};

// -s on a text object: the texture slots of its inline textures.
void EditTextTextures(CEdits& e, const CEditedObject& at) {
    const BatchOptions& o = e.o;
    std::vector<CTextureSlot> copy = at.object->m_inlineTextures;
    bool any = false;
    for (size_t k = 0; k < BatchOptions::kSideImageSlots; ++k) {
        const std::string& value = o.SideImage(static_cast<int>(k), at.v);
        if (value.empty()) continue;
        const std::string change = "-s" + std::to_string(k);
        if (k >= copy.size()) {
            e.CannotTake(at.label, change, e.noSlot, o.sameSideImages);
            continue;
        }
        if (o.sameSideImages) e.shared[change] = true;
        const std::string expanded = e.work.Expand(value);
        e.work.AddLine(at.label + BatchMessage("texture", "Texture") + " " + std::to_string(k) + ": " +
                       expanded);
        copy[k].m_spec = expanded;
        any = true;
    }
    if (any) {
        std::vector<CTextureSlot*> slots;
        for (CTextureSlot& s : copy) slots.push_back(&s);
        e.view.SetObjectText(at.object->m_text, &slots, 1, at.i, 0);
    }
}

// -s on a model object: the pictures on its sides.
void EditModelSides(CEdits& e, const CEditedObject& at) {
    const BatchOptions& o = e.o;
    CStaticGLView& view = e.view;
    const int i = at.i;
    const C3DObject* object = at.object;
    // A model's sides are the eight named slots; the others are texture slots of text objects.
    for (int slot = 8; slot < BatchOptions::kSideImageSlots; ++slot)
        if (!o.SideImage(slot, at.v).empty())
            e.CannotTake(at.label, "-s" + std::to_string(slot), e.noSlot, o.sameSideImages);
    // A side the object does not have, or one that shows no user image, would take the picture
    // and show nothing of it.
    const auto entry = g_ModelTypes.find(object->m_type);
    const CModelType* type = entry != g_ModelTypes.end() ? entry->second : nullptr;
    const int set = type ? view.FindMatchingTextureVariation(i) : -1;
    for (int slot = 0; slot < 8; ++slot) {
        const std::string& value = o.SideImage(slot, at.v);
        if (value.empty()) continue;
        const std::string change = "-s" + std::to_string(slot);
        // An imported model is drawn with its own materials: no side of it shows a picture.
        if (object->m_type == C3DObject::kImportedModelType) {
            e.CannotTake(at.label, change, e.noSlot, o.sameSideImages);
            continue;
        }
        if (type && !TakesUserImage(*type, set, kModelSideIds[slot], object->m_variation) &&
            !(slot == 0 && object->m_type == 3 && TakesUserImage(*type, set, 10, object->m_variation))) {
            e.CannotTake(at.label, change, e.noSlot, o.sameSideImages);
            continue;
        }
        if (o.sameSideImages) e.shared[change] = true;
        const std::string expanded = e.work.Expand(value);
        std::string line = at.label + BatchMessage(kSideKeys[slot][0], kSideKeys[slot][1]) + ": ";
        const std::size_t mark = g_LoadAccount.Entries().size();
        // The attempt that decides: the disc's side when it takes the picture whole, else the slot's.
        std::size_t decided = mark;
        bool ok = false;
        if (slot == 0 && object->m_type == 3)
            ok = view.ReplaceSlotImageFile(10, expanded, 0, i, 0) != 0 &&
                 g_LoadAccount.Entries().size() == mark;
        if (!ok) {
            decided = g_LoadAccount.Entries().size();
            ok = view.SetSideImage(kModelSideIds[slot], expanded, 0, i, 0) != 0;
        }
        // A picture that shows with a part missing (a composed picture without its base) is not
        // the picture asked for either.
        const std::vector<CLoadFailure> why = g_LoadAccount.Since(decided);
        if (ok && why.empty()) {
            line += expanded;
        } else {
            // The picture with the reasons the slot gave for it.
            if (why.empty()) line += expanded + ": " + ImageLoadFailureText(ImageLoadFailureOf(expanded));
            for (std::size_t k = 0; k < why.size(); ++k) line += (k ? "; " : "") + LoadFailureLine(why[k]);
            e.work.error = true;
        }
        e.work.AddLine(line);
        // The line names the picture: the account check after the edits does not repeat it.
        for (std::size_t k = mark; k < g_LoadAccount.Entries().size(); ++k) e.work.accountNamed.insert(k);
    }
}

// -c: the object colour, "auto" (the colour button's) or "auto2" (the colour button's on the sides
// without a picture).
void EditColour(CEdits& e, const CEditedObject& at, std::uint32_t& colourButton) {
    const BatchOptions& o = e.o;
    CStaticGLView& view = e.view;
    const int i = at.i;
    const bool isText = at.isText;
    const std::string& label = at.label;
    const int mode = o.colorModes[static_cast<size_t>(std::min(at.v, o.objectCount - 1))];
    // A text shows the colours of its characters, never the object colour: a colour for a text
    // object goes to every character that shows a colour rather than an inline texture.
    auto colourText = [&](std::uint32_t colour, const std::string& change) {
        if (ColourTextCharacters(view, i, colour)) {
            if (o.sameSideImages) e.shared[change] = true;
            e.work.AddLine(label + BatchMessage("batchtextcolour", "Text colour") + ": " + ColourHex(colour));
            e.work.changed = true;
        } else {
            e.CannotTake(
                label, change,
                BatchMessage("batchtextnocolour", "no character of the text shows a colour of its own"),
                o.sameSideImages);
        }
    };
    // An imported model is drawn with its own materials: the object colour never reaches it.
    const bool importedModel = view.GetScene().GetObjectType(i) == C3DObject::kImportedModelType;
    const char* const colourChange[] = {"", "-c", "-c auto", "-c auto2"};
    if (importedModel && mode >= 1 && mode <= 3) {
        e.CannotTake(label, colourChange[mode],
                     BatchMessage("batchmodelnocolour",
                                  "an imported model shows its own materials, not the object colour"),
                     o.sameSideImages);
    } else if (mode == 1) {
        const std::uint32_t colour = o.colors[static_cast<size_t>(std::min(at.v, o.objectCount - 1))];
        view.SetObjectColor(colour, i, 0);
        if (isText)
            colourText(colour, "-c");
        else if (o.sameSideImages)
            e.shared["-c"] = true;
    } else if (mode == 2 || mode == 3) {
        // "auto" and "auto2" take the colour button's colour after the Design page derived it from
        // the side images; for a text object it derives nothing and the button keeps its colour.
        if (!isText) colourButton = ColourFromSides(view, i);
        const std::uint32_t colour = 0xFF000000u | colourButton;
        if (mode == 2) {
            view.SetObjectColor(colour, i, 0);
            if (isText)
                colourText(colour, "-c auto");
            else if (o.sameSideImages)
                e.shared["-c auto"] = true;
        } else if (!isText) {
            for (int side : kModelSideIds)
                if (view.GetSideImagePath(side, i).empty()) view.SetSlotColor(side, colour, i, 0);
            if (o.sameSideImages) e.shared["-c auto2"] = true;
        } else {
            e.CannotTake(label, "-c auto2",
                         BatchMessage("batchauto2text", "a text object has no sides to colour"),
                         o.sameSideImages);
        }
    }
}

// -prm: model parameters, each a percentage of its range.
void EditParameters(CEdits& e, const CEditedObject& at) {
    const BatchOptions& o = e.o;
    const C3DObject* object = at.object;
    const auto& params = o.modelParams[static_cast<size_t>(std::min(at.v, o.objectCount - 1))];
    for (const auto& [index, percent] : params) {
        // A parameter the object does not have would leave a picture without the change asked for;
        // object 1's values given to every object pass over the text objects, which have none.
        const std::vector<CModelParam>* defs = nullptr;
        const auto type = g_ModelTypes.find(object->m_type);
        if (type != g_ModelTypes.end() && type->second) {
            const auto& variations = type->second->m_variations;
            if (object->m_variation >= 0 && object->m_variation < static_cast<int>(variations.size()))
                defs = &variations[static_cast<size_t>(object->m_variation)].m_paramDefs;
        }
        const std::string change = "-prm" + std::to_string(index + 1);
        if (!defs || index < 0 || index >= static_cast<int>(defs->size())) {
            if (o.sameSideImages && at.isText) {
                e.shared.emplace(change, false);
                continue;
            }
            e.work.AddLine(BatchMessageWith("batchnoparameter", "%s-prm%s: the object has no such parameter",
                                            {at.label, std::to_string(index + 1)}));
            e.work.error = true;
            continue;
        }
        if (o.sameSideImages) e.shared[change] = true;
        e.view.SetObjectParam(index, ParameterFromPercent((*defs)[static_cast<size_t>(index)], percent), at.i,
                              0);
    }
    if (!params.empty()) e.work.changed = true;
}

// -t and -f: the text of a text object replaced whole, or the texts found in it replaced.
void EditText(CEdits& e, const CEditedObject& at) {
    const BatchOptions& o = e.o;
    const int i = at.i;
    const std::string& label = at.label;
    const bool textGiven = i < o.objectCount && !o.texts[static_cast<size_t>(i)].empty();
    const bool findGiven = i < o.objectCount && !o.findTexts[static_cast<size_t>(i)].empty();
    if (textGiven && at.isText) {
        const std::string& text = o.texts[static_cast<size_t>(i)];
        const std::string& find = o.findTexts[static_cast<size_t>(i)];
        // Texts found pairwise ("a||b" by "x||y"): a find text without its replacement (or the other way
        // round) would delete what it finds, or leave a replacement unused.
        const std::size_t findFields = SplitFields(find, "||").size(), textFields = SplitFields(text, "||").size();
        if (find.find("||") != std::string::npos && findFields != textFields) {
            e.CannotTake(label, "-f",
                         BatchMessageWith("batchfindfields", "it holds %s texts separated by \"||\", the -t text %s",
                                          {std::to_string(findFields), std::to_string(textFields)}),
                         false);
            return;
        }
        std::string rtf = at.object->m_text;
        std::vector<std::string> notFound;
        if (find.empty()) {
            rtf = ReplaceRtfText(rtf, text);
        } else {
            const auto finds = find.find("||") == std::string::npos ? std::vector<std::string>{find}
                                                                    : SplitFields(find, "||");
            const auto texts = finds.size() == 1 ? std::vector<std::string>{text} : SplitFields(text, "||");
            for (size_t f = 0; f < finds.size(); ++f) {
                int replaced = 0;
                rtf =
                    FindReplaceRtfText(rtf, finds[f], f < texts.size() ? texts[f] : std::string(), &replaced);
                if (replaced == 0) notFound.push_back(finds[f]);
            }
        }
        std::vector<CTextureSlot*> slots;
        for (CTextureSlot& s : at.object->m_inlineTextures) slots.push_back(&s);
        e.view.SetObjectText(rtf, &slots, 0, i, 0);
        e.work.AddLine(label + "Text: " + text);
        if (!find.empty()) e.work.AddLine(label + "Find: " + find);
        for (const std::string& missing : notFound) {
            e.work.AddLine(BatchMessageWith(
                "batchfindnotfound", "%s-f \"%s\": the object's text does not hold it", {label, missing}));
            e.work.error = true;
        }
        e.work.changed = true;
    } else if (findGiven && at.isText) {
        e.CannotTake(label, "-f",
                     BatchMessage("batchfindwithouttext", "no -t text is given to put in its place"), false);
    } else if (textGiven || findGiven) {
        e.CannotTake(label, textGiven ? "-t" : "-f",
                     BatchMessage("batchnottext", "the object is no text object"), false);
    }
}

// -fsi: the object's sizes from the proportions of its side images.
void FitToSideImages(CEdits& e, const CEditedObject& at) {
    if (!e.o.fitToSideImages) return;
    FitSizesToSideImages(e.view, at.i);
    e.work.changed = true;
    // Sizes follow the side images of catalogue models only.
    if (at.isText || at.object->m_type == C3DObject::kImportedModelType)
        e.shared.emplace("-fsi", false);
    else
        e.shared["-fsi"] = true;
}

// The shared changes no object of the file took.
void ReportSharedNotTaken(CEdits& e) {
    for (const auto& [change, taken] : e.shared) {
        if (taken) continue;
        e.work.AddLine(BatchMessageWith("batchnoobjecttakes",
                                        "%s: no object of the project can take this change", {change}));
        e.work.error = true;
    }
}

// Options aimed at objects the project does not have would change nothing in the picture.
void ReportMissingObjects(CEdits& e, int count) {
    const BatchOptions& o = e.o;
    for (int i = count; i < o.objectCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        bool aimed = !o.texts[k].empty() || !o.findTexts[k].empty() || o.colorModes[k] != 0 ||
                     !o.modelParams[k].empty();
        for (const auto& slot : o.sideImages) aimed = aimed || !slot[k].empty();
        if (!aimed) continue;
        e.work.AddLine(BatchMessageWith("batchnoobject", "Object %s: the project has only %s object(s)",
                                        {std::to_string(i + 1), std::to_string(count)}));
        e.work.error = true;
    }
}

}  // namespace

void EditBatchObjects(CStaticGLView& view, const BatchOptions& o, CBatchFileWork& work,
                      std::uint32_t& colourButton) {
    CPellanorView& scene = view.GetScene();
    const int count = scene.GetObjectCount();
    int n = count;
    if (!o.sameSideImages) n = std::min(n, o.objectCount);
    const bool followButton = std::find(o.colorModes.begin(), o.colorModes.end(), 2) != o.colorModes.end();
    CEdits edits(view, o, work);
    for (int i = 0; i < n; ++i) {
        scene.SetCurrentObject(i);
        C3DObject* object = view.GetObject(i);
        if (!object) continue;
        const CEditedObject at{i, object, std::to_string(i + 1) + ".", o.sameSideImages ? 0 : i,
                               scene.GetObjectType(i) == C3DObject::kTextType};
        // Only an "auto" colour reads the button, so only then is it followed.
        if (followButton) colourButton = ColourButtonAfterSelection(view, i, colourButton);
        if (at.isText)
            EditTextTextures(edits, at);
        else
            EditModelSides(edits, at);
        EditColour(edits, at, colourButton);
        EditParameters(edits, at);
        EditText(edits, at);
        FitToSideImages(edits, at);
    }
    ReportSharedNotTaken(edits);
    ReportMissingObjects(edits, count);
}

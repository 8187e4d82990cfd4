/*
 * Holds the wizard's rules as free functions over a step number, the settings choices and the kept
 * text, plus a walker that hands out texture files one per call. The choices pass from the profile
 * through LoadDefaultChoices to SkipFlags and back through SaveDefaultChoices. A kept text is made
 * by KeepText before ApplyTextureToWholeText can change it, since that function ignores one that
 * is not valid.
 */
#include "app/logic/new_wizard_logic.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include "engine/text/textured_text.h"
#include "platform/registry.h"

namespace new_wizard {

namespace {

constexpr const char* kLightEntry = "Default wizard light";
constexpr const char* kShadowEntry = "Default wizard shadow";
constexpr const char* kReflectionEntry = "Default wizard reflection";

// The range is checked on reading because SaveDefaultChoices writes its values unchecked and the
// profile may hold anything. The light passes 1 as its highest value, so a stored 2 becomes 1
// there but stays 2 for the shadow.
int StoredChoice(const char* entry, int highest) {
    const int value = GetProfileInt("", entry, 1);
    return value >= 0 && value <= highest ? value : 1;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool IsStep(int step) { return step >= 0 && step < kStepCount; }

int TitleNumber(int step) {
    static constexpr int kNumbers[kStepCount] = {1, 4, 3};
    // The step test also guards the table index.
    return IsStep(step) ? kNumbers[step] : 0;
}

bool IsBackEnabled(int step) { return IsStep(step) && step > 0; }

const char* OkButtonKey(int step) { return step == kStepCount - 1 ? "finish" : "next"; }

const char* OkButtonDefault(int step) { return step == kStepCount - 1 ? "Finish" : "Next >"; }

SChoices LoadDefaultChoices() {
    SChoices choices;
    choices.light = StoredChoice(kLightEntry, 1);
    choices.shadow = StoredChoice(kShadowEntry, 2);
    choices.reflection = StoredChoice(kReflectionEntry, 2);
    return choices;
}

void SaveDefaultChoices(const SChoices& choices) {
    WriteProfileInt("", kLightEntry, choices.light);
    WriteProfileInt("", kShadowEntry, choices.shadow);
    WriteProfileInt("", kReflectionEntry, choices.reflection);
}

int SkipFlags(const SChoices& choices) {
    // Both 0 (keep) and 2 (switch off) skip the template's section; light 0, shadow 1 and
    // reflection 2 give 8 + 1 + 4 = 13.
    int flags = 8;
    if (choices.light != 1) flags |= 1;
    if (choices.shadow != 1) flags |= 2;
    if (choices.reflection != 1) flags |= 4;
    return flags;
}

std::string TemplateSuffix(int templateNumber) {
    return "_" + std::to_string(kTemplateType) + "_" + std::to_string(templateNumber);
}

bool IsSkippedTextureFile(const std::string& fileName) {
    const std::string lower = Lower(fileName);
    return lower == "lumivex.png" || lower.rfind("pn_", 0) == 0;
}

SSpacing IconSpacing(bool folderMode, int dpiX, int dpiY) {
    // Only the second term grows with the DPI, and the division drops fractions: folder mode gives
    // 115 x 135 at 96 DPI and 124 x 154 at 144 DPI.
    if (folderMode) return {96 + 19 * dpiX / 96, 96 + 39 * dpiY / 96};
    return {128 + 10 * dpiX / 96, 128 + 27 * dpiY / 96};
}

CTextureFolderWalker::CTextureFolderWalker(std::string folder) : m_folder(std::move(folder)) {}

// Between calls the iterator rests on the entry returned last, so each later call must step
// forward before it looks. Any error while opening or stepping ends the walk like a normal end,
// and fileName is left untouched when the result is false.
bool CTextureFolderWalker::Next(std::string& fileName) {
    if (m_done) return false;
    std::error_code error;
    if (!m_started) {
        m_started = true;
        m_it = std::filesystem::directory_iterator(m_folder, error);
        if (error) m_it = std::filesystem::directory_iterator();
    } else {
        m_it.increment(error);
        if (error) m_it = std::filesystem::directory_iterator();
    }
    while (m_it != std::filesystem::directory_iterator()) {
        const std::string name = m_it->path().filename().string();
        if (m_it->is_regular_file(error) && !IsSkippedTextureFile(name)) {
            fileName = name;
            return true;
        }
        m_it.increment(error);
        if (error) break;
    }
    m_done = true;
    return false;
}

SKeptText KeepText(const std::string& rtf, const std::vector<CTextureSlot>& textures) {
    SKeptText kept;
    kept.valid = true;
    kept.rtf = rtf;
    for (const CTextureSlot& t : textures) {
        // Only these four fields are copied into a fresh slot; copying the whole slot would take
        // along the picture state that must not outlive the old project.
        CTextureSlot slot;
        slot.m_slotId = t.m_slotId;
        slot.m_flags = t.m_flags;
        slot.m_cropRect = t.m_cropRect;
        slot.m_spec = t.m_spec;
        kept.textures.push_back(slot);
    }
    return kept;
}

void ApplyTextureToWholeText(SKeptText& text, const std::string& spec) {
    if (spec.empty() || !text.valid) return;
    CTexturedText model;
    model.Document().SetRtf(text.rtf);
    // The slots move into a temporary model and must be moved back with the new RTF, as applying
    // the texture may change both.
    model.Textures() = std::move(text.textures);
    model.ApplyTexture(0, model.Document().GetLength(), spec);
    text.rtf = model.Document().GetRtf();
    text.textures = std::move(model.Textures());
}

}  // namespace new_wizard

// The rules of the new-project wizard that need no window: the order of its steps and what the header
// and the buttons show on each, the project reader's skip flags and the template section suffix that
// Finish uses, the remembered choices of the settings page, the walk over the textures folder that the
// texture page makes one file at a time, and the kept text that a new project takes over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/texture_slot.h"

namespace new_wizard {

// Steps 0 (template), 1 (texture) and 2 (settings).
inline constexpr int kStepCount = 3;
// The text type whose templates the template page lists.
inline constexpr int kTemplateType = 9999;

bool IsStep(int step);
// The number of the header's "title1_" / "title2_" keys: 1, 4 and 3 for steps 0, 1 and 2; 0 otherwise.
int TitleNumber(int step);
// Back is live on every step but the first.
bool IsBackEnabled(int step);
// The "Messages" key of the OK button: "finish" on the last step, "next" before it.
const char* OkButtonKey(int step);
// The English text of that key, for a language file that lacks it.
const char* OkButtonDefault(int step);

// The settings page's choices: 0 keep the current settings, 1 load them from the template, 2 switch
// them off (shadow and reflection only; the light has 0 and 1).
struct SChoices {
    int light = 1;
    int shadow = 1;
    int reflection = 1;
    bool operator==(const SChoices&) const = default;
};
// The choices saved last ("Default wizard light", "... shadow", "... reflection"); a stored value
// outside its range counts as 1.
SChoices LoadDefaultChoices();
void SaveDefaultChoices(const SChoices& choices);

// Skip flags of the project reader: 8 always (a template never changes the output settings), and 1, 2,
// 4 for the light, shadow and reflection sections unless the choice loads them from the template.
int SkipFlags(const SChoices& choices);
// The section suffix of template n of the text type: "_9999_<n>".
std::string TemplateSuffix(int templateNumber);

// The texture page leaves out the program's own picture and the "pn_" pictures (any letter case).
bool IsSkippedTextureFile(const std::string& fileName);

// Icon spacing of the template page (catalogue) and the texture page (folder) at a DPI.
struct SSpacing {
    int cx = 0;
    int cy = 0;
};
SSpacing IconSpacing(bool folderMode, int dpiX, int dpiY);

// Walks a folder one entry at a time, in the order the file system lists it, giving the names of the
// regular files the texture page may show. A missing or unreadable folder ends the walk at once.
class CTextureFolderWalker {
public:
    explicit CTextureFolderWalker(std::string folder);
    // The next candidate's file name; false (for good) once the folder has been walked.
    bool Next(std::string& fileName);
    bool IsDone() const { return m_done; }

private:
    std::string m_folder;
    std::filesystem::directory_iterator m_it;
    bool m_started = false;
    bool m_done = false;
};

// The text a new project takes over from the project open before: the text object's RTF and the specs
// of its inline textures (slot id, flags, crop and spec only; no picture or GL texture is carried).
struct SKeptText {
    bool valid = false;
    std::string rtf;
    std::vector<CTextureSlot> textures;
};
SKeptText KeepText(const std::string& rtf, const std::vector<CTextureSlot>& textures);
// Gives the whole kept text the picture texture `spec`; an empty spec changes nothing.
void ApplyTextureToWholeText(SKeptText& text, const std::string& spec);

}  // namespace new_wizard

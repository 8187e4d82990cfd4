// The web pages that play PNG animations: a template shipped in models.dat is filled with the numbers
// of the animation and the names of its images and written as the page beside them.
#pragma once

#include <string>

// The template members of models.dat.
inline constexpr const char* kAnimPageOnePng = "models_anim_one_png.html";
inline constexpr const char* kAnimPageCss = "models_anim_css.html";
inline constexpr const char* kAnimPageMultiPng = "models_anim_multi_png.html";

// Fills the template member `templateName` of g_DataFolder + "models.dat" and writes it to `pagePath`.
// Single-image pages get "{ANIM_ONE_PNG}" = baseName + ".png", multi-image pages "{ANIM_MULTI_PNG}" =
// one image element per frame (baseName_001.png ...). File names are inserted URL-encoded, so any
// name is safe in markup, style sheet and script alike. False when the template is missing or the
// page could not be written completely.
bool FillAnimationPageTemplate(const std::string& templateName, const std::string& pagePath, bool multi,
                               const std::string& baseName, int width, int height, int frames, int delay);

// A file name as a relative URL: every byte other than letters, digits and "-._~" becomes %XX.
std::string EncodePageFileName(const std::string& name);

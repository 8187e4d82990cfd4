// BatchOptions: the option language of a batch run ("lumivex -b MASK options..."), parsed from an
// argument list whose element 0 is the project file or mask. Options have long and short forms, an
// "_N" suffix addresses object N, and the last occurrence of an option wins.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct BatchOptions {
    static constexpr int kMaxObjects = 1000;
    static constexpr int kSideImageSlots = 20;
    static constexpr int kKeepMargin = -9999999;

    int objectCount = 1;
    // Per object (sized to objectCount).
    std::vector<std::string> texts;
    std::vector<std::string> findTexts;
    std::vector<int> colorModes;  // 0 none, 1 explicit colour, 2 "auto", 3 "auto2"
    std::vector<std::uint32_t> colors;  // 0xAARRGGBB
    std::vector<std::map<int, int>> modelParams;  // parameter index (0-based) -> percent
    // Side-image slots 0..19, each a value per object. Slots 0..7 are front, top, left, right, back,
    // bottom, screen, disc.
    std::array<std::vector<std::string>, kSideImageSlots> sideImages;
    // The side-image entry whose value holds a "*" (image mode); -1 when none.
    int wildcardSlot = -1;
    int wildcardObject = -1;

    bool recursive = false;
    bool noPreviewRender = false;
    bool ignoreSideImages = false;
    bool sameSideImages = false;
    bool fitToSideImages = false;
    std::string resultPath;
    double zoom = -1.0;
    std::string zoomText;  // the zoom as it was given, for the log
    bool previewSize = false;
    int shadow = -1;  // -1 keep, 0 off, 1 on
    int reflection = -1;
    bool backgroundGiven = false;
    std::uint32_t background = 0;  // 0 = transparent
    int keepProportion = -1;
    int keepProportionFromContent = -1;
    bool keepSizeMarginProportion = false;
    bool sizeIncludesMargin = false;
    int width = 0;  // 0 or less: not given
    int height = 0;
    int marginX1 = kKeepMargin;
    int marginY1 = kKeepMargin;
    int marginX2 = kKeepMargin;
    int marginY2 = kKeepMargin;
    int dpi = 0;
    std::string formatExtension;  // lower case, with its dot
    int formatId = -1;            // still-image format id; -1 keep
    int quality = 0;
    int centerScene = -1;
    std::string templateIniPath;
    bool saveTemplateImages = false;
    bool saveTemplatesOnly = false;
    std::string templateImageIniPath;
    std::string templateImageKey;

    // Options that were refused (an object suffix outside 1..1000, a parameter number below 1, a
    // number that is no whole number or lies outside its range, a colour that is not RRGGBB, a switch
    // word other than on/off, a format the program does not write, a missing or empty value), one log
    // line each naming the option and the value. Refused options consume their values and change
    // nothing; the run then fails every file without writing anything for it.
    std::vector<std::string> refusals;
    // Elements in the place of an option that begin with "-" and are none (a mistyped option), as
    // typed, and an empty element there, as two double quotes: the run does not start.
    std::vector<std::string> unknownOptions;

    // The value of a side-image slot for an object index ("" when out of range).
    const std::string& SideImage(int slot, int object) const;
};

// Parses args (element 0 the mask) into a fresh BatchOptions, then looks up the format id from the
// format extension, which comes from "-imageformat" when it is given (in any order with "-result"),
// else from the result's extension. Only the elements in the places of options are option names and
// are compared in lower case; values are taken as they are, except where an option's own rule ignores
// their letter case (a colour, "auto", the switch words, the format).
BatchOptions ParseBatchOptions(const std::vector<std::string>& args);

// The largest inner width or height of a picture (margins excluded) that the renderer makes.
inline constexpr int kMaxInnerImageSide = 4000;
// The zoom option's largest value.
inline constexpr int kMaxBatchZoom = 10000;

// The command line after "-b", every argument as typed (the parser decides which are option names).
// Empty arguments at the end are dropped; an empty one with more after it stays in the list, where the
// parser refuses it. An empty project gives an empty list. A first "--" ends the options before the
// project or mask, so that one whose name begins with "-" can be named.
std::vector<std::string> BatchArgsFromCommandLine(const std::vector<std::string>& afterB);

// A translated text with its "%s" filled by the values in order, in one pass (a "%s" inside a value
// stays as it is).
std::string FillValues(const std::string& text, std::initializer_list<std::string> values);

// Leading-number rule of the integer options: optional blanks and sign, then decimal digits; text after
// the number is ignored, no number gives 0. Values beyond the int range saturate.
int ParseLeadingInt(const std::string& text);

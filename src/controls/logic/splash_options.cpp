/*
 * Turns the ini file beside a splash picture into drawing settings and does the arithmetic for the
 * frame, the font height and the window position. The name from SplashOptionsFileName feeds
 * ReadSplashOptions, where an empty name simply yields the defaults, and DrawSplashFrame takes the
 * resulting options. The has... flags tell a value read from the file from a default. No state is
 * kept between calls.
 */
#include "controls/logic/splash_options.h"

#include <cctype>
#include <vector>

#include "foundation/ini_file.h"
#include "imaging/dib.h"

std::string SplashOptionsFileName(const std::string& pictureName) {
    if (pictureName.size() < 4) return std::string();
    return pictureName.substr(0, pictureName.size() - 4) + ".ini";
}

// `rgb` is written only after all six characters have passed, so a failed parse leaves the
// caller's value alone. "FF8000" grows digit by digit through 0xFF and 0xFF8 to 0xFF8000.
bool ParseSplashColor(const std::string& text, std::uint32_t* rgb) {
    if (text.size() != 6) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    *rgb = value;
    return true;
}

CSplashOptions ReadSplashOptions(const std::string& optionsFile, int pictureWidth, int pictureHeight) {
    CSplashOptions options;
    if (optionsFile.empty()) return options;
    const CIniFile ini(optionsFile);
    std::uint32_t rgb = 0;
    // The width is read only together with a valid colour, so a width alone draws no frame.
    if (ParseSplashColor(ini.GetString("Options", "frame.color", ""), &rgb)) {
        options.hasFrame = true;
        options.frameColor = 0xFF000000u | rgb;
        options.frameWidth = ini.GetInt("Options", "frame.width", 1);
    }
    const int font = ini.GetInt("Options", "text.font", -9999);
    // -9999 marks a missing key, which leaves 0 usable as a real setting: the default height.
    if (font != -9999) {
        options.hasTextFont = true;
        options.textFont = font;
    }
    if (ParseSplashColor(ini.GetString("Options", "text.color", ""), &rgb)) {
        options.hasTextColor = true;
        options.textColor = rgb;
    }
    std::vector<int> rect;
    // Only a complete set of four numbers counts. In a 400 x 300 picture "10, 20, -1, -1" becomes
    // 10, 20, 400, 300; a right or bottom of 0 is kept as it is.
    if (ini.GetIntVector("Options", "text.rect", rect) == 4 && rect.size() == 4) {
        options.hasTextRect = true;
        options.textRect = RECT{rect[0], rect[1], rect[2] < 0 ? pictureWidth : rect[2],
                                rect[3] < 0 ? pictureHeight : rect[3]};
    }
    return options;
}

void DrawSplashFrame(CDib& picture, const CSplashOptions& options) {
    if (!options.hasFrame || options.frameWidth <= 0 || !picture.IsValid()) return;
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    const int fw = options.frameWidth;
    const std::uint32_t c = options.frameColor;
    picture.FillRectCopy(0, 0, w - 1, fw - 1, c);      // top
    // Both corners belong to the filled area: with h = 100 and fw = 3 this covers rows 97 to 99.
    picture.FillRectCopy(0, h - fw, w - 1, h - 1, c);  // bottom
    picture.FillRectCopy(0, 0, fw - 1, h - 1, c);      // left
    picture.FillRectCopy(w - fw, 0, w - 1, h - 1, c);  // right
}

int SplashFontHeight(int value, int defaultHeight) {
    if (value > 0) return value;
    // Multiplying first keeps the fraction of the percentage: -150 with a default of 20 is -3000 /
    // -100 = 30, while dividing first would cut 1.5 down to 1.
    if (value < 0) return value * defaultHeight / -100;
    return defaultHeight;
}

POINT SplashPosition(const RECT& monitor, int screenWidth, int screenHeight, int width, int height) {
    POINT p{0, 0};
    if (monitor.right > monitor.left && monitor.bottom > monitor.top) {
        p.x = (monitor.left + monitor.right - width) / 2;
        p.y = (monitor.top + monitor.bottom - height) / 2;
    }
    if (p.x == 0) {
        p.x = (screenWidth - width) / 2;
        p.y = (screenHeight - height) / 2;
    }
    return p;
}

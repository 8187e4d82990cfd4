// What the splash window takes from the options file beside its picture (section "Options": the frame
// drawn into the picture, the text font, colour and rectangle), and where the picture goes on the screen.
// Toolkit-free so that the rules are tested without a display.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

class CDib;

struct CSplashOptions {
    bool hasFrame = false;
    std::uint32_t frameColor = 0;  // 0xFFRRGGBB
    int frameWidth = 1;
    bool hasTextFont = false;
    int textFont = 0;  // positive: a height; negative: percent of the default height
    bool hasTextColor = false;
    std::uint32_t textColor = 0;  // 0x00RRGGBB
    bool hasTextRect = false;
    RECT textRect{};  // right/bottom already resolved against the picture size
};

// The options file of a picture: its name with the last four characters replaced by ".ini"
// ("models.dat|models_splash.svg" gives "models.dat|models_splash.ini"); empty for names too short.
std::string SplashOptionsFileName(const std::string& pictureName);
// Reads the options for a picture of the given size; a missing file or key gives the defaults.
CSplashOptions ReadSplashOptions(const std::string& optionsFile, int pictureWidth, int pictureHeight);
// "RRGGBB" as 0xRRGGBB; false for anything that is not six hexadecimal digits.
bool ParseSplashColor(const std::string& text, std::uint32_t* rgb);
// Fills the four borders of the frame into the picture (corners inclusive); nothing without a frame
// colour or with a width of 0.
void DrawSplashFrame(CDib& picture, const CSplashOptions& options);
// The height of a font made by "text.font": the value itself when positive, value * default / -100
// (C integer division) when negative, the default for 0.
int SplashFontHeight(int value, int defaultHeight);
// The picture's top-left corner: centred on `monitor` (the work area nearest to the saved main-window
// rectangle) when that is not empty, else on the primary screen.
POINT SplashPosition(const RECT& monitor, int screenWidth, int screenHeight, int width, int height);

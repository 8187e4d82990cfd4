// The main window's resources as data: menu 4 and the object menu 297, accelerator table 102, the
// control rectangles of window template 102, the SVG icon set and which button shows which icon. The
// window layer turns these tables into toolkit objects; nothing here needs the toolkit.
#pragma once

#include <string>
#include <vector>

namespace res {

// One line of a menu table. A popup line opens a level that the next kEnd line closes.
struct SMenuLine {
    enum Kind { kItem, kSeparator, kPopup, kEnd };
    Kind kind;
    int id;            // command id of an item; 0 otherwise
    const char* text;  // item or popup text, "&" before the mnemonic, "\t" before the shortcut
    unsigned flags;    // kChecked, kGrayed, kCheckable
};
inline constexpr unsigned kCheckable = 1;
inline constexpr unsigned kChecked = 2 | kCheckable;
inline constexpr unsigned kGrayed = 4;

// A menu as its top-level popups, each a list of lines.
const std::vector<SMenuLine>& MainMenu();
const std::vector<SMenuLine>& ObjectMenu();

// An accelerator: modifier bits and a key (a printable character or one of the kKey* values).
struct SAccelerator {
    unsigned modifiers;  // kCtrl, kShift, kAlt
    int key;
    int command;
};
inline constexpr unsigned kCtrl = 1, kShift = 2, kAlt = 4;
inline constexpr int kKeyF1 = 0x1001;  // kKeyF1 + n - 1 is Fn
const std::vector<SAccelerator>& MainAccelerators();

// A control of window template 102: its id and rectangle in dialog units.
struct SControlRect {
    int id;
    int x, y, cx, cy;
};
inline constexpr int kMainDialogWidthDlu = 547;
inline constexpr int kMainDialogHeightDlu = 345;
const std::vector<SControlRect>& MainDialogControls();
// Dialog units to pixels at 96 DPI with the base units of the window font (6 x 13 pixels).
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);

// The SVG icon set: key and file name inside "models.dat|icons\0\".
struct SIconFile {
    const char* key;
    const char* file;
};
const std::vector<SIconFile>& MainIconFiles();

// Which button shows which icon, with the button's built-in tool tip (a language's "Main dialog" hints
// replace it).
struct SButtonIcon {
    int id;
    const char* icon;
    const char* tip;
};
const std::vector<SButtonIcon>& ListButtonIcons();     // the six buttons above the object list
const std::vector<SButtonIcon>& ToolbarButtonIcons();  // the twelve buttons of the top row

// The tab pages: the language section whose key "0" names the tab, and the built-in caption.
struct STabCaption {
    const char* section;
    const char* caption;
};
const std::vector<STabCaption>& TabCaptions();

}  // namespace res

// The toolkit-free half of XMessageBox: what the style word means (buttons, icon, default button, check
// box, Escape), the caption table, the remembered-answer rules and the arithmetic of the box's layout
// once the window layer has measured the texts.
#pragma once

#include <string>
#include <vector>

#include "controls/logic/translation_rules.h"
#include "platform/message_sink.h"

// Button sets beyond the ones every message box knows.
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_CONTINUEABORT = 0x7;
inline constexpr unsigned MB_SKIPSKIPALLCANCEL = 0x8;
inline constexpr unsigned MB_IGNOREIGNOREALLCANCEL = 0x9;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_HELP = 0x4000;
// The text goes into a read-only scrolling edit field (long texts), and the box comes to the front.
inline constexpr unsigned MB_SCROLLTEXT = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;
// The check box never pushes the buttons aside; it takes a row of its own when they would overlap.
inline constexpr unsigned MB_CHECKNOPUSH = 0x200000;
// The check box always takes a row of its own below the buttons.
inline constexpr unsigned MB_CHECKOWNROW = 0x400000;
// While the check box is ticked only the default button (and Help) can be pressed.
inline constexpr unsigned MB_CHECKDEFAULTONLY = 0x800000;
inline constexpr unsigned MB_DONOTASKAGAIN = 0x01000000;
inline constexpr unsigned MB_DONOTTELLAGAIN = 0x02000000;
inline constexpr unsigned MB_DONOTSHOWAGAIN = 0x04000000;
inline constexpr unsigned MB_CHECKMASK = MB_DONOTASKAGAIN | MB_DONOTTELLAGAIN | MB_DONOTSHOWAGAIN;
inline constexpr unsigned MB_YESTOALL = 0x08000000;
inline constexpr unsigned MB_NOTOALL = 0x10000000;
inline constexpr unsigned MB_NORESOURCE = 0x20000000;
inline constexpr unsigned MB_PLAYSOUND = 0x40000000;

inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDSKIP = 14;
inline constexpr int IDSKIPALL = 15;
inline constexpr int IDIGNOREALL = 16;
inline constexpr int IDYESTOALL = 19;
inline constexpr int IDNOTOALL = 20;
inline constexpr int IDHELPBUTTON = 300;
inline constexpr int IDREPORT = 301;
// Control ids of the box.
inline constexpr int IDC_MESSAGE_ICON = 1000;
inline constexpr int IDC_MESSAGE_TEXT = 1001;
inline constexpr int IDC_MESSAGE_EDIT = 302;
inline constexpr int IDC_MESSAGE_CHECK = 5555;

// The caption table, in its fixed order.
enum EMessageCaption {
    kCaptionAbort,
    kCaptionCancel,
    kCaptionContinue,
    kCaptionDontAsk,
    kCaptionDontTell,
    kCaptionDontShow,
    kCaptionHelp,
    kCaptionIgnore,
    kCaptionIgnoreAll,
    kCaptionNo,
    kCaptionNoToAll,
    kCaptionOK,
    kCaptionReport,
    kCaptionRetry,
    kCaptionSkip,
    kCaptionSkipAll,
    kCaptionTryAgain,
    kCaptionYes,
    kCaptionYesToAll,
    kCaptionCount
};
inline constexpr std::size_t kMaxButtonCaption = 99;
inline constexpr std::size_t kMaxCheckCaption = 259;
inline constexpr std::size_t kMaxBoxTitle = 1023;
inline constexpr std::size_t kMaxAnswerKey = 490;

// The English caption of a table entry ("&Abort", "Cancel", ...).
const char* MessageBoxEnglishCaption(int caption);
// The language key of a caption: the caption without its '&'s.
std::string MessageCaptionKey(const std::string& caption);

struct SMessageButton {
    int id;
    int caption;  // EMessageCaption
};

// The push buttons of the style in creation order, Help last when the style asks for it.
std::vector<SMessageButton> MessageBoxButtons(unsigned style);
// Index into MessageBoxButtons of the default button; a number beyond the buttons means the first.
int MessageBoxDefaultIndex(unsigned style, int buttonCount);
// What Escape and the Close box answer: 2 for sets with Cancel, 1 for OK-only, 0 when they do nothing.
int MessageBoxEscapeAnswer(unsigned style);

enum class EMessageIcon { None, Error, Question, Information, Warning };
EMessageIcon MessageBoxIcon(unsigned style);

// The check-box bit the style selects (the first of ask/tell/show), 0 when it has no check box.
unsigned MessageBoxCheckBit(unsigned style);
// The caption entry of the check box, -1 without one.
int MessageBoxCheckCaption(unsigned style);
// The style asks for the toolkit's own box instead (system-modal together with the error icon).
bool UsesSystemMessageBox(unsigned style);

class CLanguage;
// The 19 captions: translated through `language` (section "XMessageBox", key without '&', default the
// English caption) when one is given; `checkBoxText` replaces the three check-box captions (translated
// the same way).
std::vector<std::string> MessageBoxCaptions(const CLanguage* language, const std::string* checkBoxText);

// The toolkit's own box offers at most three answers with free labels: which ids and English captions
// stand in for its Yes, No and Cancel (or OK and Cancel) buttons.
struct SSystemBoxButtons {
    enum EKind { kOk, kOkCancel, kYesNo, kYesNoCancel } kind = kOk;
    int ids[3] = {IDOK, 0, 0};  // OK or Yes, No (or Cancel for kOkCancel), Cancel
    int captions[3] = {kCaptionOK, -1, -1};
};
SSystemBoxButtons SystemBoxButtons(unsigned style);

// The settings entry of a remembered answer: the key, then the number in decimal unless it is 0; empty
// when nothing is to be remembered.
std::string RememberedAnswerKey(const std::string& answerKey, int answerKeyNumber);
// A stored value counts only when it carries one of the check-box bits.
bool IsRememberedAnswer(int value);

// The answer of a pressed push button (not Cancel, not Help): its id with the check-box bit when ticked.
int MessageBoxButtonResult(int buttonId, unsigned style, bool ticked);
// Whether that answer is written to the settings store.
bool ShouldStoreAnswer(unsigned style, bool ticked, const std::string& answerEntry);

// The box's layout in pixels. Spacings are dialog units of the box's font; other pixel constants are
// for 96 DPI and scaled to `dpi`.
struct SMessageBoxMetrics {
    int averageCharWidth = 6;  // from the extent of the 52 letters: (extent / 26 + 1) / 2
    int fontHeight = 13;
    int dpiX = 96;
    int dpiY = 96;
    int screenWidth = 1024;
    int screenHeight = 768;
    int scrollBarWidth = 16;
};

// (extent of "A..Za..z" / 26 + 1) / 2.
int AverageCharWidth(int extentOf52Letters);

struct SMessageBoxInput {
    unsigned style = 0;
    bool hasIcon = false;
    // Measured by the toolkit: the widest button caption, the check-box caption (0 without one), and the
    // smallest sizes the toolkit draws a button and the check box at.
    int captionExtent = 0;
    int checkExtent = 0;
    int buttonBestWidth = 0;
    int buttonBestHeight = 0;
    int checkBestWidth = 0;
    int checkBestHeight = 0;
    int buttonCount = 1;
    // The text's size when broken into lines within TextWidthLimit().
    int textWidth = 0;
    int textHeight = 0;
};

struct SRect {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
};

struct SMessageBoxLayout {
    int width = 0;
    int height = 0;
    SRect icon;
    SRect text;
    int panelBottom = 0;  // the light panel covers the client area above this line
    std::vector<SRect> buttons;
    SRect check;
    bool checkOwnRow = false;
};

class CMessageBoxGeometry {
public:
    explicit CMessageBoxGeometry(const SMessageBoxMetrics& metrics) : m_m(metrics) {}

    int DluX(int units) const;
    int DluY(int units) const;
    int ScaleX(int pixels96) const;
    int ScaleY(int pixels96) const;
    int IconSize() const { return ScaleX(32); }
    // How wide the text may be before it breaks into lines.
    int TextWidthLimit(bool hasIcon) const;
    SMessageBoxLayout Layout(const SMessageBoxInput& input) const;

private:
    SMessageBoxMetrics m_m;
};

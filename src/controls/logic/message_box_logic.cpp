#include "controls/logic/message_box_logic.h"

#include <algorithm>

#include "foundation/dpi_info.h"
#include "foundation/language.h"

namespace {

// The order must match EMessageCaption, since captions are looked up by index. A missing entry
// would leave a null pointer at the end, which MessageBoxCaptions would then turn into a
// std::string.
constexpr const char* kEnglishCaptions[kCaptionCount] = {"&Abort",
                                                         "Cancel",
                                                         "&Continue",
                                                         "Don't ask me again",
                                                         "Don't tell me again",
                                                         "Don't show again",
                                                         "&Help",
                                                         "&Ignore",
                                                         "I&gnore All",
                                                         "&No",
                                                         "N&o to All",
                                                         "OK",
                                                         "Re&port",
                                                         "&Retry",
                                                         "&Skip",
                                                         "S&kip All",
                                                         "&Try Again",
                                                         "&Yes",
                                                         "Y&es to All"};

const char* const kSection = "XMessageBox";

// Spacings of the box in dialog units.
constexpr int kButtonGap = 9;
constexpr int kButtonRowDistance = 12;
constexpr int kTextToButtons = 6;
constexpr int kMargin = 6;
constexpr int kMinButtonWidth = 54;
constexpr int kMinButtonHeight = 15;
constexpr int kCheckRowHeight = 10;

// Strips the icon, default-button and extra flags, so that the switches below can compare plain
// set numbers.
unsigned ButtonSet(unsigned style) {
    return style & MB_TYPEMASK;
}

// The cut comes after the translation, so the limit holds for translated text as well. Without a
// language the caption itself is used, with its '&' kept.
std::string TranslateCaption(const CLanguage* language, const std::string& caption, std::size_t maxChars) {
    std::string text =
        language ? language->Translate(kSection, MessageCaptionKey(caption), caption) : caption;
    return TruncateUtf8(text, maxChars);
}

}  // namespace

const char* MessageBoxEnglishCaption(int caption) {
    return caption >= 0 && caption < kCaptionCount ? kEnglishCaptions[caption] : "";
}

std::string MessageCaptionKey(const std::string& caption) {
    std::string key;
    key.reserve(caption.size());
    for (char c : caption)
        if (c != '&') key += c;
    return key;
}

std::vector<SMessageButton> MessageBoxButtons(unsigned style) {
    std::vector<SMessageButton> buttons;
    auto add = [&](int id, int caption) { buttons.push_back({id, caption}); };
    // Shared by the two Yes/No sets, the only ones in which the to-all flags have an effect. Each
    // to-all button follows its plain one, so MB_YESTOALL moves No from index 1 to 2, which shifts
    // what MessageBoxDefaultIndex selects.
    auto yesNo = [&] {
        add(IDYES, kCaptionYes);
        if (style & MB_YESTOALL) add(IDYESTOALL, kCaptionYesToAll);
        add(IDNO, kCaptionNo);
        if (style & MB_NOTOALL) add(IDNOTOALL, kCaptionNoToAll);
    };
    switch (ButtonSet(style)) {
        case MB_OKCANCEL:
            add(IDOK, kCaptionOK), add(IDCANCEL, kCaptionCancel);
            break;
        case MB_ABORTRETRYIGNORE:
            add(IDABORT, kCaptionAbort), add(IDRETRY, kCaptionRetry), add(IDIGNORE, kCaptionIgnore);
            break;
        case MB_YESNOCANCEL:
            yesNo(), add(IDCANCEL, kCaptionCancel);
            break;
        case MB_YESNO:
            yesNo();
            break;
        case MB_RETRYCANCEL:
            add(IDRETRY, kCaptionRetry), add(IDCANCEL, kCaptionCancel);
            break;
        case MB_CANCELTRYCONTINUE:
            add(IDCANCEL, kCaptionCancel), add(IDTRYAGAIN, kCaptionTryAgain),
                add(IDCONTINUE, kCaptionContinue);
            break;
        case MB_CONTINUEABORT:
            add(IDCONTINUE, kCaptionContinue), add(IDABORT, kCaptionAbort);
            break;
        case MB_SKIPSKIPALLCANCEL:
            add(IDSKIP, kCaptionSkip), add(IDSKIPALL, kCaptionSkipAll), add(IDCANCEL, kCaptionCancel);
            break;
        case MB_IGNOREIGNOREALLCANCEL:
            add(IDIGNORE, kCaptionIgnore), add(IDIGNOREALL, kCaptionIgnoreAll), add(IDCANCEL, kCaptionCancel);
            break;
        default:
            add(IDOK, kCaptionOK);
            break;
    }
    // Help is appended after the set, so it does not shift the indices of the other buttons.
    if (style & MB_HELP) add(IDHELPBUTTON, kCaptionHelp);
    return buttons;
}

int MessageBoxDefaultIndex(unsigned style, int buttonCount) {
    // The default button's number sits above the low eight bits: MB_DEFBUTTON2 (0x100) gives index
    // 1.
    const int index = static_cast<int>((style & MB_DEFMASK) >> 8);
    return index < buttonCount ? index : 0;
}

int MessageBoxEscapeAnswer(unsigned style) {
    switch (ButtonSet(style)) {
        case MB_OK:
            return IDOK;
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
        case MB_CANCELTRYCONTINUE:
        case MB_SKIPSKIPALLCANCEL:
        case MB_IGNOREIGNOREALLCANCEL:
            return IDCANCEL;
        // Yes/No, Abort/Retry/Ignore and Continue/Abort end here, as they have no Cancel button
        // that Escape could stand for.
        default:
            return 0;
    }
}

EMessageIcon MessageBoxIcon(unsigned style) {
    switch (style & MB_ICONMASK) {
        case 0:
            return EMessageIcon::None;
        case MB_ICONERROR:
            return EMessageIcon::Error;
        case MB_ICONQUESTION:
            return EMessageIcon::Question;
        case MB_ICONINFORMATION:
            return EMessageIcon::Information;
        // MB_ICONWARNING lands here, as does any other mix of icon bits not listed above.
        default:
            return EMessageIcon::Warning;
    }
}

unsigned MessageBoxCheckBit(unsigned style) {
    if (style & MB_DONOTASKAGAIN) return MB_DONOTASKAGAIN;
    if (style & MB_DONOTTELLAGAIN) return MB_DONOTTELLAGAIN;
    if (style & MB_DONOTSHOWAGAIN) return MB_DONOTSHOWAGAIN;
    return 0;
}

int MessageBoxCheckCaption(unsigned style) {
    // Switches on the single bit picked by MessageBoxCheckBit, not on the style, so a style with
    // several check-box bits still matches one case.
    switch (MessageBoxCheckBit(style)) {
        case MB_DONOTASKAGAIN:
            return kCaptionDontAsk;
        case MB_DONOTTELLAGAIN:
            return kCaptionDontTell;
        case MB_DONOTSHOWAGAIN:
            return kCaptionDontShow;
        default:
            return -1;
    }
}

bool UsesSystemMessageBox(unsigned style) {
    return (style & (MB_SYSTEMMODAL | MB_ICONERROR)) == (MB_SYSTEMMODAL | MB_ICONERROR);
}

std::vector<std::string> MessageBoxCaptions(const CLanguage* language, const std::string* checkBoxText) {
    std::vector<std::string> captions(kCaptionCount);
    for (int i = 0; i < kCaptionCount; ++i)
        captions[i] = TranslateCaption(language, kEnglishCaptions[i], kMaxButtonCaption);
    if (checkBoxText) {
        const std::string custom = TranslateCaption(language, *checkBoxText, kMaxCheckCaption);
        // An empty custom text leaves the standard captions in place. Otherwise all three entries
        // change, so the text appears whichever check-box bit the style carries.
        if (!custom.empty())
            captions[kCaptionDontAsk] = captions[kCaptionDontTell] = captions[kCaptionDontShow] = custom;
    }
    return captions;
}

SSystemBoxButtons SystemBoxButtons(unsigned style) {
    using K = SSystemBoxButtons;
    // The slots follow the order Yes, No, Cancel or OK, Cancel. Two-button kinds leave the third
    // slot at id 0 and caption -1.
    auto make = [](K::EKind kind, int id0, int c0, int id1, int c1, int id2 = 0, int c2 = -1) {
        K b;
        b.kind = kind;
        b.ids[0] = id0, b.ids[1] = id1, b.ids[2] = id2;
        b.captions[0] = c0, b.captions[1] = c1, b.captions[2] = c2;
        return b;
    };
    switch (ButtonSet(style)) {
        case MB_OKCANCEL:
            return make(K::kOkCancel, IDOK, kCaptionOK, IDCANCEL, kCaptionCancel);
        case MB_ABORTRETRYIGNORE:
            return make(K::kYesNoCancel, IDABORT, kCaptionAbort, IDRETRY, kCaptionRetry, IDIGNORE,
                        kCaptionIgnore);
        case MB_YESNOCANCEL:
            return make(K::kYesNoCancel, IDYES, kCaptionYes, IDNO, kCaptionNo, IDCANCEL, kCaptionCancel);
        case MB_YESNO:
            return make(K::kYesNo, IDYES, kCaptionYes, IDNO, kCaptionNo);
        case MB_RETRYCANCEL:
            return make(K::kOkCancel, IDRETRY, kCaptionRetry, IDCANCEL, kCaptionCancel);
        case MB_CANCELTRYCONTINUE:
            // Cancel comes first in MessageBoxButtons but takes the last slot here, so that the
            // system box's own Cancel button stands for IDCANCEL.
            return make(K::kYesNoCancel, IDTRYAGAIN, kCaptionTryAgain, IDCONTINUE, kCaptionContinue, IDCANCEL,
                        kCaptionCancel);
        case MB_CONTINUEABORT:
            return make(K::kYesNo, IDCONTINUE, kCaptionContinue, IDABORT, kCaptionAbort);
        case MB_SKIPSKIPALLCANCEL:
            return make(K::kYesNoCancel, IDSKIP, kCaptionSkip, IDSKIPALL, kCaptionSkipAll, IDCANCEL,
                        kCaptionCancel);
        case MB_IGNOREIGNOREALLCANCEL:
            return make(K::kYesNoCancel, IDIGNORE, kCaptionIgnore, IDIGNOREALL, kCaptionIgnoreAll, IDCANCEL,
                        kCaptionCancel);
        default:
            return K();
    }
}

std::string RememberedAnswerKey(const std::string& answerKey, int answerKeyNumber) {
    if (answerKey.empty()) return {};
    // The text is cut before the number is added, so a long key keeps its whole number. "Save"
    // with 3 gives "Save3", with 0 just "Save".
    std::string key = TruncateUtf8(answerKey, kMaxAnswerKey);
    if (answerKeyNumber != 0) key += std::to_string(answerKeyNumber);
    return key;
}

bool IsRememberedAnswer(int value) {
    // The button ids lie below the check-box bits, so a bare id or a 0 does not count.
    return (static_cast<unsigned>(value) & MB_CHECKMASK) != 0;
}

int MessageBoxButtonResult(int buttonId, unsigned style, bool ticked) {
    // Yes (6) ticked under MB_DONOTASKAGAIN gives 0x01000006, which IsRememberedAnswer accepts. A
    // style without a check box adds nothing, even when ticked.
    return static_cast<int>(static_cast<unsigned>(buttonId) | (ticked ? MessageBoxCheckBit(style) : 0u));
}

bool ShouldStoreAnswer(unsigned style, bool ticked, const std::string& answerEntry) {
    return ticked && MessageBoxCheckBit(style) != 0 && !answerEntry.empty();
}

int AverageCharWidth(int extentOf52Letters) {
    // Integer arithmetic that rounds a half up: an extent of 338 is 13 per pair of letters, and
    // (13 + 1) / 2 gives 7 for a mean of 6.5.
    return (extentOf52Letters / 26 + 1) / 2;
}

int CMessageBoxGeometry::DluX(int units) const {
    // MulDiv rounds to the nearest pixel: with 6-pixel characters 6 units give 9, and 9 units give
    // 14 for 13.5.
    return MulDiv(units, m_m.averageCharWidth, 4);
}
int CMessageBoxGeometry::DluY(int units) const {
    return MulDiv(units, m_m.fontHeight, 8);
}
int CMessageBoxGeometry::ScaleX(int pixels96) const {
    return MulDiv(pixels96, m_m.dpiX, 96);
}
int CMessageBoxGeometry::ScaleY(int pixels96) const {
    return MulDiv(pixels96, m_m.dpiY, 96);
}

int CMessageBoxGeometry::TextWidthLimit(bool hasIcon) const {
    // At 96 DPI on a 1024-pixel screen this is 600, as a third of the screen is only 341. With
    // 6-pixel characters an icon then takes 32 + 2 * 9, which leaves 550.
    int limit = std::max(ScaleX(600), m_m.screenWidth / 3);
    if (hasIcon) limit -= IconSize() + 2 * DluX(kMargin);
    return std::max(limit, DluX(kMinButtonWidth));
}

SMessageBoxLayout CMessageBoxGeometry::Layout(const SMessageBoxInput& in) const {
    SMessageBoxLayout out;
    const int mx = DluX(kMargin);
    const int my = DluY(kMargin);
    const int gapX = DluX(kButtonGap);
    const int gapY = DluY(kButtonGap);
    // All buttons share one width, so the widest caption sets it for the whole row.
    const int buttonWidth =
        std::max({in.captionExtent + ScaleX(20), DluX(kMinButtonWidth), in.buttonBestWidth});
    const int buttonHeight = std::max(DluY(kMinButtonHeight), in.buttonBestHeight);

    int textWidth = in.textWidth;
    int textHeight = in.textHeight;
    if (in.style & MB_SCROLLTEXT) {
        textWidth += ScaleX(4) + m_m.scrollBarWidth;
        // The height stops at half the screen; longer text has to be scrolled instead of making
        // the box taller.
        textHeight = std::min(textHeight + ScaleY(4), m_m.screenHeight / 2);
    }

    if (in.hasIcon) {
        const int size = IconSize();
        out.icon = {3 * mx, 3 * my, size, size};
        out.text = {2 * mx + size + 3 * mx, 3 * my, textWidth, textHeight};
        // Text lower than the icon is centred on it: a 13-pixel line beside a 32-pixel icon starts
        // 9 pixels below the icon's top.
        if (textHeight < size) out.text.y = out.icon.y + (size - textHeight) / 2;
    } else {
        out.text = {2 * mx, 4 * my, textWidth, textHeight};
    }
    out.panelBottom = out.text.Bottom() + 3 * my;

    // Without an icon its rectangle stays all zero, so the text panel alone decides where the
    // buttons go.
    const int rowY = std::max(out.panelBottom, out.icon.Bottom()) + DluY(kTextToButtons) + my;
    // At least one button is laid out; a count of 0 would make the gap term, and so the row width,
    // negative.
    const int count = std::max(in.buttonCount, 1);
    const int rowWidth = count * buttonWidth + (count - 1) * gapX;
    int width = std::max(out.text.Right() + 2 * mx, rowWidth + 4 * mx);

    const bool hasCheck = in.checkExtent > 0;
    if (hasCheck) {
        const int checkWidth = std::max(in.checkExtent + ScaleX(2 * 9), in.checkBestWidth);
        const int checkHeight = std::max(DluY(kCheckRowHeight), in.checkBestHeight);
        // A provisional place, centred on the button row; it moves below the buttons once
        // checkOwnRow is set.
        out.check = {2 * mx, rowY + (buttonHeight - checkHeight) / 2, checkWidth, checkHeight};
        width = std::max(width, checkWidth + 4 * mx);
        // The check box and the first button keep one button gap between them.
        auto overlaps = [&] { return out.check.Right() + gapX > width - 2 * mx - rowWidth; };
        if (overlaps() && !(in.style & (MB_CHECKNOPUSH | MB_CHECKOWNROW)))
            width = out.check.Right() + gapX + rowWidth + 2 * mx;
        // overlaps() reads the current width. After the widening above, the gap fits exactly and
        // the test is false, so without either flag the check box stays beside the buttons.
        out.checkOwnRow = (in.style & MB_CHECKOWNROW) || overlaps();
        if (out.checkOwnRow) out.check.y = rowY + buttonHeight + gapY;
    }

    // The row is aligned to the right margin, so spare width ends up left of the buttons.
    int x = width - 2 * mx - rowWidth;
    for (int i = 0; i < count; ++i, x += buttonWidth + gapX)
        out.buttons.push_back({x, rowY, buttonWidth, buttonHeight});

    int height = rowY + buttonHeight + DluY(kButtonRowDistance);
    // In a row of its own the check box is the lowest element, so the height is measured from it
    // instead of from the buttons.
    if (out.checkOwnRow) height = out.check.Bottom() + 2 * my - ScaleY(3);
    out.width = width;
    out.height = std::max(height, ScaleY(70));
    return out;
}

/*
 * Shows a modal message box and returns the answer as a button id. XMessageBox settles the owner,
 * hands some styles to the toolkit's own dialog, returns a remembered answer without showing
 * anything, or else runs CXDialogTemplate. That dialog creates and measures its controls first,
 * has the geometry computed from the sizes, and then places them. Buttons, Escape and the close
 * box end it through EndModal, whose code becomes the result; an answer to be remembered is stored
 * just before that.
 */
#include "controls/xmessage_box.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

#include "controls/dpi_support.h"
#include "controls/logic/message_box_logic.h"
#include "platform/registry.h"

namespace {

// OnButton writes remembered answers under this section and XMessageBox reads them back from it,
// so both must use the same name.
const char* const kAnswerSection = "XMessageBox";
// Push buttons are the ids 1 to 26; the check box greys all of them but the default one.
constexpr int kLastPushButtonId = 26;

wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Line ends of every kind become '\n'.
wxString NormaliseLineEnds(const std::string& text) {
    // The pair must go first: replacing "\r" first would turn one "\r\n" into two line ends.
    wxString s = Wx(text);
    s.Replace("\r\n", "\n");
    s.Replace("\r", "\n");
    return s;
}

// Breaks the text into lines no wider than `limit` at blanks; a word that alone is too wide is broken
// between characters, so that no box grows past its width limit.
wxString BreakLines(wxDC& dc, const wxString& text, int limit) {
    // Widths come from the font set in `dc`, so the caller must select the font before the call.
    wxString out;
    // The '\0' turns off wxSplit's escape character, which is a backslash by default, so
    // backslashes in the text, as in paths, stay as they are.
    const wxArrayString paragraphs = wxSplit(text, '\n', '\0');
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p) out += '\n';
        const wxString& paragraph = paragraphs[p];
        // A paragraph that fits is copied whole, with its blanks untouched.
        if (dc.GetTextExtent(paragraph).x <= limit) {
            out += paragraph;
            continue;
        }
        wxString line;
        auto flush = [&] {
            out += line;
            out += '\n';
            line.clear();
        };
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t end = paragraph.find(' ', i);
            if (end == wxString::npos) end = paragraph.size();
            wxString word = paragraph.substr(i, end - i);
            // Two blanks in a row give an empty word, which still adds its blank to a line already
            // begun; at the start of a line it adds nothing. So a wrapped paragraph loses its
            // leading blanks but keeps double ones inside a line.
            const wxString candidate = line.empty() ? word : line + ' ' + word;
            if (dc.GetTextExtent(candidate).x <= limit) {
                line = candidate;
            } else {
                if (!line.empty()) flush();
                // Cuts off the longest part that fits, but at least one character, so the loop
                // moves on even when the limit is narrower than a character. With room for four
                // characters, a word of ten gives two full lines of four; the last two begin a new
                // line that the next words can join.
                while (dc.GetTextExtent(word).x > limit && word.size() > 1) {
                    std::size_t fit = 1;
                    while (fit < word.size() && dc.GetTextExtent(word.substr(0, fit + 1)).x <= limit) ++fit;
                    line = word.substr(0, fit);
                    flush();
                    word = word.substr(fit);
                }
                line = word;
            }
            // Steps over the blank. After the last word `end` is the paragraph's size, so this
            // ends the loop.
            i = end + 1;
        }
        out += line;
    }
    return out;
}

// Any other value, None included, gets the warning picture; Build asks for a picture only when the
// style has an icon.
wxArtID IconArt(EMessageIcon icon) {
    switch (icon) {
        case EMessageIcon::Error:
            return wxART_ERROR;
        case EMessageIcon::Question:
            return wxART_QUESTION;
        case EMessageIcon::Information:
            return wxART_INFORMATION;
        default:
            return wxART_WARNING;
    }
}

// The box itself: a light panel with the icon and the text above a strip with the buttons and the check
// box, laid out by CMessageBoxGeometry from the sizes measured here.
class CXDialogTemplate final : public wxDialog {
public:
    CXDialogTemplate(wxWindow* owner, const std::string& text, const std::string& caption, unsigned style,
                     const std::vector<std::string>& captions, std::string answerEntry)
        : m_style(style),
          m_answerEntry(std::move(answerEntry)),
          m_escapeAnswer(MessageBoxEscapeAnswer(style)) {
        // The frame style depends on m_escapeAnswer, so the window is made by Create here and not
        // by the base class constructor.
        long frame = wxCAPTION | wxSYSTEM_MENU;
        // Boxes whose Escape does nothing have no working close box either.
        if (m_escapeAnswer) frame |= wxCLOSE_BOX;
        if (style & MB_TOPMOST) frame |= wxSTAY_ON_TOP;
        const std::string title =
            caption.empty() ? std::string("Error") : TruncateUtf8(caption, kMaxBoxTitle);
        Create(owner, wxID_ANY, Wx(title), wxDefaultPosition, wxDefaultSize, frame);
        // Turns off wxDialog's own Escape handling, which would look for a Cancel button;
        // OnCharHook and OnClose decide instead.
        SetEscapeId(wxID_NONE);
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        Build(owner, text, captions);
        Bind(wxEVT_BUTTON, &CXDialogTemplate::OnButton, this);
        Bind(wxEVT_CHECKBOX, &CXDialogTemplate::OnCheck, this);
        Bind(wxEVT_CHAR_HOOK, &CXDialogTemplate::OnCharHook, this);
        Bind(wxEVT_CLOSE_WINDOW, &CXDialogTemplate::OnClose, this);
        Bind(wxEVT_DPI_CHANGED, &CXDialogTemplate::OnDpiChanged, this);
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
            if (m_defaultButton) m_defaultButton->SetFocus();
        });
    }

    // A key or click queued behind the one that ended the box (a double click, an Escape) ends nothing.
    void EndModal(int code) override {
        // The toolkit asserts when EndModal is called on a dialog that is not modal, hence the
        // test.
        if (IsModal()) wxDialog::EndModal(code);
    }

    int ShowBox() {
        // Brought to the front once it is on screen.
        CallAfter([this] { Raise(); });
        // Runs the event loop that delivers the queued Raise, and returns the code given to
        // EndModal.
        return ShowModal();
    }

private:
    // Fills the geometry's input while creating the controls, so their first positions do not
    // matter. The layout can be computed only after the text, the buttons and the check box have
    // all been measured.
    void Build(wxWindow* owner, const std::string& text, const std::vector<std::string>& captions) {
        // The owner's DPI counts when there is one, as the box has not been placed yet.
        const wxWindow* dpiWindow = owner ? owner : this;
        const CDpiInfo dpi = WindowDpi(dpiWindow);
        const wxRect screen = GetMonitorWorkArea(owner);

        wxClientDC dc(this);
        dc.SetFont(GetFont());
        SMessageBoxMetrics metrics;
        metrics.averageCharWidth =
            AverageCharWidth(dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").x);
        metrics.fontHeight = dc.GetCharHeight();
        metrics.dpiX = dpi.m_dpiX;
        metrics.dpiY = dpi.m_dpiY;
        metrics.screenWidth = screen.width;
        metrics.screenHeight = screen.height;
        const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        // GetMetric gives -1 where the toolkit does not know the width, so a scaled 16 takes its
        // place.
        metrics.scrollBarWidth = scrollBar > 0 ? scrollBar : dpi.ScaleX(16);
        const CMessageBoxGeometry geometry(metrics);

        SMessageBoxInput in;
        in.style = m_style;
        const EMessageIcon icon = MessageBoxIcon(m_style);
        in.hasIcon = icon != EMessageIcon::None;

        m_panel = new wxPanel(this, wxID_ANY);
        m_panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        m_panel->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        if (in.hasIcon) {
            m_icon = icon;
            m_iconControl =
                new wxStaticBitmap(m_panel, IDC_MESSAGE_ICON, MessageIcon(icon, geometry.IconSize()));
        }

        // The width limit depends on whether an icon stands beside the text, so the icon must be
        // settled before the text is wrapped.
        const wxString wrapped = BreakLines(dc, NormaliseLineEnds(text), geometry.TextWidthLimit(in.hasIcon));
        wxCoord textWidth = 0, textHeight = 0;
        // An empty text is measured as "X" to get the height of one line, while its width is
        // reported as 0.
        dc.GetMultiLineTextExtent(wrapped.empty() ? wxString("X") : wrapped, &textWidth, &textHeight);
        in.textWidth = wrapped.empty() ? 0 : textWidth;
        in.textHeight = textHeight;
        // The scrolling control wraps for itself and so gets the unwrapped text; the size handed
        // to the geometry still comes from the wrapped copy.
        if (m_style & MB_SCROLLTEXT) {
            m_textControl = new wxTextCtrl(
                m_panel, IDC_MESSAGE_EDIT, NormaliseLineEnds(text), wxDefaultPosition, wxDefaultSize,
                wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_SIMPLE | wxVSCROLL);
        } else {
            // Without wxST_NO_AUTORESIZE the label would resize itself to its text. SetLabelText
            // shows an "&" in the message literally, where SetLabel would take it for a mnemonic.
            auto* label = new wxStaticText(m_panel, IDC_MESSAGE_TEXT, wxString(), wxDefaultPosition,
                                           wxDefaultSize, wxST_NO_AUTORESIZE);
            label->SetLabelText(wrapped);
            m_textControl = label;
        }

        const std::vector<SMessageButton> buttons = MessageBoxButtons(m_style);
        const int defaultIndex = MessageBoxDefaultIndex(m_style, static_cast<int>(buttons.size()));
        in.buttonCount = static_cast<int>(buttons.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // A button's caption is an index into `captions`, so that list must cover every index
            // MessageBoxButtons hands out.
            const wxString label = Wx(captions[buttons[i].caption]);
            auto* button = new wxButton(this, buttons[i].id, label);
            // The mnemonic marks are stripped because they are not drawn. This and the two best
            // sizes are maxima over all buttons, so the geometry knows the widest and the tallest.
            in.captionExtent = std::max(in.captionExtent, dc.GetTextExtent(wxStripMenuCodes(label)).x);
            in.buttonBestWidth = std::max(in.buttonBestWidth, button->GetBestSize().x);
            in.buttonBestHeight = std::max(in.buttonBestHeight, button->GetBestSize().y);
            m_buttons.push_back(button);
            if (static_cast<int>(i) == defaultIndex) {
                m_defaultButton = button;
                button->SetDefault();
            }
        }

        // A negative index means that the style has no check box; m_check then stays null.
        const int checkCaption = MessageBoxCheckCaption(m_style);
        if (checkCaption >= 0) {
            const wxString label = Wx(captions[checkCaption]);
            m_check = new wxCheckBox(this, IDC_MESSAGE_CHECK, label);
            // At least 1, so that a check box with an empty caption does not measure as 0.
            in.checkExtent = std::max(1, dc.GetTextExtent(wxStripMenuCodes(label)).x);
            in.checkBestWidth = m_check->GetBestSize().x;
            in.checkBestHeight = m_check->GetBestSize().y;
        }

        const SMessageBoxLayout layout = geometry.Layout(in);
        SetClientSize(layout.width, layout.height);
        // The panel starts at the client area's origin, so the icon and the text, which are its
        // children, share coordinates with the buttons and the check box, which are the dialog's.
        m_panel->SetSize(0, 0, layout.width, layout.panelBottom);
        if (m_iconControl) Place(m_iconControl, layout.icon);
        Place(m_textControl, layout.text);
        // Rectangles match buttons by index, so m_buttons must keep the order of
        // MessageBoxButtons.
        for (std::size_t i = 0; i < m_buttons.size(); ++i) Place(m_buttons[i], layout.buttons[i]);
        if (m_check) Place(m_check, layout.check);
        if (m_defaultButton) m_defaultButton->SetFocus();
        // Comes last because centring needs the final size.
        PlaceOnScreen(owner);
    }

    static void Place(wxWindow* window, const SRect& r) { window->SetSize(r.x, r.y, r.width, r.height); }

    // Centred on the owner when the box then lies inside the work area, else centred on the screen.
    void PlaceOnScreen(wxWindow* owner) {
        if (owner && owner->IsShown()) {
            const wxRect ownerRect = owner->GetScreenRect();
            const wxSize size = GetSize();
            // An owner at x 100 with width 800 puts a box 300 wide at 100 + (800 - 300) / 2 = 350.
            // A box wider than its owner sticks out equally on both sides.
            const wxRect box(ownerRect.x + (ownerRect.width - size.x) / 2,
                             ownerRect.y + (ownerRect.height - size.y) / 2, size.x, size.y);
            // The area is that of the monitor the box would land on. GetRight and GetBottom name
            // the last pixel inside on both sides of the test, so a box that just touches the edge
            // still fits.
            const wxRect area = GetMonitorWorkArea(box);
            if (box.x >= area.x && box.y >= area.y && box.GetRight() <= area.GetRight() &&
                box.GetBottom() <= area.GetBottom()) {
                Move(box.GetPosition());
                return;
            }
        }
        CentreOnScreen();
    }

    // False without a check box, so callers need not test for one.
    bool Ticked() const { return m_check && m_check->GetValue(); }

    void OnButton(wxCommandEvent& event) {
        const int id = event.GetId();
        // Handled before the result is worked out, so Cancel skips the storing below. When Escape
        // has no answer, the click does nothing.
        if (id == IDCANCEL) {
            // Cancel answers like Escape; a ticked box is not remembered with it.
            if (m_escapeAnswer) EndModal(m_escapeAnswer);
            return;
        }
        // Help has no help file to open here; the box stays.
        if (id == 8 || id == IDHELPBUTTON || id == IDREPORT || id == IDC_MESSAGE_EDIT ||
            id == IDC_MESSAGE_CHECK)
            return;
        // The value stored is the very one returned, so a later call that finds it remembered
        // gives its caller the same answer.
        const int result = MessageBoxButtonResult(id, m_style, Ticked());
        if (ShouldStoreAnswer(m_style, Ticked(), m_answerEntry))
            WriteProfileInt(kAnswerSection, m_answerEntry, result);
        EndModal(result);
    }

    // Unticking enables the buttons again. Ids outside 1 to 26 keep their state.
    void OnCheck(wxCommandEvent& event) {
        if (event.GetId() != IDC_MESSAGE_CHECK || !(m_style & MB_CHECKDEFAULTONLY)) return;
        for (wxButton* button : m_buttons) {
            if (button == m_defaultButton || button->GetId() < 1 || button->GetId() > kLastPushButtonId)
                continue;
            button->Enable(!Ticked());
        }
    }

    // The hook sees a key before the focused control does, so Escape works from the message text
    // too. Other keys must be skipped on, or they would not reach the controls. An Escape without
    // an answer is swallowed.
    void OnCharHook(wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE) {
            event.Skip();
            return;
        }
        if (m_escapeAnswer) EndModal(m_escapeAnswer);
    }

    // Without an Escape answer the close is refused where that is possible. Where it is not, the
    // default button's id ends the box, or IDOK without such a button, and nothing is stored.
    void OnClose(wxCloseEvent& event) {
        if (m_escapeAnswer) {
            EndModal(m_escapeAnswer);
        } else if (event.CanVeto()) {
            event.Veto();
        } else {
            EndModal(m_defaultButton ? m_defaultButton->GetId() : IDOK);
        }
    }

    // Makes the picture anew from its nominal 32 pixels at 96 DPI: at 144 DPI it becomes 32 * 144
    // / 96 = 48. Skip leaves the rest of the change to the toolkit.
    void OnDpiChanged(wxDPIChangedEvent& event) {
        if (m_iconControl) {
            const int size = MulDiv(32, event.GetNewDPI().x, 96);
            m_iconControl->SetBitmap(MessageIcon(m_icon, size));
            m_iconControl->SetSize(size, size);
        }
        event.Skip();
    }

    unsigned m_style;
    std::string m_answerEntry;
    // 0 when Escape, Cancel and the close box must not end the box.
    int m_escapeAnswer;
    // Kept so that OnDpiChanged can draw the same picture in another size.
    EMessageIcon m_icon = EMessageIcon::None;
    wxPanel* m_panel = nullptr;
    wxStaticBitmap* m_iconControl = nullptr;
    wxWindow* m_textControl = nullptr;
    // Plain pointers: the dialog, as the parent window, deletes its controls.
    std::vector<wxButton*> m_buttons;
    wxButton* m_defaultButton = nullptr;
    wxCheckBox* m_check = nullptr;
};

// Unlike IconArt, this has a value of its own for no icon.
long SystemBoxIcon(EMessageIcon icon) {
    switch (icon) {
        case EMessageIcon::None:
            return wxICON_NONE;
        case EMessageIcon::Error:
            return wxICON_ERROR;
        case EMessageIcon::Question:
            return wxICON_QUESTION;
        case EMessageIcon::Information:
            return wxICON_INFORMATION;
        default:
            return wxICON_WARNING;
    }
}

// The toolkit's own box: English captions, no check box.
int ShowSystemBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned style) {
    // The plan holds the captions and the ids to return in the same order, the affirmative button
    // first. The default index needs the number of buttons, which follows from the kind.
    const SSystemBoxButtons plan = SystemBoxButtons(style);
    const int defaultIndex = MessageBoxDefaultIndex(style, plan.kind == SSystemBoxButtons::kYesNoCancel ? 3
                                                           : plan.kind == SSystemBoxButtons::kOk        ? 1
                                                                                                        : 2);
    long flags = SystemBoxIcon(MessageBoxIcon(style)) | wxCENTRE;
    switch (plan.kind) {
        case SSystemBoxButtons::kOk:
            flags |= wxOK;
            break;
        case SSystemBoxButtons::kOkCancel:
            // The toolkit makes the first button the default by itself, so flags are needed for
            // the later ones alone.
            flags |= wxOK | wxCANCEL | (defaultIndex == 1 ? wxCANCEL_DEFAULT : 0);
            break;
        case SSystemBoxButtons::kYesNo:
            flags |= wxYES_NO | (defaultIndex == 1 ? wxNO_DEFAULT : 0);
            break;
        case SSystemBoxButtons::kYesNoCancel:
            flags |= wxYES_NO | wxCANCEL |
                     (defaultIndex == 1   ? wxNO_DEFAULT
                      : defaultIndex == 2 ? wxCANCEL_DEFAULT
                                          : 0);
            break;
    }
    if (style & MB_TOPMOST) flags |= wxSTAY_ON_TOP;
    wxMessageDialog box(owner, NormaliseLineEnds(text), Wx(caption.empty() ? std::string("Error") : caption),
                        flags);
    // The toolkit's buttons are told apart as OK, Cancel, Yes and No. They are relabelled with the
    // plan's captions here, and the switch after ShowModal turns them back into the plan's ids.
    auto label = [&](int i) { return Wx(MessageBoxEnglishCaption(plan.captions[i])); };
    switch (plan.kind) {
        case SSystemBoxButtons::kOk:
            break;
        case SSystemBoxButtons::kOkCancel:
            box.SetOKCancelLabels(label(0), label(1));
            break;
        case SSystemBoxButtons::kYesNo:
            box.SetYesNoLabels(label(0), label(1));
            break;
        case SSystemBoxButtons::kYesNoCancel:
            box.SetYesNoCancelLabels(label(0), label(1), label(2));
            break;
    }
    switch (box.ShowModal()) {
        case wxID_OK:
        case wxID_YES:
            return plan.ids[0];
        case wxID_NO:
            return plan.ids[1];
        // Cancel is a real button in two kinds and returns that button's id. In the others it
        // means the box was closed, which gives the Escape answer, or the default button's id when
        // there is none.
        case wxID_CANCEL:
            if (plan.kind == SSystemBoxButtons::kOkCancel) return plan.ids[1];
            if (plan.kind == SSystemBoxButtons::kYesNoCancel) return plan.ids[2];
            return MessageBoxEscapeAnswer(style) ? MessageBoxEscapeAnswer(style) : plan.ids[defaultIndex];
        default:
            return plan.ids[defaultIndex];
    }
}

}  // namespace

wxBitmap MessageIcon(EMessageIcon icon, int size) {
    // Made for the screen's pixels, so that a desktop scaled by 2 does not enlarge a small picture.
    const double scale = DeviceScale(nullptr);
    const int pixels = DevicePixels(size, scale);
    wxBitmap bitmap = wxArtProvider::GetBitmap(IconArt(icon), wxART_MESSAGE_BOX, wxSize(pixels, pixels));
    // The art provider may return another size than the one asked for, so the picture is brought
    // to the exact size. An invalid bitmap skips this, as it cannot be converted.
    if (bitmap.IsOk() && (bitmap.GetWidth() != pixels || bitmap.GetHeight() != pixels))
        bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(pixels, pixels, wxIMAGE_QUALITY_HIGH));
    return ForDevicePixels(bitmap, scale);
}

// The order of the steps matters: the system box comes before the remembered answer, so it neither
// reads nor stores one, and the remembered answer comes before the bell, so a box that is not
// shown makes no sound.
int XMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned style,
                CLanguage* language, const std::string& answerKey, int answerKeyNumber,
                const std::string* checkBoxText) {
    // Without an owner the active window serves, and a control given as owner is replaced by the
    // top-level window around it. When none is left, the box is centred on the screen.
    if (!owner) owner = wxGetActiveWindow();
    if (owner) owner = wxGetTopLevelParent(owner);
    // A window on its way out would take the box down with it.
    if (owner && (owner->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(owner))))
        owner = nullptr;
    if (UsesSystemMessageBox(style)) return ShowSystemBox(owner, text, caption, style);

    const std::vector<std::string> captions = MessageBoxCaptions(language, checkBoxText);
    const std::string answerEntry = RememberedAnswerKey(answerKey, answerKeyNumber);
    if (MessageBoxCheckBit(style) && !answerEntry.empty()) {
        // A missing entry reads as 0. The stored number is checked before use, so a value that is
        // no valid answer leads to the box being shown.
        const int remembered = GetProfileInt(kAnswerSection, answerEntry, 0);
        if (IsRememberedAnswer(remembered)) return remembered;
    }
    if (style & MB_PLAYSOUND) wxBell();
    // The box lives on the stack and goes, with its controls, when the answer is returned.
    CXDialogTemplate box(owner, text, caption, style, captions, answerEntry);
    return box.ShowBox();
}

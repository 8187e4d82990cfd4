/*
 * Runs the colour popup: a grid of swatches on the left, a selector with number fields on the
 * right, and an eyedropper that reads the screen. Two colours are kept apart: the selector's
 * colour, changed by its own mouse input, the fields and the eyedropper, and m_chosenColor, which
 * follows the item under the pointer or the arrow keys. SetHotItem moves between items and sends
 * previews; EndSelection decides which colour counts, saves the settings and tells the owner. The
 * different ways out lead to EndSelection, and m_ended lets just the first one through.
 */
#include "controls/colour_popup_xp.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include <gtk/gtk.h>

#include "controls/color_selector_st.h"
#include "controls/control_support.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "foundation/dpi_info.h"
#include "platform/registry.h"

wxDEFINE_EVENT(EVT_COLOUR_SELCHANGE, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_DROPDOWN, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_CLOSEUP, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_SELENDOK, wxCommandEvent);
wxDEFINE_EVENT(EVT_COLOUR_SELENDCANCEL, wxCommandEvent);

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// While the popup runs modally the toolkit hands a press on any other window of the program to the
// popup's top-level widget, with the screen position of the press.
gboolean OnTopLevelButtonPress(GtkWidget*, GdkEventButton* event, gpointer popup) {
    static_cast<CColourPopupXP*>(popup)->CancelOnPressOutside(
        wxPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    // FALSE lets GTK go on handling the press, so the popup's own controls still get it.
    return FALSE;
}

// The eyedropper: a pipette drawn from the tip at the bottom left up to the bulb at the top right.
// '#' outline, '+' glass, 'o' bulb, '.' transparent. 16 x 16.
const char* const kEyedropperPicture[16] = {
    "...........###..",
    "..........#ooo#.",
    ".........#ooooo#",
    "........##ooooo#",
    ".......#o#oooo#.",
    "........#o###...",
    ".......#+#o#....",
    "......#+++#.....",
    ".....#+++#......",
    "....#+++#.......",
    "...#+++#........",
    "..#+++#.........",
    ".#+++#..........",
    ".#++#...........",
    "#.##............",
    "#...............",
};


// A null pointer gives false, so the result of FindFocus can be passed in directly.
bool IsEditWindow(const wxWindow* window) { return dynamic_cast<const wxTextCtrl*>(window) != nullptr; }

}  // namespace

wxBitmap EyedropperBitmap(int size) {
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const char c = kEyedropperPicture[y][x];
            unsigned char r = 0, g = 0, b = 0, a = 255;
            if (c == '#') {
                r = g = b = 0;
            } else if (c == '+') {
                r = 230; g = 240; b = 250;
            } else if (c == 'o') {
                r = 70; g = 110; b = 200;
            } else {
                // Every other character becomes a fully transparent pixel.
                a = 0;
            }
            image.SetRGB(x, y, r, g, b);
            image.SetAlpha(x, y, a);
        }
    }
    // Nearest-neighbour scaling keeps the outline hard and adds no half-transparent pixels. A size
    // of zero or less leaves the picture at 16 by 16.
    if (size != 16 && size > 0) image.Rescale(size, size, wxIMAGE_QUALITY_NEAREST);
    return wxBitmap(image);
}

wxCursor EyedropperCursor(int size) {
    wxImage image = EyedropperBitmap(size).ConvertToImage();
    // The hot spot is the pipette's tip in the bottom left corner: for size 32 that is column 0,
    // row 31.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, size - 1);
    return wxCursor(image);
}

// ---- process-wide settings ---------------------------------------------------------------------

ColourHistory& CColourPopupXP::History() {
    // One history for the whole process, so a colour picked in one popup is offered by the next
    // one even when no settings section is used.
    static ColourHistory history{};
    return history;
}

namespace {
std::string& DefaultSection() {
    static std::string section;
    return section;
}
}  // namespace

void CColourPopupXP::SetDefaultSection(const std::string& section) { DefaultSection() = section; }
const std::string& CColourPopupXP::GetDefaultSection() { return DefaultSection(); }

// Returns a reference, so a caller can replace the text for popups created later; an open popup
// keeps the text it was given.
wxString& CColourPopupXP::MoreColorsText() {
    static wxString text = "More Colors...";
    return text;
}

wxString& CColourPopupXP::HistoryText() {
    static wxString text = "History";
    return text;
}

// ---- creation ----------------------------------------------------------------------------------

CColourPopupXP::CColourPopupXP(const wxPoint& pos, COLORREF colour, COLORREF defaultColour, wxWindow* owner,
                               const wxString& defaultText, const wxString& moreColorsText,
                               const wxString& historyText, const std::string& registrySection,
                               const wxRect& ownerRect)
    : wxDialog(owner ? wxGetTopLevelParent(owner) : nullptr, wxID_ANY, wxString(), pos, wxSize(300, 300),
               wxBORDER_NONE | wxFRAME_NO_TASKBAR),
      m_initialColor(colour),
      m_chosenColor(colour),
      m_defaultColor(defaultColour),
      m_defaultText(defaultText),
      m_moreColorsText(moreColorsText),
      m_historyText(historyText),
      m_section(registrySection),
      m_owner(owner) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    const wxWindow* dpiWindow = owner ? owner : this;
    const int iconSize = ScaleX(dpiWindow, 16);
    m_eyedropperIcon = EyedropperBitmap(iconSize);
    m_eyedropperCursor = EyedropperCursor(ScaleX(dpiWindow, 32));
    m_margin = ScaleX(dpiWindow, 2);
    m_cell = std::max(ScaleX(dpiWindow, 24), 2 * m_margin + 7);
    // The font has to be set before Layout2, which measures the texts with it.
    if (owner) SetFont(owner->GetFont());

    // The order matters: the mode and history must be loaded before the current item is looked up,
    // the children must exist before they are placed, and the selector needs its colour before
    // ApplyMode fills the fields from it. The handlers are bound last, so nothing done to the
    // controls during this setup reaches them.
    LoadSettings();
    CreateChildren();
    Layout2();

    const COLORREF initial = colour & 0xFFFFFF;
    // The lookup gets the colour unmasked, so a marker value can still be told from a real colour,
    // while the selector gets just the low 24 bits.
    m_currentItem = PopupCurrentItem(History(), colour, defaultColour, !m_defaultText.empty());
    m_selector->SetColor(initial, false);
    ApplyMode();

    // Placement on the owner's monitor.
    const wxRect work = GetMonitorWorkArea(owner);
    const wxSize size = GetSize();
    const RECT popupRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    // The right and bottom edges lie one past the last pixel here, while wxRect's GetRight and
    // GetBottom are inside, hence the +1.
    const RECT workRect{work.x, work.y, work.GetRight() + 1, work.GetBottom() + 1};
    // Without an owner rectangle the requested position itself stands in for the owner's top edge.
    const int ownerTop = ownerRect.IsEmpty() ? pos.y : ownerRect.y;
    const POINT at = PlaceColourPopup(popupRect, workRect, ownerTop);
    Move(at.x, at.y);
    m_placement = wxPoint(at.x, at.y);

    Bind(wxEVT_PAINT, &CColourPopupXP::OnPaint, this);
    Bind(wxEVT_MOTION, &CColourPopupXP::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CColourPopupXP::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CColourPopupXP::OnRightUp, this);
    Bind(wxEVT_MIDDLE_UP, &CColourPopupXP::OnMiddleUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CColourPopupXP::OnCaptureLost, this);
    Bind(wxEVT_CHAR_HOOK, &CColourPopupXP::OnCharHook, this);
    m_pickTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // A timer event may still be waiting when the pick ends, so the flag is tested again.
        if (m_picking) PickAt(wxGetMousePosition());
    });
    Bind(wxEVT_CLOSE_WINDOW, &CColourPopupXP::OnClose, this);
    // A switch to another program cancels, as a press outside the popup does. Windows of this program
    // pass the activation among themselves without the user (a closing window hands it back late); a
    // press on one of them reaches the popup as a press outside.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive()) {
            m_wasActive = true;
            return;
        }
        // Losing an activation the popup has not had yet is no reason to close.
        if (!m_wasActive) return;
        // Which window gets the activation is not settled during this event, so the check waits
        // until the event has been handled and tests the state again, because the popup may have
        // ended meanwhile.
        CallAfter([this] {
            if (m_ended || m_closing || m_picking || !IsShown()) return;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsActive()) return;
            EndSelection(false);
        });
    });
    if (m_widget)
        g_signal_connect(m_widget, "button-press-event", G_CALLBACK(OnTopLevelButtonPress), this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Without a window manager the toolkit may map the window at the origin while it believes the
        // position it was given; moving it once the window is mapped puts it where it belongs.
        if (event.IsShown()) {
            // The detour by one pixel makes the second move a real change; a move to the position
            // the toolkit already believes in could be dropped.
            CallAfter([this] {
                Move(m_placement.x + 1, m_placement.y);
                Move(m_placement);
            });
        }
    });
    Bind(wxEVT_BUTTON, &CColourPopupXP::OnSelector, this, IDC_COLOUR_SELECTOR);
    Bind(wxEVT_BUTTON, &CColourPopupXP::OnModeButton, this, IDC_COLOUR_MODE);
    Bind(wxEVT_BUTTON, &CColourPopupXP::OnOk, this, wxID_OK);
    Bind(wxEVT_TEXT, &CColourPopupXP::OnComponentChanged, this, IDC_COLOUR_COMPONENT1, IDC_COLOUR_COMPONENT3);
    Bind(wxEVT_TEXT, &CColourPopupXP::OnHexChanged, this, IDC_COLOUR_HEX);
}

// A popup destroyed in the middle of a pick must not leave the timer running or the mouse
// captured.
CColourPopupXP::~CColourPopupXP() {
    m_pickTimer.Stop();
    if (HasCapture()) ReleaseMouse();
}

void CColourPopupXP::LoadSettings() {
    // Without a section the history in memory stays as it is and the mode keeps its initial value.
    if (m_section.empty()) return;
    // A missing value gives RGB, and so does any number other than 1. Missing history entries
    // below become white.
    m_hslMode = GetProfileInt(m_section, kColourModeValue, 0) == 1;
    ColourHistory& history = History();
    for (int i = 0; i < kPopupHistoryCount; ++i)
        history[i] = static_cast<COLORREF>(GetProfileInt(m_section, HistoryValueName(i), 0xFFFFFF)) & 0xFFFFFF;
}

void CColourPopupXP::CreateChildren() {
    m_selector = new CColorSelectorST(this, IDC_COLOUR_SELECTOR);
    m_selector->SetOrientation(0, false);
    m_modeButton = new wxButton(this, IDC_COLOUR_MODE, "HSL", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_okButton = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_hexLabel = new wxStaticText(this, IDC_COLOUR_HEX_LABEL, "HEX#");
    m_hexEdit = new CEditEx(this, IDC_COLOUR_HEX);
    m_hexEdit->SetMaxLength(6);
    for (int i = 0; i < 3; ++i) {
        // The letter is a placeholder that ApplyMode replaces. wxST_NO_AUTORESIZE keeps the width
        // given by Layout2 when the label changes.
        m_letters[i] = new wxStaticText(this, IDC_COLOUR_LETTER1 + i, "R", wxDefaultPosition, wxDefaultSize,
                                        wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        m_components[i] = new CEditEx(this, IDC_COLOUR_COMPONENT1 + i);
    }
}

// Places everything from the text size, the margin m and the cell size c. With m 2, c 24 and text
// 16 high, the top row ends before y 30, the history starts at 33, the standard colours at 110,
// the preview covers 232 to 256, and the popup is 259 high. Hit testing and drawing use the
// rectangles stored here, so they follow a change without further work.
void CColourPopupXP::Layout2() {
    const int m = m_margin;
    const int c = m_cell;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const wxSize more = dc.GetTextExtent(m_moreColorsText);
    const wxSize automatic = m_defaultText.empty() ? wxSize() : dc.GetTextExtent(m_defaultText);
    const wxSize text(std::max(more.x, automatic.x), std::max(more.y, automatic.y));
    const int letterWidth = dc.GetTextExtent("X").x;

    // The grid sets the width unless the longer of the two texts needs more.
    int width = std::max(kPopupColumns * c + 2 * m, text.x + 2 * m);
    const int topBottom = text.y + 6 * m + 2;
    if (!m_defaultText.empty()) {
        // A wxRect built from two points includes both, hence the -1 terms. With m 2 and c 24 the
        // automatic button ends at width-101 and the eyedropper starts at width-98, which leaves a
        // gap of m pixels.
        m_automaticRect = wxRect(wxPoint(m, m), wxPoint(width - 4 * c - 2 - m - 1, topBottom - 1));
        m_eyedropperRect = wxRect(wxPoint(width - 4 * c - 2, m), wxPoint(width - m - 1, topBottom - 1));
    } else {
        m_automaticRect = wxRect();
        // Without a default text the eyedropper takes the whole top row, and the empty automatic
        // rectangle keeps that item from being drawn or hit.
        m_eyedropperRect = wxRect(wxPoint(m, m), wxPoint(width - m - 1, topBottom - 1));
    }
    m_historyTop = topBottom + m + 1;
    m_standardTop = m_historyTop + 3 * c + 2 * m + 1;
    // The grid rectangle spans both swatch blocks and the gap between them; HitTest sorts out the
    // gap.
    m_gridRect = wxRect(m, m_historyTop, kPopupColumns * c, m_standardTop + 5 * c - m_historyTop);
    m_previewRect = wxRect(m, m_gridRect.GetBottom() + 1 + m, width - 2 * m, c + m / 2);
    const int height = m_previewRect.GetBottom() + 1 + m;
    m_gridWidth = width;

    // The selector panel on the right.
    const int total = width + width + width / 8;
    const int g = width;
    const int editHeight = std::max(text.y + 2 * m + 2, m_hexEdit->GetBestSize().y);
    const int row = std::max(text.y + 4 * m + 2, editHeight + 2 * m);
    const int labelWidth = 4 * (m + letterWidth);
    // The hex edit keeps room for six digits and the field's own padding; the OK button gives way.
    const int hexMinimum = dc.GetTextExtent("DDDDDD").x + 8 * m + 12;
    // The OK button gets a quarter of the width, less if the hex field would fall below its
    // minimum, but at least four letters. With total 425, g 200, m 2, letters 8 wide and a hex
    // minimum of 76, the quarter is 106 but 97 remain, and the hex field then gets exactly 76.
    const int okWidth = std::max(4 * letterWidth, std::min(total / 4, total - 3 * m - (g + 3 * m + labelWidth + hexMinimum)));
    const int okX = total - 2 * m - okWidth;
    // The right panel is built from the bottom up: first the hex row, then the mode row, and the
    // selector takes the height that is left.
    const int bottomY = height - m - row;
    m_okButton->SetSize(okX, bottomY, okWidth, row - m);
    m_hexLabel->SetSize(g + 3 * m, bottomY + (row - m - text.y) / 2, labelWidth, text.y);
    m_hexEdit->SetSize(g + 3 * m + labelWidth, bottomY, okX - m - (g + 3 * m + labelWidth), editHeight);
    const int modeY = bottomY - (row + m);
    const int modeWidth = (total - 2 * m - g) / 4 - 3 * m;
    m_modeButton->SetSize(g + 2 * m, modeY, modeWidth, row - m);
    const int pairLabel = letterWidth + 3 * m;
    // Room for three digits and the field's own padding (the toolkit's edit fields are roomier).
    const int editWidth = std::max(std::min(m + 5 * letterWidth, modeWidth - 5 * m - letterWidth),
                                   dc.GetTextExtent("000").x + 8 * m + 12);
    int x = g + 2 * m + modeWidth + m;
    for (int i = 0; i < 3; ++i) {
        m_letters[i]->SetSize(x, modeY + (row - m - text.y) / 2, pairLabel - m, text.y);
        x += pairLabel;
        m_components[i]->SetSize(x, modeY, editWidth, editHeight);
        x += editWidth + 2 * m;
    }
    // The three fields may run past the planned width, for instance with a wide font. The selector
    // and the client area are then widened with them.
    const int panelRight = std::max(total, x + 2 * m);
    m_selector->SetSize(g + 2 * m, 2 * m, panelRight - 2 * m - (g + 2 * m), modeY - m - 2 * m);
    SetClientSize(panelRight, height);
}

// ---- modes and edits ---------------------------------------------------------------------------

void CColourPopupXP::ApplyMode() {
    static const char* const kRgb[3] = {"R", "G", "B"};
    // The order H, L, S matches the arguments of SetHls, which OnComponentChanged relies on.
    static const char* const kHsl[3] = {"H", "L", "S"};
    for (int i = 0; i < 3; ++i) {
        m_letters[i]->SetLabel(m_hslMode ? kHsl[i] : kRgb[i]);
        // Digits only while the edits hold R, G and B.
        if (m_hslMode)
            m_components[i]->SetValidator(wxDefaultValidator);
        else
            m_components[i]->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    }
    // The button names the mode it switches to, not the one in use.
    m_modeButton->SetLabel(m_hslMode ? "RGB" : "HSL");
    // The fields still hold the numbers of the other mode and must be filled again after the
    // switch.
    RefreshEdits(true);
}

void CColourPopupXP::RefreshEdits(bool hex) {
    CColorHsl colour = m_selector->GetColorHsl();
    // Callers pass false when the user is typing in the hex field, so that the text is not
    // rewritten under the caret.
    if (hex) m_hexEdit->SetTextQuiet(ColourToHex(colour.GetColor()));
    if (m_hslMode) {
        // The fields show whole numbers, with lightness and saturation as percentages: 0.5 appears
        // as 50. The selector keeps the exact values.
        m_components[0]->SetDouble(false, std::round(colour.GetHue()));
        m_components[1]->SetDouble(false, std::round(colour.GetLightness() * 100.0));
        m_components[2]->SetDouble(false, std::round(colour.GetSaturation() * 100.0));
    } else {
        m_components[0]->SetInt(false, colour.GetRed());
        m_components[1]->SetInt(false, colour.GetGreen());
        m_components[2]->SetInt(false, colour.GetBlue());
    }
}

COLORREF CColourPopupXP::GetSelectorColor() const { return m_selector->GetColor(); }

void CColourPopupXP::SelectorChanged() {
    // Takes the focus out of a text field, because the arrow keys move between swatches just when
    // no field has it.
    if (IsEditWindow(FindFocus())) SetFocus();
    RefreshEdits(true);
    // An edited colour belongs to no swatch, so the marking is dropped. During a pick the hot item
    // is left for EndPick to settle.
    if (!m_picking) SetHotItem(kItemNone);
    RefreshRect(m_previewRect);
}

void CColourPopupXP::OnSelector(wxCommandEvent&) { SelectorChanged(); }

void CColourPopupXP::OnComponentChanged(wxCommandEvent&) {
    CColorHsl colour = m_selector->GetColorHsl();
    if (m_hslMode) {
        // The percentages go back to the range 0 to 1 that SetHls uses: 50 becomes 0.5.
        colour.SetHls(m_components[0]->GetDouble(), m_components[1]->GetDouble() / 100.0,
                      m_components[2]->GetDouble() / 100.0);
    } else {
        colour.SetRgb(m_components[0]->GetInt(), m_components[1]->GetInt(), m_components[2]->GetInt());
    }
    // SetColorHsl sends no command, so this change does not come back through OnSelector and
    // overwrite the field being typed in.
    m_selector->SetColorHsl(colour, true);
    m_hexEdit->SetTextQuiet(ColourToHex(colour.GetColor()));
    RefreshRect(m_previewRect);
}

void CColourPopupXP::OnHexChanged(wxCommandEvent&) {
    COLORREF colour = 0;
    // Text that does not parse as a colour is ignored, and the selector keeps its last colour
    // while the user goes on typing.
    if (!ColourFromHex(m_hexEdit->GetText().ToStdString(), &colour)) return;
    m_selector->SetColor(colour, true);
    RefreshEdits(false);
    RefreshRect(m_previewRect);
}

void CColourPopupXP::OnModeButton(wxCommandEvent&) {
    m_hslMode = !m_hslMode;
    ApplyMode();
}

void CColourPopupXP::OnOk(wxCommandEvent&) {
    // EndSelection takes the selector's colour just for the preview and eyedropper items. After an
    // edit no item is hot and m_chosenColor is kColourInvalid, so the preview has to be made hot
    // first.
    SetHotItem(kItemPreview);
    EndSelection(true);
}

// ---- items -------------------------------------------------------------------------------------

wxRect CColourPopupXP::GetItemRect(int item) const {
    switch (item) {
    case kItemPreview: return m_previewRect;
    case kItemAutomatic: return m_automaticRect;
    case kItemEyedropper: return m_eyedropperRect;
    default: break;
    }
    // Other numbers outside the swatch range give an empty rectangle, which DrawItem skips.
    if (item < 0 || item >= kPopupItemCount) return wxRect();
    const int row = item / kPopupColumns;
    const int column = item % kPopupColumns;
    // History swatches come first in the numbering and the standard colours follow, so the
    // history's rows are taken off before the second block is placed.
    const int top = item < kPopupHistoryCount ? m_historyTop + row * m_cell
                                              : m_standardTop + (row - kPopupHistoryCount / kPopupColumns) * m_cell;
    return wxRect(m_margin + column * m_cell, top, m_cell, m_cell);
}

int CColourPopupXP::HitTest(const wxPoint& p) const {
    wxRect eyedropper = m_eyedropperRect;
    // The hit areas differ a little from the drawn ones: the two top buttons lose 4 pixels at the
    // bottom, and the preview gains 2 at the top.
    eyedropper.height -= 4;
    if (eyedropper.Contains(p)) return kItemEyedropper;
    wxRect preview = m_previewRect;
    preview.y -= 2;
    preview.height += 2;
    if (preview.Contains(p)) return kItemPreview;
    wxRect automatic = m_automaticRect;
    automatic.height -= 4;
    if (!m_defaultText.empty() && automatic.Contains(p)) return kItemAutomatic;
    if (!m_gridRect.Contains(p)) return kItemNone;
    // The point is known to lie in the grid here, so the column is in range. With margin 2, cell
    // 24 and the history at y 33, the point (53, 60) gives column 2 and row 1, which is item
    // kPopupColumns + 2.
    const int column = (p.x - m_margin) / m_cell;
    if (p.y < m_historyTop + 3 * m_cell) return ((p.y - m_historyTop) / m_cell) * kPopupColumns + column;
    // The gap between the two blocks belongs to no item.
    if (p.y < m_standardTop) return kItemNone;
    return kPopupHistoryCount + ((p.y - m_standardTop) / m_cell) * kPopupColumns + column;
}

void CColourPopupXP::SetHotItem(int item) {
    if (item != m_hotItem) {
        const int old = m_hotItem;
        m_hotItem = item;
        // The old and the new item are both repainted, one losing the marking and the other
        // gaining it.
        RefreshRect(GetItemRect(old).Inflate(1));
        RefreshRect(GetItemRect(item).Inflate(1));
        if (item >= 0) SetToolTip(SwatchTip(item));
        else UnsetToolTip();
    }
    // The preview and eyedropper items show the owner its starting colour and leave m_chosenColor
    // alone, since EndSelection replaces it for them. With no item hot, kColourInvalid tells the
    // mouse handlers that there is nothing to copy.
    COLORREF preview = m_initialColor;
    switch (item) {
    case kItemPreview:
    case kItemEyedropper: break;
    case kItemAutomatic: preview = m_chosenColor = m_defaultColor; break;
    case kItemNone: m_chosenColor = kColourInvalid; break;
    default: preview = m_chosenColor = PopupSwatchColour(History(), item); break;
    }
    SendToOwner(EVT_COLOUR_SELCHANGE, preview);
}

void CColourPopupXP::MoveHotItem(PopupKey key) { SetHotItem(PopupNextItem(m_hotItem, key, !m_defaultText.empty())); }

wxString CColourPopupXP::SwatchTip(int item) const {
    const COLORREF colour = PopupSwatchColour(History(), item);
    const wxString name = item < kPopupHistoryCount ? m_historyText
                                                    : wxString(StandardColours()[item - kPopupHistoryCount].name);
    return name + wxString::Format(" (#%02X%02X%02X)", GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The owner's handler runs before this returns, so when a result is sent the popup still exists.
void CColourPopupXP::SendToOwner(const wxEventType& type, COLORREF colour) {
    if (!m_owner) return;
    wxCommandEvent event(type, 0);
    event.SetEventObject(this);
    event.SetExtraLong(static_cast<long>(colour));
    m_owner->GetEventHandler()->ProcessEvent(event);
}

// ---- ending ------------------------------------------------------------------------------------

void CColourPopupXP::EndSelection(bool ok) {
    if (m_ended) return;
    // Set before anything else, because the steps below can trigger further attempts to close.
    m_ended = true;
    m_closing = true;
    // With m_ended already set, EndPick just cleans up and does not call back into this method.
    if (m_picking) EndPick(false);
    // The mode is saved on cancel too, while the history changes just when a colour is accepted.
    if (!m_section.empty()) WriteProfileInt(m_section, kColourModeValue, m_hslMode ? 1 : 0);
    if (ok) {
        if (m_hotItem == kItemEyedropper || m_hotItem == kItemPreview) m_chosenColor = GetSelectorColor();
        UpdateColourHistory(History(), m_chosenColor);
        if (!m_section.empty()) {
            for (int i = 0; i < kPopupHistoryCount; ++i)
                WriteProfileInt(m_section, HistoryValueName(i), static_cast<int>(History()[i]));
        }
    } else {
        // Cancelling reports the starting colour, so the owner can undo the previews it has shown.
        m_chosenColor = m_initialColor;
    }
    // The owner hears the result before the modal loop ends, so it has handled it by the time
    // RunModal returns.
    SendToOwner(ok ? EVT_COLOUR_SELENDOK : EVT_COLOUR_SELENDCANCEL, m_chosenColor);
    if (IsModal()) EndModal(ok ? wxID_OK : wxID_CANCEL);
    else Hide();
}

void CColourPopupXP::CancelOnPressOutside(const wxPoint& screenPoint) {
    // During a pick a press elsewhere is how the user takes a colour, so it must not cancel the
    // popup.
    if (m_ended || m_closing || m_picking || !IsShown()) return;
    if (GetScreenRect().Contains(screenPoint)) return;
    EndSelection(false);
}

COLORREF CColourPopupXP::RunModal() {
    const int result = ShowModal();
    // The colour is copied before Destroy; the caller must treat the popup as gone afterwards.
    const COLORREF colour = result == wxID_OK ? m_chosenColor : kColourInvalid;
    Destroy();
    return colour;
}

// The window is not destroyed here, since RunModal does that after the modal loop has ended.
void CColourPopupXP::OnClose(wxCloseEvent&) { EndSelection(false); }

// ---- mouse and keyboard ------------------------------------------------------------------------

void CColourPopupXP::OnMotion(wxMouseEvent& event) {
    if (m_picking) {
        PickAt(wxGetMousePosition());
        return;
    }
    const int item = HitTest(event.GetPosition());
    // Tested for a change because SetHotItem sends a preview whenever it is called, even for the
    // same item.
    if (item != m_hotItem) SetHotItem(item);
}

void CColourPopupXP::OnLeftUp(wxMouseEvent&) {
    if (m_picking) {
        EndPick(false);
        return;
    }
    // The release that clicks the icon starts the pick, and the next left release ends it through
    // the branch above.
    if (m_hotItem == kItemEyedropper) {
        StartEyedropper();
        return;
    }
    // With Shift the swatch is loaded into the selector for further editing and the popup stays
    // open.
    if (wxGetKeyState(WXK_SHIFT)) {
        if (m_chosenColor != kColourInvalid) {
            m_selector->SetColor(m_chosenColor, true);
            RefreshEdits(true);
            RefreshRect(m_previewRect);
        }
        return;
    }
    if (m_hotItem != kItemNone) EndSelection(true);
}

void CColourPopupXP::OnRightUp(wxMouseEvent&) {
    if (m_picking) {
        EndPick(true);
        return;
    }
    // A right click loads the swatch into the selector as Shift and a left click do.
    if (m_hotItem == kItemEyedropper || m_chosenColor == kColourInvalid) return;
    m_selector->SetColor(m_chosenColor, true);
    RefreshEdits(true);
    RefreshRect(m_previewRect);
}

void CColourPopupXP::OnMiddleUp(wxMouseEvent&) {
    if (m_picking) EndPick(true);
}

void CColourPopupXP::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse, so the pick counts as cancelled and the starting colour comes
    // back.
    if (m_picking) EndPick(true);
}

void CColourPopupXP::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // While picking, Escape cancels and Enter accepts; other keys are swallowed so they cannot
    // reach a field or button.
    if (m_picking) {
        if (key == WXK_ESCAPE) EndPick(true);
        else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) EndPick(false);
        return;
    }
    const bool inEdit = IsEditWindow(FindFocus());
    switch (key) {
    case WXK_ESCAPE: EndSelection(false); return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // With no item marked, Enter accepts the selector's colour.
        if (m_hotItem == kItemNone) SetHotItem(kItemPreview);
        EndSelection(true);
        return;
    case WXK_SPACE:
        // In a field Space has to reach the text, and on a button it has to press that button.
        if (inEdit || dynamic_cast<wxButton*>(FindFocus())) break;
        if (m_hotItem == kItemNone) SetHotItem(kItemPreview);
        EndSelection(true);
        return;
    case WXK_LEFT: if (!inEdit) { MoveHotItem(PopupKey::Left); return; } break;
    case WXK_RIGHT: if (!inEdit) { MoveHotItem(PopupKey::Right); return; } break;
    case WXK_UP: if (!inEdit) { MoveHotItem(PopupKey::Up); return; } break;
    case WXK_DOWN: if (!inEdit) { MoveHotItem(PopupKey::Down); return; } break;
    default: break;
    }
    // This hook sees keys before the focused control does; without Skip typing in the fields would
    // not work.
    event.Skip();
}

// ---- eyedropper --------------------------------------------------------------------------------

void CColourPopupXP::StartEyedropper() {
    if (m_picking) return;
    m_picking = true;
    // Keeps the deactivation and outside-press checks from closing the popup; EndPick clears it
    // again.
    m_closing = true;
    // The pick's pointer grab takes the activation away for a while: only a loss after the popup has
    // been active again counts as a switch to another window.
    m_wasActive = false;
    // EndPick uses this both to restore the colour and to see whether the pick changed anything.
    m_pickStartColor = GetSelectorColor();
    SetCursor(m_eyedropperCursor);
    if (!HasCapture()) CaptureMouse();
    // The pointer is followed by polling as well: while the pointer is grabbed, moves over other
    // windows do not always reach this window.
    m_lastPickPoint = wxPoint(-1, -1);
    // A tick comes about every 15 ms. PickAt returns early while the pointer stands still, and the
    // start value (-1, -1) lets the first real position through.
    m_pickTimer.Start(15);
}

void CColourPopupXP::PickAt(const wxPoint& screenPoint) {
    if (screenPoint == m_lastPickPoint) return;
    m_lastPickPoint = screenPoint;
    const wxPoint local = m_selector->ScreenToClient(screenPoint);
    CColorHsl colour;
    // Over the popup's own selector the colour is calculated from the position. Reading the screen
    // there could return the cross-hair, which moves along with the pointer.
    if (m_selector->IsOnColorArea(local)) {
        CColorHsl base = m_selector->GetColorHsl();
        base.SetLightness(0.5);
        colour = m_selector->ColorFromPoint(local.x, local.y, -1, base);
    } else {
        // The pixel under the pointer, read from the screen.
        wxBitmap pixel(1, 1, 24);
        {
            // The inner block ends the memory DC, which releases the bitmap before it is converted
            // to an image.
            wxScreenDC screen;
            wxMemoryDC memory(pixel);
            memory.Blit(0, 0, 1, 1, &screen, screenPoint.x, screenPoint.y);
        }
        const wxImage image = pixel.ConvertToImage();
        colour.SetRgb(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    }
    m_selector->SetColorHsl(colour, true);
    RefreshEdits(true);
    RefreshRect(m_previewRect);
}

void CColourPopupXP::EndPick(bool restore) {
    if (!m_picking) return;
    // Putting the starting colour back first makes the comparison below take a cancelled pick as
    // no change.
    if (restore) m_selector->SetColor(m_pickStartColor, true);
    m_pickTimer.Stop();
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
    m_picking = false;
    // Back to false in the normal case; it stays true when EndSelection is the caller.
    m_closing = m_ended;
    RefreshEdits(true);
    if (m_ended) return;
    // A new colour is accepted and closes the popup, with the eyedropper made hot so that
    // EndSelection reads the selector. Picking the same colour again leaves the popup open with no
    // item marked.
    if (GetSelectorColor() != m_pickStartColor) {
        SetHotItem(kItemEyedropper);
        EndSelection(true);
    } else {
        SetHotItem(kItemNone);
        RefreshRect(m_eyedropperRect);
        RefreshRect(m_previewRect);
    }
}

// ---- drawing -----------------------------------------------------------------------------------

void CColourPopupXP::DrawItem(wxDC& dc, int item) {
    const wxRect rect = GetItemRect(item);
    if (rect.IsEmpty()) return;
    const wxColour menu = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour menuHighlight = wxSystemSettings::GetColour(wxSYS_COLOUR_MENUHILIGHT);
    // Mixes about four fifths of the menu colour with one fifth of the highlight: a channel of 240
    // against 50 gives 203.
    const wxColour tint((menu.Red() * 207 + highlight.Red() * 48) / 256,
                        (menu.Green() * 207 + highlight.Green() * 48) / 256,
                        (menu.Blue() * 207 + highlight.Blue() * 48) / 256);
    const bool hot = item == m_hotItem;
    const bool current = item == m_currentItem;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(menu));
    dc.DrawRectangle(rect);
    if (hot || current) {
        dc.SetPen(wxPen(highlight));
        // An item that is both current and hot gets the hot colour.
        dc.SetBrush(wxBrush(hot ? menuHighlight : tint));
        dc.DrawRectangle(rect);
    }
    const wxColour textColour = wxSystemSettings::GetColour(hot ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_MENUTEXT);
    if (item == kItemAutomatic) {
        dc.SetTextForeground(textColour);
        dc.DrawLabel(m_defaultText, wxRect(rect).Deflate(5), wxALIGN_CENTER);
        return;
    }
    if (item == kItemEyedropper) {
        dc.DrawBitmap(m_eyedropperIcon, rect.x + (rect.width - m_eyedropperIcon.GetWidth()) / 2,
                      rect.y + (rect.height - m_eyedropperIcon.GetHeight()) / 2, true);
        return;
    }
    const COLORREF colour = item == kItemPreview ? GetSelectorColor() : PopupSwatchColour(History(), item);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(ColourFromRef(colour)));
    // The swatch is inset by 2 pixels so that the marking drawn behind it stays visible as a
    // border.
    dc.DrawRectangle(wxRect(rect).Deflate(2));
}

void CColourPopupXP::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
    dc.Clear();
    dc.SetFont(GetFont());
    for (int item = kItemEyedropper; item < kPopupItemCount; ++item)
        if (item != kItemNone) DrawItem(dc, item);
    // Separators under the top row and between the history and the standard colours, and a line
    // between the two panels.
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(wxPen(shadow));
    // Both lines fall into the gaps left by Layout2: with margin 2, cell 24 and the history at 33
    // they lie at y 31 and 107, while the standard colours start at 110.
    const int separator1 = m_eyedropperRect.GetBottom() + 1 + m_margin / 2;
    const int separator2 = m_historyTop + 3 * m_cell + m_margin;
    dc.DrawLine(m_margin, separator1, m_gridWidth - m_margin, separator1);
    dc.DrawLine(m_margin, separator2, m_gridWidth - m_margin, separator2);
    dc.DrawLine(m_gridWidth, m_margin, m_gridWidth, client.y - m_margin);
    // The popup's frame.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Drawn last with the separator pen still set; the transparent brush keeps it from covering
    // the contents.
    dc.DrawRectangle(0, 0, client.x, client.y);
}

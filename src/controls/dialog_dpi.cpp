/*
 * Stores a dialog's position under a section and entry, and passes later DPI changes to the
 * derived class. RestorePosition belongs before the first Show, which otherwise centres the dialog
 * on its parent; it also turns on the saving done at destruction.
 */
#include "controls/dialog_dpi.h"

#include "controls/dpi_support.h"
#include "controls/resizable_dialog.h"
#include "platform/registry.h"

CDialogDPI::CDialogDPI(int templateId, wxWindow* parent, const wxString& title, const wxSize& size,
                       long style)
    : wxDialog(parent, templateId, title, wxDefaultPosition, size, style) {
    Bind(wxEVT_DPI_CHANGED, &CDialogDPI::OnDpiChanged, this);
}

CDialogDPI::~CDialogDPI() {
    if (!m_positionSaved) SavePosition();
}

void CDialogDPI::RestorePosition(const std::string& section, const std::string& entry) {
    m_section = section;
    m_entry = entry;
    // Set before the stored text is parsed, so a dialog with no stored position yet still saves
    // one.
    m_positionSave = true;
    const auto xy = ParseIntList(GetProfileString(section, entry, ""), 2);
    if (!xy) return;
    const wxSize size = GetSize();
    const RECT r =
        RescueOnScreen({(*xy)[0], (*xy)[1], (*xy)[0] + size.x, (*xy)[1] + size.y}, MonitorWorkAreas());
    Move(r.left, r.top);
    m_placed = true;
}

bool CDialogDPI::Show(bool show) {
    if (show && !IsShown() && !m_placed) {
        m_placed = true;
        if (GetParent()) CentreOnParent();
    }
    return wxDialog::Show(show);
}

void CDialogDPI::SavePosition() {
    if (!m_positionSave) return;
    m_positionSaved = true;
    const wxPoint pos = GetPosition();
    WriteProfileString(m_section, m_entry, FormatPosition(pos.x, pos.y));
}

void CDialogDPI::OnDpiChanged(wxDPIChangedEvent& event) {
    event.Skip();
    DPI_PAIR next{event.GetNewDPI().x, event.GetNewDPI().y};
    if (next.x <= 0 || next.y <= 0) {
        const CDpiInfo dpi = WindowDpi(this);
        next = {dpi.m_dpiX, dpi.m_dpiY};
    }
    // With 96 recorded first, a change to 144 lays out again, while a repeated 144 does not.
    const bool changed = m_lastChangeDpi.IsSet() && next != m_lastChangeDpi;
    m_lastChangeDpi = next;
    if (changed) RelayoutForDpi();
}

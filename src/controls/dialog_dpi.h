// CDialogDPI: the base of the dialogs that are not resizable (about box, welcome screen, the save
// dialogs). It keeps the dialog's screen position in the settings store and tells the derived dialog when
// the window has moved to a monitor with another DPI, so that it can lay its controls out again.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "controls/logic/resizable_layout.h"

class wxDPIChangedEvent;

class CDialogDPI : public wxDialog {
public:
    // `templateId` becomes the window id.
    CDialogDPI(int templateId, wxWindow* parent, const wxString& title = wxString(),
               const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
    ~CDialogDPI() override;

    int ShowModal() override {
        m_ended = false;
        return wxDialog::ShowModal();
    }
    // An ending that arrives after the dialog has ended (a click or key queued behind an Escape) is none.
    void EndModal(int code) override {
        if (!IsModal()) return;
        m_ended = true;
        wxDialog::EndModal(code);
    }
    // True once the modal run has been ended: what a late command would still do is left undone.
    bool HasEnded() const { return m_ended; }

    // Keeps the position under section/entry from now on (written when the dialog goes away) and moves
    // the dialog, still hidden, to a stored "x,y" with its own size; anything else leaves it where it is.
    // A position no monitor shows any more comes back onto the nearest work area.
    void RestorePosition(const std::string& section, const std::string& entry);
    // Whether a stored position or PlaceAt has placed the dialog.
    bool IsPlaced() const { return m_placed; }
    // Moves the dialog, still hidden, to a place of its own choosing, which its first show keeps.
    void PlaceAt(const wxPoint& topLeft) {
        Move(topLeft);
        m_placed = true;
    }
    // Writes the position when saving is on; the destructor calls it once.
    void SavePosition();

    DPI_PAIR GetLastChangeDpi() const { return m_lastChangeDpi; }

    // The first show of a dialog that no stored position has placed centres it on its owner (without a
    // window manager nothing else would).
    bool Show(bool show = true) override;

protected:
    // Lays the dialog out again after a DPI change; the first change the dialog sees only records the DPI.
    virtual void RelayoutForDpi() {}

private:
    bool m_ended = false;
    void OnDpiChanged(wxDPIChangedEvent& event);

    DPI_PAIR m_lastChangeDpi;
    bool m_positionSave = false;
    bool m_positionSaved = false;
    bool m_placed = false;
    std::string m_section;
    std::string m_entry;
};

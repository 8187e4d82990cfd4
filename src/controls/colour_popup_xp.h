// CColourPopupXP: the colour popup. An undecorated modal window with an "Automatic" item, an
// eyedropper, 24 history swatches, 40 named standard swatches and a preview strip on the left, and on
// the right the colour field, an RGB/HSL mode button, three component edits, a hex edit and OK.
// The owner receives the preview colour while the hot item changes and the result when the popup ends;
// the last chosen colours and the edit mode are kept in the settings store.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/event.h>
#include <wx/timer.h>

#include "controls/logic/colour_popup_logic.h"
#include "imaging/color_hsl.h"

class CColorSelectorST;
class CEditEx;
class wxButton;
class wxStaticText;

// Messages of the popup to its owner and of the colour picker to its parent. The colour is the event's
// extra long (kColourInvalid: none); the id is the sender's control id (0 for the popup).
wxDECLARE_EVENT(EVT_COLOUR_SELCHANGE, wxCommandEvent);     // preview colour
wxDECLARE_EVENT(EVT_COLOUR_DROPDOWN, wxCommandEvent);      // the picker opened its popup
wxDECLARE_EVENT(EVT_COLOUR_CLOSEUP, wxCommandEvent);       // the picker's popup closed
wxDECLARE_EVENT(EVT_COLOUR_SELENDOK, wxCommandEvent);      // accepted colour
wxDECLARE_EVENT(EVT_COLOUR_SELENDCANCEL, wxCommandEvent);  // cancelled, initial colour

// Child ids.
enum {
    IDC_COLOUR_SELECTOR = 1000,
    IDC_COLOUR_MODE = 1001,
    IDC_COLOUR_COMPONENT1 = 1002,
    IDC_COLOUR_COMPONENT2 = 1003,
    IDC_COLOUR_COMPONENT3 = 1004,
    IDC_COLOUR_LETTER1 = 1005,
    IDC_COLOUR_LETTER2 = 1006,
    IDC_COLOUR_LETTER3 = 1007,
    IDC_COLOUR_HEX = 1008,
    IDC_COLOUR_HEX_LABEL = 1009,
};

class CColourPopupXP final : public wxDialog {
public:
    // Creates the popup at `pos` (screen), placed so that it stays on the owner's monitor; `ownerRect`
    // (screen) is the window it drops from (above which it goes when there is no room below).
    CColourPopupXP(const wxPoint& pos, COLORREF colour, COLORREF defaultColour, wxWindow* owner,
                   const wxString& defaultText, const wxString& moreColorsText, const wxString& historyText,
                   const std::string& registrySection, const wxRect& ownerRect = wxRect());
    ~CColourPopupXP() override;

    // Runs the popup modally; the chosen colour, or kColourInvalid when cancelled. The window is
    // destroyed either way (do not use the object afterwards).
    COLORREF RunModal();

    // Process-wide settings.
    static ColourHistory& History();
    static void SetDefaultSection(const std::string& section);
    static const std::string& GetDefaultSection();
    static wxString& MoreColorsText();
    static wxString& HistoryText();

    // State, for the owner and the tests.
    int GetHotItem() const { return m_hotItem; }
    int GetCurrentItem() const { return m_currentItem; }
    bool IsHslMode() const { return m_hslMode; }
    bool IsPicking() const { return m_picking; }
    COLORREF GetSelectorColor() const;
    CColorSelectorST* GetSelector() const { return m_selector; }
    wxRect GetItemRect(int item) const;
    void SetHotItem(int item);
    void MoveHotItem(PopupKey key);
    // Starts an eyedropper pick (as a left click on the eyedropper item does).
    void StartEyedropper();
    // Ends the selection with OK (the preview item made hot when nothing is) or cancelled.
    void EndSelection(bool ok);
    // A mouse press at `screenPoint` in another window of the program: outside the popup it cancels.
    void CancelOnPressOutside(const wxPoint& screenPoint);

private:
    void LoadSettings();
    void CreateChildren();
    void Layout2();
    void ApplyMode();
    void RefreshEdits(bool hex);
    void SelectorChanged();
    void OnComponentChanged(wxCommandEvent& event);
    void OnHexChanged(wxCommandEvent& event);
    void OnModeButton(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnSelector(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    int HitTest(const wxPoint& point) const;
    void DrawItem(wxDC& dc, int item);
    void SendToOwner(const wxEventType& type, COLORREF colour);
    void PickAt(const wxPoint& screenPoint);
    void EndPick(bool restore);
    wxString SwatchTip(int item) const;

    bool m_hslMode = false;
    bool m_picking = false;
    bool m_closing = false;
    bool m_ended = false;
    bool m_wasActive = false;  // the popup had the activation (so losing it is the user's doing)
    int m_hotItem = kItemNone;
    int m_currentItem = kItemNone;
    COLORREF m_initialColor = 0;
    COLORREF m_chosenColor = kColourInvalid;
    COLORREF m_defaultColor = 0;
    COLORREF m_pickStartColor = 0;
    wxString m_defaultText;
    wxString m_moreColorsText;
    wxString m_historyText;
    std::string m_section;
    wxWindow* m_owner = nullptr;
    int m_margin = 2;
    int m_cell = 24;
    int m_gridWidth = 0;
    wxPoint m_placement;
    wxPoint m_lastPickPoint;
    wxTimer m_pickTimer;
    wxRect m_previewRect;
    wxRect m_automaticRect;
    wxRect m_eyedropperRect;
    wxRect m_gridRect;
    int m_historyTop = 0;
    int m_standardTop = 0;
    wxBitmap m_eyedropperIcon;
    wxCursor m_eyedropperCursor;
    CColorSelectorST* m_selector = nullptr;
    wxButton* m_modeButton = nullptr;
    wxButton* m_okButton = nullptr;
    CEditEx* m_hexEdit = nullptr;
    CEditEx* m_components[3] = {};
    wxStaticText* m_letters[3] = {};
    wxStaticText* m_hexLabel = nullptr;
};

// The eyedropper picture (this project's own), `size` pixels square, and the cursor made from it with
// its hot spot at the tip.
wxBitmap EyedropperBitmap(int size);
wxCursor EyedropperCursor(int size);

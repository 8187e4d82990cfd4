// CGradientDialog: edits one colour gradient given and returned as a gradient text: its stops on the stop
// bar, the colour and location of the selected stop, angle, scale, colour count and the two noise
// values, with a live preview. Keeps the history of confirmed gradients and a set of stop presets in
// the settings store, both shown as rows of thumbnails, and saves the gradient as an image.
#pragma once

#include <functional>
#include <string>

#include "controls/logic/design_fields.h"
#include "controls/resizable_dialog.h"
#include "foundation/history_list.h"
#include "imaging/gradient_text.h"

class CButtonEx;
class CColorGradientBarST;
class CColourPickerXP;
class CEditEx;
class CImageAreaSelection;
class CImageListCtrl;
class CSplitterCtrl;
class CSvgDib;
class wxButton;
class wxScrollBar;
class wxScrollEvent;
class CDib;
class CSpinArrows;
class wxSpinEvent;
class wxWindow;

class CGradientDialog : public CResizableDialog {
public:
    enum {
        IDD = 304,
        IDC_PRESETS_GROUP = 1079,
        IDC_HISTORY = 1246,
        IDC_SPLITTER = 1263,
        IDC_PRESETS = 1247,
        IDC_ADD_PRESET = 1258,
        IDC_DELETE_PRESET = 1259,
        IDC_GRADIENT_GROUP = 1077,
        IDC_STOP_BAR = 1239,
        IDC_COLOR_CAPTION = 1241,
        IDC_COLOR = 1024,
        IDC_LOCATION_CAPTION = 1242,
        IDC_LOCATION = 1240,
        IDC_LOCATION_SPIN = 1270,
        IDC_LOCATION_UNIT = 1244,
        IDC_DELETE_STOP = 1243,
        IDC_PROPERTIES_GROUP = 1078,
        IDC_PREVIEW = 1256,
        IDC_SAVE_AS = 1115,
    };
    // Caption, scroll bar, edit, up-down control and unit label of the five values (unit 0: none).
    struct ValueIds {
        int caption, bar, edit, spin, unit;
    };
    static const ValueIds kValueIds[kGradValueCount];

    // `gradientText` may be empty.
    CGradientDialog(wxWindow* parent, const std::string& gradientText);
    ~CGradientDialog() override;

    bool OnInitDialog() override;
    void AfterDpiChange() override;

    // "Save As..." hands the rendered gradient to `saver`: the program's save-image dialog, starting at the
    // path and format index given (both become the user's choice); false when cancelled. Without a saver
    // the button is disabled.
    using ImageSaver = std::function<bool(std::string& path, int* filterIndex, CDib& image)>;
    void SetImageSaver(ImageSaver saver);

    // After OK: the full gradient text written at OK.
    const std::string& GetGradientText() const { return m_gradientText; }

    // The parts the window tests drive.
    CColorGradientBarST* GetStopBar() const { return m_bar; }
    CEditEx* GetValueEdit(int value) const { return m_edits[value]; }
    wxScrollBar* GetValueBar(int value) const { return m_bars[value]; }
    CEditEx* GetLocationEdit() const { return m_location; }
    CColourPickerXP* GetColourPicker() const { return m_colour; }
    CImageListCtrl* GetHistoryRow() const { return m_historyRow; }
    CImageListCtrl* GetPresetsRow() const { return m_presetsRow; }
    const CHistoryList& GetHistory() const { return m_history; }
    const CHistoryList& GetPresets() const { return m_presets; }
    CImageAreaSelection* GetPreview() const { return m_preview; }
    // A click on a value caption: puts the value's reset text into its edit.
    void ResetValue(int value);

protected:
    // Whether the Shift key is down when "X" is pressed (history instead of presets); tests override it.
    virtual bool IsShiftDown() const;

private:
    void FitTranslatedTexts();
    void CreateControls();
    void OnButton(wxCommandEvent& event);
    void OnEditChanged(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnColourChosen(wxCommandEvent& event);

    void RefreshStopControls();
    void UpdatePreview();
    void ReadValues(double& angle, double& scale, double& hue, double& light, int& colors) const;
    // Renders the stops and values into `dib` (its canvas of width x height).
    void RenderGradient(CSvgDib& dib, int width, int height, const std::vector<GradientStop>& stops, double angle,
                        double scale, double hue, double light, int colors) const;
    void RenderCurrent(CSvgDib& dib, int width, int height) const;
    void SetValueTexts(double angle, double scale, int colors, double hue, double light);
    void SyncScrollBar(int value);
    void SetScrollValue(int value, int position);
    void FillRow(CImageListCtrl* row, const CHistoryList& list);
    void FillRows();
    void ApplyHistoryEntry(int index);
    void ApplyPreset(int index);
    void AddPreset();
    void DeleteEntry();
    void SaveAs();
    void UpdateIcons();
    // Shows the history strip and its splitter only while the history holds a gradient; without them
    // the presets grid and its buttons take their room.
    void ShowHistoryStrip();

    std::string m_gradientText;
    CHistoryList m_history;
    CHistoryList m_presets;
    std::string m_saveFileName;
    int m_saveFormat = 0;
    ImageSaver m_saver;

    CImageListCtrl* m_historyRow = nullptr;
    CSplitterCtrl* m_splitter = nullptr;
    CImageListCtrl* m_presetsRow = nullptr;
    CButtonEx* m_addPreset = nullptr;
    CButtonEx* m_deletePreset = nullptr;
    CColorGradientBarST* m_bar = nullptr;
    CColourPickerXP* m_colour = nullptr;
    CEditEx* m_location = nullptr;
    CSpinArrows* m_locationSpin = nullptr;
    wxButton* m_deleteStop = nullptr;
    CEditEx* m_edits[kGradValueCount] = {};
    wxScrollBar* m_bars[kGradValueCount] = {};
    CSpinArrows* m_spins[kGradValueCount] = {};
    int m_scrollPos[kGradValueCount] = {};
    CImageAreaSelection* m_preview = nullptr;
    bool m_ready = false;  // controls filled; change notices before that are ignored
    bool m_historyShown = true;
};

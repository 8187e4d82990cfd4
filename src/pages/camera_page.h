// CCameraPage: the Model page (tab "Camera"): the camera's horizontal and vertical rotation, the zoom,
// the focus blur and shift, and perspective or orthographic projection with the perspective's strength.
// Each value has a caption (a click resets it), a scroll bar and a label. The page also owns the zoom
// operation of the main window's zoom commands and mouse wheel, which remembers the zoom for the next
// start ("Default zoom"). Named presets keep the values in the settings section "Camera".
#pragma once

#include <string>

#include "pages/project_page_bar.h"
#include "pages/side_page.h"

class CXGroupBox;
class wxButton;
class wxChoice;
class wxGenericStaticText;
class wxScrollEvent;
class wxStaticText;

class CCameraPage : public CSidePage {
public:
    static constexpr int kRows = 6;
    static constexpr int kProjectionList = 1203;
    static constexpr int kPresetList = 1107;
    static constexpr int kPresetSave = 1108;
    static constexpr int kPresetDelete = 1109;

    CCameraPage(wxWindow* parent, CStaticGLView& view);

    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;

    // absolute: the zoom becomes value; otherwise the current zoom taken to the nearest integer plus
    // value. Applied through the preview control as an interactive change and kept as "Default zoom";
    // updateScroll moves the Zoom bar too.
    void SetZoom(int value, bool absolute, bool updateScroll);

    void ApplyCameraPreset(const std::string& name);
    // False (and nothing written) when a render computing the shadow texture could not be stopped.
    bool SaveCameraPreset(const std::string& name);

    // A click on the caption of row `row` (0 horizontal rotation ... 5 perspective).
    void ResetValue(int row);
    void SetProjection(int mode);

    const CPageBar& GetBar(int row) const { return m_bars[row]; }
    wxStaticText* GetLabel(int row) const { return m_labels[row]; }
    wxGenericStaticText* GetCaption(int row) const { return m_captions[row]; }
    wxChoice* GetProjectionList() const { return m_projection; }
    wxChoice* GetPresetList() const { return m_presetList; }
    wxButton* GetDeleteButton() const { return m_deleteButton; }

private:
    bool OnInitDialog() override;
    void CreateControls();
    double SceneValue(int row) const;
    void ApplyBar(int row, int position);
    void ClearPresetSelection();
    void EnablePerspective();

    void OnScroll(wxScrollEvent& event);

    wxGenericStaticText* m_captions[kRows] = {};
    CPageBar m_bars[kRows];
    wxStaticText* m_labels[kRows] = {};
    CXGroupBox* m_groups[3] = {};
    wxChoice* m_projection = nullptr;
    wxChoice* m_presetList = nullptr;
    wxButton* m_saveButton = nullptr;
    wxButton* m_deleteButton = nullptr;
};

// CCameraPage: the Model page (tab "Camera"): the camera's horizontal and vertical rotation, the zoom,
// the focus blur and shift, and perspective or orthographic projection with the perspective's strength.
// Each value has a caption (a click resets it), a scroll bar and a label. The page also owns the zoom
// operation of the main window's zoom commands and mouse wheel, which remembers the zoom for the next
// start ("Default zoom"). Named presets keep the values in the settings section "Camera".
#pragma once

#include <string>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CXGroupBox;
class wxChoice;

class CCameraPage : public CSidePage {
public:
    static constexpr int kRows = 6;
    static constexpr int kProjectionList = 1203;

    // kBuildLater leaves the page empty until Build().
    CCameraPage(wxWindow* parent, CStaticGLView& view, EBuild build = kBuildNow);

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

    CPageScrollBar* GetBar(int row) const { return m_bars[row]; }
    wxStaticText* GetLabel(int row) const { return m_labels[row]; }
    CResetCaption* GetCaption(int row) const { return m_captions[row]; }
    wxChoice* GetProjectionList() const { return m_projection; }

private:
    bool OnInitDialog() override;
    void CreatePageControls() override;
    void CreateControls();
    void FitCaptions();
    double SceneValue(int row) const;
    void ApplyBar(int row, int position);
    void EnablePerspective();

    void OnScroll(int row, ScrollCode code, int oldPos, int newPos);

    CResetCaption* m_captions[kRows] = {};
    CPageScrollBar* m_bars[kRows] = {};
    wxStaticText* m_labels[kRows] = {};
    CXGroupBox* m_groups[2] = {};
    wxChoice* m_projection = nullptr;
};

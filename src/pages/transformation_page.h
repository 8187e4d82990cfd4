// CTransformationPage: the Transformation page: the width, height and depth factors, the three rotation
// angles and the position of the current object, each with a caption (a click resets the value), a scroll
// bar and a field for a typed number, which is applied 600 ms after the last keystroke. Named presets
// keep the values in the settings section "Transformation".
#pragma once

#include <string>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CEditEx;
class CXGroupBox;

// Widens a column of value captions to the longest text (a translation, a large font), moving the bars'
// left edges to make room.
void FitCaptionColumn(CResizableLayout& layout, CResetCaption* const* captions, CPageScrollBar* const* bars,
                      int count);

class CTransformationPage : public CSidePage {
public:
    static constexpr int kTimerApply = 266;
    static constexpr int kRows = 9;

    // kBuildLater leaves the page empty until Build().
    CTransformationPage(wxWindow* parent, CStaticGLView& view, EBuild build = kBuildNow);
    ~CTransformationPage() override;

    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;
    void UpdateValueEdits();

    void ApplyTransformationPreset(const std::string& name);
    // False when nothing could be written.
    bool SaveTransformationPreset(const std::string& name);

    // A click on the caption of row `row` (0 width ... 8 Z).
    void ResetValue(int row);
    // The apply timer's work (the timer calls it; tests may too).
    void OnApplyTimer();
    bool IsApplyPending() const { return m_timer.IsRunning(); }

    CEditEx* GetField(int row) const { return m_fields[row]; }
    CPageScrollBar* GetBar(int row) const { return m_bars[row]; }
    CResetCaption* GetCaption(int row) const { return m_captions[row]; }

private:
    bool OnInitDialog() override;
    void CreatePageControls() override;
    void CreateControls();
    void FitCaptions();
    double SceneValue(int row) const;
    void SetSceneValue(int row, double value, int interactive);
    int RowOf(const wxObject* control) const;
    bool ApplyTypedValues();

    void OnScroll(int row, ScrollCode code, int oldPos, int newPos);
    void OnFieldText(wxCommandEvent& event);

    CResetCaption* m_captions[kRows] = {};
    CPageScrollBar* m_bars[kRows] = {};
    CEditEx* m_fields[kRows] = {};
    CXGroupBox* m_groups[3] = {};
    CApplyTimer m_timer;
    // The last accepted scale percentages typed for width, height and depth.
    double m_typedScale[3] = {0, 0, 0};
};

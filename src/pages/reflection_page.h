// CReflectionPage: the Reflection page: whether the floor reflection is shown, its intensity, opacity and
// blur, with named presets. The values live in the scene; the page changes them through the preview
// control's setters.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CXGroupBox;
class wxButton;

class CReflectionPage : public CSidePage {
public:
    static constexpr int IDC_SHOW_REFLECTION = 1021;
    static constexpr int IDC_SETTINGS_GROUP = 1077;
    enum Row { kIntensity, kOpacity, kBlur, kRowCount };

    // kBuildLater leaves the page empty until Build().
    CReflectionPage(wxWindow* parent, CStaticGLView& view, EBuild build = kBuildNow);

    bool OnInitDialog() override;
    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;
    void ShowReflection(int on, int interactive);

    void ApplyReflectionPreset(const std::string& name);
    bool SaveReflectionPreset(const std::string& name);

    SValueRow& GetRow(Row row) { return m_rows[row]; }
    wxButton* GetShowButton() const { return m_show; }

private:
    void CreatePageControls() override;
    void CreateControls();
    std::vector<SValueRow*> Rows();
    void OnScroll(int index, ScrollCode code, int oldPos, int newPos);
    void SetRowValue(int index, float value, int interactive);
    void WriteLabel(int index);
    float SceneValue(int index) const;

    std::array<SValueRow, kRowCount> m_rows;
    wxButton* m_show = nullptr;
    CXGroupBox* m_group = nullptr;
};

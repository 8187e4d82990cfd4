// CLightPage: the Light page: the two movable lights of the scene, the ambient light and whether the
// lights keep their place relative to the viewer, with named presets. It holds no values of its own: it
// shows the scene's and changes them through the preview control's setters.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CXGroupBox;
class wxButton;
class wxCheckBox;

class CLightPage : public CSidePage {
public:
    static constexpr int IDC_COMMON_GROUP = 1078;
    static constexpr int IDC_LIGHT1_GROUP = 1077;
    static constexpr int IDC_LIGHT2_GROUP = 1023;
    static constexpr int IDC_LIGHTS_FIXED = 1299;
    static constexpr int IDC_USE_LIGHT1 = 1053;
    static constexpr int IDC_USE_LIGHT2 = 1060;
    // The rows in the page's order: ambient, then per light horizontal, vertical, distance, intensity.
    enum Row { kAmbient, kAngle1, kAngle2, kDistance, kIntensity };

    // kBuildLater leaves the page empty until Build().
    CLightPage(wxWindow* parent, CStaticGLView& view, EBuild build = kBuildNow);

    bool OnInitDialog() override;
    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;
    // Switches a light (0 or 1) on or off through the preview control and shows it on the page.
    void UseLight(int light, int on, int interactive);

    void ApplyLightPreset(const std::string& name);
    bool SaveLightPreset(const std::string& name);

    // The row of a value: light -1 for the ambient row, else 0 or 1 with kAngle1 .. kIntensity.
    SValueRow& GetRow(int light, Row row);
    wxCheckBox* GetFixedBox() const { return m_fixed; }
    wxButton* GetLightButton(int light) const { return m_useButtons[light == 0 ? 0 : 1]; }

private:
    void CreatePageControls() override;
    void ArrangeLayout(bool redraw) override;
    void CreateControls();
    std::vector<SValueRow*> Rows();
    void OnScroll(int index, ScrollCode code, int oldPos, int newPos);
    void ApplyRowValue(int index, int pos);
    void WriteLabel(int index);
    void OnCaption(wxCommandEvent& event);
    void OnLightButton(int light);
    void OnFixedBox();
    void WrapFixedText();
    wxString FixedTextFor(int boxWidth) const;

    // 0 ambient, 1..4 light 1, 5..8 light 2.
    std::array<SValueRow, 9> m_rows;
    wxCheckBox* m_fixed = nullptr;
    // The width of the check box its text was last broken for, and the page's width then.
    int m_fixedWrapWidth = 0;
    int m_fixedWrapPageWidth = 0;
    std::array<wxButton*, 2> m_useButtons{};
    std::array<CXGroupBox*, 3> m_groups{};
};

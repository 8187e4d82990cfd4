// CShadowPage: the Shadow page: whether the floor shadow is shown, its type, the direction and elevation
// of the light that casts it, its intensity, opacity and blur, and the two angles of the "Multiple" and
// "Soft" types, with named presets. The values live in the scene; the page changes them through the
// preview control's setters.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CXGroupBox;
class wxButton;
class wxChoice;

class CShadowPage : public CSidePage {
public:
    static constexpr int IDC_SHOW_SHADOW = 1006;
    static constexpr int IDC_SETTINGS_GROUP = 1077;
    static constexpr int IDC_TYPE_CAPTION = 1099;
    static constexpr int IDC_TYPE = 1233;
    enum Row { kDirection, kLength, kIntensity, kOpacity, kBlur, kAngle1, kAngle2, kRowCount };

    // kBuildLater leaves the page empty until Build().
    CShadowPage(wxWindow* parent, CStaticGLView& view, EBuild build = kBuildNow);

    bool OnInitDialog() override;
    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;
    // Shows or hides the shadow (type code 1..4 when shown) and enables the controls to match.
    void ShowShadow(int on, int type, int interactive);

    void ApplyShadowPreset(const std::string& name);
    bool SaveShadowPreset(const std::string& name);

    SValueRow& GetRow(Row row) { return m_rows[row]; }
    wxButton* GetShowButton() const { return m_show; }
    wxChoice* GetTypeList() const { return m_type; }

private:
    void CreatePageControls() override;
    void CreateControls();
    std::vector<SValueRow*> Rows();
    void OnScroll(int index, ScrollCode code, int oldPos, int newPos);
    void SetRowValue(int index, float value, int interactive);
    void WriteLabel(int index, bool afterScroll);
    void OnCaption(int index);
    void OnShowButton();
    void OnTypeChange();
    void FillTypeList();

    std::array<SValueRow, kRowCount> m_rows;
    wxButton* m_show = nullptr;
    wxWindow* m_typeCaption = nullptr;
    wxChoice* m_type = nullptr;
    CXGroupBox* m_group = nullptr;
    int m_typeIndex = 0;
};

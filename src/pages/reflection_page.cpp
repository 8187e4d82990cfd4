/*
 * Edits three reflection values and an on/off state, reading them back from the scene whenever
 * they are needed. A drag, a caption click or a preset sends its value through SetRowValue to the
 * view, and the labels are then written from SceneValue. UpdateControls does this refresh for the
 * whole page and restores the button text and the enabled state through ShowReflection. User
 * changes pass interactive 1 and drop the preset selection; refreshes and presets pass 0.
 */
#include "pages/reflection_page.h"

#include <wx/button.h>

#include <vector>

#include "controls/dpi_support.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

constexpr int kPageWidth = 310;
// Bars run over whole percents while the scene holds fractions, so position 35 stands for 0.35.
const SBarScale kPercentScale{0, 100, 100.0, 0, 1, false};

// One row of the page: its control ids, its English caption, the scene value a caption click
// restores, and the name its value has in a stored preset. That name can differ from the caption,
// as "Depth blur" does for Blur.
struct SReflectionRowDef {
    int caption, bar, label;
    const char* text;
    float reset;
    const char* presetValue;
};

// Indexed by the Row enum, so the entries must stay in its order.
const SReflectionRowDef kRowDefs[CReflectionPage::kRowCount] = {
    {1015, 1011, 1150, "Intensity", 0.1f, "Intensity"},
    {1014, 1010, 1152, "Opacity", 0.5f, "Opacity"},
    {1016, 1017, 1153, "Blur", 0.0f, "Depth blur"},
};

}  // namespace

CReflectionPage::CReflectionPage(wxWindow* parent, CStaticGLView& view, EBuild build)
    : CSidePage(res::IDD_REFLECTION_PAGE, parent, view, "Reflection") {
    // Called here and not in the base constructor because it may call the virtual
    // CreatePageControls, which reaches this class only once the base part is constructed.
    CreateNowOrLater(build);
}

void CReflectionPage::CreatePageControls() {
    // The controls must exist first: OnInitDialog uses the group, the rows and the preset box
    // through their pointers.
    CreateControls();
    OnInitDialog();
}

void CReflectionPage::CreateControls() {
    SetSize(ScaleX(this, kPageWidth), ScaleY(this, 196));
    CreatePresetBox(
        "Reflection", "Reflection Presets", wxRect(4, 2, kPageWidth - 8, 60),
        [this](const std::string& name) { ApplyReflectionPreset(name); },
        [this](const std::string& name) { return SaveReflectionPreset(name); });
    m_show = new wxButton(this, IDC_SHOW_REFLECTION, "Show Reflection", wxPoint(ScaleX(this, 14), ScaleY(this, 70)),
                          wxSize(ScaleX(this, 150), ScaleY(this, 28)));
    m_show->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The new state is the opposite of the scene's, not of the button text, so the two cannot
        // drift apart.
        ShowReflection(m_view.GetScene().GetReflectionEnabled() ? 0 : 1, 1);
        ClearPresetSelection();
    });
    m_group = new CXGroupBox(this, IDC_SETTINGS_GROUP, "", wxPoint(ScaleX(this, 4), ScaleY(this, 102)),
                             wxSize(ScaleX(this, kPageWidth - 8), ScaleY(this, 90)));
    for (int i = 0; i < kRowCount; ++i) {
        const SReflectionRowDef& d = kRowDefs[i];
        m_rows[i] = MakeValueRow(this, 120 + i * 24, kPageWidth, d.caption, d.bar, d.label, d.text, true, kPercentScale);
        // The row index is captured by value, since the handler runs long after the loop has
        // ended.
        m_rows[i].bar->SetHandler([this, i](CPageScrollBar&, ScrollCode code, int oldPos, int newPos) {
            OnScroll(i, code, oldPos, newPos);
        });
        m_rows[i].caption->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            SetRowValue(i, kRowDefs[i].reset, 1);
            UpdateControls(1);
        });
    }
}

std::vector<SValueRow*> CReflectionPage::Rows() {
    std::vector<SValueRow*> rows;
    for (SValueRow& r : m_rows) rows.push_back(&r);
    return rows;
}

bool CReflectionPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    // The group box is a sibling of the controls it frames, so it goes to the bottom of the
    // stacking order to keep from covering them.
    m_group->Lower();
    AddAnchor(m_group, TOP_LEFT, ANCHOR{100, 0});
    AnchorValueRows(Rows());
    m_presets->AddAnchors(*this);
    m_presets->GetGroup()->Lower();
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    m_presets->Fill();
    return true;
}

void CReflectionPage::ApplyLanguage() {
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    // The button has one text for each state, so it is set again from the scene after the
    // translation.
    ShowReflection(m_view.GetScene().GetReflectionEnabled(), 0);
    if (m_presets) m_presets->FitButtons(*this);
    // The width is fitted to both texts, so toggling between them needs no new layout.
    FitButtonToTexts(*this, m_show,
                     {wxString::FromUTF8(g_Language.TranslateText(m_section, "show", "Show Reflection")),
                      wxString::FromUTF8(g_Language.TranslateText(m_section, "hide", "Hide Reflection"))});
}

float CReflectionPage::SceneValue(int index) const {
    const CPellanorView& scene = m_view.GetScene();
    switch (index) {
        case kIntensity: return scene.GetReflectionIntensity();
        case kOpacity: return scene.GetReflectionOpacity();
        default: return scene.GetReflectionBlur();
    }
}

void CReflectionPage::SetRowValue(int index, float value, int interactive) {
    switch (index) {
        case kIntensity: m_view.SetReflectionIntensity(value, interactive); break;
        case kOpacity: m_view.SetReflectionOpacity(value, interactive); break;
        default: m_view.SetReflectionBlur(value, interactive); break;
    }
}

void CReflectionPage::WriteLabel(int index) {
    SetTextIfChanged(m_rows[index].label, wxString::Format("%d", TruncTolerant(SceneValue(index) * 100.0)));
}

void CReflectionPage::OnScroll(int index, ScrollCode code, int oldPos, int newPos) {
    // Quick previews during the drag keep the reflection.
    if (!BeginBarScroll(code, oldPos, newPos, CStaticGLView::kDragReflectionSlider)) return;
    // The value is computed from the position SetPos returns, not from the requested one, so the
    // scene follows the bar.
    const int pos = m_rows[index].bar->SetPos(newPos);
    SetRowValue(index, static_cast<float>(kPercentScale.ValueFromPos(pos)), 1);
    WriteLabel(index);
    ClearPresetSelection();
}

int CReflectionPage::UpdateControls(int clearPreset) {
    // Before Build() the bars and the button are still null, so there is nothing to refresh.
    if (!IsBuilt()) return 1;
    CSidePage::UpdateControls(clearPreset);
    for (int i = 0; i < kRowCount; ++i) {
        m_rows[i].bar->SetPos(kPercentScale.PosFromValue(SceneValue(i)));
        WriteLabel(i);
    }
    ShowReflection(m_view.GetScene().GetReflectionEnabled(), 0);
    if (clearPreset) ClearPresetSelection();
    return 1;
}

// Sets the scene's state first, then the button text, which names the action a click would take,
// and last the rows, which can be used only while the reflection is shown.
void CReflectionPage::ShowReflection(int on, int interactive) {
    m_view.SetReflectionEnabled(on, interactive);
    SetTextIfChanged(m_show, wxString::FromUTF8(g_Language.TranslateText(
                                 m_section, on ? "hide" : "show", on ? "Hide Reflection" : "Show Reflection")));
    for (SValueRow& r : m_rows) {
        r.bar->Enable(on != 0);
        r.caption->Enable(on != 0);
    }
}

void CReflectionPage::ApplyReflectionPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    BeginPresetApply();
    for (int i : {kOpacity, kIntensity, kBlur}) {
        // A missing entry falls back to the scene's own value, cut to a whole percent: 0.456
        // becomes 45 and is set as 0.45.
        const int stored = GetProfileInt(key, kRowDefs[i].presetValue, TruncTolerant(SceneValue(i) * 100.0));
        SetRowValue(i, stored / 100.0f, 0);
    }
    // A preset holds no on/off state: applying one shows the reflection.
    m_view.SetReflectionEnabled(1, 0);
    EndPresetApply();
    // Passing 0 keeps the name of the preset just applied selected.
    UpdateControls(0);
    m_view.RequestRender(0);
}

bool CReflectionPage::SaveReflectionPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    // Every value is written; the preset counts as saved only when all of them were.
    bool written = true;
    for (int i : {kOpacity, kIntensity, kBlur})
        written &= WriteProfileInt(key, kRowDefs[i].presetValue, TruncTolerant(SceneValue(i) * 100.0));
    return written;
}

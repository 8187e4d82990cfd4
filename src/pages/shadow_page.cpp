/*
 * Edits the shadow's seven values, its type and its on/off state, converting between scene units
 * and the numbers on the bars, in the labels and in presets. User input goes through SetRowValue
 * or ShowShadow to the view, and UpdateControls brings the page back in line with the scene. The
 * type list is zero-based while the scene's type codes start at 1, and code 0 is used for a hidden
 * shadow, so each crossing adds or subtracts 1. Presets are read in two formats and written in the
 * newer one.
 */
#include "pages/shadow_page.h"

#include <wx/button.h>
#include <wx/choice.h>

#include <vector>

#include "controls/dpi_support.h"
#include "controls/logic/number_text.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "foundation/string_conversions.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

constexpr int kPageWidth = 310;

// One row of the page. The scale turns bar positions into scene values, and reset is a scene value
// too: the Direction reset of 270 shows as 180 degrees.
struct SShadowRowDef {
    int caption, bar, label;
    const char* text;
    SBarScale scale;
    float reset;
};

// Direction: the scene holds 90..450, the bar and label show 0..360.
const SShadowRowDef kRowDefs[CShadowPage::kRowCount] = {
    {1012, 1008, 1147, "Direction", {0, 360, 1.0, 90, 1, false}, 270.0f},
    {1013, 1009, 1149, "Length", {40, 90, 1.0, 0, 1, false}, 60.0f},
    {1015, 1011, 1150, "Intensity", {1, 100, 100.0, 0, 1, false}, 0.5f},
    {1014, 1010, 1152, "Opacity", {5, 100, 100.0, 0, 1, false}, 0.6f},
    {1016, 1017, 1153, "Blur", {5, 100, 5.0, 0, 1, false}, 3.0f},
    {1019, 1018, 1148, "Angle 1", {0, 180, 1.0, 0, 1, false}, 45.0f},
    {1021, 1020, 1151, "Angle 2", {0, 90, 1.0, 0, 1, false}, 30.0f},
};

// In order of type code: index 0 is type 1 and index 3 is type 4.
const char* const kTypeNames[4] = {"Shape", "Linear", "Multiple", "Soft"};

// Returns UTF-8 text, which WriteLabel converts together with the number before it.
std::string DegreeSign() {
    return g_DegreeSign.empty() ? std::string("\xC2\xB0") : g_DegreeSign;
}

// Direction and Length are the two components of one shadow angle, and the last two rows are the
// two components of the depth blur. SetRowValue has to use the same mapping, or a row would show
// one value and change another.
float SceneValue(const CPellanorView& scene, int index) {
    switch (index) {
        case CShadowPage::kDirection: return scene.GetShadowAngle(0);
        case CShadowPage::kLength: return scene.GetShadowAngle(1);
        case CShadowPage::kIntensity: return scene.GetShadowIntensity();
        case CShadowPage::kOpacity: return scene.GetShadowOpacity();
        case CShadowPage::kBlur: return scene.GetShadowBlur();
        case CShadowPage::kAngle1: return scene.GetShadowDepthBlur(0);
        default: return scene.GetShadowDepthBlur(1);
    }
}

// A preset's decimal text (a decimal point whatever the locale); text that is no number reads as 0.
double ReadNumber(const std::string& text) {
    return ReadDoubleText(text);
}

}  // namespace

CShadowPage::CShadowPage(wxWindow* parent, CStaticGLView& view, EBuild build)
    : CSidePage(res::IDD_SHADOW_PAGE, parent, view, "Shadow") {
    // Must run in this constructor: a virtual call made from the base constructor would not reach
    // this class's CreatePageControls.
    CreateNowOrLater(build);
}

void CShadowPage::CreatePageControls() {
    // OnInitDialog anchors and translates what CreateControls makes, so the order is fixed.
    CreateControls();
    OnInitDialog();
}

void CShadowPage::CreateControls() {
    SetSize(ScaleX(this, kPageWidth), ScaleY(this, 330));
    CreatePresetBox(
        "Shadow", "Shadow Presets", wxRect(4, 2, kPageWidth - 8, 60),
        [this](const std::string& name) { ApplyShadowPreset(name); },
        [this](const std::string& name) { return SaveShadowPreset(name); });
    m_show = new wxButton(this, IDC_SHOW_SHADOW, "Show Shadow", wxPoint(ScaleX(this, 14), ScaleY(this, 70)),
                          wxSize(ScaleX(this, 150), ScaleY(this, 28)));
    m_show->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowButton(); });
    m_group = new CXGroupBox(this, IDC_SETTINGS_GROUP, "", wxPoint(ScaleX(this, 4), ScaleY(this, 102)),
                             wxSize(ScaleX(this, kPageWidth - 8), ScaleY(this, 222)));
    // The caption is one text line high and is centred on the 28-unit height given to the list
    // beside it.
    const int textH = GetCharHeight() + ScaleY(this, 2);
    m_typeCaption = new wxStaticText(this, IDC_TYPE_CAPTION, "Type",
                                     wxPoint(ScaleX(this, 16), ScaleY(this, 120) + (ScaleY(this, 28) - textH) / 2),
                                     wxSize(ScaleX(this, 100), textH), wxST_NO_AUTORESIZE);
    m_type = new wxChoice(this, IDC_TYPE, wxPoint(ScaleX(this, 124), ScaleY(this, 120)),
                          wxSize(ScaleX(this, kPageWidth - 16 - 124), ScaleY(this, 28)));
    FillTypeList();
    m_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChange(); });
    // Rows start at 154 and are 24 apart, so the seventh begins at 298, inside the group box that
    // ends at 324.
    for (int i = 0; i < kRowCount; ++i) {
        const SShadowRowDef& d = kRowDefs[i];
        m_rows[i] = MakeValueRow(this, 154 + i * 24, kPageWidth, d.caption, d.bar, d.label, d.text, true, d.scale);
        m_rows[i].bar->SetHandler([this, i](CPageScrollBar&, ScrollCode code, int oldPos, int newPos) {
            OnScroll(i, code, oldPos, newPos);
        });
        m_rows[i].caption->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnCaption(i); });
    }
}

// Refills the list in the current language and keeps the selection. It runs at creation, after
// initialisation and on each language change.
void CShadowPage::FillTypeList() {
    std::vector<std::string> items;
    GetControlStringList(g_Language, m_section, m_type, items);
    // The index in the list is the type code less 1, so a translation with more or fewer than four
    // entries is replaced as a whole by the English names.
    if (items.size() != 4) items.assign(std::begin(kTypeNames), std::end(kTypeNames));
    // Read before Clear(), which drops the selection. On the first call nothing is selected and
    // m_typeIndex is used instead.
    const int sel = m_type->GetSelection();
    m_type->Clear();
    for (const std::string& item : items) m_type->Append(wxString::FromUTF8(item));
    m_type->SetSelection(sel == wxNOT_FOUND ? m_typeIndex : sel);
}

std::vector<SValueRow*> CShadowPage::Rows() {
    std::vector<SValueRow*> rows;
    for (SValueRow& r : m_rows) rows.push_back(&r);
    return rows;
}

bool CShadowPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    // The frame goes behind its sibling controls so that it does not cover them.
    m_group->Lower();
    m_presets->AddAnchors(*this);
    m_presets->GetGroup()->Lower();
    AddAnchor(m_group, TOP_LEFT, ANCHOR{100, 0});
    AddAnchor(m_type, TOP_LEFT, ANCHOR{100, 0});
    AnchorValueRows(Rows());
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    FillTypeList();
    m_presets->Fill();
    return true;
}

void CShadowPage::ApplyLanguage() {
    // A page without controls yet only records the request; Build() calls this method again after
    // creating them.
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    FillTypeList();
    // Rewrites the labels and the state-dependent button text after the translation. The 0 keeps
    // the chosen preset selected.
    UpdateControls(0);
    const CPellanorView& scene = m_view.GetScene();
    ShowShadow(scene.GetShadowEnabled(), scene.GetShadowType(), 0);
    if (m_presets) m_presets->FitButtons(*this);
    // Measured for both texts, so the button does not have to change its width when the shadow is
    // toggled.
    FitButtonToTexts(*this, m_show,
                     {wxString::FromUTF8(g_Language.TranslateText(m_section, "show", "Show Shadow")),
                      wxString::FromUTF8(g_Language.TranslateText(m_section, "hide", "Hide Shadow"))});
}

// Writes a row's value in the units of its bar. A scene direction of 270 reads 180 degrees, an
// opacity of 0.6 reads 60, and a blur of 3.0 reads 15.
void CShadowPage::WriteLabel(int index, bool afterScroll) {
    const CPellanorView& scene = m_view.GetScene();
    const double v = SceneValue(scene, index);
    std::string text;
    switch (index) {
        case kDirection: text = std::to_string(TruncTolerant(v) - 90) + DegreeSign(); break;
        case kLength: text = std::to_string(TruncTolerant(v)) + DegreeSign(); break;
        case kIntensity:
        // Adding 0.5 before the cut rounds to the nearest percent: 0.456 gives 46.1 and shows 46.
        case kOpacity: text = std::to_string(TruncTolerant(v * 100.0 + 0.5)); break;
        case kBlur: text = std::to_string(TruncTolerant(v * 5.0)); break;
        default:
            // The angles show the bar's position after a scroll, the scene's value after a refresh.
            text = std::to_string(afterScroll ? m_rows[index].bar->GetPos() : TruncTolerant(v)) + DegreeSign();
            break;
    }
    SetTextIfChanged(m_rows[index].label, wxString::FromUTF8(text));
}

void CShadowPage::SetRowValue(int index, float value, int interactive) {
    switch (index) {
        case kDirection: m_view.SetShadowAngle(0, value, interactive); break;
        case kLength: m_view.SetShadowAngle(1, value, interactive); break;
        case kIntensity: m_view.SetShadowIntensity(value, interactive); break;
        case kOpacity: m_view.SetShadowOpacity(value, interactive); break;
        case kBlur: m_view.SetShadowBlur(value, interactive); break;
        case kAngle1: m_view.SetShadowDepthBlur(0, value, interactive); break;
        default: m_view.SetShadowDepthBlur(1, value, interactive); break;
    }
}

void CShadowPage::OnScroll(int index, ScrollCode code, int oldPos, int newPos) {
    // The shadow is recomputed while the thumb moves.
    if (!BeginBarScroll(code, oldPos, newPos, CStaticGLView::kDragShadowSlider)) return;
    const int pos = m_rows[index].bar->SetPos(newPos);
    // The row's scale undoes the offset and the factor: Direction position 180 becomes 270, and
    // Blur position 15 becomes 3.0.
    SetRowValue(index, static_cast<float>(m_rows[index].scale.ValueFromPos(pos)), 1);
    WriteLabel(index, true);
    ClearPresetSelection();
}

int CShadowPage::UpdateControls(int clearPreset) {
    // The row and list pointers are null until the page is built.
    if (!IsBuilt()) return 1;
    CSidePage::UpdateControls(clearPreset);
    const CPellanorView& scene = m_view.GetScene();
    for (int i = 0; i < kRowCount; ++i) {
        const double v = SceneValue(scene, i);
        // Opacity puts its bar at the rounded value, as its label shows it.
        const int pos = i == kOpacity ? TruncTolerant(v * 100.0 + 0.5) : m_rows[i].scale.PosFromValue(v);
        m_rows[i].bar->SetPos(pos);
        WriteLabel(i, false);
    }
    // Type codes 1..4 become indexes 0..3. With any other code the list keeps the selection it
    // has.
    m_typeIndex = scene.GetShadowType() - 1;
    if (m_typeIndex >= 0 && m_typeIndex < 4) m_type->SetSelection(m_typeIndex);
    ShowShadow(scene.GetShadowEnabled(), scene.GetShadowType(), 0);
    if (clearPreset) ClearPresetSelection();
    return 1;
}

// Brings the button, the view and the enabled state of the controls in line with one on/off state
// and type. The button text names what the next click does, so a shown shadow gets "hide".
void CShadowPage::ShowShadow(int on, int type, int interactive) {
    const char* key = on ? "hide" : "show";
    SetTextIfChanged(m_show, wxString::FromUTF8(
                                 g_Language.TranslateText(m_section, key, on ? "Hide Shadow" : "Show Shadow")));
    // Hiding is passed on as type 0, the same code a preset stores for a hidden shadow.
    m_view.SetShadowType(on ? type : 0, interactive);
    const bool enable = on != 0;
    m_type->Enable(enable);
    m_typeCaption->Enable(enable);
    // Relies on the enum order: Direction to Blur are consecutive and apply to every type, and the
    // two angle rows come after them.
    for (int i = kDirection; i <= kBlur; ++i) {
        m_rows[i].bar->Enable(enable);
        m_rows[i].caption->Enable(enable);
    }
    // Only types 3 and 4, "Multiple" and "Soft", use the two angles.
    const bool angles = enable && type >= 3;
    for (int i : {kAngle1, kAngle2}) {
        m_rows[i].bar->Enable(angles);
        m_rows[i].caption->Enable(angles);
    }
}

void CShadowPage::OnCaption(int index) {
    SetRowValue(index, kRowDefs[index].reset, 1);
    // Reads the whole page back from the scene, so the bar and label show the value the scene now
    // has; the 1 also drops the preset selection.
    UpdateControls(1);
}

void CShadowPage::OnShowButton() {
    const CPellanorView& scene = m_view.GetScene();
    ShowShadow(scene.GetShadowEnabled() ? 0 : 1, scene.GetShadowType(), 1);
    ClearPresetSelection();
}

void CShadowPage::OnTypeChange() {
    const int sel = m_type->GetSelection();
    if (sel != wxNOT_FOUND) m_typeIndex = sel;
    // List index 2 gives type 3, which also enables the two angle rows. While the shadow is
    // hidden, the scene is left as it is.
    if (m_view.GetScene().GetShadowEnabled()) ShowShadow(1, m_typeIndex + 1, 1);
    ClearPresetSelection();
}

void CShadowPage::ApplyShadowPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    const CPellanorView& scene = m_view.GetScene();
    // A preset without this entry is taken as version 1, which holds whole numbers with offsets of
    // its own. Any other version is read as decimal text.
    const int version = GetProfileInt(key, "Version", 1);
    // Every value is read before the first is set: a missing one falls back to the value the scene had.
    float values[kRowCount];
    if (version == 1) {
        // The fallback is the scene's value in stored form, so the conversion gives it back: a
        // direction of 270 is offered as 225, and 225 + 45 is 270 again.
        values[kDirection] = GetProfileInt(key, "Direction", TruncTolerant(scene.GetShadowAngle(0)) - 45) + 45.0f;
        // Length is stored as its distance from 120, so a larger stored number means a smaller
        // angle: 50 gives 70.
        values[kLength] = 120.0f - GetProfileInt(key, "Length", 120 - TruncTolerant(scene.GetShadowAngle(1)));
        values[kOpacity] = GetProfileInt(key, "Opacity", TruncTolerant(scene.GetShadowOpacity() * 100.0 + 0.5)) / 100.0f;
        // Version 1 stores intensity 0.25 lower than the scene holds it: a stored 25 becomes 0.5.
        values[kIntensity] =
            GetProfileInt(key, "Intensity", TruncTolerant((scene.GetShadowIntensity() - 0.25) * 100.0 + 0.5)) / 100.0f +
            0.25f;
        values[kBlur] = GetProfileInt(key, "Blur", TruncTolerant(scene.GetShadowBlur() * 5.0)) / 5.0f;
        values[kAngle1] = static_cast<float>(GetProfileInt(key, "Depth blur 0", TruncTolerant(scene.GetShadowDepthBlur(0))));
        values[kAngle2] = static_cast<float>(GetProfileInt(key, "Depth blur 1", TruncTolerant(scene.GetShadowDepthBlur(1))));
    } else {
        // In this format a missing entry takes the fixed text given here, not the scene's value:
        // "180" gives a direction of 270, and "53" gives a length of 67.
        values[kDirection] = static_cast<float>(ReadNumber(GetProfileString(key, "Direction", "180")) + 90.0);
        values[kLength] = static_cast<float>(120.0 - ReadNumber(GetProfileString(key, "Length", "53")));
        values[kOpacity] = static_cast<float>(ReadNumber(GetProfileString(key, "Opacity", "60")) / 100.0);
        values[kIntensity] = static_cast<float>(ReadNumber(GetProfileString(key, "Intensity", "40")) / 100.0);
        values[kBlur] = static_cast<float>(ReadNumber(GetProfileString(key, "Blur", "16")) / 5.0);
        values[kAngle1] = static_cast<float>(ReadNumber(GetProfileString(key, "Depth blur 0", "0")));
        values[kAngle2] = static_cast<float>(ReadNumber(GetProfileString(key, "Depth blur 1", "0")));
    }
    // Read before any setter runs, so the fallback describes the scene as it was: its type when
    // the shadow is shown, 0 when it is hidden.
    const int type = GetProfileInt(key, "Type", scene.GetShadowType() * (scene.GetShadowEnabled() ? 1 : 0));
    // Undo is suspended around all the setters and resumed before the page is refreshed.
    BeginPresetApply();
    for (int i : {kDirection, kLength, kOpacity, kIntensity, kBlur, kAngle1, kAngle2}) SetRowValue(i, values[i], 0);
    m_view.SetShadowType(type, 0);
    EndPresetApply();
    // The 0 leaves the applied preset selected, where a change by the user would clear it.
    UpdateControls(0);
    m_view.RequestRender(1);
}

bool CShadowPage::SaveShadowPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    const CPellanorView& scene = m_view.GetScene();
    // The list is the source of the stored type, so its selection is copied to m_typeIndex first.
    const int sel = m_type->GetSelection();
    if (sel != wxNOT_FOUND) m_typeIndex = sel;
    // Six significant digits hide float noise: an opacity of 0.6f times 100 is about 60.000002 and
    // is written as 60.
    auto number = [](double v) { return DoubleToString(v, "%g"); };
    // Every value is written; the preset counts as saved only when all of them were.
    bool written = WriteProfileInt(key, "Version", 2);
    // A direction of 270 is written as 180 and gets its 90 back on reading. The &= still runs its
    // right side after a failed write, where && would skip it.
    written &= WriteProfileString(key, "Direction", number(scene.GetShadowAngle(0) - 90.0));
    written &= WriteProfileString(key, "Length", number(120.0 - scene.GetShadowAngle(1)));
    written &= WriteProfileString(key, "Opacity", number(scene.GetShadowOpacity() * 100.0));
    written &= WriteProfileString(key, "Intensity", number(scene.GetShadowIntensity() * 100.0));
    written &= WriteProfileString(key, "Blur", number(scene.GetShadowBlur() * 5.0));
    written &= WriteProfileString(key, "Depth blur 0", number(scene.GetShadowDepthBlur(0)));
    written &= WriteProfileString(key, "Depth blur 1", number(scene.GetShadowDepthBlur(1)));
    // A hidden shadow is stored as 0, so applying the preset hides it again.
    written &= WriteProfileInt(key, "Type", scene.GetShadowEnabled() ? m_typeIndex + 1 : 0);
    return written;
}

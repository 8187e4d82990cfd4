/*
 * Lays out nine value rows, two light buttons and a check box, and keeps them in step with the
 * scene. A row is addressed by an index from 0 to 8, which small helpers split into a light and a
 * kind of value. A bar movement or caption click goes to a setter of m_view, and the label is then
 * written from the scene, so it shows what the scene holds. The controls have to exist before
 * OnInitDialog anchors, translates and measures them. Presets hold the same values as whole
 * numbers.
 */
#include "pages/light_page.h"

#include <wx/button.h>

#include <vector>
#include <wx/checkbox.h>

#include "controls/dpi_support.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

// Unscaled units. MakeValueRow takes this width as it is and scales it itself, so an already
// scaled width would be scaled twice there.
constexpr int kPageWidth = 310;

// Per row: caption, bar and label ids, the caption text and the bar's scale.
struct SLightRowDef {
    int caption, bar, label;
    const char* text;
    SBarScale scale;
};

// A level of 0.25 stands at position 25 of its bar; the two angle bars use one position per
// degree.
const SBarScale kLevelScale{0, 100, 100.0, 0, 1, false};
const SBarScale kAngle1Scale{0, 360, 1.0, 0, 1, false};
const SBarScale kAngle2Scale{-90, 90, 1.0, 0, 1, false};
// The distance bar runs from distance 20 at its left end to 2 at its right end.
const SBarScale kDistanceScale{10, 100, 5.0, 110, -1, false};

// The order is tied to LightOf, KindOf and IndexOf: the ambient row first, then four rows per
// light in the order of the Row enum. Moving an entry without changing those helpers would connect
// a bar to the wrong value.
const SLightRowDef kRowDefs[9] = {
    {1068, 1067, 1143, "Ambient light", kLevelScale},
    {1056, 1054, 1146, "Horizontal rotation", kAngle1Scale},
    {1057, 1055, 1144, "Vertical rotation", kAngle2Scale},
    {1059, 1058, 1145, "Distance", kDistanceScale},
    {1069, 1070, 1147, "Intensity", kLevelScale},
    {1063, 1061, 1148, "Horizontal rotation", kAngle1Scale},
    {1064, 1062, 1149, "Vertical rotation", kAngle2Scale},
    {1066, 1065, 1150, "Distance", kDistanceScale},
    {1071, 1072, 1151, "Intensity", kLevelScale},
};

// The value a caption click restores, by row kind.
constexpr float kResetValue[5] = {0.25f, 180.0f, 0.0f, 2.0f, 0.5f};

// Splits a row index together with KindOf. Index 6 gives light (6 - 1) / 4 = 1 and kind 1 + 5 % 4
// = 2, which is kAngle2; IndexOf(1, 2) leads back to 1 + 4 + 1 = 6. The ambient row has light -1.
int LightOf(int index) { return index <= 0 ? -1 : (index - 1) / 4; }
int KindOf(int index) { return index <= 0 ? CLightPage::kAmbient : 1 + (index - 1) % 4; }
// A negative light selects the ambient row, whatever the kind.
int IndexOf(int light, int kind) { return light < 0 ? 0 : 1 + light * 4 + (kind - 1); }

// The result is UTF-8, as WriteLabel converts the finished text with FromUTF8.
std::string DegreeSign() {
    return g_DegreeSign.empty() ? std::string("\xC2\xB0") : g_DegreeSign;
}

}  // namespace

CLightPage::CLightPage(wxWindow* parent, CStaticGLView& view, EBuild build)
    : CSidePage(res::IDD_LIGHT_PAGE, parent, view, "Light") {
    // Called here and not left to the base constructor: a virtual call reaches the overrides of
    // this class only once the base is constructed.
    CreateNowOrLater(build);
}

void CLightPage::CreatePageControls() {
    CreateControls();
    OnInitDialog();
}

void CLightPage::CreateControls() {
    SetSize(ScaleX(this, kPageWidth), ScaleY(this, 460));
    CreatePresetBox(
        "Light", "Light Presets", wxRect(4, 2, kPageWidth - 8, 60),
        [this](const std::string& name) { ApplyLightPreset(name); },
        [this](const std::string& name) { return SaveLightPreset(name); });

    m_groups[0] = new CXGroupBox(this, IDC_COMMON_GROUP, "Common settings", wxPoint(ScaleX(this, 4), ScaleY(this, 66)),
                                 wxSize(ScaleX(this, kPageWidth - 8), ScaleY(this, 92)));
    // The height is left to the toolkit here; WrapFixedText sets it once the text is broken into
    // lines.
    m_fixed = new wxCheckBox(this, IDC_LIGHTS_FIXED, "The position of the light sources is fixed relative to the viewer",
                             wxPoint(ScaleX(this, 14), ScaleY(this, 86)), wxSize(ScaleX(this, kPageWidth - 28), -1));
    m_fixed->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFixedBox(); });

    // Unscaled tops of the two light groups. Each group is 144 high, so the first ends at 306 and
    // leaves a gap of 6 before the second.
    const int groupY[2] = {162, 312};
    for (int light = 0; light < 2; ++light) {
        const int y = groupY[light];
        m_groups[1 + light] = new CXGroupBox(this, light == 0 ? IDC_LIGHT1_GROUP : IDC_LIGHT2_GROUP, "",
                                             wxPoint(ScaleX(this, 4), ScaleY(this, y)),
                                             wxSize(ScaleX(this, kPageWidth - 8), ScaleY(this, 144)));
        m_useButtons[light] = new wxButton(this, light == 0 ? IDC_USE_LIGHT1 : IDC_USE_LIGHT2,
                                           light == 0 ? "Use Light 1" : "Use Light 2",
                                           wxPoint(ScaleX(this, 14), ScaleY(this, y + 12)),
                                           wxSize(ScaleX(this, 150), ScaleY(this, 28)));
        m_useButtons[light]->Bind(wxEVT_BUTTON, [this, light](wxCommandEvent&) { OnLightButton(light); });
    }
    for (int i = 0; i < 9; ++i) {
        const SLightRowDef& d = kRowDefs[i];
        // The four rows of a light stand 24 apart, starting 46 below the top of its group. Row 6
        // is the second row of the second light: 312 + 46 + 24 = 382.
        const int y = i == 0 ? 126 : groupY[LightOf(i)] + 46 + ((i - 1) % 4) * 24;
        SRowGeometry g;
        g.captionWidth = 122;
        m_rows[i] = MakeValueRow(this, y, kPageWidth, d.caption, d.bar, d.label, d.text, true, d.scale, g);
        // The row index is captured by value, so the one OnScroll knows which row a bar belongs to
        // after the loop has ended.
        m_rows[i].bar->SetHandler([this, i](CPageScrollBar&, ScrollCode code, int oldPos, int newPos) {
            OnScroll(i, code, oldPos, newPos);
        });
        m_rows[i].caption->Bind(wxEVT_BUTTON, &CLightPage::OnCaption, this);
    }
    // This first wrap also makes m_fixedWrapWidth non-zero, which is what lets ArrangeLayout start
    // adjusting the text.
    WrapFixedText();
}

// The pointers lead into m_rows itself, so changes made through them reach the page's rows; they
// are valid as long as the page exists.
std::vector<SValueRow*> CLightPage::Rows() {
    std::vector<SValueRow*> rows;
    for (SValueRow& r : m_rows) rows.push_back(&r);
    return rows;
}

bool CLightPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    for (CXGroupBox* g : m_groups) {
        // The boxes go behind their sibling windows, so that they do not cover the controls that
        // stand inside them.
        g->Lower();
        AddAnchor(g, TOP_LEFT, ANCHOR{100, 0});
    }
    AddAnchor(m_fixed, TOP_LEFT, ANCHOR{100, 0});
    AnchorValueRows(Rows());
    m_presets->AddAnchors(*this);
    m_presets->GetGroup()->Lower();
    // Translation comes before the fitting and wrapping below, since both measure the texts that
    // are set at that moment.
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    WrapFixedText();
    m_presets->Fill();
    return true;
}

SValueRow& CLightPage::GetRow(int light, Row row) {
    return m_rows[IndexOf(light, row)];
}

// A check box does not wrap its text by itself; the page is narrow, so it is broken at blanks.
wxString CLightPage::FixedTextFor(int boxWidth) const {
    // Line breaks from an earlier wrap become blanks again; otherwise old breaks would stay in the
    // text when the box gets wider.
    wxString text = m_fixed->GetLabel();
    text.Replace("\n", " ");
    return WrapText(m_fixed, text, boxWidth - ScaleX(this, 26));
}

// Both widths are recorded together, because ArrangeLayout works out the box's next width from how
// far the page has moved away from this pair. The box keeps its width and takes only the height
// that the broken text needs.
void CLightPage::WrapFixedText() {
    m_fixedWrapWidth = m_fixed->GetSize().x;
    m_fixedWrapPageWidth = ContentClientSize(true).x;
    m_fixed->SetLabel(FixedTextFor(m_fixedWrapWidth));
    m_fixed->SetSize(m_fixed->GetSize().x, m_fixed->GetBestSize().y);
    UpdateAnchor(m_fixed);
}

// The check box spans the page: its text is broken anew for each width it gets. Where the page narrows,
// the text is broken for the coming width before the box takes it, as the toolkit may lay the box out
// at once and a box narrower than its text is drawn squeezed; the box's height follows once it has its
// width.
void CLightPage::ArrangeLayout(bool redraw) {
    if (m_fixed && m_fixedWrapWidth != 0) {
        // The box changes by as much as the page does. A box of 282 wrapped at a page width of 310
        // is expected to be 282 + 260 - 310 = 232 wide when the page shrinks to 260.
        const int coming = m_fixedWrapWidth + ContentClientSize(true).x - m_fixedWrapPageWidth;
        if (coming > 0 && coming < m_fixed->GetSize().x) m_fixed->SetLabel(FixedTextFor(coming));
    }
    CSidePage::ArrangeLayout(redraw);
    // The width the box really got decides here, which also covers a page that became wider.
    if (m_fixed && m_fixedWrapWidth != 0 && m_fixed->GetSize().x != m_fixedWrapWidth) WrapFixedText();
}

void CLightPage::ApplyLanguage() {
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitRowCaptions(*this, Rows());
    WrapFixedText();
    // Writes the labels again, as the degree sign may have changed with the language. The 0 keeps
    // the selected preset, since no value has changed.
    UpdateControls(0);
    const CPellanorView& scene = m_view.GetScene();
    for (int light = 0; light < 2; ++light) UseLight(light, scene.GetLightEnabled(light), 0);
    if (m_presets) m_presets->FitButtons(*this);
    // The button says "use" or "don't use"; it is made wide enough for both.
    for (int light = 0; light < 2; ++light)
        FitButtonToTexts(*this, m_useButtons[light],
                         {wxString::FromUTF8(g_Language.TranslateText(m_section, light == 0 ? "use1" : "use2",
                                                                      light == 0 ? "Use Light 1" : "Use Light 2")),
                          wxString::FromUTF8(g_Language.TranslateText(
                              m_section, light == 0 ? "notuse1" : "notuse2",
                              light == 0 ? "Don't Use Light 1" : "Don't Use Light 2"))});
}

// Reads from the scene and not from the bar. The horizontal angle is shown shifted by 180, so 270
// appears as 90 degrees. Distance is shown as its bar position: 20 gives 110 - 100 = 10 and 2
// gives 100, so a nearer light has the higher number.
void CLightPage::WriteLabel(int index) {
    const CPellanorView& scene = m_view.GetScene();
    const int light = LightOf(index);
    std::string text;
    switch (KindOf(index)) {
        case kAmbient: text = std::to_string(TruncTolerant(scene.GetAmbientLevel() * 100.0)); break;
        case kAngle1: text = std::to_string(TruncTolerant(scene.GetLightParam(light, 0) - 180.0)) + DegreeSign(); break;
        case kAngle2: text = std::to_string(TruncTolerant(scene.GetLightParam(light, 1))) + DegreeSign(); break;
        case kDistance: text = std::to_string(110 - TruncTolerant(scene.GetLightParam(light, 2) * 5.0)); break;
        case kIntensity: text = std::to_string(TruncTolerant(scene.GetLightParam(light, 3) * 100.0)); break;
    }
    SetTextIfChanged(m_rows[index].label, wxString::FromUTF8(text));
}

// Turns a bar position into the scene's unit and hands it to the matching setter. Position 60 of a
// distance bar is (110 - 60) / 5 = 10. The final 1 marks a change made by the user; applying a
// preset passes 0.
void CLightPage::ApplyRowValue(int index, int pos) {
    const float value = static_cast<float>(m_rows[index].scale.ValueFromPos(pos));
    const int light = LightOf(index);
    switch (KindOf(index)) {
        case kAmbient: m_view.SetGlobalLight(value, 1); break;
        case kAngle1: m_view.SetLightAngle(light, 0, value, 1); break;
        case kAngle2: m_view.SetLightAngle(light, 1, value, 1); break;
        case kDistance: m_view.SetLightDistance(light, value, 1); break;
        case kIntensity: m_view.SetLightIntensity(light, value, 1); break;
    }
}

void CLightPage::OnScroll(int index, ScrollCode code, int oldPos, int newPos) {
    if (!BeginBarScroll(code, oldPos, newPos, CStaticGLView::kDragCamera)) return;
    CPageScrollBar& bar = *m_rows[index].bar;
    // The bar does not move by itself: SetPos stores the position, limits it to the range and
    // returns what it kept, and that is the value applied. SetPos does not call the handler, so
    // this does not recurse.
    ApplyRowValue(index, bar.SetPos(newPos));
    WriteLabel(index);
    ClearPresetSelection();
}

int CLightPage::UpdateControls(int clearPreset) {
    // Until the page is built the control pointers are null, so nothing below may run.
    if (!IsBuilt()) return 1;
    CSidePage::UpdateControls(clearPreset);
    const CPellanorView& scene = m_view.GetScene();
    m_fixed->SetValue(scene.GetLightPlacement() != 0);
    for (int i = 0; i < 9; ++i) {
        const int light = LightOf(i);
        double value = 0.0;
        switch (KindOf(i)) {
            case kAmbient: value = scene.GetAmbientLevel(); break;
            case kAngle1: value = scene.GetLightParam(light, 0); break;
            case kAngle2: value = scene.GetLightParam(light, 1); break;
            case kDistance: value = scene.GetLightParam(light, 2); break;
            case kIntensity: value = scene.GetLightParam(light, 3); break;
        }
        // Moving the bar from code does not reach OnScroll, so a value that gets rounded or
        // limited here is not written back to the scene.
        m_rows[i].bar->SetPos(m_rows[i].scale.PosFromValue(value));
        WriteLabel(i);
    }
    // Passes the scene's own state back with interactive 0; the purpose is to refresh the buttons
    // and the enabled state of the rows.
    for (int light = 0; light < 2; ++light) UseLight(light, scene.GetLightEnabled(light), 0);
    if (clearPreset) ClearPresetSelection();
    return 1;
}

// A light other than 0 is taken as 1. The button names what the next click will do, so a light
// that is on shows the "Don't Use" text.
void CLightPage::UseLight(int light, int on, int interactive) {
    light = light == 0 ? 0 : 1;
    m_view.SetLightEnabled(light, on, interactive);
    const char* key = on ? (light == 0 ? "notuse1" : "notuse2") : (light == 0 ? "use1" : "use2");
    const char* text = on ? (light == 0 ? "Don't Use Light 1" : "Don't Use Light 2")
                          : (light == 0 ? "Use Light 1" : "Use Light 2");
    SetTextIfChanged(m_useButtons[light], wxString::FromUTF8(g_Language.TranslateText(m_section, key, text)));
    for (int kind = kAngle1; kind <= kIntensity; ++kind) {
        SValueRow& row = m_rows[IndexOf(light, kind)];
        row.bar->Enable(on != 0);
        // A disabled caption ignores clicks, so the values of a light that is off cannot be reset
        // from the page.
        row.caption->Enable(on != 0);
    }
}

void CLightPage::OnCaption(wxCommandEvent& event) {
    for (int i = 0; i < 9; ++i) {
        // Both the id and the sending object have to match, so a button event from another control
        // that shares an id resets nothing.
        if (m_rows[i].caption->GetId() != event.GetId() || event.GetEventObject() != m_rows[i].caption) continue;
        const int light = LightOf(i);
        // The values are in the scene's units, not bar positions: a horizontal angle of 180 is
        // labelled 0 degrees, and a distance of 2 puts the bar at its right end, labelled 100.
        const float value = kResetValue[KindOf(i)];
        switch (KindOf(i)) {
            case kAmbient: m_view.SetGlobalLight(value, 1); break;
            case kAngle1: m_view.SetLightAngle(light, 0, value, 1); break;
            case kAngle2: m_view.SetLightAngle(light, 1, value, 1); break;
            case kDistance: m_view.SetLightDistance(light, value, 1); break;
            case kIntensity: m_view.SetLightIntensity(light, value, 1); break;
        }
        UpdateControls(1);
        return;
    }
}

void CLightPage::OnLightButton(int light) {
    // The state to flip comes from the scene, not from the button's text.
    UseLight(light, m_view.GetScene().GetLightEnabled(light) ? 0 : 1, 1);
    ClearPresetSelection();
}

void CLightPage::OnFixedBox() {
    m_view.SetLightsFixed(m_fixed->GetValue() ? 1 : 0, 1);
    UpdateControls(1);
}

// An entry absent from the store mostly falls back to the scene's present value, so such a preset
// leaves that value about as it is. The exceptions are "Lights fixed", which falls back to 0, and
// the intensities, which fall back to 50, that is 0.5.
void CLightPage::ApplyLightPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    const CPellanorView& scene = m_view.GetScene();
    BeginPresetApply();
    m_view.SetLightsFixed(GetProfileInt(key, "Lights fixed", 0), 0);
    m_view.SetGlobalLight(GetProfileInt(key, "Global light", m_rows[0].scale.PosFromValue(scene.GetAmbientLevel())) / 100.0f,
                          0);
    for (int light = 0; light < 2; ++light) {
        const std::string prefix = "Light " + std::to_string(light + 1) + " ";
        const int a1 = GetProfileInt(key, prefix + "angle 1", TruncTolerant(scene.GetLightParam(light, 0)));
        m_view.SetLightAngle(light, 0, static_cast<float>(a1), 0);
        const int a2 = GetProfileInt(key, prefix + "angle 2", TruncTolerant(scene.GetLightParam(light, 1)));
        m_view.SetLightAngle(light, 1, static_cast<float>(a2), 0);
        // The stored distance is a bar position, not a distance: 60 is read back as (110 - 60) / 5
        // = 10.
        const int d = GetProfileInt(key, prefix + "distance", kDistanceScale.PosFromValue(scene.GetLightParam(light, 2)));
        m_view.SetLightDistance(light, static_cast<float>(kDistanceScale.ValueFromPos(d)), 0);
        m_view.SetLightIntensity(light, GetProfileInt(key, prefix + "intensity", 50) / 100.0f, 0);
    }
    for (int light = 0; light < 2; ++light) {
        const std::string entry = "Light " + std::to_string(light + 1) + " enabled";
        m_view.SetLightEnabled(light, GetProfileInt(key, entry, scene.GetLightEnabled(light)), 0);
    }
    EndPresetApply();
    // The argument 0 keeps the preset just applied selected. The setters above ran with 0 as well,
    // so the picture is requested once, below, after the last value is in place.
    UpdateControls(0);
    m_view.RequestRender(0);
}

bool CLightPage::SaveLightPreset(const std::string& name) {
    const std::string key = m_presets->PresetSection(name);
    const CPellanorView& scene = m_view.GetScene();
    // Every value is written; the preset counts as saved only when all of them were.
    bool written = WriteProfileInt(key, "Lights fixed", scene.GetLightPlacement());
    // Unlike &&, the &= operator still evaluates its right side after an earlier failure. Names
    // and units have to stay those that ApplyLightPreset reads: levels in hundredths, angles in
    // whole degrees, distances as bar positions.
    written &= WriteProfileInt(key, "Global light", TruncTolerant(scene.GetAmbientLevel() * 100.0));
    for (int light = 0; light < 2; ++light) {
        const std::string prefix = "Light " + std::to_string(light + 1) + " ";
        written &= WriteProfileInt(key, prefix + "angle 1", TruncTolerant(scene.GetLightParam(light, 0)));
        written &= WriteProfileInt(key, prefix + "angle 2", TruncTolerant(scene.GetLightParam(light, 1)));
        written &= WriteProfileInt(key, prefix + "distance", kDistanceScale.PosFromValue(scene.GetLightParam(light, 2)));
        written &= WriteProfileInt(key, prefix + "intensity", TruncTolerant(scene.GetLightParam(light, 3) * 100.0));
    }
    for (int light = 0; light < 2; ++light)
        written &= WriteProfileInt(key, "Light " + std::to_string(light + 1) + " enabled", scene.GetLightEnabled(light));
    return written;
}

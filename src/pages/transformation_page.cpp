/*
 * Builds nine rows of caption, bar and field from one table and carries their values to and from
 * the scene. The row number ties it all together: it indexes kRowTable and the control arrays, and
 * rows 0 to 2 also index m_typedScale. A bar move or a caption click goes through SetSceneValue at
 * once, after which the controls are refilled through SceneValue. Typing moves only the bar and
 * starts m_timer; ApplyTypedValues later reads the fields into the scene. Presets use the same two
 * accessors, so the scene is where every path meets. The controls must exist before anything
 * refreshes or translates them.
 */
#include "pages/transformation_page.h"


#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/logic/number_text.h"
#include "controls/logic/transform_camera_values.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "engine/pellanor_view.h"
#include "foundation/language.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

struct SRow {
    ETransformKind kind;
    int axis;
    int captionId;
    int barId;
    int fieldId;
    const char* caption;
    double reset;
    const char* presetName;
};

// Width, height, depth; vertical, back - front, left - right; X, Y, Z.
constexpr SRow kRowTable[CTransformationPage::kRows] = {
    {ETransformKind::Scale, 0, 1047, 1075, 1087, "Width", 1.0, "Scale X"},
    {ETransformKind::Scale, 1, 1046, 1068, 1088, "Height", 1.0, "Scale Y"},
    // The depth resets to 10 %: letters are flat.
    {ETransformKind::Scale, 2, 1045, 1069, 1089, "Depth", 0.1, "Scale Z"},
    {ETransformKind::Rotation, 1, 1049, 1050, 1090, "Vertical", 0.0, "Rotation vertical"},
    {ETransformKind::Rotation, 0, 1039, 1040, 1091, "Back - Front", 0.0, "Incline front"},
    {ETransformKind::Rotation, 2, 1041, 1042, 1092, "Left - Right", 0.0, "Incline side"},
    {ETransformKind::Position, 0, 1043, 1044, 1093, "X", 0.0, "Position x"},
    {ETransformKind::Position, 1, 1048, 1051, 1094, "Y", 0.0, "Position y"},
    {ETransformKind::Position, 2, 1052, 1053, 1095, "Z", 0.0, "Position z"},
};

// Group g frames the table rows 3g to 3g + 2, so these two arrays follow the order of the kinds in
// kRowTable.
constexpr int kGroupIds[3] = {1078, 1079, 1080};
const char* const kGroupTitles[3] = {"Scale", "Rotation", "Position"};
const char* const kSection = "Transformation";

// The preset's value: factor x 100 for scales, degrees, position x 200 (strings with "%g").
double PresetFromValue(ETransformKind kind, double value) {
    if (kind == ETransformKind::Scale) return value * 100.0;
    if (kind == ETransformKind::Position) return value * 200.0;
    return value;
}
// The inverse of PresetFromValue; both must change together. Fields use another scale for
// positions, 50 to the scene unit: a position of 0.5 is stored as 100 but typed as 25.
double ValueFromPreset(ETransformKind kind, double stored) {
    if (kind == ETransformKind::Scale) return stored / 100.0;
    if (kind == ETransformKind::Position) return stored / 200.0;
    return stored;
}

}  // namespace

CTransformationPage::CTransformationPage(wxWindow* parent, CStaticGLView& view, EBuild build)
    : CSidePage(res::IDD_TRANSFORMATION_PAGE, parent, view, kSection), m_timer([this] { return ApplyTypedValues(); }) {
    // Called here and not in the base constructor, because only now do virtual calls reach this
    // class's CreatePageControls and the members hold their initial values.
    CreateNowOrLater(build);
}

// The order matters: OnInitDialog anchors the groups, bars and fields through pointers that
// CreateControls fills in.
void CTransformationPage::CreatePageControls() {
    CreateControls();
    OnInitDialog();
}

CTransformationPage::~CTransformationPage() {
    // The timer's callback uses this page, so no tick may come once its destruction has begun.
    m_timer.Stop();
}

void CTransformationPage::CreateControls() {
    auto pos = [this](int x, int y) { return wxPoint(ScaleX(this, x), ScaleY(this, y)); };
    auto size = [this](int w, int h) { return wxSize(ScaleX(this, w), ScaleY(this, h)); };
    SetSize(size(320, 408));
    // The preset box takes its rectangle in 96-DPI pixels, so this one is not passed through pos
    // and size as the others are.
    CreatePresetBox(
        kSection, "Presets", wxRect(4, 4, 312, 62), [this](const std::string& name) { ApplyTransformationPreset(name); },
        [this](const std::string& name) { return SaveTransformationPreset(name); });
    for (int g = 0; g < 3; ++g) {
        // The groups start at 72, 184 and 296; the last one ends at 402, inside the page's height
        // of 408.
        const int top = 72 + g * 112;
        m_groups[g] = new CXGroupBox(this, kGroupIds[g], kGroupTitles[g], pos(4, top), size(312, 106));
        for (int i = 0; i < 3; ++i) {
            // For example, the third line of the second group (g = 1, i = 2) is row 5, "Left -
            // Right".
            const int row = g * 3 + i;
            const SRow& r = kRowTable[row];
            const int y = top + 22 + i * 28;
            m_captions[row] = new CResetCaption(this, r.captionId, r.caption, pos(12, y + 4), size(96, 20),
                                                wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
            // The row is captured by value, since the handler runs long after the loop has ended.
            m_captions[row]->Bind(wxEVT_BUTTON, [this, row](wxCommandEvent&) { ResetValue(row); });
            m_bars[row] = new CPageScrollBar(this, r.barId, pos(110, y + 1), size(134, 22));
            const STransformKind info = TransformKindInfo(r.kind);
            m_bars[row]->SetRange(info.barMin, info.barMax);
            m_bars[row]->SetSteps({info.lineStep, 5 * info.lineStep});
            m_bars[row]->SetHandler([this, row](CPageScrollBar&, ScrollCode code, int oldPos, int newPos) {
                OnScroll(row, code, oldPos, newPos);
            });
            m_fields[row] = new CEditEx(this, r.fieldId, wxString(), pos(248, y), size(60, 26));
        }
    }
    // The groups are siblings of the controls they frame, so they go to the bottom of the stacking
    // order to keep from covering them.
    for (CXGroupBox* group : m_groups) group->Lower();
    // The fields pass on only the notices of typing (see CEditEx).
    Bind(wxEVT_TEXT, &CTransformationPage::OnFieldText, this);
}

bool CTransformationPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    ShowSizeGrip(false);
    for (CXGroupBox* group : m_groups) AddAnchor(group, TOP_LEFT, TOP_RIGHT);
    m_presets->AddAnchors(*this);
    m_presets->GetGroup()->Lower();
    for (int row = 0; row < kRows; ++row) {
        // The bar takes up the extra width of a wider page while the field keeps its size and
        // follows the right edge, so the two never overlap as the page grows.
        AddAnchor(m_bars[row], TOP_LEFT, TOP_RIGHT);
        AddAnchor(m_fields[row], TOP_RIGHT);
    }
    ApplyLanguage();
    m_presets->Fill();
    return true;
}

void CTransformationPage::ApplyLanguage() {
    // An empty page has only null control pointers, which FitCaptions below would hand on.
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    if (m_presets) m_presets->FitButtons(*this);
    // Comes after the translation, because the widths depend on the translated texts.
    FitCaptions();
}

// Finds the row of a field or a bar by comparing pointers; -1 stands for any other control.
int CTransformationPage::RowOf(const wxObject* control) const {
    for (int row = 0; row < kRows; ++row)
        if (m_fields[row] == control || m_bars[row] == control) return row;
    return -1;
}

void FitCaptionColumn(CResizableLayout& layout, CResetCaption* const* captions, CPageScrollBar* const* bars,
                      int count) {
    // Sized once before the loop, since the list keeps pointers into it and a growing vector would
    // move its elements. The rows hold just a caption and a bar, and they live only until this
    // function returns.
    std::vector<SValueRow> rows(static_cast<std::size_t>(count));
    std::vector<SValueRow*> list;
    for (int i = 0; i < count; ++i) {
        rows[static_cast<std::size_t>(i)].caption = captions[i];
        rows[static_cast<std::size_t>(i)].bar = bars[i];
        list.push_back(&rows[static_cast<std::size_t>(i)]);
    }
    FitRowCaptions(layout, list);
}

void CTransformationPage::FitCaptions() {
    FitCaptionColumn(*this, m_captions, m_bars, kRows);
}

// Returns the value in scene units: a factor for scales, 1/50 of the field's number for positions.
// The index -1 means the current object, which is why applying a preset to several objects
// switches the current one.
double CTransformationPage::SceneValue(int row) const {
    const SRow& r = kRowTable[row];
    const CPellanorView& scene = m_view.GetScene();
    switch (r.kind) {
    case ETransformKind::Scale:
        return r.axis == 0 ? scene.GetObjectScaleX(-1) : r.axis == 1 ? scene.GetObjectScaleY(-1)
                                                                     : scene.GetObjectScaleZ(-1);
    case ETransformKind::Rotation: return m_view.GetObjectRotation(r.axis, -1);
    case ETransformKind::Position: return m_view.GetObjectPosition(r.axis, -1);
    }
    return 0.0;
}

// The counterpart of SceneValue, with the same units and the same current object. The page passes
// `interactive` 1 for bars, typing and resets, and 0 for presets. Scales are narrowed to float, so
// 0.1 is set as the nearest float and not as the exact double.
void CTransformationPage::SetSceneValue(int row, double value, int interactive) {
    const SRow& r = kRowTable[row];
    switch (r.kind) {
    case ETransformKind::Scale:
        if (r.axis == 0) m_view.SetObjectScaleX(static_cast<float>(value), -1, interactive);
        if (r.axis == 1) m_view.SetObjectScaleY(static_cast<float>(value), -1, interactive);
        if (r.axis == 2) m_view.SetObjectScaleZ(static_cast<float>(value), -1, interactive);
        break;
    case ETransformKind::Rotation: m_view.SetObjectRotation(r.axis, value, -1, interactive); break;
    case ETransformKind::Position: m_view.SetObjectPosition(r.axis, value, -1, interactive); break;
    }
}

int CTransformationPage::UpdateControls(int clearPreset) {
    // The bars and fields do not exist before Build(), which fills them from the scene itself.
    if (!IsBuilt()) return 1;
    CSidePage::UpdateControls(clearPreset);
    for (int row = 0; row < kRows; ++row)
        m_bars[row]->SetPos(TransformBarFromValue(kRowTable[row].kind, SceneValue(row)));
    UpdateValueEdits();
    if (clearPreset) ClearPresetSelection();
    return 1;
}

void CTransformationPage::UpdateValueEdits() {
    for (int row = 0; row < kRows; ++row) {
        const double field = TransformFieldFromValue(kRowTable[row].kind, SceneValue(row));
        // Rows 0 to 2 are the scales. The number shown becomes the one that OnFieldText compares
        // the next typed scale with.
        if (row < 3) m_typedScale[row] = field;
        m_fields[row]->SetDouble(false, field);
    }
}

void CTransformationPage::OnScroll(int row, ScrollCode code, int oldPos, int newPos) {
    if (code == ScrollCode::EndScroll) return;
    if (code == ScrollCode::ThumbTrack) m_view.SetDragMode(CStaticGLView::kDragCamera);
    // The drag ends before the value is set below, so the released position is applied outside the
    // drag.
    if (code == ScrollCode::ThumbPosition) m_view.SetDragMode(CStaticGLView::kDragNone);
    (void)oldPos;
    // The scene gets the position that SetPos returns, not the one asked for, so the value always
    // matches the bar.
    const int pos = m_bars[row]->SetPos(newPos);
    SetSceneValue(row, TransformValueFromBar(kRowTable[row].kind, pos), 1);
    UpdateValueEdits();
    ClearPresetSelection();
}

void CTransformationPage::OnFieldText(wxCommandEvent& event) {
    const int row = RowOf(event.GetEventObject());
    // Command events climb from child windows to the page, so a text event may come from a control
    // that is not one of the nine fields.
    if (row < 0) return;
    CEditEx* field = m_fields[row];
    const SRow& r = kRowTable[row];
    const double typed = field->GetDouble();
    STypedValue t;
    if (r.kind == ETransformKind::Scale) {
        // Compared with the last accepted number and not with the scene, which lags behind the
        // typing until the timer fires. A refused number returns before the timer is touched and
        // leaves the remembered one as it was.
        t = TypeScale(typed, m_typedScale[row]);
        if (!t.apply) return;
        m_typedScale[row] = t.value;
        if (t.empty) field->SetTextQuiet(wxString());
    } else if (r.kind == ETransformKind::Rotation) {
        t = TypeRotation(typed, SceneValue(row));
    } else {
        // X and Y reach the end of the X bar's range, Z half of it.
        const int limit = r.axis == 2 ? m_bars[6]->GetMax() / 2 : m_bars[6]->GetMax();
        // The scene's position is converted to the field's unit first: 0.5 is passed as 25.
        t = TypePosition(typed, 50.0 * SceneValue(row), limit);
    }
    if (!t.apply) return;
    // The typed text is replaced by the adjusted number, and the caret goes to its end so that the
    // user can type on.
    if (t.writeBack) {
        field->SetDouble(false, t.value);
        field->SetInsertionPointEnd();
    }
    // The bar follows each accepted keystroke, ahead of the scene.
    m_bars[row]->SetPos(t.bar);
    // Every keystroke restarts the wait: the values apply once, 600 ms after the last one.
    m_timer.Restart(600);
}

void CTransformationPage::OnApplyTimer() {
    if (ApplyTypedValues()) m_timer.Stop();
}

bool CTransformationPage::ApplyTypedValues() {
    // A render that does not stop keeps the timer going: the next tick tries again.
    if (!m_view.StopRender()) return false;
    m_timer.Stop();
    // All nine fields are applied, since nothing records which of them was typed in; numbers typed
    // into several fields within the wait go through in one pass. A width of 150 becomes the
    // factor 1.5, a position of 25 becomes 0.5.
    for (int row = 0; row < kRows; ++row) {
        const double number = m_fields[row]->GetDouble();
        switch (kRowTable[row].kind) {
        case ETransformKind::Scale:
            m_typedScale[row] = number;
            // A scale of zero or less never reaches the scene: the object keeps its size while the
            // user is still typing.
            if (number > 0) SetSceneValue(row, number / 100.0, 1);
            break;
        case ETransformKind::Rotation: SetSceneValue(row, number, 1); break;
        case ETransformKind::Position: SetSceneValue(row, number / 50.0, 1); break;
        }
    }
    return true;
}

void CTransformationPage::ResetValue(int row) {
    if (row < 0 || row >= kRows) return;
    SetSceneValue(row, kRowTable[row].reset, 1);
    // Passes 1 because the values no longer match the selected preset.
    UpdateControls(1);
}

void CTransformationPage::ApplyTransformationPreset(const std::string& name) {
    BeginPresetApply();
    const std::string section = m_presets->PresetSection(name);
    CPellanorView& scene = m_view.GetScene();
    const int count = GetProfileInt(section, "Objects", 0);
    const int current = scene.GetCurrentObject();
    // A count of 0, or none stored, means one set of values for the current object. Otherwise the
    // smaller number wins: a preset for three objects sets both objects of a scene of two, and
    // only the first three of a scene of five.
    const int objects = count > 0 ? std::min(count, scene.GetObjectCount()) : 1;
    for (int o = 0; o < objects; ++o) {
        std::string prefix;
        if (count > 0) {
            scene.SetCurrentObject(o);
            // The keys count objects from 1, so the first object's width is read from "1 Scale X".
            prefix = std::to_string(o + 1) + " ";
        }
        for (int row = 0; row < kRows; ++row) {
            const ETransformKind kind = kRowTable[row].kind;
            // A key missing from the preset falls back to the present value, so that row stays as
            // it is, to the six significant digits of "%g".
            const std::string fallback = FormatFloat(PresetFromValue(kind, SceneValue(row)), "%g");
            const std::string text = GetProfileString(section, prefix + kRowTable[row].presetName, fallback);
            SetSceneValue(row, ValueFromPreset(kind, ReadDoubleText(text)), 0);
        }
    }
    // The loop has moved the current object; the user's own choice is restored before the preset
    // is closed and the controls are refilled.
    if (count > 0) scene.SetCurrentObject(current);
    EndPresetApply();
    m_view.RequestRender(1);
    // Passes 0 so that the preset just applied stays selected.
    UpdateControls(0);
}

bool CTransformationPage::SaveTransformationPreset(const std::string& name) {
    const std::string section = m_presets->PresetSection(name);
    // Zero makes the preset one set of values without object prefixes, and it replaces the count
    // of an older preset of the same name.
    bool written = WriteProfileInt(section, "Objects", 0);
    for (int row = 0; row < kRows; ++row) {
        const std::string text = FormatFloat(PresetFromValue(kRowTable[row].kind, SceneValue(row)), "%g");
        // The write stands before `&& written`, so a failure does not keep the remaining values
        // from being written; a single failed write still makes the result false.
        written = WriteProfileString(section, kRowTable[row].presetName, text) && written;
    }
    return written;
}

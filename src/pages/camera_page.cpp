/*
 * Shows six camera values as rows of caption, bar and label, all driven by one table whose row
 * index is shared by the control arrays. A bar movement goes through OnScroll and ApplyBar to the
 * preview control, and the labels are then mostly written from what the scene reports back.
 * UpdateControls runs the other way and copies the scene into the controls. Presets read and write
 * the same values under their own names and scale. Since the page may be built late, code that can
 * run before then checks IsBuilt first.
 */
#include "pages/camera_page.h"

#include <wx/choice.h>

#include <cmath>
#include <vector>

#include "controls/dpi_support.h"
#include "controls/logic/number_text.h"
#include "controls/logic/transform_camera_values.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "engine/pellanor_view.h"
#include "foundation/language.h"
#include "platform/message_sink.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

namespace {

// Ties one camera value to the ids of its three controls, its English caption and the name its
// preset entry is stored under.
struct SRow {
    ECameraValue which;
    int captionId;
    int barId;
    int labelId;
    const char* caption;
    const char* presetName;
};

// In the order of the page's table; the preset order is another (see ApplyCameraPreset).
constexpr SRow kRowTable[CCameraPage::kRows] = {
    {ECameraValue::HorizontalRotation, 1031, 1032, 1142, "Horizontal rotation", "Rotation y"},
    {ECameraValue::VerticalRotation, 1033, 1034, 1143, "Vertical rotation", "Rotation x"},
    {ECameraValue::Zoom, 1036, 1035, 1144, "Zoom", "Zoom"},
    {ECameraValue::FocusBlur, 1039, 1040, 1146, "Focus blur", "Focus blur"},
    {ECameraValue::FocusShift, 1042, 1041, 1147, "Focus shift", "Focus shift"},
    {ECameraValue::Perspective, 1038, 1037, 1145, "Perspective", "Perspective"},
};
// These indexes must follow kRowTable when rows are moved. The perspective row also has to stay
// last, because CreateControls stacks the rows before it in the upper box and places it alone in
// the lower one.
constexpr int kZoomRow = 2;
constexpr int kPerspectiveRow = 5;
const char* const kSection = "Model";
const char* const kPresetSection = "Camera";

// The language's degree sign, as the main window takes it ("EMPTY" in the file means the plain sign).
std::string DegreeSign() {
    const std::string degree = g_Language.Translate("Messages", "degreechar", "EMPTY");
    // The fallback is the degree sign as two UTF-8 bytes, which suits the FromUTF8 conversion used
    // for the labels.
    return degree == "EMPTY" ? std::string("\xC2\xB0") : degree;
}

}  // namespace

CCameraPage::CCameraPage(wxWindow* parent, CStaticGLView& view, EBuild build)
    : CSidePage(res::IDD_CAMERA_PAGE, parent, view, kSection) {
    // Called from this constructor's body, where virtual calls already reach the overrides of this
    // class; in the base constructor they would not.
    CreateNowOrLater(build);
}

void CCameraPage::CreatePageControls() {
    // The controls must exist first, since OnInitDialog anchors, translates and fills them without
    // testing the pointers.
    CreateControls();
    OnInitDialog();
}

void CCameraPage::CreateControls() {
    auto pos = [this](int x, int y) { return wxPoint(ScaleX(this, x), ScaleY(this, y)); };
    auto size = [this](int w, int h) { return wxSize(ScaleX(this, w), ScaleY(this, h)); };
    SetSize(size(320, 344));
    CreatePresetBox(
        kPresetSection, "Presets", wxRect(4, 4, 312, 62), [this](const std::string& name) { ApplyCameraPreset(name); },
        [this](const std::string& name) { return SaveCameraPreset(name); });
    m_groups[0] = new CXGroupBox(this, 1077, "Camera", pos(4, 72), size(312, 166));
    m_groups[1] = new CXGroupBox(this, 1078, "Projection", pos(4, 244), size(312, 94));
    m_projection = new wxChoice(this, kProjectionList, pos(12, 266), size(296, 28));
    m_projection->Append("Perspective");
    m_projection->Append("Orthographic");
    for (int row = 0; row < kRows; ++row) {
        const SRow& r = kRowTable[row];
        // The first five rows are 28 units apart, from 94 for row 0 to 94 + 4 * 28 = 206 for row
        // 4. Perspective goes to 302, just below the projection list, which ends at 266 + 28 =
        // 294.
        const int y = row < kPerspectiveRow ? 94 + row * 28 : 302;
        m_captions[row] = new CResetCaption(this, r.captionId, r.caption, pos(12, y + 4), size(112, 20),
                                            wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        // The row is captured by value because the handler runs long after the loop variable is
        // gone.
        m_captions[row]->Bind(wxEVT_BUTTON, [this, row](wxCommandEvent&) { ResetValue(row); });
        m_bars[row] = new CPageScrollBar(this, r.barId, pos(126, y + 1), size(124, 22));
        const SCameraBar range = CameraBarRange(r.which);
        m_bars[row]->SetRange(range.barMin, range.barMax);
        m_bars[row]->SetSteps({1, 5});
        m_bars[row]->SetHandler([this, row](CPageScrollBar&, ScrollCode code, int oldPos, int newPos) {
            OnScroll(row, code, oldPos, newPos);
        });
        m_labels[row] = new wxStaticText(this, r.labelId, "0", pos(254, y + 4), size(54, 20),
                                         wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    }
    // The boxes overlap the controls drawn inside them, so they go to the bottom of the stacking
    // order and do not cover them.
    for (CXGroupBox* group : m_groups) group->Lower();
    // The list index serves directly as the projection mode, so the two entries must stay in this
    // order: 0 perspective, 1 orthographic. Setting the selection from code raises no choice event
    // in wxWidgets, so UpdateControls does not come back here.
    m_projection->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetProjection(m_projection->GetSelection()); });
}

bool CCameraPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    ShowSizeGrip(false);
    for (CXGroupBox* group : m_groups) AddAnchor(group, TOP_LEFT, TOP_RIGHT);
    m_presets->AddAnchors(*this);
    m_presets->GetGroup()->Lower();
    AddAnchor(m_projection, TOP_LEFT, TOP_RIGHT);
    for (int row = 0; row < kRows; ++row) {
        AddAnchor(m_bars[row], TOP_LEFT, TOP_RIGHT);
        AddAnchor(m_labels[row], TOP_RIGHT);
    }
    // Translation comes before FitCaptions, so that the caption column is fitted to the texts the
    // user will see and not to the English defaults.
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    FitCaptions();
    UpdateControls(0);
    m_presets->Fill();
    return true;
}

void CCameraPage::ApplyLanguage() {
    if (DeferLanguage()) return;
    TranslateDialog(g_Language, m_section, this);
    SetDialogHints(g_Language, m_section, this);
    if (m_presets) m_presets->FitButtons(*this);
    FitCaptions();
    // The labels carry the language's degree sign.
    UpdateControls(0);
}

void CCameraPage::FitCaptions() {
    FitCaptionColumn(*this, m_captions, m_bars, kRows);
}

// Reads the current value of a row from its owner: rotations and zoom from the preview control,
// the rest from its scene. Rotation index 1 is the horizontal one and 0 the vertical one, the
// reverse of the row order.
double CCameraPage::SceneValue(int row) const {
    const CPellanorView& scene = m_view.GetScene();
    switch (kRowTable[row].which) {
    case ECameraValue::HorizontalRotation: return m_view.GetCameraRotation(1);
    case ECameraValue::VerticalRotation: return m_view.GetCameraRotation(0);
    case ECameraValue::Zoom: return m_view.GetZoom();
    case ECameraValue::FocusBlur: return scene.GetFocusBlur();
    case ECameraValue::FocusShift: return scene.GetFocusShift();
    case ECameraValue::Perspective: return scene.GetPerspective();
    }
    return 0.0;
}

// Perspective strength applies to projection mode 0. The caption is disabled along with the bar
// because a click on it would reset the value.
void CCameraPage::EnablePerspective() {
    const bool perspective = m_view.GetScene().GetProjectionMode() == 0;
    m_bars[kPerspectiveRow]->Enable(perspective);
    m_captions[kPerspectiveRow]->Enable(perspective);
}

int CCameraPage::UpdateControls(int clearPreset) {
    // Without controls there is nothing to update; a page built later reads the scene itself at
    // the end of its setup.
    if (!IsBuilt()) return 1;
    CSidePage::UpdateControls(clearPreset);
    for (int row = 0; row < kRows; ++row) {
        const double value = SceneValue(row);
        m_bars[row]->SetPos(CameraBarFromValue(kRowTable[row].which, value));
        // The label is formatted from the scene's value and not from the bar position, so it does
        // not depend on the bar's whole steps.
        m_labels[row]->SetLabel(wxString::FromUTF8(CameraLabel(kRowTable[row].which, value, DegreeSign())));
    }
    m_projection->SetSelection(m_view.GetScene().GetProjectionMode() == 1 ? 1 : 0);
    EnablePerspective();
    if (clearPreset) ClearPresetSelection();
    return 1;
}

// Sends a bar position to the scene. Zoom takes the position itself and goes through SetZoom,
// which also writes the label and remembers the value; updateScroll is false because OnScroll has
// already moved the bar.
void CCameraPage::ApplyBar(int row, int position) {
    const ECameraValue which = kRowTable[row].which;
    const double value = CameraValueFromBar(which, position);
    switch (which) {
    case ECameraValue::HorizontalRotation: m_view.SetCameraRotation(1, value, 1); break;
    case ECameraValue::VerticalRotation: m_view.SetCameraRotation(0, value, 1); break;
    case ECameraValue::Zoom: SetZoom(position, true, false); break;
    case ECameraValue::FocusBlur: m_view.SetFocusBlur(static_cast<float>(value), 1); break;
    case ECameraValue::FocusShift: m_view.SetFocusShift(static_cast<float>(value), 1); break;
    case ECameraValue::Perspective: m_view.SetPerspective(value, 1); break;
    }
    // Blur and shift show the bar's number while it moves; the others what the scene took.
    if (which == ECameraValue::FocusBlur || which == ECameraValue::FocusShift)
        m_labels[row]->SetLabel(wxString::Format("%d", position));
    else if (which != ECameraValue::Zoom)
        m_labels[row]->SetLabel(wxString::FromUTF8(CameraLabel(which, SceneValue(row), DegreeSign())));
}

void CCameraPage::OnScroll(int row, ScrollCode code, int oldPos, int newPos) {
    if (code == ScrollCode::EndScroll) return;
    // The drag mode is switched before the value is applied, so each tracked step arrives in
    // camera drag mode and the final one after the drag has ended. This has to stay above the
    // equality test, or a thumb released at its old position would leave the drag mode on.
    if (code == ScrollCode::ThumbTrack) m_view.SetDragMode(CStaticGLView::kDragCamera);
    if (code == ScrollCode::ThumbPosition) m_view.SetDragMode(CStaticGLView::kDragNone);
    // A thumb let go where it started ends the drag and changes nothing.
    if (newPos == oldPos) return;
    // The position returned by the bar is applied, not the requested one, so that scene and bar
    // agree.
    ApplyBar(row, m_bars[row]->SetPos(newPos));
    ClearPresetSelection();
}

void CCameraPage::SetZoom(int value, bool absolute, bool updateScroll) {
    // A relative step starts from a whole number: at a zoom of 49.6, a value of -5 gives 50 - 5 =
    // 45.
    const int zoom = absolute ? value : RoundToIntClamped(m_view.GetZoom()) + value;
    m_view.SetZoom(static_cast<float>(zoom), 1);
    // The zoom is read back, so the label, the bar and the stored default hold what the preview
    // control accepted and not what was asked for.
    const int now = RoundToIntClamped(m_view.GetZoom());
    // The zoom buttons and the wheel reach a page not built yet too: building it shows the zoom.
    if (IsBuilt()) {
        m_labels[kZoomRow]->SetLabel(wxString::Format("%d", now));
        if (updateScroll) m_bars[kZoomRow]->SetPos(now);
    }
    WriteProfileInt("", "Default zoom", now);
    ClearPresetSelection();
}

void CCameraPage::ResetValue(int row) {
    switch (kRowTable[row].which) {
    case ECameraValue::HorizontalRotation: m_view.SetCameraRotation(1, 0.0, 1); break;
    case ECameraValue::VerticalRotation: m_view.SetCameraRotation(0, 0.0, 1); break;
    // SetZoom already updates the label and the bar and clears the preset selection, so this case
    // returns without the full update below.
    case ECameraValue::Zoom: SetZoom(50, true, true); return;
    case ECameraValue::FocusBlur: m_view.SetFocusBlur(0.0f, 1); break;
    case ECameraValue::FocusShift: m_view.SetFocusShift(0.0f, 1); break;
    case ECameraValue::Perspective:
        m_view.SetPerspective(0.3, 1);
        break;
    }
    UpdateControls(1);
}

void CCameraPage::SetProjection(int mode) {
    // wxChoice reports -1 when nothing is selected, which is no projection mode.
    if (mode < 0) return;
    m_view.SetProjectionMode(mode, 1);
    m_projection->SetSelection(m_view.GetScene().GetProjectionMode() == 1 ? 1 : 0);
    EnablePerspective();
    ClearPresetSelection();
}

void CCameraPage::ApplyCameraPreset(const std::string& name) {
    const std::string section = m_presets->PresetSection(name);
    auto read = [&](int row) {
        const ECameraValue which = kRowTable[row].which;
        // The scene's current value, converted to the preset's scale, is the default, so an entry
        // absent from the preset leaves that value as it is.
        const int stored = GetProfileInt(section, kRowTable[row].presetName,
                                         CameraPresetFromValue(which, SceneValue(row)));
        return CameraValueFromPreset(which, stored);
    };
    // The setters between the begin and end calls get 0 as their last argument, where the
    // interactive paths pass 1. One render request follows after the whole set, and the scene
    // holds the complete preset by then.
    BeginPresetApply();
    m_view.SetCameraRotation(1, read(0), 0);
    m_view.SetCameraRotation(0, read(1), 0);
    m_view.SetFocusBlur(static_cast<float>(read(3)), 0);
    m_view.SetFocusShift(static_cast<float>(read(4)), 0);
    m_view.SetPerspective(read(5), 0);
    m_view.SetProjectionMode(GetProfileInt(section, "Projection", m_view.GetScene().GetProjectionMode()), 0);
    // Straight to the preview control: a preset does not change the zoom of the next start.
    m_view.SetZoom(static_cast<float>(read(kZoomRow)), 0);
    EndPresetApply();
    m_view.RequestRender(0);
    // Passing 0 keeps the applied preset selected in the list; the interactive changes clear it.
    UpdateControls(0);
}

bool CCameraPage::SaveCameraPreset(const std::string& name) {
    // A render computing the shadow texture must end before the camera is read.
    if (m_view.GetRenderState() == 4 && !m_view.StopRender()) {
        ShowMessage("Error (spr): rendering not stopped!", MB_OK | MB_ICONERROR);
        return false;
    }
    const std::string section = m_presets->PresetSection(name);
    bool written = true;
    // Row 2, the zoom, is left out here and written last. The numbers are indexes into kRowTable
    // and must follow it.
    for (int row : {0, 1, 3, 4, 5}) {
        const ECameraValue which = kRowTable[row].which;
        // The write stands to the left of && so that it runs even after an earlier failure. If row
        // 1 fails, the remaining entries are still written and the result stays false.
        written = WriteProfileInt(section, kRowTable[row].presetName, CameraPresetFromValue(which, SceneValue(row))) &&
                  written;
    }
    written = WriteProfileInt(section, "Projection", m_view.GetScene().GetProjectionMode()) && written;
    written = WriteProfileInt(section, "Zoom", CameraPresetFromValue(ECameraValue::Zoom, SceneValue(kZoomRow))) &&
              written;
    return written;
}

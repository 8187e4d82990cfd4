/*
 * Edits a gradient, made of colour stops and five values, and shows it in a live preview beside
 * rows of history and preset tiles. The stop bar and the edit fields hold the working state; the
 * spins and scroll bars mirror the fields. Events arrive by control id in the On handlers, which
 * bring the mirrors into line and redraw the preview. The constructor creates the controls before
 * OnInitDialog fills them, and m_ready holds back change handling and preview drawing until the
 * starting values are in. OK turns the working state back into text and adds it to the history.
 */
#include "pages/gradient_dialog.h"

#include <wx/button.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>

#include "pages/design_spin_arrows.h"
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>
#include <wx/utils.h>

#include <cmath>

#include "controls/button_ex.h"
#include "controls/color_gradient_bar_st.h"
#include "controls/colour_picker_xp.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/image_area_selection.h"
#include "controls/image_list_ctrl.h"
#include "controls/logic/gradient_stops.h"
#include "controls/splitter_ctrl.h"
#include "controls/window_translation.h"
#include "controls/xmessage_box.h"
#include "controls/xgroup_box.h"
#include "pages/page_support.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "foundation/string_conversions.h"
#include "imaging/svg/svg_dib.h"
#include "platform/message_sink.h"
#include "platform/version.h"
#include "platform/win_types.h"

namespace {

constexpr const char* kSection = "Gradient";
constexpr const char* kHistoryKey = "Software\\Tellivar Development\\Lumivex\\Gradients history";
constexpr const char* kPresetsKey = "Software\\Tellivar Development\\Lumivex\\Gradients presets";
constexpr int kHistoryMax = 64;
constexpr int kPresetsMax = 128;
// Side of the square picture rendered for Save As, in pixels. It is drawn anew at this size, not
// enlarged from the preview.
constexpr int kSaveSize = 2048;

// The dialog's client area and controls in 96-DPI pixels.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 574;
// The value rows start at 346, 380, 414, 448 and 482. The last one, 30 high, ends at 512, inside
// the Properties box, which ends at 522.
constexpr int kValueRowTop = 346;
constexpr int kValueRowStep = 34;

std::string IconPath(const char* file) { return g_DataFolder + "models.dat|icons\\0\\" + file; }

}  // namespace

// The rows must keep the order of the kGrad indexes, because the same index also picks the range,
// the caption text, the edit, the bar and the spin. An id of 0 means that the row has no unit
// label, as for the colours.
const CGradientDialog::ValueIds CGradientDialog::kValueIds[kGradValueCount] = {
    {1249, 1251, 1252, 1271, 1255},  // angle
    {1250, 1253, 1254, 1272, 1245},  // scale
    {1269, 1267, 1268, 1273, 0},     // colours
    {1261, 1257, 1260, 1274, 1248},  // hue noise
    {1265, 1262, 1264, 1275, 1266},  // lightness noise
};

CGradientDialog::CGradientDialog(wxWindow* parent, const std::string& gradientText)
    : CResizableDialog(IDD, parent, "Gradient"), m_gradientText(gradientText) {
    SetClientSize(ScaleX(this, kClientWidth), ScaleY(this, kClientHeight));
    CreateControls();
    // Bound without an id, so it receives the button events that come up from the child controls.
    // It was bound after OnOk and therefore runs first for wxID_OK too; its default case skips the
    // event, which lets it go on to OnOk.
    Bind(wxEVT_BUTTON, &CGradientDialog::OnButton, this);
    Bind(wxEVT_TEXT, &CGradientDialog::OnEditChanged, this);
    Bind(wxEVT_SPIN, &CGradientDialog::OnSpin, this);
    // One handler serves these scroll events and tells them apart by type.
    for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                             wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_TOP,
                             wxEVT_SCROLL_BOTTOM})
        Bind(type, &CGradientDialog::OnScroll, this);
    OnInitDialog();
}

CGradientDialog::~CGradientDialog() = default;

// A translation may be longer than the English text: the value captions widen to the longest one (the
// bars beside them give way) and the Save As button grows to its text.
void CGradientDialog::FitTranslatedTexts() {
    // The first pass finds the widest caption, so that the bars still start in one column after
    // the second pass.
    int needed = 0;
    for (const ValueIds& ids : kValueIds) {
        const wxWindow* caption = FindWindow(ids.caption);
        needed = std::max(needed, caption->GetTextExtent(caption->GetLabel()).x + ScaleX(this, 4));
    }
    for (const ValueIds& ids : kValueIds) {
        wxWindow* caption = FindWindow(ids.caption);
        wxWindow* bar = FindWindow(ids.bar);
        // The caption sizes itself to its text, so the room is measured against the bar's left edge.
        const wxRect c = caption->GetRect();
        const wxRect b = bar->GetRect();
        // At 96 DPI a caption starts at 18 and its bar at 130. If the widest text is 120, needed
        // is 124 and shift is 18 + 124 + 2 - 130 = 14: the bar moves to 144 and shrinks from 104
        // to 90, which keeps its right edge in place. A shift of zero or less means that the
        // caption fits and the bar stays as it is.
        const int shift = c.x + needed + ScaleX(this, 2) - b.x;
        caption->SetSize(c.x, c.y, needed, c.height);
        UpdateAnchor(caption);
        if (shift <= 0) continue;
        bar->SetSize(b.x + shift, b.y, std::max(b.width - shift, ScaleX(this, 24)), b.height);
        UpdateAnchor(bar);
    }
    wxWindow* saveAs = FindWindow(IDC_SAVE_AS);
    FitButtonToTexts(*this, saveAs, {saveAs->GetLabel()});
}

void CGradientDialog::CreateControls() {
    // Takes position and size in 96-DPI pixels and scales both, so the numbers below can be
    // compared directly with each other.
    auto place = [this](wxWindow* w, int x, int y, int cx, int cy) {
        w->SetSize(ScaleX(this, x), ScaleY(this, y), ScaleX(this, cx), ScaleY(this, cy));
    };
    auto label = [&](int id, const char* text, int x, int y, int cx) {
        auto* l = new wxStaticText(this, id, text);
        place(l, x, y, cx, 18);
        return l;
    };
    // Group boxes first, so that the controls inside them lie above them.
    place(new CXGroupBox(this, IDC_PRESETS_GROUP, "Presets", wxDefaultPosition, wxDefaultSize), 8, 4, 464, 196);
    place(new CXGroupBox(this, IDC_GRADIENT_GROUP, "Gradient", wxDefaultPosition, wxDefaultSize), 8, 206, 464, 112);
    place(new CXGroupBox(this, IDC_PROPERTIES_GROUP, "Properties", wxDefaultPosition, wxDefaultSize), 8, 324, 464,
          198);

    // The strip, the splitter and the grid touch each other: 26 + 46 = 72 and 72 + 6 = 78.
    // ShowHistoryStrip relies on this when it puts the grid back below the splitter.
    m_historyRow = new CImageListCtrl(this, IDC_HISTORY);
    place(m_historyRow, 18, 26, 394, 46);
    m_splitter = new CSplitterCtrl(this, IDC_SPLITTER, wxDefaultPosition, wxDefaultSize);
    place(m_splitter, 18, 72, 394, 6);
    m_presetsRow = new CImageListCtrl(this, IDC_PRESETS);
    place(m_presetsRow, 18, 78, 394, 112);
    m_addPreset = new CButtonEx(this, IDC_ADD_PRESET, "+");
    place(m_addPreset, 420, 78, 42, 34);
    m_deletePreset = new CButtonEx(this, IDC_DELETE_PRESET, "X");
    place(m_deletePreset, 420, 116, 42, 34);
    // No preset is selected yet; ApplyPreset enables the button once one is.
    m_deletePreset->Disable();

    m_bar = new CColorGradientBarST(this, IDC_STOP_BAR);
    place(m_bar, 18, 228, 444, 40);
    label(IDC_COLOR_CAPTION, "Color", 18, 283, 54);
    m_colour = new CColourPickerXP(this, IDC_COLOR);
    place(m_colour, 74, 276, 132, 30);
    label(IDC_LOCATION_CAPTION, "Location", 216, 283, 76);
    m_location = new CEditEx(this, IDC_LOCATION);
    place(m_location, 294, 276, 54, 30);
    m_locationSpin = new CSpinArrows(this, IDC_LOCATION_SPIN);
    place(m_locationSpin, 348, 276, 18, 30);
    label(IDC_LOCATION_UNIT, "%", 370, 283, 14);
    m_deleteStop = new wxButton(this, IDC_DELETE_STOP, "Delete");
    place(m_deleteStop, 388, 276, 74, 30);

    static const char* const kCaptions[kGradValueCount] = {"Angle", "Scale", "Colors", "Hue noise",
                                                           "Lightness noise"};
    static const char* const kUnits[kGradValueCount] = {"\xC2\xB0", "%", "", "%", "%"};
    for (int i = 0; i < kGradValueCount; ++i) {
        const ValueIds& ids = kValueIds[i];
        const int y = kValueRowTop + i * kValueRowStep;
        // A caption the user clicks to put the value back to its default.
        auto* caption = new wxGenericStaticText(this, ids.caption, wxString::FromUTF8(kCaptions[i]));
        caption->SetCursor(wxCursor(wxCURSOR_HAND));
        place(caption, 18, y + 7, 110, 18);
        // The index is captured by value, so each caption resets its own row.
        caption->Bind(wxEVT_LEFT_UP, [this, i](wxMouseEvent&) { ResetValue(i); });
        m_bars[i] = new wxScrollBar(this, ids.bar, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
        place(m_bars[i], 130, y + 5, 104, 20);
        m_edits[i] = new CEditEx(this, ids.edit);
        place(m_edits[i], 238, y, 54, 30);
        m_spins[i] = new CSpinArrows(this, ids.spin);
        place(m_spins[i], 292, y, 18, 30);
        if (ids.unit) label(ids.unit, kUnits[i], 314, y + 7, 14);
    }
    m_preview = new CImageAreaSelection(this, IDC_PREVIEW);
    // The height of 34 * 5 - 4 = 166 makes the preview end at 512, level with the bottom of the
    // last value field.
    place(m_preview, 334, kValueRowTop, 128, kValueRowStep * 5 - 4);

    place(new wxButton(this, IDC_SAVE_AS, "Save As..."), 8, 532, 104, 32);
    place(new wxButton(this, wxID_OK, "OK"), 284, 532, 90, 32);
    place(new wxButton(this, wxID_CANCEL, "Cancel"), 382, 532, 90, 32);
    Bind(wxEVT_BUTTON, &CGradientDialog::OnOk, this, wxID_OK);
}

bool CGradientDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    AddModalFrame();
    m_preview->SetViewOnly(true);
    m_preview->EnableScrollBars(false);

    m_history.SetIgnoreCase(true);
    m_presets.SetIgnoreCase(true);
    // The limits are set before Load, so they already hold while the stored entries are read.
    m_history.SetMaxCount(kHistoryMax);
    m_history.Load(HKEY_CURRENT_USER, kHistoryKey);
    m_presets.SetMaxCount(kPresetsMax);
    m_presets.Load(HKEY_CURRENT_USER, kPresetsKey);
    // A usable text from the caller is kept; otherwise the first history entry stands in for it.
    if (m_history.GetCount() > 0 && !IsGradientString(m_gradientText)) m_gradientText = m_history.GetAt(0);

    std::vector<GradientStop> stops;
    double angle = 0, scale = 100, hue = 0, light = 0;
    int colors = 0;
    ParseGradientString(m_gradientText, stops, &angle, &scale, &hue, &light, &colors);
    // Tested again, because there may be no history and the entry taken from it may itself be no
    // gradient.
    if (IsGradientString(m_gradientText)) {
        m_bar->SetStops(stops);
        SetValueTexts(angle, scale, ColorsTextToField(colors), hue, light);
    } else {
        // No usable gradient: the bar keeps its initial stops and the values their defaults.
        for (int i = 0; i < kGradValueCount; ++i) m_edits[i]->SetTextQuiet(GradientValueInfo(i).defaultText);
    }
    for (int i = 0; i < kGradValueCount; ++i) {
        const GradientValueRange& r = GradientValueInfo(i);
        // The range has to come before SyncScrollBar, since SetValue clamps: with the spin's
        // initial 0 to 100, a larger value would be cut to 100.
        m_spins[i]->SetRange(r.min, r.max);
        // A scroll bar counts from 0, so it gets the number of positions. A range of 10 to 400,
        // for example, gives 391 positions, and with a thumb of size 1 the thumb runs from 0 to
        // 390.
        m_bars[i]->SetScrollbar(0, 1, r.max - r.min + 1, r.page);
        SyncScrollBar(i);
    }
    m_locationSpin->SetRange(0, 100);
    // An arrow key in a field steps its spin, whose event reaches OnSpin, which writes the new
    // number back into the field.
    m_locationSpin->AttachBuddy(m_location);
    for (int i = 0; i < kGradValueCount; ++i) m_spins[i]->AttachBuddy(m_edits[i]);

    TranslateDialog(g_Language, kSection, this);
    SetDialogHints(g_Language, kSection, this);
    m_colour->SetDefaultText(
        wxString::FromUTF8(g_Language.TranslateText("Messages", "automatic", "Automatic")));
    ShowSizeGrip(true);

    // Added height goes to the presets grid and its group box, which are tied to both the top and
    // the bottom edge. What lies below them follows the bottom edge and keeps its height.
    AddAnchor(FindWindow(IDC_PRESETS_GROUP), TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_presetsRow, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_historyRow, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_splitter, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_addPreset, TOP_RIGHT);
    AddAnchor(m_deletePreset, TOP_RIGHT);
    for (int id : {IDC_GRADIENT_GROUP, IDC_PROPERTIES_GROUP, IDC_STOP_BAR, IDC_COLOR})
        AddAnchor(FindWindow(id), BOTTOM_LEFT, BOTTOM_RIGHT);
    AddAnchor(FindWindow(IDC_COLOR_CAPTION), BOTTOM_LEFT);
    for (int id : {IDC_LOCATION_CAPTION, IDC_LOCATION, IDC_LOCATION_SPIN, IDC_LOCATION_UNIT, IDC_DELETE_STOP,
                   IDC_PREVIEW})
        AddAnchor(FindWindow(id), BOTTOM_RIGHT);
    for (const ValueIds& ids : kValueIds) {
        AddAnchor(FindWindow(ids.caption), BOTTOM_LEFT);
        AddAnchor(FindWindow(ids.bar), BOTTOM_LEFT, BOTTOM_RIGHT);
        for (int id : {ids.edit, ids.spin, ids.unit})
            if (id) AddAnchor(FindWindow(id), BOTTOM_RIGHT);
    }
    AddAnchor(FindWindow(IDC_SAVE_AS), BOTTOM_LEFT);
    AddAnchor(FindWindow(wxID_OK), BOTTOM_RIGHT);
    AddAnchor(FindWindow(wxID_CANCEL), BOTTOM_RIGHT);
    // Comes after TranslateDialog, because it measures the translated labels, and after the
    // anchors are added, because it updates them for the controls it resizes.
    FitTranslatedTexts();

    m_splitter->AttachControl(m_historyRow, SPLITTER_MOVE_BOTTOM);
    m_splitter->AttachControl(m_presetsRow, SPLITTER_MOVE_TOP);
    // Both flags together move the top and the bottom edge, so the buttons travel with the grid
    // and keep their height.
    m_splitter->AttachControl(m_addPreset, SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM);
    m_splitter->AttachControl(m_deletePreset, SPLITTER_MOVE_TOP | SPLITTER_MOVE_BOTTOM);

    m_colour->SetLabel(wxString());
    // Has to be set before the next two calls, as UpdatePreview returns at once while it is false.
    m_ready = true;
    RefreshStopControls();
    // Called by hand once, because this is what loads the button icons and fills both rows for the
    // first time.
    AfterDpiChange();

    EnablePlacementSave("", "Gradient dialog position");
    m_splitter->LoadPosition("", "Gradient dialog position splitter");
    // Runs after the saved splitter position is loaded, because it measures the grid against the
    // splitter's rectangle.
    ShowHistoryStrip();
    if (!m_saver) FindWindow(IDC_SAVE_AS)->Disable();
    return true;
}

void CGradientDialog::ShowHistoryStrip() {
    const bool show = m_history.GetCount() > 0;
    // Without this check a second call in the same state would do the layout again for nothing.
    if (show == m_historyShown) return;
    m_historyShown = show;
    // The presets grid reaches from the strip's top edge, or from below the splitter, to its bottom.
    const wxRect strip = m_historyRow->GetRect();
    const wxRect grid = m_presetsRow->GetRect();
    const int top = show ? m_splitter->GetRect().GetBottom() + 1 : strip.y;
    // In the unscaled starting layout, hiding the strip gives top = 26 and shift = 26 - 78 = -52:
    // the grid grows from 112 to 164, its bottom stays at 190 and the two buttons move up by 52.
    // Showing the strip again gives a shift of +52 and undoes this.
    const int shift = top - grid.y;
    m_historyRow->Show(show);
    m_splitter->Show(show);
    m_presetsRow->SetSize(grid.x, top, grid.width, grid.height - shift);
    UpdateAnchor(m_presetsRow);
    for (wxWindow* button : {static_cast<wxWindow*>(m_addPreset), static_cast<wxWindow*>(m_deletePreset)}) {
        button->Move(button->GetPosition().x, button->GetPosition().y + shift);
        UpdateAnchor(button);
    }
}

// Writes only the fields, so the callers run SyncScrollBar for each value afterwards. The colour
// count must already be in the form the field shows, which is what ColorsTextToField returns.
void CGradientDialog::SetValueTexts(double angle, double scale, int colors, double hue, double light) {
    m_edits[kGradAngle]->SetDouble(false, angle);
    m_edits[kGradScale]->SetDouble(false, scale);
    m_edits[kGradColors]->SetInt(false, colors);
    m_edits[kGradHueNoise]->SetDouble(false, hue);
    m_edits[kGradLightNoise]->SetDouble(false, light);
}

void CGradientDialog::SetScrollValue(int value, int position) {
    const GradientValueRange& r = GradientValueInfo(value);
    // Kept in the units of the value, while the thumb counts from 0: with a minimum of 10,
    // position 25 puts the thumb at 15. OnScroll takes its steps from this stored number.
    m_scrollPos[value] = std::clamp(position, r.min, r.max);
    m_bars[value]->SetThumbPosition(m_scrollPos[value] - r.min);
}

// The field is the source here, and the bar and the spin follow it. Its text is left as typed, so
// a fraction or a half-typed number is not rewritten under the user's hands.
void CGradientDialog::SyncScrollBar(int value) {
    const int position = ScrollPositionFor(m_edits[value]->GetDouble(), GradientValueInfo(value));
    SetScrollValue(value, position);
    m_spins[value]->SetValue(position);
}

// Reads the fields and not the bars, which hold whole positions only, so fractions are kept.
// ColorsFieldToText takes the field's number back to the form used in the gradient text.
void CGradientDialog::ReadValues(double& angle, double& scale, double& hue, double& light, int& colors) const {
    angle = m_edits[kGradAngle]->GetDouble();
    scale = m_edits[kGradScale]->GetDouble();
    hue = m_edits[kGradHueNoise]->GetDouble();
    light = m_edits[kGradLightNoise]->GetDouble();
    colors = ColorsFieldToText(m_edits[kGradColors]->GetInt());
}

void CGradientDialog::RenderGradient(CSvgDib& dib, int width, int height, const std::vector<GradientStop>& stops,
                                     double angle, double scale, double hue, double light, int colors) const {
    // A collapsed preview can have a client size of 0, so each side is raised to at least 1. If
    // the canvas cannot be created the method just returns; UpdatePreview and FillRow therefore
    // test IsValid before they use the result.
    if (!dib.CreateCanvas(std::max(width, 1), std::max(height, 1))) return;
    // A stored text that is no gradient gives no stops: it shows as the bar's initial black to white.
    std::vector<GradientStop> usable = stops;
    NormalizeGradientStops(usable);
    if (usable.empty()) return;  // nothing to draw a ramp from
    dib.ResetDocument();
    // The name "grd" connects the gradient defined here with the fill on the next line, so both
    // must use the same one.
    dib.SetGradient(usable, angle, 0.5, 0.5, scale, hue, light, colors, "grd");
    dib.RenderFilledRect(0, 0, dib.GetWidth(), dib.GetHeight(), "grd");
}

// The preview and Save As both draw through this method, so the saved picture is made from the
// same stops and values as the one on screen.
void CGradientDialog::RenderCurrent(CSvgDib& dib, int width, int height) const {
    double angle, scale, hue, light;
    int colors;
    ReadValues(angle, scale, hue, light, colors);
    RenderGradient(dib, width, height, m_bar->GetStops(), angle, scale, hue, light, colors);
}

void CGradientDialog::UpdatePreview() {
    if (!m_ready) return;
    const wxSize size = m_preview->GetClientSize();
    CSvgDib dib;
    RenderCurrent(dib, size.x, size.y);
    if (dib.IsValid()) m_preview->SetImage(dib, std::string(), 0);
}

void CGradientDialog::RefreshStopControls() {
    const int selected = m_bar->GetSelectedStop();
    const auto& stops = m_bar->GetStops();
    // The selection may be negative when no stop is selected, so it is checked against both ends
    // before it is used as an index.
    const bool has = selected >= 0 && selected < static_cast<int>(stops.size());
    m_colour->Enable(has);
    m_location->Enable(has);
    m_locationSpin->Enable(has);
    // Needs three stops or more, so that at least two are left after the deletion.
    m_deleteStop->Enable(has && stops.size() >= 3);
    if (has) {
        m_colour->SetColor(ColorRefFromArgb(stops[selected].colour));
        const double percent = StopLocationPercent(stops[selected].position);
        m_location->SetDouble(false, percent);
        // The spin holds whole numbers, so 33.6 percent becomes 34 there, while the field receives
        // the unrounded value.
        m_locationSpin->SetValue(static_cast<int>(std::lround(percent)));
    } else {
        m_location->SetTextQuiet(wxString());
    }
    UpdatePreview();
}

void CGradientDialog::ResetValue(int value) {
    if (value < 0 || value >= kGradValueCount) return;
    // Through the change notice, like typing.
    m_edits[value]->ChangeValue(wxString());
    // ChangeValue above sends no event but SetValue does, so OnEditChanged runs for the new text,
    // brings the bar and the spin into line and redraws the preview.
    m_edits[value]->SetValue(GradientValueInfo(value).defaultText);
}

void CGradientDialog::OnEditChanged(wxCommandEvent& event) {
    if (!m_ready) return;
    const int id = event.GetId();
    if (id == IDC_LOCATION) {
        const int selected = m_bar->GetSelectedStop();
        // With no stop selected there is nothing to move.
        if (selected < 0) return;
        m_bar->SetSelectedStopPosition(StopPositionFromPercent(m_location->GetDouble()));
        // The braces give a range of 0 to 100, so the location is turned into a spin position by
        // the same function as the other values.
        m_locationSpin->SetValue(ScrollPositionFor(m_location->GetDouble(), {0, 100, 1, ""}));
        // Only the preview is redrawn: RefreshStopControls would write the location back into the
        // field in which the user is typing.
        UpdatePreview();
        return;
    }
    for (int i = 0; i < kGradValueCount; ++i) {
        if (kValueIds[i].edit != id) continue;
        SyncScrollBar(i);
        UpdatePreview();
        return;
    }
    event.Skip();
}

// Writes just the field and leaves the bar and the preview to OnEditChanged, which the field's
// change notice reaches. As the position is a whole number, a step replaces any fraction in the
// field.
void CGradientDialog::OnSpin(wxSpinEvent& event) {
    const int id = event.GetId();
    if (id == IDC_LOCATION_SPIN) {
        m_location->SetInt(true, event.GetPosition());
        return;
    }
    for (int i = 0; i < kGradValueCount; ++i)
        if (kValueIds[i].spin == id) {
            m_edits[i]->SetInt(true, event.GetPosition());
            return;
        }
    event.Skip();
}

void CGradientDialog::OnScroll(wxScrollEvent& event) {
    int value = -1;
    for (int i = 0; i < kGradValueCount; ++i)
        if (kValueIds[i].bar == event.GetId()) value = i;
    // The scroll bar belongs to none of the value rows, so the event is passed on.
    if (value < 0) {
        event.Skip();
        return;
    }
    const GradientValueRange& r = GradientValueInfo(value);
    // The toolkit may already have moved the thumb: steps count from the position the dialog set last.
    const int old = m_scrollPos[value];
    const wxEventType type = event.GetEventType();
    int position = old;
    if (type == wxEVT_SCROLL_LINEUP) position = old - 1;
    else if (type == wxEVT_SCROLL_LINEDOWN) position = old + 1;
    else if (type == wxEVT_SCROLL_PAGEUP) position = PageStepLeft(old, r.page);
    else if (type == wxEVT_SCROLL_PAGEDOWN) position = PageStepRight(old, r.page);
    else if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE) position = event.GetPosition() + r.min;
    else if (type == wxEVT_SCROLL_TOP) position = r.min;
    else if (type == wxEVT_SCROLL_BOTTOM) position = r.max;
    // Clamps the position, so a step at either end stays there. The field and the spin below must
    // therefore take m_scrollPos and not the local position.
    SetScrollValue(value, position);
    m_edits[value]->SetInt(false, m_scrollPos[value]);
    m_spins[value]->SetValue(m_scrollPos[value]);
    UpdatePreview();
}

void CGradientDialog::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
    // The stop bar reports through a button event, as do the colour picker, the two rows and the
    // splitter. The selected stop may have changed, so its colour, location and Delete button are
    // all set anew.
    case IDC_STOP_BAR:
        RefreshStopControls();
        break;
    case IDC_COLOR:
        // A colour can only go to a selected stop, so without one the picked colour is ignored.
        if (m_bar->GetSelectedStop() >= 0) {
            m_bar->SetSelectedStopColor(ArgbFromColorRef(m_colour->GetColor()));
            UpdatePreview();
        }
        break;
    case IDC_DELETE_STOP:
        m_bar->DeleteSelectedStop();
        RefreshStopControls();
        break;
    case IDC_HISTORY:
        ApplyHistoryEntry(m_historyRow->GetSelection());
        break;
    case IDC_PRESETS:
        ApplyPreset(m_presetsRow->GetSelection());
        break;
    case IDC_ADD_PRESET:
        AddPreset();
        break;
    case IDC_DELETE_PRESET:
        DeleteEntry();
        break;
    case IDC_SAVE_AS:
        SaveAs();
        break;
    case IDC_SPLITTER:
        // Only a released splitter changes the layout.
        if (!m_splitter->IsDragging()) {
            // The splitter has moved the rows and the buttons by hand, so their anchors are
            // brought up to date. The offset is then added to the dialog's minimum height.
            UpdateAllAnchors();
            SetMinSizeExtra(wxSize(0, m_splitter->m_offset));
        }
        break;
    default:
        event.Skip();
    }
}

void CGradientDialog::OnOk(wxCommandEvent&) {
    double angle, scale, hue, light;
    int colors;
    ReadValues(angle, scale, hue, light, colors);
    // The text is built from the bar and the fields as they stand now. It is stored only here, so
    // Cancel leaves m_gradientText as OnInitDialog set it.
    m_gradientText = WriteGradientString(m_bar->GetStops(), angle, scale, hue, light, colors);
    m_history.Add(m_gradientText);
    EndModal(wxID_OK);
}

// Restores a whole gradient, the stops as well as the five values, whereas ApplyPreset takes over
// the stops alone. An index outside the list or an entry that is no gradient changes nothing.
void CGradientDialog::ApplyHistoryEntry(int index) {
    if (index < 0 || index >= m_history.GetCount()) return;
    std::vector<GradientStop> stops;
    double angle = 0, scale = 100, hue = 0, light = 0;
    int colors = 0;
    const std::string text = m_history.GetAt(index);
    if (!IsGradientString(text)) return;
    ParseGradientString(text, stops, &angle, &scale, &hue, &light, &colors);
    m_bar->SetStops(stops);
    SetValueTexts(angle, scale, ColorsTextToField(colors), hue, light);
    for (int i = 0; i < kGradValueCount; ++i) SyncScrollBar(i);
    // Comes last because it also redraws the preview, which needs the new stops and values in
    // place.
    RefreshStopControls();
}

void CGradientDialog::ApplyPreset(int index) {
    if (index < 0 || index >= m_presets.GetCount()) {
        // An index outside the list, such as -1 for no selection, leaves nothing that could be
        // deleted.
        m_deletePreset->Disable();
        return;
    }
    std::vector<GradientStop> stops;
    const std::string text = m_presets.GetAt(index);
    if (IsGradientString(text)) {
        // The angle, scale, colours and noise values are not asked for, so the fields keep what
        // the user has set.
        ParseGradientString(text, stops);
        m_bar->SetStops(stops);
    }
    // Enabled even if the entry is no gradient, so that such an entry can still be deleted.
    m_deletePreset->Enable();
    RefreshStopControls();
}

void CGradientDialog::AddPreset() {
    // Written without the five values, which matches how ApplyPreset reads it.
    m_presets.Add(WriteGradientString(m_bar->GetStops()));
    FillRow(m_presetsRow, m_presets);
    m_presetsRow->SetSelection(-1);
    m_deletePreset->Disable();
}

bool CGradientDialog::IsShiftDown() const { return wxGetKeyState(WXK_SHIFT); }

void CGradientDialog::DeleteEntry() {
    // Shift selects the history in place of the presets. It is read before the question appears,
    // so letting go of the key while answering does not switch lists.
    const bool history = IsShiftDown();
    const std::string question = g_Language.TranslateText("Messages", "doyouwanttodelete", "Do you want to delete?");
    // Only the low byte of the result is compared with the answer.
    if ((XMessageBox(this, question, kProductName, MB_YESNO | MB_ICONQUESTION, &g_Language) & 0xFF) != IDYES) return;
    CImageListCtrl* row = history ? m_historyRow : m_presetsRow;
    CHistoryList& list = history ? m_history : m_presets;
    const int selected = row->GetSelection();
    if (selected >= 0 && selected < list.GetCount()) {
        list.Remove(list.GetAt(selected));
        // The tile goes together with its list entry, because the row's selection is used as an
        // index into the list.
        row->RemoveImage(selected);
    }
    row->SetSelection(-1);
    if (!history) m_deletePreset->Disable();
    // Deleting the last history entry hides the strip, and the presets grid takes over its room.
    if (history) ShowHistoryStrip();
}

void CGradientDialog::FillRow(CImageListCtrl* row, const CHistoryList& list) {
    row->RemoveAll();
    const CDpiInfo dpi = WindowDpi(this);
    // Tiles are 32 pixels at 96 DPI, so at 144 DPI they are rendered at 48 and not stretched.
    const int w = MulDiv(32, dpi.m_dpiX, 96), h = MulDiv(32, dpi.m_dpiY, 96);
    for (const std::string& text : list) {
        std::vector<GradientStop> stops;
        // Set again for each entry, so a text that lacks some values gets these defaults and not
        // those of the entry before it.
        double angle = 0, scale = 100, hue = 0, light = 0;
        int colors = 0;
        ParseGradientString(text, stops, &angle, &scale, &hue, &light, &colors);
        CSvgDib dib;
        RenderGradient(dib, w, h, stops, angle, scale, hue, light, colors);
        if (!dib.IsValid()) continue;
        std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) std::copy_n(dib.GetRow(y), w, pixels.begin() + static_cast<ptrdiff_t>(y) * w);
        row->AddImage(pixels.data(), w, h, false, false);
    }
    row->RecalcLayout();
    row->Refresh();
    // The rebuilt presets row starts without a chosen preset, so the Delete button is switched off
    // until ApplyPreset runs again.
    if (row == m_presetsRow) m_deletePreset->Disable();
}

void CGradientDialog::FillRows() {
    FillRow(m_historyRow, m_history);
    FillRow(m_presetsRow, m_presets);
}

void CGradientDialog::UpdateIcons() {
    const CDpiInfo dpi = WindowDpi(this);
    const int w = MulDiv(24, dpi.m_dpiX, 96), h = MulDiv(24, dpi.m_dpiY, 96);
    wxBitmap icon;
    // The "+" label is removed only once the icon has loaded, so the button is never left blank;
    // the same holds for the "X" below.
    if (LoadScaledIcon(IconPath("add_24.svg"), w, h, &icon)) {
        m_addPreset->SetIcon(icon);
        m_addPreset->SetLabel(wxString());
    }
    if (LoadScaledIcon(IconPath("delete_24.svg"), w, h, &icon)) {
        m_deletePreset->SetIcon(icon);
        m_deletePreset->SetLabel(wxString());
    }
}

void CGradientDialog::AfterDpiChange() {
    CResizableDialog::AfterDpiChange();
    UpdateIcons();
    m_bar->UpdateDpi();
    // The splitter is moved only if the strip is visible, the change comes during a move or resize
    // of the dialog and the splitter is away from its starting place.
    if (m_historyShown && IsInSizeMove() && m_splitter->m_offset != 0) {
        const int wanted = ScaleFromOldDpiY(m_splitter->m_offset);
        // MoveBy takes a difference: an offset of 20 that scales to 30 moves the splitter by 10.
        m_splitter->MoveBy(wanted - m_splitter->m_offset);
    }
    // The tiles are rendered again, since their pixel size depends on the DPI.
    FillRows();
    UpdatePreview();
}

// The constructor has already run OnInitDialog without a saver, so Save As starts disabled and
// this call enables it. An empty function disables it again.
void CGradientDialog::SetImageSaver(ImageSaver saver) {
    m_saver = std::move(saver);
    if (wxWindow* button = FindWindow(IDC_SAVE_AS)) button->Enable(static_cast<bool>(m_saver));
}

void CGradientDialog::SaveAs() {
    if (!m_saver) return;
    CSvgDib dib;
    RenderCurrent(dib, kSaveSize, kSaveSize);
    // The format is passed by its address, so the saver can change it, and the next Save As then
    // starts from that choice.
    m_saver(m_saveFileName, &m_saveFormat, dib);
}

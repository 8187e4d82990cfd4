/*
 * Lets the user choose a crop rectangle and passes it to the preview control. The selection
 * control holds the working rectangle: arrows, reset and dragging change it there, then m_current
 * is read back and Refresh updates the fields and buttons. m_applied holds the last rectangle
 * handed over, and the difference between the two enables Apply. SetImage and SetCrop must come
 * before OnInitDialog, which loads their data into the controls.
 */
#include "pages/crop_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/spinbutt.h>

#include "pages/design_spin_arrows.h"
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "controls/button_ex.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/image_area_selection.h"
#include "controls/logic/image_area_logic.h"
#include "controls/window_translation.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

constexpr const char* kSection = "Image effects";
constexpr int kClientWidth = 580;
constexpr int kClientHeight = 470;
// The huge range of the arrows: they are put back to 0 after every step, so they never stop at a limit.
constexpr int kSpinRange = 1000000;

// The six fields in their table order, with the edge (or for width/height the edge it moves) and the
// grip that stands for dragging that edge in the view.
struct FieldInfo {
    int edit;
    int spin;
    Grip grip;
};
// The order left, top, bottom, right, width, height is shared by the field and arrow arrays,
// ShowRect and StepField, and the first four also number the edge icons. Width and height use the
// grips of the right and bottom edges, because those are the edges they move.
const FieldInfo kFields[6] = {
    {CImageEffectsDialog::IDC_LEFT, CImageEffectsDialog::IDC_LEFT_SPIN, {0, 1}},
    {CImageEffectsDialog::IDC_TOP, CImageEffectsDialog::IDC_TOP_SPIN, {1, 0}},
    {CImageEffectsDialog::IDC_BOTTOM, CImageEffectsDialog::IDC_BOTTOM_SPIN, {1, 2}},
    {CImageEffectsDialog::IDC_RIGHT, CImageEffectsDialog::IDC_RIGHT_SPIN, {2, 1}},
    {CImageEffectsDialog::IDC_WIDTH, CImageEffectsDialog::IDC_WIDTH_SPIN, {2, 1}},
    {CImageEffectsDialog::IDC_HEIGHT, CImageEffectsDialog::IDC_HEIGHT_SPIN, {1, 2}},
};

// An edge symbol: a light frame with the named edge (0 left, 1 top, 2 bottom, 3 right) drawn thick.
wxBitmap EdgeIcon(int edge, int size) {
    wxBitmap bitmap(size, size, 32);
    bitmap.UseAlpha();
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // The margin and bar thickness grow with the icon but keep a minimum for small sizes: a size
    // of 16 gives a margin of 2 and a bar of 3.
    const int m = std::max(1, size / 8);
    const int t = std::max(2, size / 5);
    dc.SetPen(wxPen(wxColour(150, 150, 150), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(m, m, size - 2 * m, size - 2 * m);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 90, 200)));
    switch (edge) {
    case 0: dc.DrawRectangle(m, m, t, size - 2 * m); break;
    case 1: dc.DrawRectangle(m, m, size - 2 * m, t); break;
    case 2: dc.DrawRectangle(m, size - m - t, size - 2 * m, t); break;
    default: dc.DrawRectangle(size - m - t, m, t, size - 2 * m); break;
    }
    // The bitmap must be released from the drawing context before it is used elsewhere; wxWidgets
    // does not allow it to stay selected there.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

CImageEffectsDialog::CImageEffectsDialog(wxWindow* parent, CStaticGLView& view)
    : CResizableDialog(IDD, parent, "Crop"), m_view(view) {
    m_statusBarEnabled = true;
    SetClientSize(ScaleX(this, kClientWidth), ScaleY(this, kClientHeight));
    CreateControls();
    // wxWidgets tries the most recently bound handler first, so OnButton sees OK before the OnOk
    // bound in CreateControls. Its default branch must therefore skip the event, or OK and Cancel
    // would do nothing.
    Bind(wxEVT_BUTTON, &CImageEffectsDialog::OnButton, this);
    Bind(wxEVT_CHOICE, &CImageEffectsDialog::OnZoomList, this, IDC_ZOOM_LIST);
    Bind(wxEVT_SPIN_UP, &CImageEffectsDialog::OnSpin, this);
    Bind(wxEVT_SPIN_DOWN, &CImageEffectsDialog::OnSpin, this);
}

CImageEffectsDialog::~CImageEffectsDialog() {
    // The placement is saved by the base; the icons go with their controls.
}

void CImageEffectsDialog::CreateControls() {
    auto place = [this](wxWindow* w, int x, int y, int cx, int cy) {
        w->SetSize(ScaleX(this, x), ScaleY(this, y), ScaleX(this, cx), ScaleY(this, cy));
    };
    m_zoomOut = new CButtonEx(this, IDC_ZOOM_OUT, "-");
    place(m_zoomOut, 8, 8, 32, 30);
    m_zoomList = new wxChoice(this, IDC_ZOOM_LIST);
    place(m_zoomList, 44, 8, 90, 30);
    m_zoomIn = new CButtonEx(this, IDC_ZOOM_IN, "+");
    place(m_zoomIn, 138, 8, 32, 30);

    static const int kIconIds[4] = {IDC_LEFT_ICON, IDC_TOP_ICON, IDC_BOTTOM_ICON, IDC_RIGHT_ICON};
    for (int i = 0; i < 6; ++i) {
        // Rows are 36 units apart, with 8 more before the size fields: the right edge is at 52 + 3
        // * 36 = 160 and the width at 52 + 4 * 36 + 8 = 204.
        const int y = 52 + i * 36 + (i >= 4 ? 8 : 0);
        if (i < 4) {
            // The bitmap stays empty until LoadEdgeIcons draws it at the size for the window's
            // DPI.
            m_edgeIcons[i] = new wxStaticBitmap(this, kIconIds[i], wxBitmap());
            place(m_edgeIcons[i], 44, y + 7, 16, 16);
        } else {
            auto* caption = new wxStaticText(this, i == 4 ? IDC_WIDTH_CAPTION : IDC_HEIGHT_CAPTION,
                                             i == 4 ? "Width" : "Height");
            place(caption, 8, y + 7, 58, 18);
        }
        // The fields are read-only, so numbers change through the arrows or the view and
        // ReadFields gets back what ShowRect wrote.
        m_fields[i] = new CEditEx(this, kFields[i].edit, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        place(m_fields[i], 66, y, 82, 30);
        m_spins[i] = new CSpinArrows(this, kFields[i].spin);
        m_spins[i]->SetRange(-kSpinRange, kSpinRange);
        m_spins[i]->SetValue(0);
        m_spins[i]->AttachBuddy(m_fields[i]);
        place(m_spins[i], 150, y, 18, 30);
    }
    place(new wxButton(this, IDC_RESET, "Reset"), 8, 292, 160, 30);
    m_area = new CImageAreaSelection(this, IDC_VIEW);
    place(m_area, 178, 8, 394, 372);
    place(new wxButton(this, wxID_OK, "OK"), 300, 390, 86, 32);
    place(new wxButton(this, wxID_CANCEL, "Cancel"), 393, 390, 86, 32);
    m_apply = new wxButton(this, IDC_APPLY, "Apply");
    place(m_apply, 486, 390, 86, 32);
    m_apply->Disable();
    Bind(wxEVT_BUTTON, &CImageEffectsDialog::OnOk, this, wxID_OK);
}

// Stores the values without touching the view. The image pointer is kept, not copied, and is used
// again on reset and apply, so the image must outlive the whole modal run.
void CImageEffectsDialog::SetImage(int slot, const CDib* image, const std::string& path, int info) {
    m_slot = slot;
    m_image = image;
    m_path = path;
    m_info = info;
}

void CImageEffectsDialog::SetCrop(int cropFlag, int left, int top, int right, int bottom) {
    m_cropFlag = cropFlag;
    m_applied = {left, top, right, bottom};
}

// Guards the code that builds a whole-image rectangle, which would be empty or read through a null
// pointer without a usable image.
bool CImageEffectsDialog::HasPixels() const {
    return m_image && m_image->IsValid() && m_image->GetWidth() > 0 && m_image->GetHeight() > 0;
}

int CImageEffectsDialog::ShowModal() {
    // A caller may run OnInitDialog itself to prepare the dialog; the flag keeps the setup from
    // being repeated here.
    if (!m_initialised) OnInitDialog();
    return CResizableDialog::ShowModal();
}

bool CImageEffectsDialog::OnInitDialog() {
    m_initialised = true;
    CResizableDialog::OnInitDialog();
    AddModalFrame();
    ShowSizeGrip(true);
    AddAnchor(m_area, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(FindWindow(wxID_OK), BOTTOM_RIGHT);
    AddAnchor(FindWindow(wxID_CANCEL), BOTTOM_RIGHT);
    AddAnchor(m_apply, BOTTOM_RIGHT);

    TranslateDialog(g_Language, kSection, this);
    SetDialogHints(g_Language, kSection, this);

    m_area->AttachStatusBar(m_statusBar);
    if (m_image) m_area->SetImage(*m_image, m_path, m_info);
    if (m_cropFlag) {
        m_area->SetSelection(m_applied, false, kDragNone, Grip{}, true);
    } else if (HasPixels()) {
        // Without a crop, the whole image counts as the applied state, replacing whatever
        // rectangle SetCrop was given.
        m_applied = {0, 0, m_image->GetWidth(), m_image->GetHeight()};
    }
    // Read back from the view after its image and selection are set. If the view adjusted the
    // stored rectangle, m_current differs from m_applied and Apply starts enabled.
    m_current = m_area->GetSelectionRect();

    m_zoomList->Clear();
    // Entries are added in zoom index order, so a list position can be used as a zoom index
    // without conversion.
    for (int i = 0; i < kZoomCount; ++i) m_zoomList->Append(wxString::FromUTF8(FormatZoomPercent(ZoomPercent(i))));
    LoadEdgeIcons();
    Refresh();
    EnablePlacementSave("", "Image effects position");
    return true;
}

void CImageEffectsDialog::ShowRect() {
    // Right and bottom lie just past the last pixel, so the sizes are plain differences: left 10,
    // top 20, right 110, bottom 70 shows as 10, 20, 70, 110, 100, 50.
    const int values[6] = {m_current.left,  m_current.top,   m_current.bottom,
                           m_current.right, m_current.right - m_current.left, m_current.bottom - m_current.top};
    for (int i = 0; i < 6; ++i) m_fields[i]->SetInt(false, values[i]);
}

// Hides wxWindow::Refresh: within this class the call brings fields, Apply and zoom controls up to
// date and is not a repaint request. The zoom buttons are disabled at the first and last index.
void CImageEffectsDialog::Refresh() {
    ShowRect();
    m_apply->Enable(!(m_current == m_applied));
    const int zoom = m_area->GetZoomIndex();
    m_zoomList->SetSelection(zoom);
    m_zoomOut->Enable(zoom > 0);
    m_zoomIn->Enable(zoom < kZoomCount - 1);
}

// Width and height are not read because they follow from the four edges.
void CImageEffectsDialog::ReadFields() {
    m_current.left = m_fields[0]->GetInt();
    m_current.top = m_fields[1]->GetInt();
    m_current.bottom = m_fields[2]->GetInt();
    m_current.right = m_fields[3]->GetInt();
}

void CImageEffectsDialog::StepField(int spinId, int delta) {
    int field = -1;
    for (int i = 0; i < 6; ++i)
        if (kFields[i].spin == spinId) field = i;
    if (field < 0) return;
    ReadFields();
    switch (field) {
    case 0: m_current.left += delta; break;
    case 1: m_current.top += delta; break;
    case 2: m_current.bottom += delta; break;
    // Right, width and height end up here. A width step moves the right edge and keeps the left
    // one: with 10 to 110, one step up makes the right edge 111 and the width 101.
    default:
        if (field == 5) m_current.bottom += delta;
        else m_current.right += delta;
        break;
    }
    // The grip tells the view which edge is being moved, as if dragged with the mouse. The result
    // is read back, since the view decides which rectangle it accepts.
    m_area->SetSelection(m_current, true, kDragResize, kFields[field].grip, false);
    m_current = m_area->GetSelectionRect();
    Refresh();
}

void CImageEffectsDialog::OnSpin(wxSpinEvent& event) {
    auto* spin = dynamic_cast<CSpinArrows*>(event.GetEventObject());
    if (spin) spin->SetValue(0);
    // The direction comes from the event type, because the arrow's own value has just been put
    // back to 0.
    StepField(event.GetId(), event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1);
}

void CImageEffectsDialog::OnZoomList(wxCommandEvent&) {
    m_area->SetZoomIndex(m_zoomList->GetSelection(), true);
    Refresh();
}

void CImageEffectsDialog::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
    case IDC_VIEW:
        m_current = m_area->GetSelectionRect();
        Refresh();
        break;
    case IDC_RESET:
        if (HasPixels()) {
            // Reset changes the selection alone; the side keeps its crop until Apply or OK.
            m_area->SetSelection(RECT{0, 0, m_image->GetWidth(), m_image->GetHeight()});
            m_current = m_area->GetSelectionRect();
            Refresh();
        }
        break;
    case IDC_ZOOM_IN:
    case IDC_ZOOM_OUT:
        m_area->SetZoomIndex(StepZoomIndex(m_area->GetZoomIndex(), event.GetId() == IDC_ZOOM_IN ? 1 : -1), true);
        Refresh();
        break;
    case IDC_APPLY:
        Apply();
        break;
    default:
        event.Skip();
    }
}

void CImageEffectsDialog::Apply() {
    if (m_slot < 0 || !HasPixels()) return;
    // The old rectangle and flag are kept so that a failed change can be undone below.
    const RECT previousRect = m_applied;
    m_applied = m_area->GetSelectionRect();
    const RECT whole{0, 0, m_image->GetWidth(), m_image->GetHeight()};
    const int previousFlag = m_cropFlag;
    int ok;
    // Selecting everything means no crop: for a 400 x 300 image, 0, 0, 400, 300 clears bit 0x1 of
    // the side's flags, while 0, 0, 399, 300 is stored as a crop.
    if ((m_applied == whole)) {
        m_cropFlag = 0;
        ok = m_view.ChangeSlotFlags(m_slot, -1, 0x1, 0, 1, 1);
    } else {
        m_cropFlag = 1;
        ok = m_view.SetSlotCrop(m_slot, -1, m_applied, 1, 1);
    }
    // Runs before the result is checked, so the owner refreshes its row after a failed change too.
    if (m_onApplied) m_onApplied(m_slot);
    if (!ok) {
        // The side's image could not be reloaded and the preview put the crop back: say so, and leave
        // Apply usable so the user can try again.
        m_cropFlag = previousFlag;
        m_applied = previousRect;
        XMessageBox(this, g_Language.TranslateText("Messages", "imagenotloaded", "Sorry, this image cannot be loaded."),
                    kProductName, MB_OK | MB_ICONERROR, &g_Language);
        m_apply->Enable();
        return;
    }
    m_apply->Disable();
}

void CImageEffectsDialog::OnOk(wxCommandEvent&) {
    // Apply does not compare the rectangles, so OK hands over the selection even when it is
    // unchanged.
    Apply();
    EndModal(wxID_OK);
}

void CImageEffectsDialog::LoadEdgeIcons() {
    const CDpiInfo dpi = WindowDpi(this);
    // 16 pixels at 96 DPI are scaled to the window's DPI: 144 gives 24.
    const int size = MulDiv(16, dpi.m_dpiX, 96);
    for (int i = 0; i < 4; ++i) {
        m_edgeIcons[i]->SetBitmap(EdgeIcon(i, size));
        m_edgeIcons[i]->SetSize(size, size);
    }
}

void CImageEffectsDialog::RecreateDpiResources() {
    // Before initialisation there is nothing to redo, as OnInitDialog attaches the status bar and
    // draws the icons itself.
    if (!m_initialised) return;
    m_area->AttachStatusBar(m_statusBar);
    LoadEdgeIcons();
}

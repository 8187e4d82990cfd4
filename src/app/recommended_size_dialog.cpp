/*
 * Keeps one texture size in step across a number field, a spin button and a scroll bar, and
 * recomputes the side list from it. The field is the source: the list uses its rounded value, and
 * a change made with notification returns through OnEditChange, which moves the bar and the spin
 * button. A bar movement goes the other way, writing the field silently and updating the rest
 * itself. The constructor creates the controls, then loads the stored size, lists the sides and
 * fits the translated buttons; nothing is stored until OnOk.
 */
#include "app/recommended_size_dialog.h"

#include <wx/button.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>

#include <algorithm>
#include <cmath>

#include "app/logic/recommended_size_rules.h"
#include "pages/page_support.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/list_ctrl_ex.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "foundation/language.h"
#include "platform/registry.h"

namespace {

constexpr const char* kSizeEntry = "Default texture size";
constexpr int kDefaultTextureSize = 2000;
constexpr int kTextObjectType = 9999;

}  // namespace

CRecommendedSizeDialog::CRecommendedSizeDialog(wxWindow* parent, CStaticGLView& view)
    : CResizableDialog(kTemplateId, parent, "Recommended Size"), m_view(view) {
    // The order matters: OnInitDialog anchors, fills and measures the controls that CreateControls
    // makes. Called from the constructor, it is this class's version that runs.
    CreateControls();
    OnInitDialog();
}

void CRecommendedSizeDialog::CreateControls() {
    auto px = [this](int x, int y, int w, int h) {
        return wxRect(ScaleX(this, x), ScaleY(this, y), ScaleX(this, w), ScaleY(this, h));
    };
    SetClientSize(ScaleX(this, 340), ScaleY(this, 300));
    const wxRect group = px(10, 8, 320, 62);
    m_group = new CXGroupBox(this, IDC_GROUP, "Maximum texture size", group.GetPosition(), group.GetSize());
    // The up-down control takes the width its two buttons need on this toolkit; the field sits left of it.
    const wxRect field = px(0, 32, 76, 28);
    m_spin = new wxSpinButton(this, IDC_SIZE_SPIN, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    const int spinWidth = m_spin->GetBestSize().x;
    // GetRight is the last column inside the group, hence the + 1 in the positions below.
    // Unscaled, the group ends at column 329 and right is 319; a spin button 20 wide then starts
    // at 300, the field covers 220 to 295, and 4 columns stay free between them.
    const int right = group.GetRight() - ScaleX(this, 10);
    m_spin->SetSize(right - spinWidth + 1, field.y, spinWidth, field.height);
    const wxRect edit(right - spinWidth - ScaleX(this, 4) - field.width + 1, field.y, field.width, field.height);
    m_edit = new CEditEx(this, IDC_SIZE_EDIT, "", edit.GetPosition(), edit.GetSize());
    // The spin button had to exist first because its width places the field, so the tab order,
    // which follows creation, is corrected here.
    m_edit->MoveBeforeInTabOrder(m_spin);
    m_spin->SetRange(1, kTextureSizeMax);
    const int barHeight = ScaleY(this, 18);
    const int barLeft = ScaleX(this, 20);
    // The range set below includes the thumb's own length of 100, and a scroll bar's last position
    // is its range minus its thumb. That leaves kTextureSizeMax - kTextureSizeMin, so the far
    // right end means exactly kTextureSizeMax.
    m_bar = new wxScrollBar(this, IDC_SIZE_BAR, wxPoint(barLeft, edit.y + (edit.height - barHeight) / 2),
                            wxSize(edit.x - ScaleX(this, 10) - barLeft, barHeight), wxSB_HORIZONTAL);
    // The bar counts from 0; its value plus the smallest size is the texture size.
    m_bar->SetScrollbar(0, 100, kTextureSizeMax - kTextureSizeMin + 100, 100);
    const wxRect list = px(10, 80, 320, 170);
    m_list = new CListCtrlEx(this, IDC_SIDE_LIST, list.GetPosition(), list.GetSize(),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    const wxRect ok = px(164, 262, 80, 28);
    const wxRect cancel = px(250, 262, 80, 28);
    // The buttons keep the ids the language files translate them by.
    new wxButton(this, kIdOk, "OK", ok.GetPosition(), ok.GetSize());
    new wxButton(this, kIdCancel, "Cancel", cancel.GetPosition(), cancel.GetSize());
    SetAffirmativeId(kIdOk);
    SetEscapeId(kIdCancel);

    // Bound on the dialog: the field passes on only the changes that are meant to notify.
    Bind(wxEVT_TEXT, &CRecommendedSizeDialog::OnEditChange, this, IDC_SIZE_EDIT);
    m_bar->Bind(wxEVT_SCROLL_LINEUP, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_LINEDOWN, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_PAGEUP, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_PAGEDOWN, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_THUMBTRACK, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_THUMBRELEASE, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_TOP, &CRecommendedSizeDialog::OnScroll, this);
    m_bar->Bind(wxEVT_SCROLL_BOTTOM, &CRecommendedSizeDialog::OnScroll, this);
    m_spin->Bind(wxEVT_SPIN, &CRecommendedSizeDialog::OnSpin, this);
    Bind(wxEVT_BUTTON, &CRecommendedSizeDialog::OnOk, this, kIdOk);
}

bool CRecommendedSizeDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    AddModalFrame();
    ShowSizeGrip(true);
    AddAnchor(m_group, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_bar, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_edit, TOP_RIGHT);
    AddAnchor(m_spin, TOP_RIGHT);
    AddAnchor(m_list, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(FindWindow(kIdOk), BOTTOM_RIGHT);
    AddAnchor(FindWindow(kIdCancel), BOTTOM_RIGHT);

    m_list->InsertColumn(0, "Side");
    m_list->InsertColumn(1, "Recommended size");
    EnablePlacementSave("", "Recommended size dialog position");
    const int first = ScaleX(m_list, 120);
    m_list->SetColumnWidth(0, first);
    // The second column takes what the first leaves, but at least 60 scaled pixels: unscaled, a
    // client width of 316 gives 196, and one of 150 gives 60 instead of 30.
    m_list->SetColumnWidth(1, std::max(m_list->GetClientSize().x - first, ScaleX(m_list, 60)));

    // 2000 stands in when no size is stored. The notification raised here reaches OnEditChange
    // while the list is still empty, so it sets only the bar and the spin button; the rows come
    // from the next call.
    m_edit->SetInt(true, GetProfileInt("", kSizeEntry, kDefaultTextureSize));
    FillSideList(true);
    TranslateDialog(g_Language, "Recommended size", this);
    // A translated button text may be longer than the button was made: Cancel grows to the left, OK
    // moves with it and grows likewise.
    wxWindow* cancel = FindWindow(kIdCancel);
    wxWindow* ok = FindWindow(kIdOk);
    const int grew = FitButtonToTexts(*this, cancel, {cancel->GetLabel()}, true);
    // OK gives way before it is fitted itself: if Cancel gained 12 pixels, OK moves 12 to the
    // left. Its anchor was added before this move and is therefore refreshed.
    if (grew > 0) {
        ok->Move(ok->GetPosition().x - grew, ok->GetPosition().y);
        UpdateAnchor(ok);
    }
    FitButtonToTexts(*this, ok, {ok->GetLabel()}, true);
    return true;
}

// Both kinds of call walk the sides in the same order and count only the customizable ones, so a
// row number means the same side each time, as long as the view's current object stays the same.
// If only sides 0 and 2 are customizable, side 2 is row 1. A second call with insertRows would add
// the rows again above the old ones.
void CRecommendedSizeDialog::FillSideList(bool insertRows) {
    if (!m_list) return;
    const CPellanorView& scene = m_view.GetScene();
    const int object = scene.GetCurrentObject();
    if (object < 0 || object >= scene.GetObjectCount() || scene.GetObjectType(object) == kTextObjectType) return;
    const int variation = scene.GetObjectVariation(object);
    const CModelType* model = FindModelType(scene.GetObjectType(object), variation);
    if (!model) return;
    const int maximum = m_edit->GetRoundedInt();
    const CModelSize size = scene.GetObjectSize(object);
    int row = 0;
    for (int side = 0; side < scene.GetSideCount(object); ++side) {
        if (!model->IsSideCustomizable(CModelType::kCurrentSet, side, false, variation)) continue;
        const int slot = scene.GetSideSlotId(side, object);
        int width = 0, height = 0;
        model->GetRecommendedSideSize(maximum, size.m_sizeX, size.m_sizeY, size.m_sizeZ, slot, true, variation,
                                      width, height);
        // Zero for both measures blanks the cell instead of showing "0 x 0".
        const wxString text = width == 0 && height == 0 ? wxString() : wxString::Format("%d x %d", width, height);
        if (insertRows) {
            const std::string name = model->GetSideName(variation, side);
            m_list->InsertItem(row, wxString::FromUTF8(g_Language.TranslateText("Messages", name + "image", name)));
        }
        if (row < m_list->GetItemCount()) m_list->SetItem(row, 1, text);
        ++row;
    }
}

// m_barValue keeps the clamped texture size, not the thumb position; OnScroll relies on it as the
// value before a move.
void CRecommendedSizeDialog::SetBarValue(int value) {
    m_barValue = std::clamp(value, kTextureSizeMin, kTextureSizeMax);
    m_bar->SetThumbPosition(m_barValue - kTextureSizeMin);
}

void CRecommendedSizeDialog::OnEditChange(wxCommandEvent& event) {
    // The field may hold any size from 1; the bar shows the nearest it can.
    const int value = m_edit->GetRoundedInt();
    SetBarValue(value);
    if (m_spin->GetValue() != std::clamp(value, 1, kTextureSizeMax)) m_spin->SetValue(std::clamp(value, 1, kTextureSizeMax));
    FillSideList(false);
    event.Skip();
}

void CRecommendedSizeDialog::OnScroll(wxScrollEvent& event) {
    const wxEventType type = event.GetEventType();
    ETextureSizeScroll action = ETextureSizeScroll::kThumbRelease;
    if (type == wxEVT_SCROLL_LINEUP) action = ETextureSizeScroll::kLineLeft;
    else if (type == wxEVT_SCROLL_LINEDOWN) action = ETextureSizeScroll::kLineRight;
    else if (type == wxEVT_SCROLL_PAGEUP) action = ETextureSizeScroll::kPageLeft;
    else if (type == wxEVT_SCROLL_PAGEDOWN) action = ETextureSizeScroll::kPageRight;
    else if (type == wxEVT_SCROLL_THUMBTRACK) action = ETextureSizeScroll::kThumbTrack;
    else if (type == wxEVT_SCROLL_TOP) action = ETextureSizeScroll::kLeft;
    else if (type == wxEVT_SCROLL_BOTTOM) action = ETextureSizeScroll::kRight;
    // The toolkit has moved the bar already; steps count from the position it had before.
    SetBarValue(TextureSizeScroll(action, m_barValue, event.GetPosition() + kTextureSizeMin));
    // Written without notification, so OnEditChange does not run and the spin button and the list
    // have to be updated here.
    m_edit->SetInt(false, m_barValue);
    m_spin->SetValue(m_barValue);
    FillSideList(false);
    event.Skip();
}

void CRecommendedSizeDialog::OnSpin(wxSpinEvent& event) {
    // The arrows step the field, which the bar and the sizes follow.
    m_edit->SetInt(true, std::clamp(event.GetPosition(), 1, kTextureSizeMax));
}

void CRecommendedSizeDialog::OnOk(wxCommandEvent& /*event*/) {
    // Only this path stores the size; Cancel has no handler here. The dialog ends with wxID_OK,
    // not with the button's own id 1, so that is what ShowModal returns.
    WriteProfileInt("", kSizeEntry, m_edit->GetInt());
    EndModal(wxID_OK);
}

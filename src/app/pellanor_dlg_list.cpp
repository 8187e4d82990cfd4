// The main window's page refresh and object list, the menu helpers other windows share, and the
// DPI-bucketed image strips of the object list.
#include <wx/imaglist.h>
#include <wx/menu.h>

#include "app/logic/shell_services.h"
#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "controls/list_ctrl_ex.h"
#include "foundation/data_folder.h"
#include "imaging/dib.h"
#include "pages/camera_page.h"
#include "pages/design_page.h"
#include "pages/light_page.h"
#include "pages/project_page.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"
#include "res/resource_ids.h"

int CPellanorDlg::ObjectIcon(int index) const {
    // Without a strip (or past its end) the item shows no picture rather than a wrong one.
    const wxImageList* images = m_objectList->GetImageList(
        m_objectList->HasFlag(wxLC_ICON) ? wxIMAGE_LIST_NORMAL : wxIMAGE_LIST_SMALL);
    const int icon = m_view.GetObjectIconIndex(index, 0, 1);
    return images && icon >= 0 && icon < images->GetImageCount() ? icon : -1;
}

void CPellanorDlg::EnableListButton(int id, bool enable) {
    if (CButtonEx* b = GetListButton(id)) b->Enable(enable);
}

int CPellanorDlg::RefreshPagesFromSelection(int rebuildList) {
    if (!m_designPage) return 0;
    // The Design page stores the text it shows again, which stops the render and with it the full
    // render a change's quick preview had armed (an added, duplicated or deleted object, a restored
    // scene): that full render still follows, as after an edit.
    const bool fullRenderDue = m_view.GetScheduler().IsTimerSet(CStaticGLView::kTimerStartRender);
    // So too for a full render that was drawing when the refresh stopped it.
    const bool fullRenderDrawing = m_view.GetRenderState() == CStaticGLView::kRendering;
    if (rebuildList) {
        RefreshObjectList();
    } else {
        const int current = m_view.GetScene().GetCurrentObject();
        EnableListButton(res::IDC_OBJECT_UP, current > 0);
        EnableListButton(res::IDC_OBJECT_DOWN, current < m_view.GetScene().GetObjectCount() - 1);
    }
    m_designPage->ResetVariationIndex();
    if (m_projectPage) m_projectPage->UpdateControls(1);
    m_designPage->UpdateControls(1);
    // A page not built yet ignores the call: it is filled from the scene when it is built.
    int result = 0;
    for (CSidePage* page : {static_cast<CSidePage*>(m_transformationPage),
                            static_cast<CSidePage*>(m_cameraPage), static_cast<CSidePage*>(m_lightPage),
                            static_cast<CSidePage*>(m_shadowPage), static_cast<CSidePage*>(m_reflectionPage)})
        result = page->UpdateControls(1);
    const bool stopped = fullRenderDrawing && m_view.GetRenderState() != CStaticGLView::kRendering &&
                         !m_view.HoldsFinishedRender();
    if (fullRenderDue || stopped) m_view.ScheduleFullRender();
    return result;
}

void CPellanorDlg::RefreshObjectList() {
    const CPellanorView& scene = m_view.GetScene();
    const int count = scene.GetObjectCount();
    const int current = scene.GetCurrentObject();
    EnableListButton(res::IDC_OBJECT_UP, current > 0);
    EnableListButton(res::IDC_OBJECT_DOWN, current < count - 1);
    // The stored selection first, so that selecting the item below is no change for the handler.
    m_selectedIndex = current;
    if (m_objectList->GetItemCount() == count) {
        // Same count: texts and icons in place, so a selection or an undo step does not rebuild.
        bool renamed = false;
        for (int i = 0; i < count; ++i) {
            const wxString name = wxString::FromUTF8(m_view.GetObjectName(i, 1));
            if (m_objectList->GetItemText(i) != name) {
                m_objectList->SetItemText(i, name);
                renamed = true;
            }
            m_objectList->SetItemImage(i, ObjectIcon(i));
        }
        if (renamed) m_objectList->RemeasureItems();
    } else {
        m_objectList->DeleteAllItems();
        for (int i = 0; i < count; ++i)
            m_objectList->InsertImageItem(i, wxString::FromUTF8(m_view.GetObjectName(i, 1)), ObjectIcon(i));
        EnableListButton(res::IDC_OBJECT_DELETE, count >= 2);
    }
    if (current >= 0 && current < count) {
        m_objectList->SetItemState(current, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_objectList->EnsureVisible(current);
    }
}

void CPellanorDlg::UpdateObjectItemText(int index) {
    if (index < 0) index = m_selectedIndex;
    if (index < 0 || index >= m_objectList->GetItemCount()) return;
    const wxString name = wxString::FromUTF8(m_view.GetObjectName(index, 1));
    if (m_objectList->GetItemText(index) == name) return;
    m_objectList->SetItemText(index, name);
    m_objectList->RemeasureItems();
}

std::string CPellanorDlg::ObjectListTooltipText(int index) const {
    const CPellanorView& scene = m_view.GetScene();
    if (index < 0 || index >= scene.GetObjectCount()) return {};
    return m_view.GetObjectDisplayName(scene.GetObjectType(index), scene.GetObjectVariation(index), 0, 0);
}

int CPellanorDlg::GetObjectsViewStyle() {
    return GetProfileInt("", "Objects view style", 1);
}

void CPellanorDlg::SetObjectsViewStyle(int style) {
    WriteProfileInt("", "Objects view style", style);
    const long wanted = style == 0 ? wxLC_LIST : wxLC_ICON;
    if (!m_objectList->HasFlag(wanted)) {
        // The list drops its items when its view changes; they come back from the scene.
        m_objectList->SetSingleStyle(wanted);
        m_objectList->DeleteAllItems();
        if (m_designPage) RefreshObjectList();
    }
}

wxMenu* CPellanorDlg::FindMenuWithCommand(int id, wxMenu* menu) const {
    if (!menu) {
        const wxMenuBar* bar = GetMenuBar();
        if (!bar) return nullptr;
        for (int pos = static_cast<int>(bar->GetMenuCount()) - 1; pos >= 0; --pos)
            if (wxMenu* found = FindMenuWithCommand(id, bar->GetMenu(pos))) return found;
        return nullptr;
    }
    for (int pos = static_cast<int>(menu->GetMenuItemCount()) - 1; pos >= 0; --pos) {
        wxMenuItem* item = menu->FindItemByPosition(pos);
        if (!item) return nullptr;
        if (wxMenu* sub = item->GetSubMenu()) {
            if (wxMenu* found = FindMenuWithCommand(id, sub)) return found;
        } else if (!item->IsSeparator() && item->GetId() == id) {
            return menu;
        }
    }
    return nullptr;
}

wxImageList* CPellanorDlg::LoadScaledImageList(int percent, const std::string& prefix,
                                               const std::string& extension, double scale) {
    // On a scaled desktop the strip for the screen's pixels, its images shown at their logical size.
    if (scale < 1) scale = 1;
    const int bucket = ScaleBucket(static_cast<int>(percent * scale + 0.5));
    const std::string path = g_DataFolder + prefix + std::to_string(bucket) + "." + extension;
    CDib strip;
    if (!strip.Load(path) || strip.GetHeight() <= 0) return nullptr;
    const wxBitmap bitmap = DibToBitmap(strip);
    const int size = strip.GetHeight();
    const int logical = std::max(1, static_cast<int>(size / scale + 0.5));
    auto* list = new wxImageList(logical, logical, true, 0);
    for (int x = 0; x + size <= bitmap.GetWidth(); x += size)
        list->Add(ForDevicePixels(bitmap.GetSubBitmap(wxRect(x, 0, size, size)), scale));
    return list;
}

// A page not built yet has no DPI resources: it is built at the DPI of that moment.
void CPellanorDlg::BeforeDpiChange() {
    CResizableLayout::BeforeDpiChange();
    for (CSidePage* page : AllPages())
        if (page && page->IsBuilt()) page->BeforeDpiChange();
}

void CPellanorDlg::AfterDpiChange() {
    CResizableLayout::AfterDpiChange();
    for (CSidePage* page : AllPages())
        if (page && page->IsBuilt()) page->AfterDpiChange();
}

#include "app/image_view_dialog.h"

#include <wx/statusbr.h>

#include "controls/dpi_support.h"
#include "controls/image_area_selection.h"
#include "controls/window_translation.h"
#include "foundation/language.h"

CImageViewDialog::CImageViewDialog(wxWindow* parent) : CResizableDialog(kTemplateId, parent, "View") {
    SetClientSize(ScaleX(this, 640), ScaleY(this, 480));
    m_area = new CImageAreaSelection(this, IDC_IMAGE_AREA, wxPoint(0, 0), GetClientSize());
    // The base lays a status bar along the bottom when it initialises.
    m_statusBarEnabled = true;
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    OnInitDialog();
}

bool CImageViewDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    AddModalFrame();
    // The image fills what the status bar leaves. Anchors are taken against the whole client area and
    // laid out against the area above the bar, so the area is registered at the full height.
    m_area->SetSize(0, 0, ContentClientSize(false).x, ContentClientSize(false).y);
    AddAnchor(m_area, TOP_LEFT, BOTTOM_RIGHT);
    m_area->SetSize(0, 0, ContentClientSize(true).x, ContentClientSize(true).y);
    TranslateDialog(g_Language, "Image view", this);
    SetDialogHints(g_Language, "Image view", this);
    m_area->AttachStatusBar(m_statusBar);
    m_area->SetViewOnly(true);
    m_area->LoadImageFile(m_path, true);
    m_area->UpdateStatusTexts();
    EnablePlacementSave("", "Image view position");
    m_created = true;
    return true;
}

void CImageViewDialog::SetImagePath(const std::string& path) {
    m_path = path;
    if (m_created) {
        m_area->LoadImageFile(m_path, true);
        m_area->UpdateStatusTexts();
    }
}

void CImageViewDialog::RecreateDpiResources() {
    CResizableDialog::RecreateDpiResources();
    if (m_area) m_area->AttachStatusBar(m_statusBar);
}

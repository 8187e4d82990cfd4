// CImageViewDialog: one image file shown for viewing only, zoomable and scrollable, with zoom, size and
// file size in a status bar. Resizable; its size and place are kept between openings.
#pragma once

#include <string>

#include "controls/resizable_dialog.h"

class CImageAreaSelection;

class CImageViewDialog : public CResizableDialog {
public:
    static constexpr int kTemplateId = 300;
    static constexpr int IDC_IMAGE_AREA = 1229;

    explicit CImageViewDialog(wxWindow* parent);

    bool OnInitDialog() override;
    // Stores the path; once the window exists the image is loaded at once.
    void SetImagePath(const std::string& path);
    const std::string& GetImagePath() const { return m_path; }
    void RecreateDpiResources() override;

    CImageAreaSelection* GetImageArea() const { return m_area; }
    wxStatusBar* GetStatusBar() const { return m_statusBar; }

private:
    CImageAreaSelection* m_area = nullptr;
    std::string m_path;
    bool m_created = false;
};

// CImageEffectsDialog (the crop dialog): the user chooses the part of a side's image used as that side's
// texture, in a zoomable view with a selection rectangle or edge by edge with up-down arrows. Apply and
// OK store the rectangle as the side's crop through the preview control (or switch cropping off when
// the whole image is selected); only the crop bit of the side's effect flags changes.
#pragma once

#include <functional>
#include <string>

#include <wx/bitmap.h>

#include "controls/resizable_dialog.h"
#include "platform/win_types.h"

class CButtonEx;
class CDib;
class CEditEx;
class CImageAreaSelection;
class CStaticGLView;
class wxButton;
class wxChoice;
class CSpinArrows;
class wxSpinEvent;
class wxStaticBitmap;

class CImageEffectsDialog : public CResizableDialog {
public:
    enum {
        IDD = 293,
        IDC_ZOOM_OUT = 1118,
        IDC_ZOOM_LIST = 1035,
        IDC_ZOOM_IN = 1117,
        IDC_LEFT_ICON = 1104,
        IDC_LEFT = 1084,
        IDC_LEFT_SPIN = 1221,
        IDC_TOP_ICON = 1103,
        IDC_TOP = 1092,
        IDC_TOP_SPIN = 1223,
        IDC_BOTTOM_ICON = 1106,
        IDC_BOTTOM = 1094,
        IDC_BOTTOM_SPIN = 1224,
        IDC_RIGHT_ICON = 1105,
        IDC_RIGHT = 1093,
        IDC_RIGHT_SPIN = 1222,
        IDC_WIDTH_CAPTION = 1101,
        IDC_WIDTH = 1080,
        IDC_WIDTH_SPIN = 1218,
        IDC_HEIGHT_CAPTION = 1102,
        IDC_HEIGHT = 1081,
        IDC_HEIGHT_SPIN = 1219,
        IDC_RESET = 1230,
        IDC_VIEW = 1229,
        IDC_APPLY = 3,
    };

    // The preview control receives the crop of the side; the dialog is built without an image.
    CImageEffectsDialog(wxWindow* parent, CStaticGLView& view);
    ~CImageEffectsDialog() override;

    // Before the modal run: the side, the image (kept alive by the caller), its path and colour depth.
    void SetImage(int slot, const CDib* image, const std::string& path, int info);
    // The side's crop flag (bit 0 of its effect flags) and crop rectangle.
    void SetCrop(int cropFlag, int left, int top, int right, int bottom);
    // Called after every apply with the side, so the owner refreshes that side's row.
    void SetAppliedHandler(std::function<void(int slot)> handler) { m_onApplied = std::move(handler); }

    // Creates the controls' contents from the side (OnInitDialog); ShowModal does it when not done yet.
    bool OnInitDialog() override;
    int ShowModal() override;
    void RecreateDpiResources() override;

    // Apply (also the first step of OK).
    void Apply();
    // An up-down arrow of one of the six fields: +1 up, -1 down.
    void StepField(int spinId, int delta);

    RECT GetCurrentRect() const { return m_current; }
    RECT GetAppliedRect() const { return m_applied; }
    int GetCropFlag() const { return m_cropFlag; }
    CImageAreaSelection* GetViewControl() const { return m_area; }

private:
    void CreateControls();
    void Refresh();
    void ShowRect();
    void ReadFields();
    bool HasPixels() const;
    void OnButton(wxCommandEvent& event);
    void OnZoomList(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnOk(wxCommandEvent& event);
    void LoadEdgeIcons();

    CStaticGLView& m_view;
    std::function<void(int)> m_onApplied;
    int m_slot = -1;
    const CDib* m_image = nullptr;
    std::string m_path;
    int m_info = 0;
    int m_cropFlag = 0;
    RECT m_applied{0, 0, 0, 0};
    RECT m_current{0, 0, 0, 0};
    bool m_initialised = false;

    CButtonEx* m_zoomOut = nullptr;
    wxChoice* m_zoomList = nullptr;
    CButtonEx* m_zoomIn = nullptr;
    CEditEx* m_fields[6] = {};  // left, top, bottom, right, width, height
    CSpinArrows* m_spins[6] = {};
    wxStaticBitmap* m_edgeIcons[4] = {};
    CImageAreaSelection* m_area = nullptr;
    wxButton* m_apply = nullptr;
};

// CRecommendedSizeDialog: the largest texture size the user wants, as a number and a bar, and for every
// side of the selected model that takes a user image the picture size that fits that side best under
// it. OK stores the number as the program-wide "Default texture size".
#pragma once

#include <string>

#include "controls/resizable_dialog.h"

class CEditEx;
class CListCtrlEx;
class CStaticGLView;
class CXGroupBox;
class wxScrollBar;
class wxScrollEvent;
class wxSpinButton;
class wxSpinEvent;

class CRecommendedSizeDialog : public CResizableDialog {
public:
    static constexpr int kTemplateId = 316;
    static constexpr int IDC_GROUP = 1098;
    static constexpr int IDC_SIZE_BAR = 1281;
    static constexpr int IDC_SIZE_EDIT = 1282;
    static constexpr int IDC_SIZE_SPIN = 1283;
    static constexpr int IDC_SIDE_LIST = 1284;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // The sides listed are those of the view's current object.
    CRecommendedSizeDialog(wxWindow* parent, CStaticGLView& view);

    bool OnInitDialog() override;
    // Writes the size of every listed side for the number in the field; `insertRows` lists the sides
    // first.
    void FillSideList(bool insertRows);

    CEditEx* GetSizeEdit() const { return m_edit; }
    wxScrollBar* GetSizeBar() const { return m_bar; }
    CListCtrlEx* GetSideList() const { return m_list; }
    // The bar's position in texture pixels.
    int GetBarValue() const { return m_barValue; }

private:
    void CreateControls();
    void SetBarValue(int value);
    void OnEditChange(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnOk(wxCommandEvent& event);

    CStaticGLView& m_view;
    CXGroupBox* m_group = nullptr;
    wxScrollBar* m_bar = nullptr;
    CEditEx* m_edit = nullptr;
    wxSpinButton* m_spin = nullptr;
    CListCtrlEx* m_list = nullptr;
    int m_barValue = 0;
};

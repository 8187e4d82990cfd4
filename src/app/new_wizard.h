// CNewWizard: the new-project wizard. It builds a new project from one of the shipped style templates
// while keeping the text the user has typed, optionally gives that text an image texture, and decides
// whether the current light, shadow and reflection settings stay, come from the template or are switched
// off, and which background the new project gets. A white header band (title, description, picture)
// sits over the page area, a book of pages without tabs, and the Back / Next (Finish) / Cancel buttons.
//
// Steps: 0 the template page (a CTemplWiz1 listing the templates' thumbnails), 1 the texture page (a
// CTemplWiz1 listing the pictures of the textures folder, filled one file per timer tick), 2 the
// settings page (COtherWiz1). Finish on step 2 loads the template as one undo step; when the template
// archive cannot be read it says so and leaves the scene, the undo history and the wizard as they were.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/new_wizard_logic.h"
#include "controls/resizable_dialog.h"
#include "platform/win_types.h"

class CButtonEx;
class CColourPickerXP;
class CNewWizard;
class CPellanorDlg;
class CStaticGLView;
class CXGroupBox;
class wxButton;
class wxImageList;
class CThumbnailGrid;
class wxListEvent;
class wxPanel;
class wxRadioButton;
class wxSimplebook;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

// An icon list of pictures: with an empty folder the thumbnails of the text templates, numbered from 1
// (filled when first shown); with a folder "Do not change" and one thumbnail per picture of the folder.
class CTemplWiz1 : public CResizablePage {
public:
    static constexpr int kTemplateId = 162;
    static constexpr int IDC_LIST = 1128;
    static constexpr int kTimerId = 1001;
    static constexpr int kTimerMs = 10;
    static constexpr int kThumbSize = 96;  // at 96 DPI

    CTemplWiz1(wxWindow* parent, CNewWizard& wizard, CStaticGLView& view, std::string folder);
    ~CTemplWiz1() override;

    bool OnInitDialog() override;
    bool IsFolderMode() const { return !m_folder.empty(); }
    // Catalogue mode: fills the list with the templates unless it holds them already.
    void OnShowPage();
    // The first selected item, 0 when none.
    int GetSelectedIndex() const;
    // Folder mode: the picture of the first selected item; empty for "Do not change" or no selection.
    std::string GetSelectedPath() const;
    void UpdateIconSpacing();
    // One step of the folder walk (the timer's tick).
    void OnTimerTick();
    bool IsFilling() const { return m_timer.IsRunning(); }

    CThumbnailGrid* GetList() const { return m_list; }
    const std::vector<std::string>& GetFileNames() const { return m_fileNames; }
    new_wizard::SSpacing GetIconSpacing() const { return m_spacing; }

private:
    void FillTemplates();
    void AddDoNotChange();
    void OnActivated(wxListEvent& event);

    CNewWizard& m_wizard;
    CStaticGLView& m_view;
    std::unique_ptr<new_wizard::CTextureFolderWalker> m_walker;
    wxImageList* m_images = nullptr;  // owned by the list
    CThumbnailGrid* m_list = nullptr;
    int m_loadedType = -1;
    int m_loadedVariation = -1;
    std::string m_folder;
    std::vector<std::string> m_fileNames;
    wxTimer m_timer;
    new_wizard::SSpacing m_spacing;
    int m_thumbSize = kThumbSize;  // the folder pictures' side at this DPI
};

// The settings page: light, shadow and reflection kept, loaded from the template or switched off, and
// the background (transparent or a colour, optionally with a picture).
class COtherWiz1 : public CResizablePage {
public:
    static constexpr int kTemplateId = 164;
    enum {
        IDC_LIGHT_GROUP = 1078,
        IDC_LIGHT_KEEP = 1138,
        IDC_LIGHT_LOAD = 1139,
        IDC_SHADOW_GROUP = 1077,
        IDC_SHADOW_KEEP = 1134,
        IDC_SHADOW_LOAD = 1140,
        IDC_SHADOW_OFF = 1135,
        IDC_REFLECTION_GROUP = 1023,
        IDC_REFLECTION_KEEP = 1136,
        IDC_REFLECTION_LOAD = 1141,
        IDC_REFLECTION_OFF = 1137,
        IDC_BACKGROUND_GROUP = 1079,
        IDC_TRANSPARENT = 1025,
        IDC_COLOURED = 1024,
        IDC_COLOUR = 1026,
        IDC_IMAGE_CAPTION = 1029,
        IDC_IMAGE = 1306,
        IDC_BROWSE = 1090,
        IDC_CLEAR = 1091,
        IDC_TIP_ICON = 1215,
        IDC_TIP = 1133,
    };

    // `chooseImage` runs the image file dialog and answers the chosen path (empty: cancelled).
    COtherWiz1(wxWindow* parent, std::function<std::string()> chooseImage,
               std::function<wxBitmap(const std::string&, int, int)> makeIcon);
    ~COtherWiz1() override;

    bool OnInitDialog() override;
    void UpdateIcons();

    // Dialog data: the radio groups and the image path.
    void UpdateData(bool save);
    new_wizard::SChoices m_choices;
    int m_background = 1;  // 0 transparent, 1 colour
    std::string m_imagePath;

    CColourPickerXP* GetColourButton() const { return m_colour; }
    void Browse();
    void Clear();

private:
    wxRadioButton* Radio(int id) const;

    std::function<std::string()> m_chooseImage;
    std::function<wxBitmap(const std::string&, int, int)> m_makeIcon;
    CColourPickerXP* m_colour = nullptr;
    wxTextCtrl* m_image = nullptr;
    CButtonEx* m_browse = nullptr;
    CButtonEx* m_clear = nullptr;
    wxStaticBitmap* m_tipIcon = nullptr;
    CXGroupBox* m_groups[4] = {};
};

class CNewWizard : public CResizableDialog {
public:
    static constexpr int kTemplateId = 160;
    enum {
        IDC_HEADER = 1132,
        IDC_TITLE = 1127,
        IDC_DESCRIPTION = 1129,
        IDC_ICON = 1130,
        IDC_PAGE_AREA = 1131,
        IDC_SEPARATOR = 1231,
        IDC_BACK = 3,
        IDC_NEXT = 1,
        IDC_CANCEL = 2,
    };

    explicit CNewWizard(CPellanorDlg& owner);
    ~CNewWizard() override;

    bool OnInitDialog() override;
    // Shows step 0, 1 or 2; other values are ignored.
    void SwitchPage(int step);
    // Next on steps 0 and 1, Finish on step 2.
    void NextOrFinish();
    void Back();
    int GetCurrentStep() const { return m_step; }
    void RecreateDpiResources() override;

    CTemplWiz1* GetTemplatePage() const { return m_templatePage; }
    CTemplWiz1* GetTexturePage() const { return m_texturePage; }
    COtherWiz1* GetSettingsPage() const { return m_settingsPage; }
    wxButton* GetBackButton() const { return m_back; }
    wxButton* GetNextButton() const { return m_next; }
    wxStaticText* GetTitleText() const { return m_title; }
    wxStaticText* GetDescriptionText() const { return m_description; }

private:
    void CreateControls();
    // The Finish algorithm; false when the template could not be loaded (nothing changed then).
    bool Finish();
    std::string HeaderText(const char* key, int number, const char* english) const;

    CPellanorDlg& m_owner;
    CStaticGLView& m_view;
    int m_step = -1;
    wxPanel* m_header = nullptr;
    wxSimplebook* m_book = nullptr;
    CTemplWiz1* m_templatePage = nullptr;
    CTemplWiz1* m_texturePage = nullptr;
    COtherWiz1* m_settingsPage = nullptr;
    wxButton* m_back = nullptr;
    wxButton* m_next = nullptr;
    wxStaticBitmap* m_icon = nullptr;
    wxStaticText* m_title = nullptr;
    wxStaticText* m_description = nullptr;
};

// CProjectPage: what the selected object is made of (a catalogue model with one of its variations, or an
// imported model file), its size (a standard size of the variation or the user's width, height and depth
// in percent, millimetres or inches) and the variation's model parameters. The main window creates it
// without a tab and keeps it hidden; its controls still carry the selected object's model state, and the
// batch engine, the Design page and the main window's Models menu call its operations.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pages/page_support.h"
#include "pages/side_page.h"

class CEditEx;
class CListCtrlEx;
class CXGroupBox;
class wxButton;
class wxChoice;
class wxListEvent;
class wxStaticText;

class CProjectPage : public CSidePage {
public:
    static constexpr int kTimerApply = 266;
    static constexpr int kParamRows = 6;
    // Item values: low 16 bits the type, high 16 bits the variation; 0xFFFF there = no variation chosen.
    static constexpr unsigned kNoVariation = 0xFFFFu;
    // Commands of the pop-up menus.
    static constexpr int kCmdBrowseModel = 32896;
    static constexpr int kCmdModelHelp = 32898;
    static constexpr int kCmdRecentModel = 32911;
    static constexpr int kCmdVariation = 32875;

    CProjectPage(wxWindow* parent, CStaticGLView& view);
    ~CProjectPage() override;

    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;

    // ---- model choice ----
    // mode < 0: the stored list mode; list null: the page's own list.
    void FillModelsList(int mode, CListCtrlEx* list = nullptr);
    void SelectListItem(int type, int variation);
    // 0 collapsed, 1 expanded; < 0 re-reads "Models list mode".
    void SetModelsListMode(int mode);
    int GetModelsListMode() const { return m_modelsListMode; }
    // 0 list, 1 icons; kept in "Models view style"; < 0 re-reads it.
    void SetModelsViewStyle(int style);
    static int GetModelsViewStyle();
    void SelectModel(int type, int variation, bool resetSize);
    // The variation pop-up menu; the chosen variation, or the fallback when nothing was chosen.
    int ChooseVariation(int type, bool atItem, CListCtrlEx* list, wxWindow* owner);
    // What a click (or Space, Enter) on the selected list item does.
    void OnModelsListClick(bool byKey);

    // ---- sizes and parameters ----
    void FillSizeCombo(int selection);
    void UpdateSizeControls();
    void SelectSizePreset(int preset, int interactive);
    void SetModelParameter(int index, float value, int isPercent, int object, int interactive);
    void FitSizesToSideImages();
    // A picture size for side `side` of the selected object at `target` pixels.
    wxSize GetRecommendedSideSize(int target, int side, int flag);

    // ---- for callers and tests ----
    CListCtrlEx* GetModelsList() const { return m_list; }
    wxChoice* GetGroupCombo() const { return m_groupCombo; }
    wxChoice* GetSizeCombo() const { return m_sizeCombo; }
    wxChoice* GetUnitCombo() const { return m_unitCombo; }
    CEditEx* GetSizeField(int axis) const { return m_sizeFields[axis]; }
    CPageScrollBar* GetSizeBar(int axis) const { return m_sizeBars[axis]; }
    CEditEx* GetParamField(int row) const { return m_paramFields[row]; }
    CPageScrollBar* GetParamBar(int row) const { return m_paramBars[row]; }
    wxStaticText* GetParamLabel(int row) const { return m_paramLabels[row]; }
    CXGroupBox* GetParamGroup() const { return m_paramGroup; }
    int GetCurrentType() const { return m_currentType; }
    int GetCurrentVariation() const { return m_currentVariation; }
    int GetGroupFilter() const { return m_groupFilter; }
    bool IsApplyPending() const { return m_timer.IsRunning(); }
    int GetBarPosition(const CPageScrollBar* bar) const { return bar->GetPos(); }
    // The apply timer's work (the timer calls it; tests may too).
    void OnApplyTimer();
    // The recent imported models of the pop-up menu (never loaded from the settings, so empty at start).
    std::vector<std::string>& RecentModels() { return m_recentModels; }
    // The entries of the imported-model menu: command and text, "-" for a separator; a greyed entry has
    // a negative command.
    std::vector<std::pair<int, std::string>> ImportedModelMenuEntries() const;
    // Puts the model file the menu or its file dialog chose on the selected object (empty: the imported
    // model the object has); false, after the box that says why, when the file could not be loaded.
    bool UseModelFile(const std::string& file);

private:
    bool OnInitDialog() override;
    void RecreateDpiResources() override;
    void CreateControls();
    void RelabelList();
    void FillGroupCombo();
    void RefreshAfterModelChange();
    void SetBar(CPageScrollBar* bar, int min, int max, int pos, int step);
    bool ApplyTypedValues();
    int ParamRowCount() const;
    void ReadSizeFields();
    void OnImportedModel();

    void OnListClick(wxListEvent& event);
    void OnListKey(wxListEvent& event);
    void OnListRightClick(wxListEvent& event);
    void OnGroupChanged(wxCommandEvent& event);
    void OnSizeChanged(wxCommandEvent& event);
    void OnUnitChanged(wxCommandEvent& event);
    void OnSizeText(wxCommandEvent& event);
    void OnParamText(wxCommandEvent& event);
    void OnFitSizes(wxCommandEvent& event);
    void OnScroll(CPageScrollBar& bar, ScrollCode code, int newPos);

    wxChoice* m_groupCombo = nullptr;
    CListCtrlEx* m_list = nullptr;
    wxChoice* m_sizeCombo = nullptr;
    wxChoice* m_unitCombo = nullptr;
    wxStaticText* m_sizeLabels[3] = {};
    CPageScrollBar* m_sizeBars[3] = {};
    CEditEx* m_sizeFields[3] = {};
    wxButton* m_fitButton = nullptr;
    CXGroupBox* m_paramGroup = nullptr;
    wxStaticText* m_paramLabels[kParamRows] = {};
    CPageScrollBar* m_paramBars[kParamRows] = {};
    CEditEx* m_paramFields[kParamRows] = {};
    CApplyTimer m_timer;

    int m_groupFilter = 0;
    int m_currentType = 0;
    int m_currentVariation = 0;
    int m_modelsListMode = 0;
    int m_sizeIndex = 0;
    int m_unitIndex = 0;
    float m_size[3] = {0, 0, 0};
    bool m_notify = true;
    std::vector<std::string> m_recentModels;
};

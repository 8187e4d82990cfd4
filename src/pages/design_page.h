// CDesignPage: the Design page of the side panel: the scene background, the text of a text object with
// its alignment, line spacing and font fields, the object colour and texture set of a model, and the
// list of the selected object's sides with their textures (image, colour or gradient), effects, crop and
// thumbnails. Every change goes to the scene through the preview control.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/timer.h>

#include "pages/side_page.h"
#include "platform/win_types.h"

class CButtonEx;
class CDib;
class CHistoryList;
class wxBitmapToggleButton;
class CColourPickerXP;
class CEditEx;
class CFontPreviewCombo;
class CListCtrlEx;
class CProjectPage;
class CTexturedRichEditCtrl;
class CModelType;
class wxButton;
class wxChoice;
class wxListEvent;
class wxShowEvent;
class wxTimerEvent;
class wxImageList;
class wxMenu;
class wxRadioButton;
class CSpinArrows;
class wxSpinEvent;
class wxStaticBitmap;
class wxTextCtrl;

// The side list's view style from the profile ("Images view style", default 2): 0 details, 1 icons,
// 2..4 small, medium and large thumbnails.
int GetImagesViewStyle();

class CDesignPage : public CSidePage {
public:
    // The width the page is laid out for; a narrower page would push its right-hand controls into the left ones.
    int LayoutWidth() const;
    enum {
        IDC_BACKGROUND_GROUP = 1077,
        IDC_TEXT_GROUP = 1078,
        IDC_FONT_GROUP = 1028,
        IDC_TEXTURES_GROUP = 1023,
        IDC_TRANSPARENT = 1025,
        IDC_COLOURED = 1024,
        IDC_BACKGROUND_COLOR = 1026,
        IDC_IMAGE_CAPTION = 1029,
        IDC_BACKGROUND_IMAGE = 1306,
        IDC_BACKGROUND_BROWSE = 1090,
        IDC_BACKGROUND_REMOVE = 1091,
        IDC_EDITOR = 1151,
        IDC_ALIGN_LEFT = 1161,
        IDC_ALIGN_CENTER = 1162,
        IDC_ALIGN_RIGHT = 1163,
        IDC_LINE_SPACING_ICON = 1164,
        IDC_LINE_SPACING = 1166,
        IDC_LINE_SPACING_SPIN = 1191,
        IDC_APPLY = 1153,
        IDC_FONT = 1154,
        IDC_BOLD = 1156,
        IDC_ITALIC = 1155,
        IDC_SIZE = 1167,
        IDC_SIZE_SPIN = 1192,
        IDC_OFFSET = 1168,
        IDC_OFFSET_SPIN = 1193,
        IDC_VARIATION = 1199,
        IDC_COLOR = 1027,
        IDC_SIDE_IMAGE = 1083,
        IDC_SIDE_GRADIENT = 1088,
        IDC_SIDE_CROP = 1086,
        IDC_SIDE_RELOAD = 1084,
        IDC_SIDE_CLEAR = 1085,
        IDC_SIDE_MENU = 1087,
        IDC_SIDE_LIST = 1227,
        IDC_MARKER_LIST = 1235,
        IDC_MARKER_TEXTURES = 1236,
    };
    // Timers: the delayed text apply and the delayed render after a size or offset change.
    static constexpr int kApplyTimer = 77;
    static constexpr int kRenderTimer = 78;
    static constexpr int kApplyDelayMs = 300;

    CDesignPage(wxWindow* parent, CStaticGLView& view);
    ~CDesignPage() override;

    bool OnInitDialog() override;
    void ApplyLanguage() override;
    int UpdateControls(int clearPreset) override;
    void BeforeDpiChange() override;
    void RecreateDpiResources() override;

    // Forgets the texture variation applied last.
    void ResetVariationIndex() { m_variationIndex = -1; }
    int GetVariationIndex() const { return m_variationIndex; }
    bool IsCurrentObjectText() const;
    bool IsSideCustomizable(int slot) const;

    // ---- text object ----
    void ApplyText(bool recomputeShadow);
    int GetLineSpacingPercent() const { return m_lineSpacing; }
    // Batch edits of the text object: the first match of `find` in start..end (end -1: to the end) is
    // replaced; SetObjectText replaces the whole text (or the selection) with plain text.
    void FindReplaceText(const std::string& find, const std::string& replacement, long start, long end, int flags,
                         int interactive);
    void SetObjectText(const std::string& text, bool wholeText, int interactive);
    void UpdateFontControls();
    // The font box names `face` (empty: the selection spans several faces, so it names none).
    void ShowFontFace(const std::string& face);
    void SyncSidesToTextSelection();
    // Shows the "select the text first" notice when the editor's selection is empty; true when shown.
    bool WarnIfNoTextSelected();
    CTexturedRichEditCtrl* GetEditor() const { return m_editor; }
    // The main window rewrites the object's entry in its list after a text apply.
    void SetObjectItemTextHandler(std::function<void(int)> handler) { m_onObjectItemText = std::move(handler); }
    // The page that answers the recommended side sizes (the project page's size fields).
    void SetProjectPage(CProjectPage* page) { m_projectPage = page; }
    // What the main window lends the page for side images: its image file dialogs and its recent lists
    // (images of text objects, images of models, image folders). Without it the page asks with a plain
    // file dialog and keeps no history.
    struct SImageHost {
        std::function<std::string(const std::string& file, const std::string& folder)> chooseFile;
        // The save-image dialog (quality 95) for `image`, starting at `path` and the format `filterIndex`
        // (null: the first); both become what the user chose. False when cancelled.
        std::function<bool(std::string& path, int* filterIndex, CDib& image)> saveAs;
        CHistoryList* textImages = nullptr;
        CHistoryList* modelImages = nullptr;
        CHistoryList* folders = nullptr;
    };
    void SetImageHost(SImageHost host) { m_imageHost = std::move(host); }
    // The recommended size dialog for the selected object, run modally over `parent`; true after OK
    // (the main window owns the dialog).
    void SetRecommendedSizeRunner(std::function<bool(wxWindow* parent)> runner) {
        m_recommendedSizeRunner = std::move(runner);
    }

    // ---- layout ----
    void SetLayout(bool isText, bool showVariations);
    void ShowVariationCombo(bool show);
    bool IsTextLayout() const { return m_textLayout; }
    bool IsVariationComboShown() const { return m_comboShown; }

    // ---- sides and texture commands ----
    void UpdateSideList(bool relabelOnly, int textWidth);
    void UpdateTextureButtons();
    void UpdateEffectsColumn(int slot);
    void ChooseSideImage(int slot, const std::string& path);
    void ChooseSideColor(int slot);
    void EditSideGradient();
    void ClearSideTexture(int slot);
    void ReloadSideImage();
    void ShowCropDialog(int slot);
    void ShowImageMenu(int x, int y, bool fromList);
    void UpdateImageMenu(wxMenu* menu, bool fromMainMenu);
    void OnTextureCommand(int id);
    // "Recommended size...": the dialog, and after OK the page's own recommended sizes.
    void ShowRecommendedSizeDialog();
    void OnSideListClick();
    // The recent images of the current object's kind (null without a host).
    CHistoryList* RecentImages() const;
    // A chosen image goes to the front of the recent images of its kind, its folder to the recent folders.
    void RememberImage(bool text, const std::string& path);
    void SaveSideTextureAs(int slot);
    // The slot of the selected row, -1 without one.
    int SelectedSlot() const;
    CListCtrlEx* GetSideList() const { return m_sides; }
    // A cell's text in every view (the list itself shows columns 1 to 3 only in the details view).
    wxString CellText(long row, int column) const;

    // ---- side list views ----
    void SetImagesViewStyle(int style);
    void UpdateThumbnails(int slot);
    void UpdateColumnWidths(bool restore);
    wxString GetSideTooltip(int row, int column) const;
    // An archive member ("archive|entry") shows as "*entry"; any other path as it is.
    static std::string GetDisplayPath(const std::string& path);

    // ---- background, object colour, texture sets ----
    std::string GetBackgroundImageText() const;
    int FillVariationCombo(int type);
    int ApplyTextureVariation();
    void RefreshTextureVariation();
    void UpdateColorButton();

protected:
    // The image file dialog (preset file, start folder); empty when the user cancelled.
    virtual std::string AskImageFile(const std::string& presetFile, const std::string& folder);
    // The gradient dialog run modally; false when cancelled.
    virtual bool AskGradient(const std::string& start, std::string& result);
    // The colour popup hung under `anchor`, starting at `colour`; false when cancelled.
    virtual bool AskColour(wxWindow* anchor, COLORREF& colour);

private:
    void CreateControls();
    void Bind();
    void OnButton(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnFieldChanged(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnVariation(wxCommandEvent& event);
    void OnFont(wxCommandEvent& event);
    void OnListSelected(wxListEvent& event);
    void OnListClick(wxMouseEvent& event);
    void OnListDoubleClick(wxMouseEvent& event);
    void OnColumnEndDrag(wxListEvent& event);
    void OnColumnBeginDrag(wxListEvent& event);
    void OnColumnDragging(wxListEvent& event);
    void OnEnter(wxKeyEvent& event);
    void OnShow(wxShowEvent& event);
    void OnAlignment(int value);
    void OnEditorChanged();
    void OnEditorSelectionChanged();
    // The editor's selection as the preview control keeps it: start in the high 16 bits, end in the low.
    void StoreEditorSelection();
    void RestoreEditorSelection(int stored);
    // Loads the current text object's RTF and textures into the editor (notifications off).
    void LoadEditorFromObject();
    int EditorZoom() const;
    // Hands the editor's RTF and textures to the object (one undo step).
    void StoreEditorText(int interactive);
    void ReportImageNotLoaded();
public:
    void UpdateRecommendedSizes();
private:
    void PlaceSideList(int top);
    void MoveControl(wxWindow* control, int dy);
    int ObjectType() const;
    CModelType* CurrentType() const;
    void SetCell(long row, int column, const wxString& text);
    void InsertSideColumns();
    wxString MessagesText(const std::string& key, const std::string& defaultText) const;
    static wxString GetSideTooltipThunk(void* owner, int row, int column);

    int m_variationIndex = -1;
    bool m_textLayout = true;
    bool m_comboShown = true;
    bool m_layoutDone = false;  // SetLayout ran once
    long m_savedSelStart = 0;
    long m_savedSelEnd = 0;
    int m_lineSpacing = 90;
    std::string m_sizeText;
    std::string m_offsetText;
    int m_lastFilledType = -1;
    COLORREF m_userColour = 0;
    bool m_updating = false;  // controls are being filled from the scene

    wxTimer m_applyTimer;
    wxTimer m_renderTimer;
    wxImageList* m_images = nullptr;
    std::vector<std::array<wxString, 4>> m_cells;  // the side list's texts, row by row

    wxRadioButton* m_transparent = nullptr;
    wxRadioButton* m_coloured = nullptr;
    CColourPickerXP* m_backgroundColour = nullptr;
    wxTextCtrl* m_backgroundImage = nullptr;
    CButtonEx* m_backgroundBrowse = nullptr;
    CButtonEx* m_backgroundRemove = nullptr;
    CTexturedRichEditCtrl* m_editor = nullptr;
    wxBitmapToggleButton* m_align[3] = {};
    wxStaticBitmap* m_lineSpacingIcon = nullptr;
    CEditEx* m_lineSpacingEdit = nullptr;
    CSpinArrows* m_lineSpacingSpin = nullptr;
    wxButton* m_apply = nullptr;
    CFontPreviewCombo* m_font = nullptr;
    wxBitmapToggleButton* m_bold = nullptr;
    wxBitmapToggleButton* m_italic = nullptr;
    CEditEx* m_sizeEdit = nullptr;
    CSpinArrows* m_sizeSpin = nullptr;
    CEditEx* m_offsetEdit = nullptr;
    CSpinArrows* m_offsetSpin = nullptr;
    wxChoice* m_variation = nullptr;
    CColourPickerXP* m_colour = nullptr;
    CButtonEx* m_sideButtons[6] = {};  // image, gradient, crop, reload, clear, menu
    CListCtrlEx* m_sides = nullptr;
    CProjectPage* m_projectPage = nullptr;
    std::function<void(int)> m_onObjectItemText;
    SImageHost m_imageHost;
    std::function<bool(wxWindow*)> m_recommendedSizeRunner;
};

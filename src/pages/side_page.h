// CSidePage: what the main window calls on every page of its side panel. The pages are resizable child
// panels that show and edit the scene of the preview control; each refreshes itself from the current
// object and translates itself. A page with nothing to show yet keeps an empty panel.
//
// A page may also be created empty and built when it is first needed (the main window does so for the
// tabs nobody sees at start-up). Until Build() an empty page has no controls, and ApplyLanguage and
// UpdateControls leave it alone: Build() creates its controls at the page's DPI, translates them in the
// current language and fills them from the scene, so that the page shows what the skipped calls would
// have left on it.
//
// The mouse wheel over a page scrolls the page, also over its value controls (bars, sliders, spin and
// choice fields), which the toolkit would otherwise turn under the pointer while the user scrolls past
// them: such a control takes the wheel only while it has the focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/resizable_dialog.h"
#include "pages/page_support.h"
#include "pages/preset_box.h"

class CStaticGLView;

class CSidePage : public CResizablePage {
public:
    // Whether the wheel over `control` (a page's control or a window inside one) scrolls the page instead
    // of turning the control's value: for a value control without the focus.
    static bool WheelScrollsPageOver(const wxWindow* control);

    // Whether a page's constructor creates its controls or leaves the page empty for Build().
    enum EBuild { kBuildNow, kBuildLater };

    // `section` is the page's language section; its key "0" names the page's tab.
    CSidePage(int templateId, wxWindow* parent, CStaticGLView& view, const char* section);
    ~CSidePage() override;

    // Translates the page's controls from its language section.
    virtual void ApplyLanguage();
    // Refreshes the controls from the scene; clearPreset 1 also clears the page's preset selection.
    // Returns 1 when the page shows the current object.
    virtual int UpdateControls(int clearPreset);

    // False only for a page created empty and not built yet.
    bool IsBuilt() const { return m_built; }
    // Builds an empty page (see above); nothing for a built one. The page keeps the size its parent gave
    // it while empty; one never sized keeps the size its controls were laid out for.
    void Build();

    const std::string& GetSection() const { return m_section; }
    CStaticGLView& GetView() { return m_view; }
    int GetUpdateCount() const { return m_updates; }
    // The page's presets; null on a page without them.
    CPresetBox* GetPresetBox() const { return m_presets.get(); }

protected:
    // For a page that can be built later, called by its constructor: creates the controls now
    // (CreatePageControls) or leaves the page empty for Build().
    void CreateNowOrLater(EBuild build);
    // For the ApplyLanguage overrides: true when the page is not built yet (Build translates it then).
    bool DeferLanguage();
    // Creates the page's controls at its template size and anchors them (the page's OnInitDialog).
    virtual void CreatePageControls() {}

    // Makes the page's preset group at rect96 (96-DPI pixels), while the page creates its controls.
    void CreatePresetBox(const std::string& registrySection, const std::string& groupTitle,
                         const wxRect& rect96, CPresetBox::Reader reader, CPresetBox::Writer writer);
    // Selects no preset and disables "Delete..." (after any change the user makes on the page).
    void ClearPresetSelection();
    // Applying a preset records one undo step however many values it sets, none when nothing changed.
    void BeginPresetApply();
    void EndPresetApply();
    // The drag part of a bar's scroll: a tracked thumb begins the preview control's drag in `dragMode`
    // (the render stops, undo recording waits), the released thumb ends it (one undo state). True when
    // the bar is to move, i.e. the action asks for another position than the old one.
    bool BeginBarScroll(ScrollCode code, int oldPos, int newPos, int dragMode);
    // Stretches the rows' bars with the page's width and keeps their value labels at the right edge;
    // then widens the captions to their texts.
    void AnchorValueRows(const std::vector<SValueRow*>& rows);

    std::unique_ptr<CPresetBox> m_presets;
    CStaticGLView& m_view;
    std::string m_section;
    int m_updates = 0;

private:
    void OnEmptySize(wxSizeEvent& event);

    bool m_built = true;
    bool m_sizedWhileEmpty = false;
    bool m_languageWhileSized = false;  // a language was applied to the empty page at its real size
};

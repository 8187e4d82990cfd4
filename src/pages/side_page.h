// CSidePage: what the main window calls on every page of its side panel. The pages are resizable child
// panels that show and edit the scene of the preview control; each refreshes itself from the current
// object and translates itself. A page with nothing to show yet keeps an empty panel.
#pragma once

#include <memory>
#include <string>

#include "controls/resizable_dialog.h"
#include "pages/preset_box.h"

class CStaticGLView;

class CSidePage : public CResizablePage {
public:
    // `section` is the page's language section; its key "0" names the page's tab.
    CSidePage(int templateId, wxWindow* parent, CStaticGLView& view, const char* section);

    // Translates the page's controls from its language section.
    virtual void ApplyLanguage();
    // Refreshes the controls from the scene; clearPreset 1 also clears the page's preset selection.
    // Returns 1 when the page shows the current object.
    virtual int UpdateControls(int clearPreset);

    const std::string& GetSection() const { return m_section; }
    CStaticGLView& GetView() { return m_view; }
    int GetUpdateCount() const { return m_updates; }
    // The page's presets; null on a page without them.
    CPresetBox* GetPresetBox() const { return m_presets.get(); }

protected:
    // Makes the page's preset group at rect96 (96-DPI pixels), while the page creates its controls.
    void CreatePresetBox(const std::string& registrySection, const std::string& groupTitle, const wxRect& rect96,
                         CPresetBox::Reader reader, CPresetBox::Writer writer);
    // Selects no preset and disables "Delete..." (after any change the user makes on the page).
    void ClearPresetSelection();
    // Applying a preset records one undo step however many values it sets, none when nothing changed.
    void BeginPresetApply();
    void EndPresetApply();

    std::unique_ptr<CPresetBox> m_presets;
    CStaticGLView& m_view;
    std::string m_section;
    int m_updates = 0;
};

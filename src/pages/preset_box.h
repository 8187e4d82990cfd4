// CPresetBox: the named presets of a side-panel page. It makes the page's "Presets" group with the
// sorted drop-down list of preset names (1107), "Save..." (1108) and "Delete..." (1109), fills the list
// with the sub-keys of the page's settings section, and runs the three actions: Save asks a name in the
// name dialog and calls the page's writer, Delete asks and removes the selected preset's key, choosing a
// name calls the page's reader at once. The page clears the selection after any change of its own.
// No preset data is held here: the list holds names, and every apply reads the store afresh.
#pragma once

#include <functional>
#include <string>

#include <wx/gdicmn.h>

class CResizableLayout;
class CXGroupBox;
class wxButton;
class wxChoice;
class wxCommandEvent;
class wxWindow;

class CPresetBox {
public:
    static constexpr int IDC_PRESET_GROUP = 1024;
    static constexpr int IDC_PRESET_LIST = 1107;
    static constexpr int IDC_PRESET_SAVE = 1108;
    static constexpr int IDC_PRESET_DELETE = 1109;

    // Applies the preset of that name (one undo step, a render, a refresh that keeps the selection).
    using Reader = std::function<void(const std::string& name)>;
    // Writes the page's values under the name; false when nothing could be written (for instance the
    // render did not stop), and then the name is not listed.
    using Writer = std::function<bool(const std::string& name)>;

    // Creates the controls on the page at `rect` (96-DPI pixels; the group's frame) and binds them.
    CPresetBox(wxWindow* page, const std::string& registrySection, const std::string& groupTitle,
               const wxRect& rect96, Reader reader, Writer writer);

    // The list from the store (the page's initialisation); nothing selected, Delete disabled.
    void Fill();
    // Selects no preset and disables Delete.
    void ClearSelection();
    // Stretches the group and the list with the page's width; the buttons keep to the right edge.
    void AddAnchors(CResizableLayout& layout);
    // Widens the buttons to their (translated) texts, towards the list, which gets narrower.
    void FitButtons(CResizableLayout& layout);

    // The three actions (the buttons and the list call them; tests too).
    void Save();
    void Delete();
    void OnSelect();

    // The full settings section of a preset: the page's section, a backslash and the name.
    std::string PresetSection(const std::string& name) const { return m_section + "\\" + name; }
    const std::string& GetSection() const { return m_section; }
    wxChoice* GetList() const { return m_list; }
    wxButton* GetSaveButton() const { return m_save; }
    wxButton* GetDeleteButton() const { return m_delete; }
    CXGroupBox* GetGroup() const { return m_group; }
    std::string GetSelectedName() const;

private:
    wxWindow* m_page;
    std::string m_section;
    Reader m_reader;
    Writer m_writer;
    CXGroupBox* m_group = nullptr;
    wxChoice* m_list = nullptr;
    wxButton* m_save = nullptr;
    wxButton* m_delete = nullptr;
};

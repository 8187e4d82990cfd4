// What the output windows share: the main window's services they use (handed in, so this layer needs no
// main window), the small icons of the save dialogs, the format lists and file dialogs, and the
// messages they show.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>

class CHistoryList;
class CStaticGLView;
class wxChoice;
class wxTextCtrl;
class wxWindow;

// The main window as the output commands see it.
struct COutputContext {
    wxWindow* owner = nullptr;     // the main window: parent of the dialogs, disabled while they work
    CStaticGLView* view = nullptr;  // the preview control
    wxWindow* preview = nullptr;    // its window, which shows the framed area beside the Save Image dialog
    std::string projectPath;        // "newproject.lvp" while the project was never saved
    CHistoryList* folders = nullptr;             // folder history: Browse adds the chosen folder
    std::function<void(bool)> setBusy;           // the main window's busy state
    std::function<wxBitmap(const std::string&, int, int)> svgIcon;  // a named icon of the icon set
    std::function<void(const std::string&)> imageSaved;      // told the path of each image saved
    std::function<void(const std::string&)> animationSaved;  // told the path of each animation written
    std::function<void(const std::string&)> showImage;       // shows an image in the program's viewer
};

// The icons the save dialogs draw themselves: the chain link of the proportion toggles and an arrow
// pointing at a dotted left, top, bottom or right edge for the margins.
enum class EOutputIcon { kLink, kMarginLeft, kMarginTop, kMarginBottom, kMarginRight };
wxBitmap MakeOutputIcon(EOutputIcon kind, int size);

// The items of a format list, rebuilt each time a dialog opens, with `row` selected.
void FillFormatChoice(wxChoice* choice, bool animation, int row);

// The translation of `key` in "Messages".
std::string MessageText(const std::string& key, const std::string& defaultText);

// Before a save replaces a file that exists: the question Save Project As asks ("'%s' already exists.
// Do you want to replace it?", No the default). True to go on: no such file, or Yes.
bool ConfirmReplace(const std::string& path);

// The box for a typed extension the dialog does not write (".tiff"): it names the extension and the
// ones offered (`offered`, as OfferedImageExtensions gives them).
void ShowUnofferedExtension(const std::string& extension, const std::string& offered);

// The decimal separator of the user's language ("Messages" "decimalsep"; a point by default). Only what
// is shown takes it: files, the profile and the command line keep the point.
std::string DecimalSeparator();

// "Please note: Transparency not supported" with a "Don't show again" box remembered under `answerKey`.
void ShowTransparencyNotice(wxWindow* owner, const std::string& answerKey);

// The save-file dialog of Browse: it only names the file (the save dialog's own Save writes it later), so
// it does not ask about an existing one; it offers `places` (folders) beside its own. `filterIndex`
// (from 1) in and out. False on Cancel. Tests put a chooser in its place (null restores the toolkit's
// dialog).
using SaveFileChooser = std::function<bool(wxWindow* parent, const std::string& filter, std::string& path,
                                           int& filterIndex, const std::vector<std::string>& places)>;
void SetSaveFileChooser(SaveFileChooser chooser);
bool ChooseSaveFile(wxWindow* parent, const std::string& filter, std::string& path, int& filterIndex,
                    const std::vector<std::string>& places);
// The toolkit's filter text of a format table.
std::string FormatFilterText(bool animation);

// The "File" group of the save dialogs: the format list with "Options...", the file name with "Browse..."
// and the open check box (ids 1176, 1086, 1082, 1083, 1135).
class wxCheckBox;
class wxSizer;
class wxStaticBoxSizer;
wxStaticBoxSizer* CreateFileGroup(wxWindow* parent, int boxId, const char* title, const char* openCaption,
                                  wxChoice*& format, wxTextCtrl*& file, wxCheckBox*& open);
// The default button (id OK) with `okCaption` and Cancel, right-aligned in a row.
wxSizer* CreateDialogButtons(wxWindow* parent, const char* okCaption);

// Browse of the save dialogs: an empty file name is first proposed from the project's path and the
// row's extension; the history's existing folders are the dialog's places, the last one first; on OK
// the name and row are the chosen ones and the folder goes into the history.
bool BrowseTarget(wxWindow* parent, bool animation, const std::string& projectPath, std::string& fileName,
                  int& row, CHistoryList* folders);

// Puts the caret of a text field at its end.
void CaretToEnd(wxTextCtrl* edit);
// A file name that names a folder (absolute or relative with a folder part).
bool HasFolderPart(const std::string& path);

// Starts the program associated with the file's type on it (xdg-open with an argument vector);
// nothing when none is associated.
void OpenInAssociatedProgram(const std::string& path);

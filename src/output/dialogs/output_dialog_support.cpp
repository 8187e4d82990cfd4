/*
 * Supplies the save dialogs with shared parts: drawn icons, format lists, translated messages,
 * file choosing and ready-made control groups. The format tables drive both the choice list and
 * the file dialog's filters, so a row number means the same format in each. BrowseTarget ties this
 * together: it proposes a name, calls ChooseSaveFile and turns the chosen filter back into a row.
 * The one piece of state here is the replaceable file chooser.
 */
#include "output/dialogs/output_dialog_support.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/graphics.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "controls/dpi_support.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/logic/message_box_logic.h"
#include "controls/xmessage_box.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/format_tables.h"
#include "platform/message_sink.h"
#include "platform/process.h"

namespace {

// While this is set, ChooseSaveFile hands every request to it and opens no dialog of its own.
SaveFileChooser g_SaveFileChooser;

}  // namespace

// Draws on a 16-unit grid scaled to `size`, on a transparent ground. If no graphics context can be
// created, the blank bitmap is returned.
wxBitmap MakeOutputIcon(EOutputIcon kind, int size) {
    size = std::max(size, 8);
    wxImage image(size, size);
    // InitAlpha makes the image opaque, so the loop below has to clear every pixel to transparent.
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.SetAlpha(x, y, 0);
    wxBitmap bitmap(image, 32);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return bitmap;
    const double s = size / 16.0;
    const wxColour ink(60, 60, 60);
    if (kind == EOutputIcon::kLink) {
        // The pen width is rounded and kept at 1 or more: size 16 gives 2 pixels, size 32 gives 3
        // and size 8 gives 1.
        gc->SetPen(wxPen(ink, std::max(1, static_cast<int>(1.6 * s + 0.5))));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->DrawRoundedRectangle(1.5 * s, 5 * s, 8 * s, 6 * s, 3 * s);
        gc->DrawRoundedRectangle(6.5 * s, 5 * s, 8 * s, 6 * s, 3 * s);
        return bitmap;
    }
    // A dotted edge and an arrow pointing at it; drawn for the left edge and turned for the others.
    double angle = 0;
    if (kind == EOutputIcon::kMarginTop) angle = M_PI / 2;
    if (kind == EOutputIcon::kMarginRight) angle = M_PI;
    if (kind == EOutputIcon::kMarginBottom) angle = -M_PI / 2;
    // Moving the origin to the centre and back makes the turn happen around the middle of the
    // icon. With y pointing down, a positive quarter turn takes the left edge to the top.
    gc->Translate(size / 2.0, size / 2.0);
    gc->Rotate(angle);
    gc->Translate(-size / 2.0, -size / 2.0);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(ink));
    // Eight dots start at 1, 3, up to 15 units from the top; at size 32 that is 2, 6, up to 30
    // pixels.
    for (int i = 0; i < 8; ++i) gc->DrawRectangle(1.5 * s, (1 + 2 * i) * s, 1.4 * s, 1.1 * s);
    wxGraphicsPath arrow = gc->CreatePath();
    arrow.MoveToPoint(4 * s, 8 * s);
    arrow.AddLineToPoint(9 * s, 3.5 * s);
    arrow.AddLineToPoint(9 * s, 6.5 * s);
    arrow.AddLineToPoint(14.5 * s, 6.5 * s);
    arrow.AddLineToPoint(14.5 * s, 9.5 * s);
    arrow.AddLineToPoint(9 * s, 9.5 * s);
    arrow.AddLineToPoint(9 * s, 12.5 * s);
    arrow.CloseSubpath();
    gc->FillPath(arrow);
    // The context may hold drawing back until it is destroyed, so it goes before the bitmap is
    // taken out of the device context.
    gc.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Items are added in table order, so the selected index is the format's row. A row outside the
// table leaves nothing selected.
void FillFormatChoice(wxChoice* choice, bool animation, int row) {
    choice->Clear();
    const int rows = animation ? static_cast<int>(AnimationFormatList.size()) : static_cast<int>(ImageFormatList.size());
    for (int i = 0; i < rows; ++i)
        choice->Append(wxString::FromUTF8(animation ? AnimationFormatItemText(i) : ImageFormatItemText(i)));
    choice->SetSelection(row >= 0 && row < rows ? row : wxNOT_FOUND);
}

std::string MessageText(const std::string& key, const std::string& defaultText) {
    return g_Language.Translate("Messages", key, defaultText);
}

bool ConfirmReplace(const std::string& path) {
    // With the error code, exists does not throw; a path that cannot be examined counts as absent
    // and no question is asked.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::string text = MessageText("overwrite", "'%s' already exists. Do you want to replace it?");
    const std::string name = CPathParts(path).GetFileName();
    // Only the file name goes into the question, not its folder. A translation without "%s" is
    // shown as it is.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return ShowMessage(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, "Lumivex") == IDYES;
}

void ShowUnofferedExtension(const std::string& extension, const std::string& offered) {
    std::string text = MessageText("formatnotoffered", "Files of the type %s cannot be saved here.");
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, extension);
    text += "\n\n" + MessageText("formatsoffered", "The formats offered are:") + " " + offered;
    ShowMessage(text, MB_OK | MB_ICONERROR, "Lumivex");
}

std::string DecimalSeparator() { return MessageText("decimalsep", "."); }

void ShowTransparencyNotice(wxWindow* owner, const std::string& answerKey) {
    const std::string text = MessageText("pleasenote", "Please note") + ": " +
                             MessageText("transpnotsupport", "Transparency not supported");
    XMessageBox(owner, text, "Lumivex", MB_OK | MB_ICONWARNING | MB_DONOTSHOWAGAIN, &g_Language, answerKey);
}

void SetSaveFileChooser(SaveFileChooser chooser) { g_SaveFileChooser = std::move(chooser); }

// `path` and `filterIndex` change only when the dialog ends with OK.
bool ChooseSaveFile(wxWindow* parent, const std::string& filter, std::string& path, int& filterIndex,
                    const std::vector<std::string>& places) {
    if (g_SaveFileChooser) return g_SaveFileChooser(parent, filter, path, filterIndex, places);
    const CPathParts parts(path);
    wxFileDialog dialog(parent, wxString::FromUTF8(FileDialogTitle(EFileDialogTitle::SaveAs)),
                        wxString::FromUTF8(parts.GetFolder()),
                        wxString::FromUTF8(parts.GetName() + parts.GetExtension()),
                        wxString::FromUTF8(filter), wxFD_SAVE);
    // The toolkit counts filters from 0 and the callers from 1: 3 becomes 2 here and 3 again on
    // return. An index of 0 or less selects the first filter.
    dialog.SetFilterIndex(std::max(filterIndex - 1, 0));
    for (const std::string& place : places) dialog.AddShortcut(wxString::FromUTF8(place));
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().ToStdString(wxConvUTF8);
    filterIndex = dialog.GetFilterIndex() + 1;
    return true;
}

// Joins each format as a caption and pattern pair, for example "PNG (*.png)|*.png". The order
// matters, because BrowseTarget reads the filter's position as a format row.
std::string FormatFilterText(bool animation) {
    std::string filter;
    for (const CFormatFilter& f : animation ? AnimationFormatFilters() : ImageFormatFilters()) {
        if (!filter.empty()) filter += '|';
        filter += f.caption + " (" + f.pattern + ")|" + f.pattern;
    }
    return filter;
}

void CaretToEnd(wxTextCtrl* edit) { edit->SetInsertionPointEnd(); }

// Looks for a slash anywhere: "out/a.png" has a folder part, "a.png" has none.
bool HasFolderPart(const std::string& path) { return path.find('/') != std::string::npos; }

void OpenInAssociatedProgram(const std::string& path) {
    if (CPathParts(path).GetAssociatedAppName().empty()) return;
    // The path is an argument of its own, so spaces in it need no quoting.
    StartProcess({"xdg-open", path});
}

// Hands the three controls back through the reference parameters. The controls belong to `parent`,
// but the returned box is not yet in any sizer, so the caller has to add it.
wxStaticBoxSizer* CreateFileGroup(wxWindow* parent, int boxId, const char* title, const char* openCaption,
                                  wxChoice*& format, wxTextCtrl*& file, wxCheckBox*& open) {
    const int gap = ScaleX(parent, 6);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, boxId, title), wxVERTICAL);
    auto* formatRow = new wxBoxSizer(wxHORIZONTAL);
    format = new wxChoice(parent, 1176);
    formatRow->Add(format, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    formatRow->Add(new wxButton(parent, 1086, "Options..."), 0, wxALIGN_CENTER_VERTICAL);
    box->Add(formatRow, 0, wxEXPAND | wxALL, gap);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    file = new wxTextCtrl(parent, 1082, wxString(), wxDefaultPosition, wxSize(ScaleX(parent, 300), -1));
    fileRow->Add(file, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    fileRow->Add(new wxButton(parent, 1083, "Browse..."), 0, wxALIGN_CENTER_VERTICAL);
    box->Add(fileRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    open = new wxCheckBox(parent, 1135, openCaption);
    box->Add(open, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    return box;
}

// The row comes back unattached; the caller places it and chooses its alignment.
wxSizer* CreateDialogButtons(wxWindow* parent, const char* okCaption) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(parent, wxID_OK, okCaption);
    ok->SetDefault();
    row->Add(ok, 0, wxRIGHT, ScaleX(parent, 6));
    row->Add(new wxButton(parent, wxID_CANCEL, "Cancel"));
    return row;
}

bool BrowseTarget(wxWindow* parent, bool animation, const std::string& projectPath, std::string& fileName,
                  int& row, CHistoryList* folders) {
    const int rows = animation ? static_cast<int>(AnimationFormatList.size()) : static_cast<int>(ImageFormatList.size());
    // A row outside the table counts as the first format, which also keeps the table lookups below
    // in range.
    const int current = row >= 0 && row < rows ? row : 0;
    const std::string_view extension = animation ? AnimationFormatList[static_cast<std::size_t>(current)].extension
                                                 : ImageFormatList[static_cast<std::size_t>(current)].extension;
    // For a project "newproject.lvp" and the extension ".png" the proposal is "newproject.png". It
    // is stored in `fileName` before the dialog opens and stays there after Cancel.
    if (fileName.empty()) fileName = CPathParts(projectPath).GetPathWithoutExtension() + std::string(extension);
    // The dialog works on copies, so Cancel changes neither the row nor a name that was already
    // given.
    std::string path = fileName;
    int filterIndex = current + 1;
    const std::vector<std::string> places =
        folders ? FolderPlaces(folders->GetItems()) : std::vector<std::string>();
    if (!ChooseSaveFile(parent, FormatFilterText(animation), path, filterIndex, places)) return false;
    fileName = path;
    // Filter 3 becomes row 2; an index outside the table falls back to row 0.
    row = filterIndex >= 1 && filterIndex <= rows ? filterIndex - 1 : 0;
    // The history is optional, and only a confirmed choice adds its folder.
    if (folders) folders->Add(CPathParts(path).GetFolder());
    return true;
}

/*
 * Maps each chooser kind to a lookup under "Messages", passing the English wording along as the
 * last argument; a value outside the enum gives an empty string.
 */
#include "controls/logic/file_dialog_title.h"

#include "foundation/language.h"

std::string FileDialogTitle(EFileDialogTitle kind) {
    switch (kind) {
        case EFileDialogTitle::Open:
            return g_Language.Translate("Messages", "filedlg_open", "Open");
        case EFileDialogTitle::SaveAs:
            return g_Language.Translate("Messages", "filedlg_saveas", "Save As");
        case EFileDialogTitle::Folder:
            return g_Language.Translate("Messages", "filedlg_folder", "Select Folder");
    }
    return {};
}

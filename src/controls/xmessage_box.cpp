#include "controls/xmessage_box.h"

#include <wx/msgdlg.h>

#include "platform/message_sink.h"

// Placeholder until the full box lands: a plain toolkit box with the same answers.
int XMessageBox(wxWindow* owner, const std::string& text, const std::string& caption, unsigned style,
                CLanguage*, const std::string&, int, const std::string*) {
    long wxStyle = wxOK;
    if ((style & MB_TYPEMASK) == MB_YESNO) wxStyle = wxYES_NO;
    if ((style & MB_TYPEMASK) == MB_YESNOCANCEL) wxStyle = wxYES_NO | wxCANCEL;
    if ((style & MB_TYPEMASK) == MB_OKCANCEL) wxStyle = wxOK | wxCANCEL;
    wxMessageDialog box(owner, wxString::FromUTF8(text), wxString::FromUTF8(caption.empty() ? "Error" : caption),
                        wxStyle);
    switch (box.ShowModal()) {
        case wxID_YES: return IDYES;
        case wxID_NO: return IDNO;
        case wxID_CANCEL: return IDCANCEL;
        default: return IDOK;
    }
}

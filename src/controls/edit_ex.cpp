#include "controls/edit_ex.h"

#include "controls/logic/number_text.h"
#include "foundation/string_conversions.h"

void CEditEx::Init() {
    Bind(wxEVT_TEXT, &CEditEx::OnChange, this);
}

wxString CEditEx::GetText() const {
    return GetHandle() ? GetValue() : wxString();
}

int CEditEx::GetInt() const {
    return ReadIntText(GetText().utf8_string());
}

double CEditEx::GetDouble() const {
    return ReadDoubleText(GetText().utf8_string());
}

int CEditEx::GetRoundedInt() const {
    return RoundToIntClamped(GetDouble());
}

void CEditEx::SetInt(bool notify, int value) {
    SetTextNotifying(notify, IntToString(value));
}

void CEditEx::SetDouble(bool notify, double value, const char* format) {
    SetTextNotifying(notify, DoubleToString(value, format));
}

void CEditEx::SetTextQuiet(const wxString& text) {
    SetTextNotifying(false, text);
}

void CEditEx::SetTextNotifying(bool notify, const wxString& text) {
    if (!GetHandle()) return;
    m_notify = notify;
    SetValue(text);  // sends the change notice at once; OnChange decides who sees it
    m_notify = true;
}

void CEditEx::OnChange(wxCommandEvent& event) {
    // Skipping lets the notice go on to the parent; otherwise it ends here.
    if (m_notify && GetHandle()) event.Skip();
}

#include "output/dialogs/process_dialog.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "controls/dpi_support.h"
#include "controls/window_translation.h"
#include "foundation/language.h"

namespace {

// The export engine's progress, kept by the window: the log is the window's, Cancel is its flag.
class CWindowExportProgress : public CAnimationExportProgress {
public:
    explicit CWindowExportProgress(CProcessDialog& dialog) : m_dialog(dialog) {}
    std::string GetLogText() override { return m_dialog.GetLogText(); }
    void SetLogText(const std::string& text) override { m_dialog.SetLogText(text); }
    bool IsCancelled() override { return m_dialog.cancelled.load() != 0; }
    void PumpMessages(int maxMessages) override { PumpWindowMessages(maxMessages); }

private:
    CProcessDialog& m_dialog;
};

// The first kMaxLogText characters of `text`, not cut inside a character.
std::string LimitedLogText(const std::string& text) {
    if (text.size() <= CProcessLog::kMaxLogText) return text;
    std::size_t end = CProcessLog::kMaxLogText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The log control holds Windows line ends as the operations write them; the toolkit's multi-line edit
// wants plain line feeds.
wxString ShownText(const std::string& text) {
    const std::string shown = LimitedLogText(text);
    std::string out;
    out.reserve(shown.size());
    for (char c : shown)
        if (c != '\r') out += c;
    return wxString::FromUTF8(out);
}

// The program's main window: the top of the owner's chain of windows, else the application's top window.
wxTopLevelWindow* MainWindowOf(wxWindow* owner) {
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    while (top && top->GetParent()) top = wxGetTopLevelParent(top->GetParent());
    if (!top && wxTheApp) top = wxTheApp->GetTopWindow();
    return dynamic_cast<wxTopLevelWindow*>(top);
}

}  // namespace

void DispatchPendingMessages(int maxMessages) {
    if (!wxTheApp) return;
    for (int i = 0; i < maxMessages; ++i) {
        if (!wxTheApp->Pending()) break;
        wxTheApp->Dispatch();
    }
}

void InstallWindowMessagePump() {
    // A pump already in place (a test's) stays.
    if (!GetWindowMessagePump()) SetWindowMessagePump(DispatchPendingMessages);
}

CProcessDialog::CProcessDialog(wxWindow* owner)
    : CResizableDialog(kTemplateId, owner, "Render Project", wxDefaultSize,
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
    InstallWindowMessagePump();
    m_exportProgress = std::make_unique<CWindowExportProgress>(*this);
    m_log = new wxTextCtrl(this, IDC_LOG, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const int gap = ScaleX(this, 15);
    sizer->Add(m_log, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    sizer->Add(m_cancel, 0, wxALIGN_RIGHT | wxALL, gap);
    SetSizer(sizer);
    m_log->SetMinSize(wxSize(ScaleX(this, 415), ScaleY(this, 90)));
    sizer->SetSizeHints(this);
    SetSizer(nullptr, false);
    delete sizer;
    Centre();
    // The window shows the main window's icon, big and small.
    if (wxTopLevelWindow* main = MainWindowOf(owner); main && main != this && main->GetIcons().GetIconCount() > 0)
        SetIcons(main->GetIcons());
    Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        m_painted = true;
        event.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The OK command (Enter) does nothing; Escape and the close box are Cancel.
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
            OnCancel();
        } else {
            event.Skip();
        }
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
            return;
        }
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) return;
        event.Skip();
    });
    OnInitDialog();
}

CProcessDialog::~CProcessDialog() {
    if (g_ProcessDialog == this) g_ProcessDialog = nullptr;
}

bool CProcessDialog::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    ShowSizeGrip(true);
    AddAnchor(m_log, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_cancel, BOTTOM_RIGHT);
    TranslateDialog(g_Language, "Process info", this);
    // A translated Cancel may be longer than the English one: the button grows to the left to its text.
    m_cancel->InvalidateBestSize();
    const wxString label = wxControl::RemoveMnemonics(m_cancel->GetLabel());
    const int padding = std::max(m_cancel->GetBestSize().x - m_cancel->GetTextExtent(label).x, ScaleX(this, 12));
    const wxRect cancel = m_cancel->GetRect();
    if (const int grow = m_cancel->GetTextExtent(label).x + padding - cancel.width; grow > 0) {
        m_cancel->SetSize(cancel.x - grow, cancel.y, cancel.width + grow, cancel.height);
        UpdateAnchor(m_cancel);
    }
    EnablePlacementSave("", "Process info position", true);
    return true;
}

void CProcessDialog::ShowAndPaint(int timeoutMs) {
    Show();
    Raise();
    // Only paints, sizes and the like are handled here: clicks and keys wait for the operation's own pump.
    // Outside a running loop (a caller before the program's loop runs) a loop of its own does the work.
    std::unique_ptr<wxGUIEventLoop> own;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own = std::make_unique<wxGUIEventLoop>();
        loop = own.get();
    }
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (wxGetLocalTimeMillis() < end) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (m_painted) break;
        wxMilliSleep(5);
    }
    // What is still pending after the first paint (the owner's uncovered parts) goes out too.
    loop->YieldFor(wxEVT_CATEGORY_UI);
    RepaintNow();
}

void CProcessDialog::SetLogText(const std::string& text) {
    m_text = LimitedLogText(text);
    ShowLog();
}

void CProcessDialog::OnAppended(const std::string& /*added*/) { ShowLog(); }

std::string CProcessDialog::GetShownText() const { return m_log->GetValue().ToStdString(wxConvUTF8); }

void CProcessDialog::ShowLog() {
    m_log->ChangeValue(ShownText(m_text));
    m_log->ShowPosition(m_log->GetLastPosition());
    RepaintNow();
}

void CProcessDialog::OnCancel() {
    cancelled = 1;
    m_cancel->Disable();
    RepaintNow();
}

void CProcessDialog::RepaintNow() {
    Refresh(true);
    Update();
}

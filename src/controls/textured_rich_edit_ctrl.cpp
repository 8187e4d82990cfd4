/*
 * Edits formatted text whose true content lives in m_model, while the wxRichTextCtrl window is
 * only a view of it. Changes flow two ways: typing alters the window first and SyncModelFromView
 * carries the difference into the model, whereas formatting, textures and replacements alter the
 * model first and ShowModel rebuilds the window. Operations that depend on the current text or
 * selection therefore sync before they touch the model. m_guard marks the control's own changes so
 * that they are not taken for typing, and a pending format holds what the next characters at the
 * caret will get.
 */
#include "controls/textured_rich_edit_ctrl.h"

#include <wx/cmdproc.h>
#include <wx/richtext/richtextbuffer.h>

#include <algorithm>

#include "controls/dpi_support.h"

wxDEFINE_EVENT(wxEVT_RICHEDIT_SELCHANGE, wxCommandEvent);

wxIMPLEMENT_CLASS(CTexturedRichEditCtrl, wxRichTextCtrl);

namespace {

// The window's line-break character stands for the model's '\v'.
constexpr char32_t kModelLineBreak = U'\v';

// Converts one character to one character, so that positions in the window and in the model stay
// the same; FromWx is the way back.
wxString ToWx(const std::u32string& text) {
    std::wstring w;
    w.reserve(text.size());
    for (const char32_t c : text)
        w += c == kModelLineBreak ? static_cast<wchar_t>(wxRichTextLineBreakChar) : static_cast<wchar_t>(c);
    return wxString(w);
}

std::u32string FromWx(const wxString& text) {
    std::u32string out;
    out.reserve(text.length());
    for (const wxUniChar ch : text) {
        const auto c = static_cast<char32_t>(ch.GetValue());
        out += c == static_cast<char32_t>(wxRichTextLineBreakChar) ? kModelLineBreak : c;
    }
    return out;
}

// How a run is shown: size and offset in whole points at the control's zoom; the model keeps the
// exact values.
wxRichTextAttr CharacterAttr(const CRichTextFormat& f) {
    wxRichTextAttr a;
    a.SetFontFaceName(wxString::FromUTF8(f.face));
    // The model's size is in half points, rounded up to whole points here: 23 and 24 both show as
    // 12, 25 as 13.
    a.SetFontPointSize(std::max(1, (f.size + 1) / 2));
    a.SetFontWeight(f.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    a.SetFontStyle(f.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    a.SetFontUnderlined(f.underline);
    int effects = 0;
    if (f.strike) effects |= wxTEXT_ATTR_EFFECT_STRIKETHROUGH;
    if (f.offset > 0) effects |= wxTEXT_ATTR_EFFECT_SUPERSCRIPT;
    if (f.offset < 0) effects |= wxTEXT_ATTR_EFFECT_SUBSCRIPT;
    // The flags name the effects this attribute decides and SetTextEffects gives their values.
    // Naming all three lets a cleared effect be switched off and not just left as it was.
    a.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_STRIKETHROUGH | wxTEXT_ATTR_EFFECT_SUPERSCRIPT |
                         wxTEXT_ATTR_EFFECT_SUBSCRIPT);
    a.SetTextEffects(effects);
    // An automatic colour is shown as black.
    const COLORREF c = f.autoColor ? 0 : f.color;
    a.SetTextColour(wxColour(GetRValue(c), GetGValue(c), GetBValue(c)));
    return a;
}

wxTextAttrAlignment WxAlignment(int alignment) {
    switch (alignment) {
        case 1:
            return wxTEXT_ALIGNMENT_CENTRE;
        case 2:
            return wxTEXT_ALIGNMENT_RIGHT;
        case 3:
            return wxTEXT_ALIGNMENT_JUSTIFIED;
        default:
            return wxTEXT_ALIGNMENT_LEFT;
    }
}

// Counts the nesting of the control's own content changes.
class CGuard {
public:
    // While the count is above zero, OnText ignores changes and CheckSelectionChanged sends no
    // event. A count, unlike a flag, keeps an outer guard in force when an inner one ends, and the
    // destructor lowers it on every way out.
    explicit CGuard(int& guard) : m_guard(guard) { ++m_guard; }
    ~CGuard() { --m_guard; }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    int& m_guard;
};

}  // namespace

CTexturedRichEditCtrl::CTexturedRichEditCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style)
    : wxRichTextCtrl(parent, id, wxEmptyString, pos, size, style) {
    Bind(wxEVT_TEXT, &CTexturedRichEditCtrl::OnText, this);
    Bind(wxEVT_CHAR, &CTexturedRichEditCtrl::OnBeforeEdit, this);
    Bind(wxEVT_KEY_DOWN, &CTexturedRichEditCtrl::OnBeforeEdit, this);
    Bind(wxEVT_RICHTEXT_SELECTION_CHANGED, [this](wxRichTextEvent& e) {
        e.Skip();
        CheckSelectionChanged();
    });
    // The key is handled by the control only after this handler returns, so the selection is
    // looked at later through CallAfter. The two mouse handlers below wait for the same reason.
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        e.Skip();
        CallAfter([this] { CheckSelectionChanged(); });
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { CheckSelectionChanged(); });
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { CheckSelectionChanged(); });
    });
    // The toolkit's own menu offers format dialogs that would change the window behind the model's
    // back; like the editor it stands in for, the control has no menu of its own.
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    SetDefaultZoom();
    ShowModel(0, 0);
}

CTexturedRichEditCtrl::~CTexturedRichEditCtrl() = default;

// ---- Model and view ---------------------------------------------------------------------------------

void CTexturedRichEditCtrl::ShowModel(long selStart, long selEnd) {
    // Rebuilds the whole window from the model and restores the given selection. The document must
    // hold at least one paragraph with at least one run, even for an empty text, because the first
    // run supplies the basic style. The guard lasts to the end, so a rebuild sends the host
    // neither a text nor a selection event.
    CGuard guard(m_guard);
    Freeze();
    wxRichTextBuffer& buffer = GetBuffer();
    buffer.ResetAndClearCommands();
    // A reset buffer still holds one empty paragraph, which would otherwise stay in front of the
    // model's own.
    buffer.DeleteChildren();
    for (const CRichTextParagraph& p : m_model.Document().Paragraphs()) {
        wxRichTextAttr paraAttr;
        paraAttr.SetAlignment(WxAlignment(p.alignment));
        // The buffer takes ownership of the paragraphs, and each paragraph of its text pieces.
        auto* para = new wxRichTextParagraph(&buffer, &paraAttr);
        for (const CRichTextRun& r : p.runs) {
            wxRichTextAttr attr = CharacterAttr(r.format);
            para->AppendChild(new wxRichTextPlainText(ToWx(r.text), para, &attr));
        }
        buffer.AppendChild(para);
    }
    // The style of new paragraphs and of the caret in an empty text: the first run's.
    buffer.SetBasicStyle(CharacterAttr(m_model.Document().Paragraphs().front().runs.front().format));
    // The children were appended without positions; the ranges have to be computed before layout
    // and selection can use them.
    buffer.UpdateRanges();
    buffer.InvalidateHierarchy(wxRICHTEXT_ALL);
    // An undo step from before the rebuild would bring back content the model no longer matches.
    GetCommandProcessor()->ClearCommands();
    const long length = m_model.Document().GetLength();
    // Callers may pass the selection from before a change that shortened the text, so both ends
    // are brought into the new length. This also keeps the pair (-1, -1), which SetSelection
    // treats specially, from arising here.
    selStart = std::clamp(selStart, 0L, length);
    selEnd = std::clamp(selEnd, 0L, length);
    // The caret is placed by the laid-out lines, so the layout comes before the selection.
    LayoutContent();
    SetSelection(selStart, selEnd);
    Thaw();
    Refresh();
    m_editSelStart = std::min(selStart, selEnd);
    CheckSelectionChanged();
}

// Reads the window's text in the form the document uses: paragraphs are joined by one '\n', with
// none after the last, so "ab" and "c" give "ab\nc". Children other than plain text add nothing.
std::u32string CTexturedRichEditCtrl::ViewText() const {
    std::u32string out;
    bool first = true;
    for (wxRichTextObjectList::compatibility_iterator node = GetBuffer().GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        if (!first) out += U'\n';
        first = false;
        for (wxRichTextObjectList::compatibility_iterator child = para->GetChildren().GetFirst(); child;
             child = child->GetNext()) {
            if (auto* text = wxDynamicCast(child->GetData(), wxRichTextPlainText))
                out += FromWx(text->GetText());
        }
    }
    return out;
}

// Finds the one stretch in which the window differs from the model and replaces just that, so the
// formats of the text around it survive. It returns at once when the texts are equal, which makes
// it cheap in effect to call before any operation.
void CTexturedRichEditCtrl::SyncModelFromView() {
    CRichTextDocument& doc = m_model.Document();
    const std::u32string now = ViewText();
    const std::u32string before = doc.GetText();
    if (now == before) return;
    // The changed stretch: common start and end, the start limited by where the selection was before
    // the edit, so that a character typed after a run of equal characters is placed where it was typed.
    size_t prefix = 0;
    const size_t limit = std::min(now.size(), before.size());
    while (prefix < limit && now[prefix] == before[prefix]) ++prefix;
    // With "aaa" and the caret at 1, typing another "a" gives a common start of 3, cut to 1 here.
    // The common end is then 2, so start and removedEnd are both 1 and one "a" is inserted at 1.
    prefix = std::min(prefix, static_cast<size_t>(std::max(0L, m_editSelStart)));
    size_t suffix = 0;
    while (suffix < limit - prefix && now[now.size() - 1 - suffix] == before[before.size() - 1 - suffix])
        ++suffix;
    const int start = static_cast<int>(prefix);
    const int removedEnd = static_cast<int>(before.size() - suffix);
    // The loop above stops the common end at limit - prefix, so the two parts never overlap and
    // this length cannot become negative.
    const std::u32string inserted = now.substr(prefix, now.size() - suffix - prefix);
    // The pending format applies only to a pure insertion at the very place it was set for. In
    // other cases nullptr is passed and the document chooses the format.
    const bool usePending =
        m_hasPendingFormat && start == removedEnd && start == m_pendingPos && !inserted.empty();
    doc.Replace(start, removedEnd, inserted, usePending ? &m_pendingFormat : nullptr);
    if (usePending) m_hasPendingFormat = false;
    if (!inserted.empty()) {
        // Show the inserted characters in the format the model gave them.
        CGuard guard(m_guard);
        const long end = start + static_cast<long>(inserted.size());
        // Neighbouring characters of equal format are styled together: five characters of which
        // the first three share one format and the last two another take two calls.
        for (long pos = start; pos < end;) {
            CRichTextFormat f;
            doc.GetRangeFormat(pos, pos + 1, f);
            long next = pos + 1;
            CRichTextFormat g;
            while (next < end && (doc.GetRangeFormat(next, next + 1, g), g == f)) ++next;
            // The flags leave out the undo bit, so the restyling adds no undo step of its own.
            SetStyleEx(wxRichTextRange(pos, next - 1), CharacterAttr(f), wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
            pos = next;
        }
        // Setting a style splits the typed run off its neighbour; the line is laid out again with the
        // new pieces, or the last of them keeps no place and size of its own and is drawn raised and small.
        GetBuffer().InvalidateHierarchy(wxRichTextRange(start, end));
        LayoutContent();
        Refresh();
    }
}

// Handles each text change of the window. The model is brought up to date before the event is
// passed on, so a host that reads the control in its handler gets the new text. Without kEnmChange
// in the mask the event ends here.
void CTexturedRichEditCtrl::OnText(wxCommandEvent& event) {
    if (m_formatNotice) {  // sent by NotifyFormatChanged: the window holds the model already
        event.Skip();
        return;
    }
    if (m_guard > 0) return;  // our own change: no notification
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    m_editSelStart = std::min(from, to);
    if (m_eventMask & kEnmChange) event.Skip();
    CallAfter([this] { CheckSelectionChanged(); });
}

// Runs for both the key-down and the character event. Each records where the selection starts,
// which SyncModelFromView needs once the edit is done; only the character event goes on to set a
// pending format.
void CTexturedRichEditCtrl::OnBeforeEdit(wxKeyEvent& event) {
    // The selection the coming edit replaces.
    long from = 0, to = 0;
    GetSelection(&from, &to);
    m_editSelStart = std::min(from, to);
    // Without this the control itself would never receive the key.
    event.Skip();
    if (event.GetEventType() != wxEVT_CHAR || from == to) return;
    const int key = event.GetKeyCode();
    // Counts the deleting and line-breaking keys and printable characters. Ctrl and Alt
    // combinations are left out, so a shortcut such as Ctrl+C sets no pending format.
    const bool edits = key == WXK_BACK || key == WXK_DELETE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER ||
                       (event.GetUnicodeKey() >= 32 && !event.ControlDown() && !event.AltDown());
    if (!edits) return;
    // Text typed over a selection, or after deleting it, takes the format of its first character
    // (the window may report the deletion and the insertion as two changes).
    SyncModelFromView();
    // With 3 to 7 selected, the format of character 3 is stored for position 3. After the deletion
    // the caret stands at 3, so CheckSelectionChanged keeps the format for the insertion that
    // follows.
    m_model.Document().GetRangeFormat(m_editSelStart, m_editSelStart + 1, m_pendingFormat);
    m_pendingPos = m_editSelStart;
    m_hasPendingFormat = true;
}

// Called from several events that can report the same change, so it compares with the last known
// selection and acts once for each real change.
void CTexturedRichEditCtrl::CheckSelectionChanged() {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    if (from == m_lastSelStart && to == m_lastSelEnd) return;
    // Stored before the event goes out, so that a handler which leads back here finds nothing new
    // and does not start a loop.
    m_lastSelStart = from;
    m_lastSelEnd = to;
    m_editSelStart = std::min(from, to);
    // A pending format belongs to one caret position; a selection, or a caret anywhere else,
    // discards it.
    if (m_hasPendingFormat && !(from == to && from == m_pendingPos)) m_hasPendingFormat = false;
    // The new selection has been recorded by now even when no event is sent, so it is not reported
    // later as a change.
    if (m_guard > 0 || !(m_eventMask & kEnmSelChange)) return;
    wxCommandEvent e(wxEVT_RICHEDIT_SELCHANGE, GetId());
    e.SetEventObject(this);
    ProcessWindowEvent(e);
}

// Syncs first, so the returned model includes what has just been typed. The reference is to the
// control's own model, which later edits change.
const CTexturedText& CTexturedRichEditCtrl::GetModel() {
    SyncModelFromView();
    return m_model;
}

std::string CTexturedRichEditCtrl::GetRtf() {
    SyncModelFromView();
    return m_model.Document().GetRtf();
}

// Nothing is synced from the window, since its text is replaced as a whole; a pending format of
// the old text is dropped with it.
void CTexturedRichEditCtrl::SetRtf(const std::string& rtf) {
    m_model.Document().SetRtf(rtf);
    m_hasPendingFormat = false;
    ShowModel(0, 0);
}

// ---- Formatting -------------------------------------------------------------------------------------

void CTexturedRichEditCtrl::ApplyToSelection(const CRichTextFormat& format, unsigned mask) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    // With no selection there are no characters to format, so the change goes into the pending
    // format. One already set for this position is built upon, so bold followed by italic at the
    // same caret gives both.
    if (from == to) {
        // The insertion format: the next characters typed here take it.
        if (!m_hasPendingFormat || m_pendingPos != from)
            m_pendingFormat = m_model.Document().GetInsertFormat(from);
        // A document of a single character serves to merge the format: ApplyFormat changes only
        // the fields in the mask, and the result is read back from that character.
        CRichTextDocument one;
        std::vector<CRichTextParagraph> p(1);
        p[0].runs.push_back({m_pendingFormat, U"x"});
        one.SetParagraphs(std::move(p));
        one.ApplyFormat(0, 1, format, mask);
        one.GetRangeFormat(0, 1, m_pendingFormat);
        m_hasPendingFormat = true;
        m_pendingPos = from;
        CGuard guard(m_guard);
        // Gives the window the same format for its next typed characters; the guard keeps this
        // from counting as an edit.
        SetDefaultStyle(CharacterAttr(m_pendingFormat));
        return;
    }
    // The model changes first and the window is rebuilt from it, so the host is notified only when
    // both agree.
    m_model.Document().ApplyFormat(from, to, format, mask);
    ShowModel(from, to);
    NotifyFormatChanged();
}

void CTexturedRichEditCtrl::NotifyFormatChanged() {
    // The host learns of formatted text as of typed text: a format it set from a field of its own then
    // reaches the object with the apply that the change starts.
    if (!(m_eventMask & kEnmChange)) return;
    wxCommandEvent notice(wxEVT_TEXT, GetId());
    notice.SetEventObject(this);
    // The event passes through this control's own OnText first; the flag makes it go on to the
    // host without a sync.
    m_formatNotice = true;
    ProcessWindowEvent(notice);
    m_formatNotice = false;
}

// State 1 sets bold, 2 leaves the selection as it is, and other values clear it. The mask limits
// the change to bold, so the default values in the rest of f have no effect; the setters below
// work the same way.
void CTexturedRichEditCtrl::SetSelectionBold(int state) {
    if (state == 2) return;
    CRichTextFormat f;
    f.bold = state == 1;
    ApplyToSelection(f, kRtfBold);
}

void CTexturedRichEditCtrl::SetSelectionItalic(int state) {
    if (state == 2) return;
    CRichTextFormat f;
    f.italic = state == 1;
    ApplyToSelection(f, kRtfItalic);
}

void CTexturedRichEditCtrl::SetSelectionColor(COLORREF color) {
    CRichTextFormat f;
    f.autoColor = false;
    f.color = CTexturedText::RealColor(color);
    ApplyToSelection(f, kRtfColor);
}

void CTexturedRichEditCtrl::SetSelectionFace(const std::string& face) {
    CRichTextFormat f;
    // The rich-edit face name holds up to 31 characters.
    std::u32string name = Utf8ToU32(face);
    // The name is cut as UTF-32, so the limit counts characters and cannot split a UTF-8 sequence.
    if (name.size() > 31) name.resize(31);
    f.face = U32ToUtf8(name);
    ApplyToSelection(f, kRtfFace);  // the characters keep their charset
}

// The size is in half points, as in the model: 24 is shown as 12 points.
void CTexturedRichEditCtrl::SetSelectionSize(int size) {
    CRichTextFormat f;
    f.size = size;
    ApplyToSelection(f, kRtfSize);
}

// The window shows only the sign, as superscript above zero and subscript below; the model is
// given the value itself.
void CTexturedRichEditCtrl::SetSelectionOffset(int offset) {
    CRichTextFormat f;
    f.offset = offset;
    ApplyToSelection(f, kRtfOffset);
}

// Alignment belongs to paragraphs, so a bare caret is enough and no pending format is involved.
// The selection is restored after the rebuild.
void CTexturedRichEditCtrl::SetAlignment(int alignment, bool wholeText) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    if (wholeText)
        m_model.Document().SetAlignment(alignment);
    else
        m_model.Document().SetAlignment(from, to, alignment);
    ShowModel(from, to);
}

// At a caret with a pending format, that format is the answer. It is complete, so the mask reports
// every field as known; otherwise the document supplies both format and mask.
unsigned CTexturedRichEditCtrl::GetSelectionFormat(CRichTextFormat& format) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    if (from == to && m_hasPendingFormat && m_pendingPos == from) {
        format = m_pendingFormat;
        return kRtfAll;
    }
    return m_model.Document().GetRangeFormat(from, to, format);
}

// Only the start of the selection is asked, so a selection across paragraphs reports the alignment
// found there.
int CTexturedRichEditCtrl::GetSelectionAlignment() {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return m_model.Document().GetAlignment(from);
}

// ---- Textures ---------------------------------------------------------------------------------------

void CTexturedRichEditCtrl::ApplyTextureToSelection(const std::string& spec) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const int id = m_model.ApplyTexture(from, to, spec);
    // A bare caret has no characters to mark. The marker colour that stands for the texture goes
    // into the pending format, so that the next typed characters carry it.
    if (id >= 0 && from == to) {
        CRichTextFormat f;
        f.autoColor = false;
        f.color = CTexturedText::MarkerColor(id);
        ApplyToSelection(f, kRtfColor);
    }
    // The pending format survives this rebuild, because the caret returns to the position it was
    // set for.
    ShowModel(from, to);
}

void CTexturedRichEditCtrl::ApplyTextureIndexToSelection(int index) {
    if (index < 0) return;
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    m_model.ApplyTextureIndex(from, to, index);
    ShowModel(from, to);
}

void CTexturedRichEditCtrl::ApplyTextureToText(const std::string& spec, bool wholeText) {
    if (!wholeText) {
        ApplyTextureToSelection(spec);
        return;
    }
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    // The selection is only read to be restored; the texture goes on the range from 0 to the
    // document's length.
    m_model.ApplyTexture(0, m_model.Document().GetLength(), spec);
    ShowModel(from, to);
}

bool CTexturedRichEditCtrl::RemoveTexture(int id) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    const bool found = m_model.RemoveTexture(id);
    ShowModel(from, to);
    return found;
}

// Changes the model alone: the window is neither read nor rebuilt.
void CTexturedRichEditCtrl::SetTexturePath(int id, const std::string& spec) {
    m_model.SetTexturePath(id, spec);
}

// Syncs first, so that the model judges use by the text as it stands after the latest typing or
// deleting.
void CTexturedRichEditCtrl::PurgeUnusedTextures(int keep) {
    SyncModelFromView();
    m_model.PurgeUnusedTextures(keep);
}

int CTexturedRichEditCtrl::GetSelectionTextureId() {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return m_model.GetRangeTextureId(from, to);
}

int CTexturedRichEditCtrl::GetSelectionTextureIndex() {
    return m_model.FindTextureIndex(GetSelectionTextureId());
}

// Goes from the selection to a texture id, from the id to an index and from there to the spec. A
// negative index means no texture was found and gives an empty string.
std::string CTexturedRichEditCtrl::GetSelectionTextureSpec() {
    const int index = GetSelectionTextureIndex();
    return index < 0 ? std::string() : m_model.Textures()[static_cast<size_t>(index)].m_spec;
}

// ---- Text -------------------------------------------------------------------------------------------

void CTexturedRichEditCtrl::ReplaceText(const std::string& text, bool wholeText, long start, long end) {
    // There are three ways in: the whole text, the selection when start is negative, or the given
    // range. wholeText is tested first and overrides start and end.
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    CRichTextDocument& doc = m_model.Document();
    if (wholeText) {
        start = 0;
        end = doc.GetLength();
    }
    if (start < 0) {
        // The selection itself is replaced: the caret ends after the new text.
        doc.Replace(from, to, text);
        // The length is counted in characters, not UTF-8 bytes: replacing 3 to 7 by two characters
        // puts the caret at 5, even if they take four bytes.
        const long caret = std::min(from, to) + static_cast<long>(Utf8ToU32(text).size());
        ShowModel(caret, caret);
        return;
    }
    doc.Replace(static_cast<int>(start), static_cast<int>(end), text);
    // The old selection may now reach past the end of the text; ShowModel clamps it.
    ShowModel(from, to);
}

// The window is rebuilt only if the document reports a replacement; on false it keeps its layout
// and undo steps.
bool CTexturedRichEditCtrl::FindReplace(const std::string& find, const std::string& replacement, long start,
                                        long end, int flags) {
    SyncModelFromView();
    long from = 0, to = 0;
    GetSelection(&from, &to);
    if (!m_model.Document().FindReplace(find, replacement, static_cast<int>(start), static_cast<int>(end),
                                        flags))
        return false;
    ShowModel(from, to);
    return true;
}

// Without a selection both values are the caret position, so callers test for a bare caret with
// from == to. Either pointer may be null.
void CTexturedRichEditCtrl::GetSelection(long* from, long* to) const {
    long a = 0, b = 0;
    if (HasSelection()) {
        wxRichTextCtrl::GetSelection(&a, &b);
    } else {
        a = b = GetInsertionPoint();
    }
    if (from) *from = a;
    if (to) *to = b;
}

// The pair (-1, -1) goes to the base class unchanged, equal values set the caret within the text,
// and the rest selects a range. Each case ends with a check that may notify the host.
void CTexturedRichEditCtrl::SetSelection(long from, long to) {
    if (from == -1 && to == -1) {
        wxRichTextCtrl::SetSelection(-1, -1);
    } else if (from == to) {
        SelectNone();
        SetInsertionPoint(std::clamp(from, 0L, GetLastPosition()));
    } else {
        wxRichTextCtrl::SetSelection(from, to);
    }
    CheckSelectionChanged();
}

bool CTexturedRichEditCtrl::IsSelectionEmpty() const {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return from == to;
}

// ---- View -------------------------------------------------------------------------------------------

void CTexturedRichEditCtrl::SetZoom(int numerator) {
    m_zoom = numerator > 0 ? numerator : 100;
    // Hosts scale the numerator by the window's DPI, as the editor's zoom ignores it; here the toolkit
    // already draws point sizes at the screen's DPI, so that part is taken out again.
    const int dpi = std::max(1, WindowDpi(this).m_dpiX);
    // A numerator of 150 at 144 DPI gives 1.5 * 96 / 144 = 1.0, so the text keeps its plain point
    // size there; at 96 DPI it gives 1.5.
    SetScale(m_zoom / 100.0 * 96.0 / dpi, true);
}

// Returns the old mask, so a caller can silence the events for a while and put it back afterwards.
int CTexturedRichEditCtrl::SetEventMask(int mask) {
    const int old = m_eventMask;
    m_eventMask = mask;
    return old;
}

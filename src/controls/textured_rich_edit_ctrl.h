// CTexturedRichEditCtrl: the rich-text editor of a text object. It is a view over a CTexturedText
// (the document model and its inline textures): the user types into the wxRichTextCtrl, each change is
// carried into the model, and every formatting or texture command edits the model and shows it again.
// The model is what GetRtf writes and what the host stores.
#pragma once

#include <wx/richtext/richtextctrl.h>

#include <string>
#include <vector>

#include "engine/text/textured_text.h"

// Sent (with the control's id) when the selection or the caret moved, unless the event mask is off;
// the change of the text is the toolkit's wxEVT_TEXT, which the control also sends when a selection
// formatting command changed the format of selected characters.
wxDECLARE_EVENT(wxEVT_RICHEDIT_SELCHANGE, wxCommandEvent);

class CTexturedRichEditCtrl : public wxRichTextCtrl {
public:
    // The notification mask: which of the two notifications the control sends.
    static constexpr int kEnmChange = 0x1;
    static constexpr int kEnmSelChange = 0x80000;
    static constexpr int kDefaultZoom = 33;

    CTexturedRichEditCtrl(wxWindow* parent, wxWindowID id = 1151, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = wxRE_MULTILINE | wxBORDER_THEME);
    ~CTexturedRichEditCtrl() override;

    // Selection formatting: each changes one attribute of the selection (the insertion format when
    // the selection is empty). Bold and italic: 1 on, 0 off, 2 unchanged.
    void SetSelectionBold(int state);
    void SetSelectionItalic(int state);
    // A real colour (red 1 and green 0 become red 0, so it never reads as a texture marker).
    void SetSelectionColor(COLORREF color);
    void SetSelectionFace(const std::string& face);
    // Size and baseline offset in half points (the editor's twips / 10).
    void SetSelectionSize(int size);
    void SetSelectionOffset(int offset);
    // 0 left, 1 centred, 2 right: of the whole text, or of the paragraphs of the selection.
    void SetAlignment(int alignment, bool wholeText);
    // The format of the selection's first character and the attribute bits (RichTextFormatMask) that
    // are the same on all of it.
    unsigned GetSelectionFormat(CRichTextFormat& format);
    int GetSelectionAlignment();

    // Textures. Every operation empties the control's own undo.
    void ApplyTextureToSelection(const std::string& spec);
    void ApplyTextureIndexToSelection(int index);
    void ApplyTextureToText(const std::string& spec, bool wholeText);
    bool RemoveTexture(int id);
    void SetTexturePath(int id, const std::string& spec);
    void PurgeUnusedTextures(int keep);
    int FindTextureIndex(int id) const { return m_model.FindTextureIndex(id); }
    int FindTextureBySpec(const std::string& spec) const { return m_model.FindTextureBySpec(spec); }
    int GetSelectionTextureId();
    int GetSelectionTextureIndex();
    std::string GetSelectionTextureSpec();
    // The inline-texture list, read and replaced by the host directly.
    std::vector<CTextureSlot>& Textures() { return m_model.Textures(); }

    // The whole content as RTF; SetRtf replaces it (the selection goes to the start).
    std::string GetRtf();
    void SetRtf(const std::string& rtf);
    // The model behind the view (brought up to date with the view first).
    const CTexturedText& GetModel();
    // Replaces the whole text (wholeText), the range start..end, or the selection (start < 0) with plain
    // UTF-8 text, which takes the format of the range's first character. A range keeps the selection.
    void ReplaceText(const std::string& text, bool wholeText, long start, long end);
    // Replaces the first occurrence of `find` in start..end (end -1: to the end) found with the
    // RichTextFindFlags; the selection stays. False when there is none.
    bool FindReplace(const std::string& find, const std::string& replacement, long start, long end,
                     int flags);
    bool IsSelectionEmpty() const;
    // The selection as the editor's: start..end, both the caret position when nothing is selected.
    void GetSelection(long* from, long* to) const override;
    // An empty range (from == to) moves the caret there; -1, -1 selects everything.
    void SetSelection(long from, long to) override;

    // View: the zoom factor is numerator / 100.
    void SetZoom(int numerator);
    void SetDefaultZoom() { SetZoom(kDefaultZoom); }
    int GetZoom() const { return m_zoom; }

    // The notification mask (kEnmChange | kEnmSelChange); returns the previous mask.
    int SetEventMask(int mask);
    int GetEventMask() const { return m_eventMask; }

    // The themed frame of the shared button handlers; off by default, and nothing is drawn while off.
    bool HasThemedFrame() const { return m_themedFrame; }
    const int* GetFrameMargins() const { return m_frameMargins; }

private:
    // Shows the model in the window; the selection is set to start..end afterwards.
    void ShowModel(long selStart, long selEnd);
    // Carries a change the user made in the window into the model.
    void SyncModelFromView();
    // The window's paragraphs as the model's plain text ('\n' between paragraphs).
    std::u32string ViewText() const;
    void ApplyToSelection(const CRichTextFormat& format, unsigned mask);
    // The change notification (wxEVT_TEXT) for a format change, unless the event mask is off.
    void NotifyFormatChanged();
    void CheckSelectionChanged();
    void OnText(wxCommandEvent& event);
    void OnBeforeEdit(wxKeyEvent& event);

    CTexturedText m_model;
    // Set while the control changes its own window content: the toolkit's change events are then not
    // the user's edits and are not passed on.
    int m_guard = 0;
    bool m_formatNotice = false;
    int m_eventMask = kEnmChange | kEnmSelChange;
    int m_zoom = 100;
    // The selection before the edit being carried into the model, and the last one reported.
    long m_editSelStart = 0;
    long m_lastSelStart = -1;
    long m_lastSelEnd = -1;
    // A format chosen with an empty selection: characters typed at that position take it.
    bool m_hasPendingFormat = false;
    long m_pendingPos = 0;
    CRichTextFormat m_pendingFormat;

    bool m_themedFrame = false;
    bool m_frameRefresh = false;
    int m_frameMargins[4] = {0, 0, 0, 0};

    wxDECLARE_CLASS(CTexturedRichEditCtrl);
    wxDECLARE_NO_COPY_CLASS(CTexturedRichEditCtrl);
};

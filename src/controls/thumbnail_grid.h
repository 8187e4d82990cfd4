// CThumbnailGrid: a scrollable grid of pictures, each with its caption centred under it, that fills row
// by row, left to right. One item is picked with the mouse or the keyboard; the parent hears of it with
// the list events and indices of the toolkit's icon view (selected on a pick, activated on a double
// click or Enter), and the grid answers the subset of the list control calls its callers use.
#pragma once

#include <wx/listbase.h>
#include <wx/scrolwin.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/logic/thumbnail_grid_layout.h"

class wxImageList;

class CThumbnailGrid : public wxScrolled<wxWindow> {
public:
    CThumbnailGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxBORDER_THEME);
    ~CThumbnailGrid() override;

    // The room of a caption: `width` pixels (at least the pictures' width) and `lines` lines.
    void SetCaptionRoom(int width, int lines);

    // The pictures, all of one size; the grid owns them. `which` is accepted for the list's sake.
    void AssignImageList(wxImageList* images, int which = wxIMAGE_LIST_NORMAL);
    wxImageList* GetImageList(int which = wxIMAGE_LIST_NORMAL) const;

    long InsertItem(long index, const wxString& text, int image);
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    wxString GetItemText(long item, int column = 0) const;
    bool SetItemData(long item, wxUIntPtr data);
    wxUIntPtr GetItemData(long item) const;
    // Text, image, data and state as the list gives them.
    bool GetItem(wxListItem& info) const;

    // wxLIST_STATE_SELECTED and wxLIST_STATE_FOCUSED; one item at most is selected.
    bool SetItemState(long item, long state, long stateMask);
    int GetItemState(long item, long stateMask) const;
    // The first item after `item` with the `state` (wxLIST_STATE_DONTCARE: any); -1 for none.
    long GetNextItem(long item, int geometry = wxLIST_NEXT_ALL, int state = wxLIST_STATE_DONTCARE) const;
    long GetSelectedIndex() const { return m_selection; }

    // In client coordinates: wxLIST_RECT_BOUNDS the cell, wxLIST_RECT_ICON the picture,
    // wxLIST_RECT_LABEL the caption's room.
    bool GetItemRect(long item, wxRect& rect, int code = wxLIST_RECT_BOUNDS) const;
    bool EnsureVisible(long item);
    // The item under a client point, -1 for none.
    long HitTest(const wxPoint& point) const;

    // The caption of an item as drawn: its lines, the last one ending in an ellipsis when cut.
    std::vector<wxString> GetCaptionLines(long item) const;
    const thumbnail_grid::CLayout& GetLayout() const { return m_layout; }

    wxSize DoGetBestClientSize() const override;

private:
    struct SItem {
        wxString text;
        int image = -1;
        wxUIntPtr data = 0;
        std::vector<wxString> lines;
    };

    thumbnail_grid::SMetrics Metrics() const;
    void Relayout();
    void WrapCaption(SItem& item) const;
    void Pick(long item, bool notify);
    void Notify(wxEventType type, long item);
    void RefreshItem(long item);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    std::unique_ptr<wxImageList> m_images;
    std::vector<SItem> m_items;
    thumbnail_grid::CLayout m_layout;
    int m_captionWidth = 0;
    int m_captionLines = 1;
    int m_wrapWidth = -1;
    int m_wrapLineHeight = -1;
    long m_selection = -1;
    long m_current = -1;
};

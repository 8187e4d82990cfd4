// CImageListCtrl: a scrollable grid of small 32-bit pictures from which the user picks one with the
// mouse, the arrow keys, Home and End. Items flow left to right and wrap at the control's width; the
// parent hears of a selection as a button command with the control's id.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/button_ex.h"
#include "controls/logic/image_list_layout.h"

class CImageListCtrl : public CButtonEx {
public:
    CImageListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxBORDER_SUNKEN);
    ~CImageListCtrl() override;

    // Copies width x height pixels (0xAARRGGBB, rows top-down) and appends them as an item.
    void AddImage(const std::uint32_t* pixels, int width, int height, bool relayout = true,
                  bool redraw = true);
    void RemoveImage(int index, bool relayout = true);
    void RemoveAll();
    int GetSelection() const { return m_selection; }
    // Selects the item (-1 or less clears the selection, past the end selects the last item) and
    // scrolls it into view. Nothing happens without items.
    void SetSelection(int index);
    void RecalcLayout();
    int GetImageCount() const { return static_cast<int>(m_sizes.size()); }
    const CImageListLayout& GetLayout() const { return m_layout; }

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;
    void OnButtonLeftDown(wxMouseEvent& event) override;
    bool OnButtonKeyDown(wxKeyEvent& event) override;

private:
    void UpdateScrollBars();
    void OnScroll(wxScrollWinEvent& event);
    void OnWheel(wxMouseEvent& event);

    std::vector<std::vector<std::uint32_t>> m_images;
    std::vector<SIZE> m_sizes;
    CImageListLayout m_layout;
    int m_selection = -1;
};

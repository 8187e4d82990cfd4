#include "ui_support/layout_check.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <gtk/gtk.h>

#include <wx/anybutton.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/combo.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/scrolwin.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/generic/stattextg.h>
#include <wx/tokenzr.h>

#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/dpi_support.h"
#include "controls/font_preview_combo.h"
#include "controls/thumbnail_grid.h"

namespace {

std::string Utf8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

std::string SizeText(const wxSize& size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

// The smallest size the toolkit gives the widget for its content (text or picture, padding, border):
// allocated less, it clips the content.
wxSize ToolkitMinimum(const wxWindow* control) {
    GtkWidget* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (!widget) return {};
    GtkRequisition minimum{}, natural{};
    gtk_widget_get_preferred_size(widget, &minimum, &natural);
    return {minimum.width, minimum.height};
}

// The height of `text` broken into lines at `width` the way a label breaks it (at spaces), and the width
// of its widest line.
wxSize WrappedExtent(const wxWindow* control, const wxString& text, int width) {
    int lines = 0, widest = 0, lineHeight = control->GetTextExtent("Ag").y;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        const wxString paragraph = paragraphs.GetNextToken();
        wxStringTokenizer words(paragraph, " ", wxTOKEN_STRTOK);
        wxString line;
        int count = 1;
        while (words.HasMoreTokens()) {
            const wxString word = words.GetNextToken();
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && control->GetTextExtent(candidate).x > width) {
                widest = std::max(widest, control->GetTextExtent(line).x);
                line = word;
                ++count;
            } else {
                line = candidate;
            }
        }
        widest = std::max(widest, control->GetTextExtent(line).x);
        lines += count;
    }
    return {widest, lines * lineHeight};
}

bool Shown(const wxWindow* w) { return w && w->IsShownOnScreen() && w->GetSize().x > 0 && w->GetSize().y > 0; }

// Windows that frame or hold others by design: a group box, the tab strip over its pages, a panel.
bool IsFrame(const wxWindow* w) {
    return dynamic_cast<const wxStaticBox*>(w) || dynamic_cast<const wxNotebook*>(w) ||
           dynamic_cast<const wxTopLevelWindow*>(w);
}

}  // namespace

std::string CLayoutCheck::Describe(const wxWindow* control) {
    std::ostringstream out;
    out << Utf8(control->GetClassInfo()->GetClassName()) << " #" << control->GetId();
    wxString label = control->GetLabel();
    if (auto* choice = dynamic_cast<const wxChoice*>(control)) label = choice->GetStringSelection();
    if (auto* combo = dynamic_cast<const wxComboCtrl*>(control)) label = combo->GetValue();
    if (!label.empty()) out << " \"" << Utf8(label) << "\"";
    return out.str();
}

void CLayoutCheck::Fault(const wxWindow* control, const std::string& what, const wxSize& needed, const wxSize& shown) {
    m_faults.push_back(m_where + ": " + Describe(control) + ": " + what + " needs " + SizeText(needed) + ", shows " +
                       SizeText(shown));
}

std::string CLayoutCheck::Report() const {
    std::string out;
    for (const std::string& fault : m_faults) out += fault + "\n";
    return out;
}

void CLayoutCheck::Check(wxWindow* window, const std::string& where) {
    if (!window) return;
    m_where = where;
    std::vector<wxWindow*> pending = {window};
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        if (!Shown(w)) continue;
        if (w != window && dynamic_cast<wxTopLevelWindow*>(w)) continue;  // a window of its own
        CheckOne(w);
        CheckChildrenOverlap(w);
        CheckChildrenInside(w);
        for (wxWindow* child : w->GetChildren()) pending.push_back(child);
    }
}

void CLayoutCheck::CheckOne(wxWindow* control) {
    const wxSize size = control->GetSize();
    const int iconMin = std::min(ScaleX(control, 16), ScaleY(control, 16));

    // Icon buttons: the picture at its DPI's size, the room to show it, and pixels enough for the
    // screen (a desktop scaled by 2 shows an icon made for its logical size enlarged and blurred).
    const auto checkIcon = [&](const wxBitmap& icon) {
        if (!icon.IsOk() || icon.GetWidth() <= 1) return;
        const wxSize iconSize = icon.GetLogicalSize();
        if (std::min(iconSize.x, iconSize.y) < iconMin)
            Fault(control, "icon", wxSize(iconMin, iconMin), iconSize);
        if (iconSize.x > size.x || iconSize.y > size.y) Fault(control, "icon", iconSize, size);
        const double screen = DeviceScale(control);
        if (icon.GetScaleFactor() + 0.01 < screen)
            Fault(control, "icon pixels for the screen",
                  wxSize(DevicePixels(iconSize.x, screen), DevicePixels(iconSize.y, screen)), icon.GetSize());
    };
    if (auto* owner = dynamic_cast<CButtonEx*>(control)) {
        checkIcon(owner->GetIcon());
        return;
    }
    if (auto* tool = dynamic_cast<CButtonST*>(control)) {
        checkIcon(tool->GetIdleIcon());
        return;
    }
    if (auto* button = dynamic_cast<wxAnyButton*>(control)) {
        const wxBitmap bitmap = button->GetBitmap();
        const wxString label = wxControl::RemoveMnemonics(button->GetLabel());
        if (bitmap.IsOk() && bitmap.GetWidth() > 1 && label.empty()) {
            const wxSize iconSize = bitmap.GetLogicalSize();
            if (std::min(iconSize.x, iconSize.y) < iconMin)
                Fault(control, "icon", wxSize(iconMin, iconMin), iconSize);
            const wxSize need = ToolkitMinimum(control);
            if (need.x > size.x || need.y > size.y) Fault(control, "icon with its padding", need, size);
            return;
        }
        if (!label.empty()) {
            const wxSize need = ToolkitMinimum(control);
            if (need.x > size.x || need.y > size.y) Fault(control, "text", need, size);
        }
        return;
    }
    if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxRadioButton*>(control)) {
        if (control->GetLabel().empty()) return;
        const wxSize need = ToolkitMinimum(control);
        const int textHeight = control->GetTextExtent(wxControl::RemoveMnemonics(control->GetLabel())).y;
        if (need.x > size.x || textHeight > size.y) Fault(control, "text", wxSize(need.x, textHeight), size);
        return;
    }
    if (dynamic_cast<wxStaticText*>(control) || dynamic_cast<wxGenericStaticText*>(control)) {
        if (control->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END)) return;
        const wxString text = wxControl::RemoveMnemonics(control->GetLabel());
        if (text.empty()) return;
        const wxSize client = control->GetClientSize();
        wxClientDC dc(control);
        dc.SetFont(control->GetFont());
        const wxSize oneLine = dc.GetMultiLineTextExtent(text);
        if (oneLine.x <= client.x && oneLine.y <= client.y) return;
        // A label breaks its lines at spaces: it fits when the broken text does.
        const wxSize wrapped = WrappedExtent(control, text, client.x);
        if (wrapped.x > client.x || wrapped.y > client.y)
            Fault(control, "text", oneLine.x > client.x ? wxSize(oneLine.x, wrapped.y) : oneLine, client);
        return;
    }
    if (auto* choice = dynamic_cast<wxChoice*>(control)) {
        // The box shows its selection beside the arrow: the toolkit's width for the widest item, less
        // that item, plus the selection.
        int widest = 0;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            widest = std::max(widest, choice->GetTextExtent(choice->GetString(i)).x);
        const wxSize minimum = ToolkitMinimum(control);
        const wxSize text = choice->GetTextExtent(choice->GetStringSelection().empty() ? wxString("Ag")
                                                                                         : choice->GetStringSelection());
        const wxSize need(minimum.x - widest + text.x, minimum.y);
        if (!choice->GetStringSelection().empty() && need.x > size.x) Fault(control, "selection", need, size);
        else if (need.y > size.y) Fault(control, "text", need, size);
        return;
    }
    if (auto* combo = dynamic_cast<wxComboCtrl*>(control)) {
        const wxRect room = combo->GetTextRect();
        // The font list draws its selection itself, cut with an ellipsis where the room ends.
        auto* fonts = dynamic_cast<CFontPreviewCombo*>(control);
        const wxString value = fonts ? fonts->FieldText() : combo->GetValue();
        if (value.empty()) return;
        const wxSize text = combo->GetTextExtent(value);
        if (text.x > room.width || text.y > size.y) Fault(control, "selection", text, wxSize(room.width, size.y));
        return;
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        if (edit->IsMultiLine()) return;
        const int need = ToolkitMinimum(control).y;
        if (need > size.y) Fault(control, "text", wxSize(size.x, need), size);
        // A field the user cannot edit cannot be scrolled to its end either: its whole value must show,
        // beside the field's padding (half a line) and frame.
        if (!edit->IsEditable() && !edit->GetValue().empty()) {
            const int width = edit->GetTextExtent(edit->GetValue()).x + edit->GetCharHeight() / 2 + 2;
            if (width > size.x) Fault(control, "value", wxSize(width, size.y), size);
        }
        return;
    }
    if (auto* grid = dynamic_cast<CThumbnailGrid*>(control)) {
        // Each caption lies centred under its picture in the room the cell gives it; a caption the room
        // cannot hold is cut on purpose, ending in an ellipsis.
        const int lineHeight = grid->GetCharHeight();
        for (long i = 0; i < grid->GetItemCount(); ++i) {
            wxRect label, icon;
            if (!grid->GetItemRect(i, label, wxLIST_RECT_LABEL) || !grid->GetItemRect(i, icon, wxLIST_RECT_ICON))
                continue;
            const std::vector<wxString> lines = grid->GetCaptionLines(i);
            const wxString text = grid->GetItemText(i);
            const std::string name = "caption \"" + Utf8(text) + "\"";
            int widest = 0;
            wxString shown;
            for (const wxString& line : lines) {
                widest = std::max(widest, grid->GetTextExtent(line).x);
                shown += line;
            }
            const wxSize need(widest, lineHeight * static_cast<int>(lines.size()));
            if (need.x > label.width || need.y > label.height) Fault(control, name, need, label.GetSize());
            if (!text.empty() && lines.empty()) Fault(control, name + " blank", grid->GetTextExtent(text), label.GetSize());
            // Lines break at spaces or inside a long word: the words, spaces aside, are the text's own.
            wxString whole = text;
            whole.Replace(" ", "");
            shown.Replace(" ", "");
            if (shown != whole && !shown.EndsWith(wxString::FromUTF8("\xE2\x80\xA6")))
                Fault(control, name + " cut without an ellipsis", grid->GetTextExtent(text), label.GetSize());
            if (label.y < icon.GetBottom() || std::abs((label.x + label.width / 2) - (icon.x + icon.width / 2)) > 1)
                Fault(control, name + " not centred under its picture", icon.GetSize(), label.GetSize());
        }
        return;
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
        // The list's pictures hold the screen's pixels too.
        for (const int which : {wxIMAGE_LIST_NORMAL, wxIMAGE_LIST_SMALL}) {
            const wxImageList* images = list->GetImageList(which);
            if (!images || images->GetImageCount() == 0) continue;
            const wxBitmap first = images->GetBitmap(0);
            const double screen = DeviceScale(list);
            if (first.IsOk() && first.GetScaleFactor() + 0.01 < screen)
                Fault(control, "list image pixels for the screen",
                      wxSize(DevicePixels(first.GetLogicalSize().x, screen),
                             DevicePixels(first.GetLogicalSize().y, screen)),
                      first.GetSize());
        }
        if (!list->InReportView()) {
            // An icon or list view shows each name in the label room under (or beside) its picture.
            for (long i = 0; i < list->GetItemCount(); ++i) {
                wxRect label;
                if (!list->GetItemRect(i, label, wxLIST_RECT_LABEL) || label.width <= 0) continue;
                const wxString text = list->GetItemText(i);
                const int need = list->GetTextExtent(text).x;
                if (need > label.width)
                    Fault(control, "item \"" + Utf8(text) + "\"", wxSize(need, 0), wxSize(label.width, 0));
            }
            return;
        }
        if (!list->InReportView()) return;
        const int columns = list->GetColumnCount();
        const int margin = ScaleX(list, 12);
        for (int c = 0; c < columns; ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
            if (!list->GetColumn(c, column)) continue;
            const int width = list->GetColumnWidth(c);
            if (width <= 0) continue;
            if (!(list->HasFlag(wxLC_NO_HEADER)) && !column.GetText().empty()) {
                const int need = list->GetTextExtent(column.GetText()).x + margin;
                if (need > width)
                    Fault(control, "column title \"" + Utf8(column.GetText()) + "\"", wxSize(need, 0), wxSize(width, 0));
            }
        }
        // The items of a one-column list: a short list must not cut its names.
        if (columns == 1) {
            const int width = std::min(list->GetColumnWidth(0), list->GetClientSize().x);
            int imageWidth = 0;
            if (wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL)) {
                int w = 0, h = 0;
                if (images->GetImageCount() > 0 && images->GetSize(0, w, h)) imageWidth = w + ScaleX(list, 4);
            }
            for (long i = 0; i < list->GetItemCount(); ++i) {
                const wxString text = list->GetItemText(i);
                const int need = imageWidth + list->GetTextExtent(text).x + ScaleX(list, 8);
                if (need > width)
                    Fault(control, "item \"" + Utf8(text) + "\"", wxSize(need, 0), wxSize(width, 0));
            }
        }
        return;
    }
}

void CLayoutCheck::CheckChildrenOverlap(wxWindow* parent) {
    std::vector<wxWindow*> children;
    for (wxWindow* child : parent->GetChildren())
        if (Shown(child) && !IsFrame(child)) children.push_back(child);
    for (size_t i = 0; i < children.size(); ++i)
        for (size_t j = i + 1; j < children.size(); ++j) {
            const wxRect a = children[i]->GetRect(), b = children[j]->GetRect();
            const wxRect both = a.Intersect(b);
            if (both.width <= 0 || both.height <= 0) continue;
            // A list's editor lies over the cell it edits, which is inside the window of the rows.
            if (dynamic_cast<wxListCtrl*>(parent) && (a.Contains(b) || b.Contains(a))) continue;
            m_faults.push_back(m_where + ": " + Describe(children[i]) + " at " + std::to_string(a.x) + "," +
                               std::to_string(a.y) + " " + SizeText(a.GetSize()) + " and " + Describe(children[j]) +
                               " at " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                               SizeText(b.GetSize()) + " overlap by " + SizeText(both.GetSize()));
        }
}

void CLayoutCheck::CheckChildrenInside(wxWindow* parent) {
    // Across only: the side pages scroll their controls up and down, and what a scrolled window holds
    // may reach past its view anyway.
    // A book places its pages itself.
    if (dynamic_cast<wxScrollHelperBase*>(parent) || dynamic_cast<wxBookCtrlBase*>(parent)) return;
    const int width = parent->GetClientSize().x;
    for (wxWindow* child : parent->GetChildren()) {
        if (!Shown(child) || child->IsTopLevel()) continue;
        const wxRect rect = child->GetRect();
        if (rect.x >= 0 && rect.GetRight() < width) continue;
        m_faults.push_back(m_where + ": " + Describe(child) + " at " + std::to_string(rect.x) + "," +
                           std::to_string(rect.y) + " " + SizeText(rect.GetSize()) + " reaches past " +
                           Describe(parent) + " " + SizeText(parent->GetClientSize()));
    }
}

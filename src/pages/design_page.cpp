/*
 * Lets the user set how the current object looks: background, letters and font of a text object,
 * and the image, gradient, colour and effects of each side. Handlers change the scene through
 * m_view and then refresh the side list, the buttons and the effects column from it, so the scene
 * stays the source of what is shown. A text object takes a longer way: edits go into the rich edit
 * control first, and ApplyText or StoreEditorText carries its text and textures to the object. Two
 * one-shot timers gather typing into one apply or render, and m_updating keeps the page's own
 * refresh from being taken for user input. Controls must exist before Bind runs, and both must be
 * done before OnInitDialog loads the state.
 */
#include "pages/design_page.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>

#include "pages/design_spin_arrows.h"
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "controls/button_ex.h"
#include "controls/colour_picker_xp.h"
#include "controls/colour_popup_xp.h"
#include "controls/command_menu.h"
#include "controls/dib_bitmap.h"
#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/font_preview_combo.h"
#include "controls/list_ctrl_ex.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/logic/message_box_logic.h"
#include "controls/textured_rich_edit_ctrl.h"
#include "controls/logic/design_fields.h"
#include "controls/logic/number_text.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/texture_slot.h"
#include "foundation/data_folder.h"
#include "foundation/history_list.h"
#include "foundation/path_parts.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "imaging/gradient_text.h"
#include "pages/camera_page.h"
#include "pages/crop_dialog.h"
#include "pages/gradient_dialog.h"
#include "pages/project_page.h"
#include "pages/transformation_page.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "res/main_window_resources.h"
#include "res/resource_ids.h"

namespace {

// The object type number of a text object. IsCurrentObjectText, UpdateSideList and
// ApplyTextureVariation compare with it to choose between the text and the model behaviour of the
// page.
constexpr int kTextType = 9999;
constexpr const char* kSection = "Design";

// Dialog units of the page's template to 96-DPI pixels: 6 pixels across per 4 units as the dialog font
// gives them; downwards half as much again as the font's 13 per 8, because this toolkit's fields, lists
// and buttons need that height for one line of text.
int DluX(int dlu) { return (dlu * 6 + 2) / 4; }
// The added 2 and 8 are half the divisors, so both conversions round to the nearest pixel. A field
// 14 units high gives (546 + 8) / 16 = 34 pixels, and the page width of 253 units gives (1518 + 2)
// / 4 = 380.
int DluY(int dlu) { return (dlu * 39 + 8) / 16; }

// The button row above the side list, in dialog units: its height and its distance to the list.
constexpr int kButtonRowHeight = 15;
constexpr int kButtonRowGap = 1;

// Effect flags of a side in menu order, with their commands.
struct EffectCommand {
    // The bit this effect has in a slot's flags. Several effects can be set at once: flags of 0x12
    // mean Rotate 90 CW together with Flip Horizontal.
    unsigned flag;
    int command;
    const char* text;
};
// The order here is also the order of the names in the Effects column. Commands with a bit other
// than 0x1 are toggled by OnTextureCommand; Crop needs a rectangle and therefore goes to its
// dialog instead.
constexpr EffectCommand kEffects[] = {
    {0x1, 32929, "Crop..."},          {0x2, 32923, "Rotate 90\xC2\xB0 CW"}, {0x4, 32924, "Rotate 90\xC2\xB0 CCW"},
    {0x8, 32925, "Rotate 180\xC2\xB0"}, {0x10, 32926, "Flip Horizontal"},   {0x20, 32927, "Flip Vertical"},
};

// The texture menu's commands.
enum : int {
    // The five view commands must stay consecutive and in the order of the styles, because the
    // style is the command minus this one. Command 32893 gives style 2, and the last, 32895, gives
    // style 4.
    ID_VIEW_DETAILS = 32891,
    ID_VIEW_LARGE = 32895,
    ID_IMAGE = 32896,
    ID_RELOAD = 32897,
    ID_CLEAR = 32898,
    ID_RESET_EFFECTS = 32928,
    ID_CROP = 32929,
    ID_COLOR = 32930,
    ID_GRADIENT = 32931,
    ID_SAVE_AS = 32932,
    ID_RECOMMENDED_SIZE = 32933,
};

// Items of the texture menu that show a check mark for the selected side's state.
bool IsStateChecked(int id) {
    if (id == ID_IMAGE || id == ID_GRADIENT || id == ID_COLOR) return true;
    for (const EffectCommand& e : kEffects)
        if (e.command == id) return true;
    return false;
}

// One popup level of the main menu table, from its popup line to the matching end; `pos` ends on the
// end line.
wxMenu* BuildMenuLevel(const std::vector<res::SMenuLine>& lines, std::size_t& pos) {
    auto* menu = new wxMenu;
    // The first step moves off the popup line itself. A nested call leaves `pos` on the end line
    // of its own popup, and the loop's next step then passes that line, so an inner end never
    // closes the outer level.
    for (++pos; pos < lines.size() && lines[pos].kind != res::SMenuLine::kEnd; ++pos) {
        const res::SMenuLine& line = lines[pos];
        const wxString text = wxString::FromUTF8(line.text ? line.text : "");
        switch (line.kind) {
        case res::SMenuLine::kSeparator:
            menu->AppendSeparator();
            break;
        case res::SMenuLine::kPopup: {
            wxMenu* sub = BuildMenuLevel(lines, pos);
            menu->AppendSubMenu(sub, text);
            break;
        }
        default: {
            // Whether an item can carry a check mark is settled when it is appended.
            // UpdateImageMenu later skips items that are not checkable, so the commands that show
            // a side's state have to be made check items here even when the table doesn't flag
            // them.
            wxMenuItem* item = (line.flags & res::kCheckable) || IsStateChecked(line.id)
                                   ? menu->AppendCheckItem(line.id, text)
                                   : menu->Append(line.id, text);
            if ((line.flags & res::kChecked) == res::kChecked) item->Check(true);
            if (line.flags & res::kGrayed) item->Enable(false);
            break;
        }
        }
    }
    return menu;
}

// The main menu's "&Texture" popup (the one that holds "Image..."), built from the menu table in its
// order; null when the table has none.
wxMenu* BuildTextureMenu() {
    const CWideCommandIds wideIds;
    const std::vector<res::SMenuLine>& lines = res::MainMenu();
    for (std::size_t pos = 0; pos < lines.size(); ++pos) {
        if (lines[pos].kind != res::SMenuLine::kPopup) continue;
        // A top-level popup: does it hold the command?
        int depth = 0;
        bool holds = false;
        std::size_t end = pos;
        // The starting popup raises the depth to 1, and the scan stops at the end line that brings
        // it back to 0, so a command inside a submenu counts too. `end` moves separately because
        // BuildMenuLevel needs `pos` still on the popup line.
        for (; end < lines.size(); ++end) {
            if (lines[end].kind == res::SMenuLine::kPopup) ++depth;
            else if (lines[end].kind == res::SMenuLine::kEnd && --depth == 0) break;
            else if (lines[end].kind == res::SMenuLine::kItem && lines[end].id == ID_IMAGE) holds = true;
        }
        if (holds) return BuildMenuLevel(lines, pos);
        // Jumps to the matching end line, so that the outer loop goes on with the next top-level
        // entry and doesn't take a submenu for a top-level popup.
        pos = end;
    }
    return nullptr;
}

// Removing items leaves separators side by side or at an end: one stays between two groups.
void TidySeparators(wxMenu* menu) {
    bool previousSeparator = true;  // a separator at the top goes
    // The index moves on only when the item stays: after a removal the next item has slid into the
    // same position and must be looked at as well.
    for (size_t i = 0; i < menu->GetMenuItemCount();) {
        wxMenuItem* item = menu->FindItemByPosition(i);
        if (item->IsSubMenu()) TidySeparators(item->GetSubMenu());
        if (item->IsSeparator() && previousSeparator) {
            menu->Destroy(item);
            continue;
        }
        previousSeparator = item->IsSeparator();
        ++i;
    }
    // The loop has left no two separators together, so one removal at the end is enough. The count
    // is read again because the loop may have emptied the menu.
    const size_t count = menu->GetMenuItemCount();
    if (count > 0 && menu->FindItemByPosition(count - 1)->IsSeparator())
        menu->Destroy(menu->FindItemByPosition(count - 1));
}

// Side-list picture sizes and icon spacings of the five views (thumbnail views in screen pixels).
struct ViewMetrics {
    // Edge of the square picture, with the view style as the index. The details view has none, and
    // SetImagesViewStyle scales the 48 of view 1 with the DPI, which gives 72 at 144 DPI.
    int picture;
    int spacingX;
    int spacingY;
};
constexpr ViewMetrics kViews[5] = {{0, 0, 0}, {48, 79, 79}, {80, 100, 110}, {128, 156, 158}, {192, 222, 222}};

// Writes a colour as a texture spec, so that a plain colour can pass through the same call as an
// image file. COLORREF holds red in the lowest byte while the text starts with red: 0x0000FF
// becomes <COLOR_FF0000>.
std::string FormatColorTokenText(COLORREF c) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "<COLOR_%02X%02X%02X>", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}

// The file part of a side's spec (before the first semicolon that follows the file).
std::string FilePart(const std::string& spec) {
    // A gradient ends at its closing bracket, so semicolons before that are kept. Without a
    // bracket, npos + 1 wraps to 0 and the result is empty.
    if (IsGradientString(spec)) return spec.substr(0, spec.find('>') + 1);
    // "a.png;x" gives "a.png"; without a semicolon find returns npos and the whole spec is kept.
    return spec.substr(0, spec.find(';'));
}

std::string FileNameOf(const std::string& path) {
    // The bar and the star are separators as well, because a path can point into a container and
    // GetDisplayPath puts a star in front of such paths: "*a.png" gives "a.png".
    const size_t cut = path.find_last_of("/\\|*");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string IconPath(const char* file) { return g_DataFolder + "models.dat|icons\\0\\" + file; }

// A small picture of three text lines between two arrows, for the line-spacing field.
wxBitmap LineSpacingSymbol(int size) {
    wxBitmap bitmap(size, size, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), std::max(1, size / 12)));
    // All measures are fractions of the size. At 16 pixels the three lines run from x 6 to 14 at
    // heights 4, 8 and 12, and the double arrow stands at x 3 from 2 to 14.
    const int left = size * 4 / 10, right = size - size / 8;
    for (int i = 0; i < 3; ++i) {
        const int y = size / 4 + i * size / 4;
        dc.DrawLine(left, y, right, y);
    }
    const int x = size / 5;
    dc.DrawLine(x, size / 8, x, size - size / 8);
    dc.DrawLine(x - size / 8, size / 4, x, size / 8);
    dc.DrawLine(x + size / 8, size / 4, x, size / 8);
    dc.DrawLine(x - size / 8, size - size / 4, x, size - size / 8);
    dc.DrawLine(x + size / 8, size - size / 4, x, size - size / 8);
    // The bitmap has to be released from the drawing context before it is handed out; a bitmap
    // still selected into one must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// The stored view of the side list: 0 is the details view, 1 shows one common icon and 2 to 4 are
// thumbnails of growing size. Without a stored value it is 2.
int GetImagesViewStyle() { return GetProfileInt("", "Images view style", 2); }

// The order of the calls matters. Bind reaches into m_sides and so needs the controls, and events
// raised while controls are being created find no handler yet. OnInitDialog comes last because it
// fills and anchors what the other two set up.
CDesignPage::CDesignPage(wxWindow* parent, CStaticGLView& view)
    : CSidePage(res::IDD_DESIGN_PAGE, parent, view, kSection), m_applyTimer(this, kApplyTimer),
      m_renderTimer(this, kRenderTimer) {
    SetSize(ScaleX(this, DluX(253)), ScaleY(this, DluY(262)));
    CreateControls();
    Bind();
    OnInitDialog();
}

int CDesignPage::LayoutWidth() const { return ScaleX(this, DluX(253)); }

CDesignPage::~CDesignPage() {
    m_applyTimer.Stop();
    m_renderTimer.Stop();
    // The page owns the picture list: the list control only refers to it, as SetImageList does not
    // take ownership in wxWidgets.
    delete m_images;
}

void CDesignPage::CreateControls() {
    // The right and bottom edges are converted as such, so that controls that meet in units meet in
    // pixels too (converting the widths apart would let neighbours overlap by a rounding pixel).
    auto place = [this](wxWindow* w, int x, int y, int cx, int cy) {
        // For x 15 and width 17 at 96 DPI the edges become 23 and 48, so the control is 25 pixels
        // wide, while converting the width alone would give 26 and reach into the next control.
        const int left = ScaleX(this, DluX(x)), top = ScaleY(this, DluY(y));
        w->SetSize(left, top, ScaleX(this, DluX(x + cx)) - left, ScaleY(this, DluY(y + cy)) - top);
        return w;
    };
    // Group boxes first, so that they lie below the controls they frame.
    place(new CXGroupBox(this, IDC_BACKGROUND_GROUP, "Background", wxDefaultPosition, wxDefaultSize), 7, 4, 238, 51);
    place(new CXGroupBox(this, IDC_TEXT_GROUP, "Text", wxDefaultPosition, wxDefaultSize), 7, 59, 238, 80);
    place(new CXGroupBox(this, IDC_FONT_GROUP, "Font", wxDefaultPosition, wxDefaultSize), 7, 143, 238, 35);
    place(new CXGroupBox(this, IDC_TEXTURES_GROUP, "Textures", wxDefaultPosition, wxDefaultSize), 7, 182, 238, 74);

    m_transparent = new wxRadioButton(this, IDC_TRANSPARENT, "Transparent", wxDefaultPosition, wxDefaultSize,
                                      wxRB_GROUP);
    place(m_transparent, 15, 18, 76, 10);
    m_coloured = new wxRadioButton(this, IDC_COLOURED, "Color");
    place(m_coloured, 100, 18, 60, 10);
    m_backgroundColour = new CColourPickerXP(this, IDC_BACKGROUND_COLOR);
    place(m_backgroundColour, 161, 16, 76, 14);
    place(new wxStaticText(this, IDC_IMAGE_CAPTION, "Image"), 15, 35, 49, 8);
    m_backgroundImage = new wxTextCtrl(this, IDC_BACKGROUND_IMAGE, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxTE_READONLY);
    place(m_backgroundImage, 68, 33, 129, 14);
    m_backgroundBrowse = new CButtonEx(this, IDC_BACKGROUND_BROWSE);
    place(m_backgroundBrowse, 201, 33, 17, 14);
    m_backgroundRemove = new CButtonEx(this, IDC_BACKGROUND_REMOVE);
    place(m_backgroundRemove, 220, 33, 17, 14);
    m_backgroundRemove->Disable();

    // The text editor; Enter starts a new line in it.
    m_editor = new CTexturedRichEditCtrl(this, IDC_EDITOR, wxDefaultPosition, wxDefaultSize,
                                         wxRE_MULTILINE | wxBORDER_THEME);
    place(m_editor, 15, 71, 222, 42);
    // The index is the alignment value used by the scene and the editor: 0 left, 1 centre, 2
    // right. OnButton gets it by subtracting IDC_ALIGN_LEFT from the id, so the three ids must be
    // consecutive and in this order.
    static const int kAlignIds[3] = {IDC_ALIGN_LEFT, IDC_ALIGN_CENTER, IDC_ALIGN_RIGHT};
    for (int i = 0; i < 3; ++i) {
        // The one-pixel bitmap only fills the constructor's argument. RecreateDpiResources puts in
        // the real symbol, sized for the DPI, or a letter where the theme has no symbol.
        m_align[i] = new wxBitmapToggleButton(this, kAlignIds[i], wxBitmap(1, 1));
        place(m_align[i], 15 + i * 20, 118, 17, 14);
    }
    m_lineSpacingIcon = new wxStaticBitmap(this, IDC_LINE_SPACING_ICON, wxBitmap(1, 1));
    place(m_lineSpacingIcon, 77, 115, 20, 20);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the handler in Bind
    // that applies a typed number at once would not run for it.
    m_lineSpacingEdit = new CEditEx(this, IDC_LINE_SPACING, "90", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    place(m_lineSpacingEdit, 99, 118, 33, 14);
    m_lineSpacingSpin = new CSpinArrows(this, IDC_LINE_SPACING_SPIN);
    place(m_lineSpacingSpin, 132, 118, 9, 14);
    m_apply = new wxButton(this, IDC_APPLY, "Apply");
    place(m_apply, 180, 118, 57, 14);

    // The font row of the template; each number field keeps its arrows inside the template's width.
    m_font = new CFontPreviewCombo(this, IDC_FONT);
    place(m_font, 15, 155, 104, 14);
    m_bold = new wxBitmapToggleButton(this, IDC_BOLD, wxBitmap(1, 1));
    place(m_bold, 124, 155, 17, 14);
    m_italic = new wxBitmapToggleButton(this, IDC_ITALIC, wxBitmap(1, 1));
    place(m_italic, 144, 155, 17, 14);
    m_sizeEdit = new CEditEx(this, IDC_SIZE, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    place(m_sizeEdit, 165, 155, 24, 14);
    m_sizeSpin = new CSpinArrows(this, IDC_SIZE_SPIN);
    place(m_sizeSpin, 189, 155, 9, 14);
    m_offsetEdit = new CEditEx(this, IDC_OFFSET, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    place(m_offsetEdit, 203, 155, 25, 14);
    m_offsetSpin = new CSpinArrows(this, IDC_OFFSET_SPIN);
    place(m_offsetSpin, 228, 155, 9, 14);

    m_variation = new wxChoice(this, IDC_VARIATION);
    place(m_variation, 15, 194, 222, 14);
    m_colour = new CColourPickerXP(this, IDC_COLOR);
    // The button row: as high as one field and one unit above the list (the first button fixes both
    // for the list), so the seven square buttons fit the list's width.
    place(m_colour, 15, 212, 26, kButtonRowHeight);
    // The position in this array is used as a fixed meaning all over the page: 0 image, 1
    // gradient, 2 crop, 3 reload, 4 clear, 5 menu. The icon names in RecreateDpiResources follow
    // the same order.
    static const int kSideIds[6] = {IDC_SIDE_IMAGE, IDC_SIDE_GRADIENT, IDC_SIDE_CROP,
                                    IDC_SIDE_RELOAD, IDC_SIDE_CLEAR,    IDC_SIDE_MENU};
    static const int kSideX[6] = {71, 99, 127, 154, 183, 211};
    for (int i = 0; i < 6; ++i) {
        m_sideButtons[i] = new CButtonEx(this, kSideIds[i]);
        place(m_sideButtons[i], kSideX[i], 212, 26, kButtonRowHeight);
    }
    m_sides = new CListCtrlEx(this, IDC_SIDE_LIST, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME);
    // The list begins at unit 212 + 15 + 1 = 228 and ends at 248, so a change to the row's height
    // or gap moves the top edge and leaves the bottom where it is.
    place(m_sides, 15, 212 + kButtonRowHeight + kButtonRowGap, 222, 248 - (212 + kButtonRowHeight + kButtonRowGap));
    // These two hidden texts serve as position marks, not as captions. SetLayout reads the top of
    // the Textures group for text objects from IDC_MARKER_TEXTURES, so that one must keep its
    // place; the list mark is moved along with the combo's row.
    place(new wxStaticText(this, IDC_MARKER_LIST, "ALG"), 12, 236, 14, 8)->Hide();
    place(new wxStaticText(this, IDC_MARKER_TEXTURES, "ALG"), 62, 182, 14, 8)->Hide();
    for (wxWindow* spin : {static_cast<wxWindow*>(m_lineSpacingSpin), static_cast<wxWindow*>(m_sizeSpin),
                           static_cast<wxWindow*>(m_offsetSpin)})
        spin->Hide();
}

void CDesignPage::Bind() {
    // The member named Bind hides the wxWidgets one, hence the qualified calls. Command events
    // climb from the child controls to the page, so one handler serves many controls and tells
    // them apart by id.
    wxWindow::Bind(wxEVT_BUTTON, &CDesignPage::OnButton, this);
    wxWindow::Bind(wxEVT_TOGGLEBUTTON, &CDesignPage::OnButton, this);
    wxWindow::Bind(wxEVT_RADIOBUTTON, &CDesignPage::OnRadio, this);
    wxWindow::Bind(wxEVT_TEXT, &CDesignPage::OnFieldChanged, this);
    wxWindow::Bind(wxEVT_SPIN_UP, &CDesignPage::OnSpin, this);
    wxWindow::Bind(wxEVT_SPIN_DOWN, &CDesignPage::OnSpin, this);
    wxWindow::Bind(wxEVT_TIMER, &CDesignPage::OnTimer, this);
    wxWindow::Bind(wxEVT_CHOICE, &CDesignPage::OnVariation, this, IDC_VARIATION);
    wxWindow::Bind(wxEVT_COMBOBOX, &CDesignPage::OnFont, this, IDC_FONT);
    // Enter in a number field applies at once instead of waiting for the timer. The editor is left
    // out because Enter is a new line there.
    wxWindow::Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
        if (event.GetId() != IDC_EDITOR) ApplyText(true);
    });
    wxWindow::Bind(wxEVT_RICHEDIT_SELCHANGE, [this](wxCommandEvent&) { OnEditorSelectionChanged(); }, IDC_EDITOR);
    wxWindow::Bind(wxEVT_SHOW, &CDesignPage::OnShow, this);
    m_sides->wxWindow::Bind(wxEVT_LIST_ITEM_SELECTED, &CDesignPage::OnListSelected, this);
    m_sides->wxWindow::Bind(wxEVT_LIST_COL_END_DRAG, &CDesignPage::OnColumnEndDrag, this);
    m_sides->wxWindow::Bind(wxEVT_LIST_COL_BEGIN_DRAG, &CDesignPage::OnColumnBeginDrag, this);
    m_sides->wxWindow::Bind(wxEVT_LIST_COL_DRAGGING, &CDesignPage::OnColumnDragging, this);
    m_sides->wxWindow::Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        wxMouseEvent none;
        OnListDoubleClick(none);
    });
    m_sides->wxWindow::Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        // The click is handled first, so selected letters already have the clicked row's texture
        // when the menu reads the state. The event gives a point inside the list, while
        // ShowImageMenu expects screen coordinates.
        OnSideListClick();
        const wxPoint screen = m_sides->ClientToScreen(event.GetPoint());
        ShowImageMenu(screen.x, screen.y, true);
    });
    m_sides->wxWindow::Bind(wxEVT_LEFT_UP, &CDesignPage::OnListClick, this);
    // Escape never closes the page: the key is swallowed here.
    wxWindow::Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE) event.Skip();
    });
}

bool CDesignPage::OnInitDialog() {
    CSidePage::OnInitDialog();
    if (IsCurrentObjectText())
        for (wxWindow* spin : {static_cast<wxWindow*>(m_lineSpacingSpin), static_cast<wxWindow*>(m_sizeSpin),
                               static_cast<wxWindow*>(m_offsetSpin)})
            spin->Show();
    ShowSizeGrip(false);
    // The arrows only report steps: the page keeps the values and their limits itself, so the arrows get
    // a range they never reach and go back to 0 after every step.
    for (CSpinArrows* spin : {m_lineSpacingSpin, m_sizeSpin, m_offsetSpin}) {
        spin->SetRange(-1000000, 1000000);
        spin->SetValue(0);
    }
    m_lineSpacingSpin->AttachBuddy(m_lineSpacingEdit);
    m_sizeSpin->AttachBuddy(m_sizeEdit);
    m_offsetSpin->AttachBuddy(m_offsetEdit);

    for (int id : {IDC_BACKGROUND_GROUP, IDC_TEXT_GROUP, IDC_FONT_GROUP, IDC_EDITOR, IDC_FONT, IDC_BACKGROUND_COLOR,
                   IDC_BACKGROUND_IMAGE, IDC_VARIATION})
        AddAnchor(FindWindow(id), TOP_LEFT, TOP_RIGHT);
    AddAnchor(FindWindow(IDC_TEXTURES_GROUP), TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_sides, TOP_LEFT, BOTTOM_RIGHT);
    AddAnchor(m_apply, TOP_RIGHT, TOP_RIGHT);
    for (int id : {IDC_ITALIC, IDC_BOLD, IDC_SIZE, IDC_OFFSET, IDC_SIZE_SPIN, IDC_OFFSET_SPIN, IDC_BACKGROUND_BROWSE,
                   IDC_BACKGROUND_REMOVE})
        AddAnchor(FindWindow(id), TOP_RIGHT);
    // The button row above the side list moves with the list, not with the page.
    for (wxWindow* w : {static_cast<wxWindow*>(m_colour), static_cast<wxWindow*>(m_sideButtons[0]),
                        static_cast<wxWindow*>(m_sideButtons[1]), static_cast<wxWindow*>(m_sideButtons[2]),
                        static_cast<wxWindow*>(m_sideButtons[3]), static_cast<wxWindow*>(m_sideButtons[4]),
                        static_cast<wxWindow*>(m_sideButtons[5])})
        AddAnchor(w, NOANCHOR, NOANCHOR);

    InsertSideColumns();
    for (int i : {0, 1, 2, 3, 4, 5}) m_sides->AttachControl(m_sideButtons[i], 2, false);
    m_sides->AttachControl(m_colour, 0, false);
    // The callback is a plain function with an owner pointer, so the static thunk gets `this` and
    // passes the call on to GetSideTooltip.
    m_sides->SetTooltipCallback(&CDesignPage::GetSideTooltipThunk, this);

    m_backgroundColour->SetDefaultText(wxString());
    m_colour->SetDefaultColor(0xFFFFFF);
    m_colour->SetShowArrow(false);
    RecreateDpiResources();
    m_editor->SetDefaultZoom();
    m_editor->SetEventMask(CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange);
    m_font->SetSampleText(wxString::FromUTF8(GetProfileString("", "Font sample", "Abcde 123 (%*!)")));
    return true;
}

// The four columns of the details view (the other views drop them), titled from the language.
void CDesignPage::InsertSideColumns() {
    // English titles, used for each column the language's list doesn't reach. The width of 10
    // given at the insertion is provisional; UpdateColumnWidths sets the stored one.
    static const char* const kColumns[4] = {"Side", "Texture", "Recommended size", "Effects"};
    std::vector<std::string> titles;
    GetControlStringList(g_Language, kSection, m_sides, titles);
    // The method can run again when the list returns from another view, so old columns go first
    // and none appears twice.
    m_sides->DeleteAllColumns();
    for (int i = 0; i < 4; ++i)
        m_sides->InsertColumn(i, wxString::FromUTF8(i < static_cast<int>(titles.size()) ? titles[i] : kColumns[i]),
                              wxLIST_FORMAT_LEFT, 10);
}

// ---- language, refresh, DPI ---------------------------------------------------------------------------

wxString CDesignPage::MessagesText(const std::string& key, const std::string& defaultText) const {
    return wxString::FromUTF8(g_Language.TranslateText("Messages", key, defaultText));
}

void CDesignPage::ApplyLanguage() {
    TranslateDialog(g_Language, kSection, this);
    SetDialogHints(g_Language, kSection, this);
    // Has to follow TranslateDialog, because the button is fitted to the label it has at this
    // moment.
    FitButtonToTexts(*this, m_apply, {m_apply->GetLabel()}, true);
    m_colour->SetToolTip(MessagesText(m_textLayout ? "color" : "defaultcolor", ""));
    CColourPopupXP::HistoryText() = MessagesText("history", "History");
    CColourPopupXP::MoreColorsText() = MessagesText("morecolors", "More Colors...");
    if (!IsCurrentObjectText()) m_colour->SetDefaultText(MessagesText("automatic", "Automatic"));
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(-1);
    // Refilling the combo drops its selection. The position can be restored as a plain index
    // because the order of the entries comes from the texture sets and not from their translated
    // names.
    const int selection = m_variation->GetSelection();
    FillVariationCombo(-1);
    if (selection >= 0 && selection < static_cast<int>(m_variation->GetCount())) m_variation->SetSelection(selection);
}

// An object index of -1 stands for the current object, here and in the other scene and view calls
// of this page.
int CDesignPage::ObjectType() const { return m_view.GetScene().GetObjectType(-1); }

bool CDesignPage::IsCurrentObjectText() const { return ObjectType() == kTextType; }

CModelType* CDesignPage::CurrentType() const {
    const CPellanorView& scene = m_view.GetScene();
    return FindModelType(scene.GetObjectType(-1));
}

// An object whose type is not found counts as having no side that can be changed.
bool CDesignPage::IsSideCustomizable(int slot) const {
    const CModelType* type = CurrentType();
    return type && type->IsSideCustomizable(CModelType::kCurrentSet, slot, true, m_view.GetScene().GetObjectVariation(-1));
}

int CDesignPage::UpdateControls(int clearPreset) {
    CSidePage::UpdateControls(clearPreset);
    // While this is set, the handlers for text fields, buttons, fonts, radio buttons and editor
    // selection return at once, so filling the controls doesn't come back as an edit. It is
    // cleared before the selection is restored below, because that change is meant to reach
    // OnEditorSelectionChanged.
    m_updating = true;
    if (IsCurrentObjectText()) {
        m_lineSpacing = LineSpacingPercent(m_view.GetLineSpacing(-1));
        const int align = std::clamp(m_view.GetTextAlign(-1), 0, 2);
        for (int i = 0; i < 3; ++i) m_align[i]->SetValue(i == align);
        m_editor->SetBackgroundColour(wxColour(ColorRefFromArgb(m_view.GetBackgroundColor())));
        m_editor->Freeze();
        LoadEditorFromObject();
        m_lineSpacingEdit->SetInt(false, m_lineSpacing);
        m_editor->SetZoom(EditorZoom());
        m_editor->Thaw();
        m_colour->SetDefaultText(wxString());
    } else {
        m_colour->SetColor(ColorRefFromArgb(m_view.GetObjectColor(-1)));
        m_colour->SetDefaultText(MessagesText("automatic", "Automatic"));
    }
    const bool transparent = m_view.GetTransparentBackground() == 1;
    m_transparent->SetValue(transparent);
    m_coloured->SetValue(!transparent);
    m_backgroundColour->SetColor(ColorRefFromArgb(m_view.GetBackgroundColor()));
    const std::string image = GetBackgroundImageText();
    m_backgroundImage->ChangeValue(wxString::FromUTF8(image));
    m_backgroundImage->SetInsertionPointEnd();
    m_backgroundRemove->Enable(!image.empty());
    RefreshTextureVariation();
    m_updating = false;
    // The editor's selection lives in the preview control, so it survives refreshes, undo and redo.
    if (IsCurrentObjectText()) {
        const int stored = m_view.m_editorSelection;
        RestoreEditorSelection(stored);
        // A stored 0 is the caret at the very start, where the editor may already stand, so no
        // selection change would be reported. The font controls are therefore updated directly in
        // that case.
        if (stored == 0) UpdateFontControls();
    }
    return 1;
}

void CDesignPage::LoadEditorFromObject() {
    const C3DObject* object = m_view.GetScene().Get3DO(-1);
    if (!object || !IsCurrentObjectText()) return;
    // With the mask at 0 the editor reports nothing while it is loaded; otherwise loading would
    // start the apply timer and overwrite the stored selection.
    const int mask = m_editor->SetEventMask(0);
    m_editor->SetRtf(object->m_text);
    // The object keeps the text as the editor writes it, so that an apply without edits changes nothing.
    m_view.StoreRtfText(m_editor->GetRtf(), -1);
    // The editor works on its own copy of the texture list. StoreEditorText later hands that copy
    // back together with the text, so the two have to be loaded together.
    m_editor->Textures() = object->m_inlineTextures;
    m_editor->SetAlignment(std::clamp(m_view.GetTextAlign(-1), 0, 2), true);
    // Both notifications are switched on whatever the mask was before. A caller that wants silence
    // afterwards must clear the mask again, as RecreateDpiResources does.
    m_editor->SetEventMask(mask | CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange);
}

// The zoom grows with the DPI so that the letters keep their apparent size: at 144 DPI it is one
// and a half times the default.
int CDesignPage::EditorZoom() const { return MulDiv(CTexturedRichEditCtrl::kDefaultZoom, WindowDpi(this).m_dpiX, 96); }

void CDesignPage::StoreEditorSelection() {
    long from = 0, to = 0;
    m_editor->GetSelection(&from, &to);
    // Both ends share one int, the start in the upper and the end in the lower 16 bits. A
    // selection from 3 to 8 is stored as 0x00030008, and RestoreEditorSelection takes it apart
    // again.
    m_view.m_editorSelection = static_cast<int>((static_cast<unsigned>(from & 0xFFFF) << 16) |
                                                static_cast<unsigned>(to & 0xFFFF));
}

void CDesignPage::RestoreEditorSelection(int stored) {
    // The shift is done unsigned because a large start sets the top bit of the int: a start of
    // 40000 (0x9C40) comes back as 40000, where a signed shift would give a negative position.
    const auto value = static_cast<unsigned>(stored);
    const long from = static_cast<long>(value >> 16), to = static_cast<long>(value & 0xFFFF);
    m_editor->SetSelection(from, to);
}

void CDesignPage::BeforeDpiChange() {
    CSidePage::BeforeDpiChange();
    // Saved here and put back by RecreateDpiResources. The mask goes to 0 so that what the editor
    // does during the change is not reported to the page.
    m_editor->GetSelection(&m_savedSelStart, &m_savedSelEnd);
    m_editor->SetEventMask(0);
}

void CDesignPage::RecreateDpiResources() {
    // Views 0 and 1 depend on the DPI through their column widths and icon size, so they are set
    // up again. Thumbnails have fixed pixel sizes and are built here only when there is no picture
    // list yet.
    if (GetImagesViewStyle() <= 1 || !m_images) SetImagesViewStyle(-1);
    const bool text = IsCurrentObjectText();
    if (text) {
        LoadEditorFromObject();
        m_editor->SetEventMask(0);
    }
    m_editor->SetZoom(EditorZoom());
    // A different range first, so that restoring the saved one is reported as a selection change.
    m_editor->SetSelection(m_savedSelStart == 0 ? 1 : 0, m_savedSelEnd == 0 ? 1 : 0);
    const int notify = CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange;
    // For a text object the reports are on before the saved selection returns, so the font
    // controls follow it. For other objects they come on one step later, and the restored
    // selection stays unreported.
    if (text) m_editor->SetEventMask(notify);
    m_editor->SetSelection(m_savedSelStart, m_savedSelEnd);
    if (!text) m_editor->SetEventMask(notify);
    m_font->SetFontHeight(ScaleY(this, 20), true);

    const int small = ScaleX(this, 16), smallH = ScaleY(this, 16);
    static const char* const kArt[5] = {"format-justify-left", "format-justify-center", "format-justify-right",
                                        "format-text-bold", "format-text-italic"};
    static const char* const kLetters[5] = {"L", "C", "R", "B", "I"};
    wxBitmapToggleButton* toggles[5] = {m_align[0], m_align[1], m_align[2], m_bold, m_italic};
    for (int i = 0; i < 5; ++i) {
        UseIconButtonStyle(toggles[i]);
        const wxBitmap art = wxArtProvider::GetBitmap(kArt[i], wxART_BUTTON, wxSize(small, smallH));
        if (art.IsOk()) {
            toggles[i]->SetBitmap(art);
            toggles[i]->SetLabel(wxString());
        } else {
            // No themed symbol: the button says what it does.
            toggles[i]->SetBitmap(wxBitmap(1, 1));
            toggles[i]->SetLabel(kLetters[i]);
        }
    }
    // The symbol is square, so its size is the smaller of 16 scaled pixels and the height the
    // control really has.
    m_lineSpacingIcon->SetBitmap(LineSpacingSymbol(std::min(ScaleX(this, 16), m_lineSpacingIcon->GetSize().y)));

    wxBitmap icon;
    // If an icon cannot be loaded the button is left as it is. The same bitmap variable is reused
    // for each button, so it is passed on only after a successful load.
    if (LoadScaledIcon(IconPath("browse_24.svg"), small, smallH, &icon)) m_backgroundBrowse->SetIcon(icon);
    if (LoadScaledIcon(IconPath("delete_24.svg"), small, smallH, &icon)) m_backgroundRemove->SetIcon(icon);
    const int big = ScaleX(this, 24), bigH = ScaleY(this, 24);
    static const char* const kSideIcons[6] = {"browse_24.svg", "gradient_24.svg", "crop_24.svg",
                                              "reload_24.svg", "delete_24.svg",   "menu_24.svg"};
    for (int i = 0; i < 6; ++i)
        if (LoadScaledIcon(IconPath(kSideIcons[i]), big, bigH, &icon)) m_sideButtons[i]->SetIcon(icon);
    m_colour->RefreshThemeMetrics();
    m_backgroundColour->RefreshThemeMetrics();
}

void CDesignPage::OnShow(wxShowEvent& event) {
    event.Skip();
    // The sizes come from another page and a profile value, so they are worked out anew each time
    // this page appears.
    if (event.IsShown()) UpdateRecommendedSizes();
}

// ---- layout -----------------------------------------------------------------------------------------------

void CDesignPage::MoveControl(wxWindow* control, int top) {
    wxRect r = control->GetRect();
    // GetBottom is the last pixel row inside the control, hence the + 1 in the height. A control
    // at 100 with height 50 ends at 149; moved to 60 it gets height 90 and still ends at 149.
    const int bottom = r.GetBottom();
    r.y = top;
    r.height = std::max(1, bottom - top + 1);
    control->SetSize(r);
}

// Puts the side list's button row at `top` (client pixels) and the list below it, keeping the list's bottom.
void CDesignPage::PlaceSideList(int top) {
    const int listTop = top + ScaleY(this, DluY(kButtonRowHeight + kButtonRowGap));
    wxRect r = m_sides->GetRect();
    const int bottom = r.GetBottom();
    r.y = listTop;
    // A list top near or below the old bottom would give a zero or negative height, so a small
    // minimum is kept.
    r.height = std::max(ScaleY(this, 8), bottom - listTop + 1);
    m_sides->MoveTo(r, true);
}

void CDesignPage::SetLayout(bool isText, bool showVariations) {
    // Switching the layout moves and shows many controls, so it is done only when the kind of
    // object changes or on the first call. Between two models only the variation combo can differ.
    if (isText == m_textLayout && m_layoutDone) {
        if (!isText) ShowVariationCombo(showVariations);
        return;
    }
    static const int kTextControls[] = {IDC_TEXT_GROUP, IDC_FONT_GROUP, IDC_EDITOR,  IDC_ALIGN_LEFT,
                                        IDC_ALIGN_CENTER, IDC_ALIGN_RIGHT, IDC_LINE_SPACING_ICON, IDC_LINE_SPACING,
                                        IDC_LINE_SPACING_SPIN, IDC_APPLY, IDC_FONT, IDC_BOLD, IDC_ITALIC, IDC_SIZE,
                                        IDC_SIZE_SPIN, IDC_OFFSET, IDC_OFFSET_SPIN};
    wxWindow* group = FindWindow(IDC_TEXTURES_GROUP);
    const int rowOffset = ScaleY(this, DluY(194 - 182));     // the first row inside the group
    const int comboToButtons = ScaleY(this, DluY(212 - 194));  // the combo's row
    int groupTop;
    if (isText) {
        groupTop = FindWindow(IDC_MARKER_TEXTURES)->GetPosition().y;
        m_variation->Hide();
        for (int id : kTextControls) FindWindow(id)->Show();
        m_comboShown = false;
    } else {
        for (int id : kTextControls) FindWindow(id)->Hide();
        // Without the text controls the Textures group starts where the Text group stood and keeps
        // its bottom edge, so it fills the room they left: in template units its top goes from 182
        // up to 59.
        groupTop = FindWindow(IDC_TEXT_GROUP)->GetPosition().y;
        m_variation->Show(showVariations);
        m_comboShown = showVariations;
    }
    MoveControl(group, groupTop);
    const int comboTop = groupTop + rowOffset;
    m_variation->Move(m_variation->GetPosition().x, comboTop);
    FindWindow(IDC_MARKER_LIST)->Move(FindWindow(IDC_MARKER_LIST)->GetPosition().x, comboTop + comboToButtons);
    // With the combo hidden, the button row takes the combo's place and the list grows by the
    // height of that row.
    PlaceSideList(m_comboShown ? comboTop + comboToButtons : comboTop);
    m_textLayout = isText;
    m_layoutDone = true;
    // The anchors still describe the places from before the move. They are renewed so that the
    // next resize starts from the new layout.
    UpdateAnchor(group);
    UpdateAnchor(m_sides);
    UpdateAnchor(m_variation);
    UpdateColumnWidths(true);
    m_colour->SetToolTip(MessagesText(isText ? "color" : "defaultcolor", ""));
    Refresh();
}

void CDesignPage::ShowVariationCombo(bool show) {
    // The combo itself stays where it is; only the button row and the list move, by the 18 units
    // of the combo's row. Calling with the state already shown must do nothing.
    if (m_comboShown == show) return;
    const int comboTop = m_variation->GetPosition().y;
    PlaceSideList(show ? comboTop + ScaleY(this, DluY(212 - 194)) : comboTop);
    m_variation->Show(show);
    m_comboShown = show;
    UpdateAnchor(m_sides);
}

// ---- text object ------------------------------------------------------------------------------------------

void CDesignPage::ApplyText(bool recomputeShadow) {
    // This call does what a waiting timer would do, so the timer is stopped and the text is not
    // applied a second time.
    m_applyTimer.Stop();
    m_lineSpacing = ReadIntText(m_lineSpacingEdit->GetText().ToStdString());
    if (!IsCurrentObjectText()) return;
    m_view.SuspendUndo(1, 0);
    // The field holds percent and the object a factor: 90 becomes 0.9. UpdateControls converts
    // back with LineSpacingPercent.
    m_view.SetLineSpacing(m_lineSpacing / 100.0f, -1, 0);
    m_view.SuspendUndo(0, 0);
    // This setter records the undo state, so line spacing and text form one step.
    StoreEditorText(0);
    if (m_onObjectItemText) m_onObjectItemText(-1);
    // An edit can add or drop textures inside the text, so the rows are rebuilt from the object
    // first. The row for the selected letters is chosen last, because it needs the finished list.
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(-1);
    SyncSidesToTextSelection();
    m_view.RequestRender(recomputeShadow ? 1 : 0);
}

void CDesignPage::StoreEditorText(int interactive) {
    std::vector<CTextureSlot*> list;
    // The list holds pointers to the editor's own slots, so the editor's texture list must not
    // grow or shrink before SetObjectText returns.
    for (CTextureSlot& t : m_editor->Textures()) list.push_back(&t);
    m_view.SetObjectText(m_editor->GetRtf(), &list, 0, -1, interactive);
}

void CDesignPage::FindReplaceText(const std::string& find, const std::string& replacement, long start, long end,
                                  int flags, int interactive) {
    // The editor is silenced so that the replacement doesn't count as typing and start the apply
    // timer. The result is stored straight after, with the caller's `interactive` value.
    const int mask = m_editor->SetEventMask(0);
    m_editor->FindReplace(find, replacement, start, end, flags);
    m_editor->SetEventMask(mask | CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange);
    StoreEditorText(interactive);
}

void CDesignPage::SetObjectText(const std::string& text, bool wholeText, int interactive) {
    // Muted for the same reason as in FindReplaceText: the text is stored directly below and needs
    // no delayed apply.
    const int mask = m_editor->SetEventMask(0);
    m_editor->ReplaceText(text, wholeText, -1, -1);
    m_editor->SetEventMask(mask | CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange);
    StoreEditorText(interactive);
}

void CDesignPage::OnEditorChanged() {
    if (!IsCurrentObjectText()) return;
    StoreEditorSelection();
    // Every keystroke postpones the apply until the user paused.
    m_applyTimer.StartOnce(kApplyDelayMs);
}

void CDesignPage::OnEditorSelectionChanged() {
    if (m_updating || !IsCurrentObjectText()) return;
    StoreEditorSelection();
    UpdateFontControls();
}

// Returns true when nothing is selected, even if the user has turned the message off. The callers
// on this page ignore the result and go on, because formatting without a selection still applies
// at the caret.
bool CDesignPage::WarnIfNoTextSelected() {
    if (!m_editor->IsSelectionEmpty()) return false;
    XMessageBox(this,
                g_Language.TranslateText("Messages", "textnotselected",
                                         "The text above must be selected in order to apply changes."),
                kProductName, MB_OK | MB_ICONINFORMATION | MB_DONOTSHOWAGAIN, &g_Language, "Lumivex select warning");
    return true;
}

void CDesignPage::UpdateFontControls() {
    CRichTextFormat format;
    // A bit in `same` says that the whole selection agrees on that attribute. Mixed sizes show as
    // 100 and mixed offsets as 0, while the bold and italic buttons keep their last state when the
    // selection is mixed.
    const unsigned same = m_editor->GetSelectionFormat(format);
    // The dialog's own font: the editor holds no text format yet.
    if (format.face.rfind("MS Shell Dlg", 0) == 0) return;
    if (same & kRtfItalic) m_italic->SetValue(format.italic);
    if (same & kRtfBold) m_bold->SetValue(format.bold);
    m_sizeText = (same & kRtfSize) ? std::to_string(format.size) : std::string("100");
    m_offsetText = (same & kRtfOffset) ? std::to_string(format.offset) : std::string("0");
    ShowFontFace((same & kRtfFace) ? format.face : std::string());
    SyncSidesToTextSelection();
    // The fields are set quietly, and to the same text that is kept in m_sizeText and
    // m_offsetText. OnFieldChanged compares with those, so it can tell a user's entry from this
    // refresh.
    m_sizeEdit->SetTextQuiet(wxString::FromUTF8(m_sizeText));
    m_offsetEdit->SetTextQuiet(wxString::FromUTF8(m_offsetText));
}

void CDesignPage::ShowFontFace(const std::string& face) {
    // A face that is not installed is not in the list: the box still names it (and the face that draws
    // the text in its place) rather than keep the name it showed for the previous selection or object.
    std::vector<std::string> listed;
    for (unsigned i = 0; i < m_font->GetCount(); ++i) listed.push_back(m_font->GetString(i).utf8_string());
    std::string substitute;
    CFontFileMatch match;
    // Looks up which installed family draws a face, so that the box can name it. An empty face, as
    // for a mixed selection, has no substitute.
    if (!face.empty() && FindFontFile(face, FW_NORMAL, false, match)) substitute = match.family;
    const FontBoxState state =
        FontBoxFor(face, listed, substitute, MessagesText("fontsubstituted", "%s (drawn in %s)").utf8_string(),
                   MessagesText("fontmissing", "%s (not installed)").utf8_string());
    m_font->ShowFace(state.item, wxString::FromUTF8(state.note));
}

void CDesignPage::SyncSidesToTextSelection() {
    if (!IsCurrentObjectText()) return;
    CRichTextFormat format;
    const unsigned same = m_editor->GetSelectionFormat(format);
    // For a text object UpdateSideList skips no side, so the texture index of the selected letters
    // is also the row number. Below zero means that they share no texture.
    const int index = m_editor->GetSelectionTextureIndex();
    if (index < 0 || index >= m_sides->GetItemCount()) {
        const long row = m_sides->GetSelectedIndex();
        if (row >= 0) m_sides->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        // Untextured letters show their own colour if they agree on one, and the automatic colour
        // is shown as black. Crop, reload and clear act on a row, so they are switched off when
        // none belongs to the selection.
        if (same & kRtfColor) m_colour->SetColor(format.autoColor ? 0 : format.color);
        m_sideButtons[2]->Disable();
        m_sideButtons[3]->Disable();
        m_sideButtons[4]->Disable();
        return;
    }
    m_sides->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_colour->SetColor(0);
}

void CDesignPage::OnAlignment(int value) {
    const int current = std::clamp(m_view.GetTextAlign(-1), 0, 2);
    // Toggle buttons flip on their own when clicked. Setting all three makes them act like a radio
    // group, and a click on the active alignment leaves it pressed.
    for (int i = 0; i < 3; ++i) m_align[i]->SetValue(i == (value == current ? current : value));
    if (value == current) return;
    // The alignment is set without an undo record of its own. ApplyText records one right after,
    // so alignment and text are undone together.
    m_view.SuspendUndo(1, 0);
    m_view.SetTextAlign(value, -1, 0);
    m_view.SuspendUndo(0, 0);
    m_editor->SetAlignment(value, true);
    ApplyText(true);
}

void CDesignPage::OnFieldChanged(wxCommandEvent& event) {
    if (m_updating) return;
    switch (event.GetId()) {
    case IDC_EDITOR:
        OnEditorChanged();
        break;
    case IDC_LINE_SPACING: {
        const FieldEdit edit = LineSpacingTyped(m_lineSpacingEdit->GetText().ToStdString(), m_lineSpacing);
        // An entry that asks for no restart leaves value and timer alone. Otherwise the value is
        // kept at once and applied after the pause.
        if (!edit.restartTimer) return;
        if (edit.rewriteField) m_lineSpacingEdit->SetTextQuiet(wxString::FromUTF8(edit.fieldText));
        m_lineSpacing = edit.value;
        m_applyTimer.StartOnce(kApplyDelayMs);
        break;
    }
    case IDC_SIZE:
    case IDC_OFFSET: {
        const bool isSize = event.GetId() == IDC_SIZE;
        WarnIfNoTextSelected();
        CEditEx* field = isSize ? m_sizeEdit : m_offsetEdit;
        std::string& previous = isSize ? m_sizeText : m_offsetText;
        const std::string typed = field->GetText().ToStdString();
        const FieldEdit edit = isSize ? CharacterSizeTyped(typed) : BaselineOffsetTyped(typed);
        if (edit.rewriteField) field->SetTextQuiet(wxString::FromUTF8(edit.fieldText));
        const std::string now = field->GetText().ToStdString();
        // Change events also arrive when the field's text ends up the same, for instance after the
        // input was corrected. Only a real difference reformats the selection, and the picture
        // follows when the render timer runs out.
        if (now != previous) {
            if (isSize) m_editor->SetSelectionSize(edit.value);
            else m_editor->SetSelectionOffset(edit.value);
            m_renderTimer.StartOnce(kApplyDelayMs);
        }
        previous = now;
        break;
    }
    default:
        event.Skip();
    }
}

void CDesignPage::OnSpin(wxSpinEvent& event) {
    const int step = event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1;
    // The arrow is only a source of steps, so it goes back to 0 and its own position never comes
    // near the end of its range.
    if (auto* spin = dynamic_cast<CSpinArrows*>(event.GetEventObject())) spin->SetValue(0);
    switch (event.GetId()) {
    case IDC_LINE_SPACING_SPIN:
        m_lineSpacing = LineSpacingSpin(m_lineSpacing, step);
        // The field must be written before ApplyText, which reads the line spacing back from it;
        // the other way round the old value would be applied.
        m_lineSpacingEdit->SetInt(false, m_lineSpacing);
        ApplyText(true);
        break;
    case IDC_SIZE_SPIN: {
        WarnIfNoTextSelected();
        // Size and offset step from the number in the field, not from a stored one. For letters of
        // mixed sizes that number is the 100 shown by UpdateFontControls.
        const int size = CharacterSizeSpin(m_sizeEdit->GetText().ToStdString(), step);
        m_editor->SetSelectionSize(size);
        ApplyText(true);
        m_sizeText = std::to_string(size);
        m_sizeEdit->SetTextQuiet(m_sizeText);
        break;
    }
    case IDC_OFFSET_SPIN: {
        WarnIfNoTextSelected();
        const int offset = BaselineOffsetSpin(m_offsetEdit->GetText().ToStdString(), step);
        m_editor->SetSelectionOffset(offset);
        ApplyText(true);
        m_offsetText = std::to_string(offset);
        m_offsetEdit->SetTextQuiet(m_offsetText);
        break;
    }
    default:
        event.Skip();
    }
}

void CDesignPage::OnTimer(wxTimerEvent& event) {
    if (event.GetId() == kApplyTimer) {
        // A render that cannot be stopped postpones the apply.
        if (!m_view.StopRender()) {
            m_applyTimer.StartOnce(kApplyDelayMs);
            return;
        }
        ApplyText(true);
    } else if (event.GetId() == kRenderTimer) {
        // As with the apply timer, a render that can't be stopped only delays the request. The
        // timer fires once, so it has to be started again by hand.
        if (!m_view.StopRender()) {
            m_renderTimer.StartOnce(kApplyDelayMs);
            return;
        }
        m_view.RequestRender(0);
    }
}

void CDesignPage::OnFont(wxCommandEvent&) {
    if (m_updating) return;
    // As bold, italic and size: without a selection the face applies at the caret, to what is typed next.
    WarnIfNoTextSelected();
    // A face that is not in the list leaves the box without a selected entry, and there is nothing
    // to apply then.
    if (m_font->GetSelection() < 0) return;
    m_editor->SetSelectionFace(m_font->GetString(m_font->GetSelection()).utf8_string());
    ApplyText(true);
}

void CDesignPage::OnEnter(wxKeyEvent& event) { event.Skip(); }

// ---- sides ------------------------------------------------------------------------------------------------

std::string CDesignPage::GetDisplayPath(const std::string& path) {
    // The search starts at the second character, so a bar in front is not taken for the
    // container's end. "D:/data/models.dat|icons/a.png" becomes "*icons/a.png", and a path without
    // a bar is returned unchanged.
    const size_t bar = path.size() > 1 ? path.find('|', 1) : std::string::npos;
    if (bar == std::string::npos) return path;
    return "*" + path.substr(bar + 1);
}

// The list shows all four columns only in the details view; the other views show the first. The page
// keeps every cell so that tooltips and the details view have them in any view.
void CDesignPage::SetCell(long row, int column, const wxString& text) {
    if (row < 0 || column < 0 || column > 3) return;
    // The store grows to the row before the write, so rows may be filled in any order. Columns
    // outside 0 to 3 and negative rows are ignored.
    if (m_cells.size() <= static_cast<size_t>(row)) m_cells.resize(static_cast<size_t>(row) + 1);
    m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    if (column == 0 || m_sides->InReportView()) m_sides->SetItem(row, column, text);
}

wxString CDesignPage::CellText(long row, int column) const {
    if (row < 0 || column < 0 || column > 3 || static_cast<size_t>(row) >= m_cells.size()) return wxString();
    return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// The slot is kept as the row's item value because the row number can't stand for it: sides that
// can't be customized have no row. The result is -1 when no row is selected, and callers test for
// that.
int CDesignPage::SelectedSlot() const {
    const long row = m_sides->GetSelectedIndex();
    return row < 0 ? -1 : static_cast<int>(m_sides->GetItemValue(row));
}

// With `relabelOnly` just the texture column is rewritten and names, slots and pictures stay.
// `textWidth` is the room for a path; below zero the present column width is used, and callers
// pass 10000 to get paths in full. Existing rows are reused, which keeps the selection.
void CDesignPage::UpdateSideList(bool relabelOnly, int textWidth) {
    const CPellanorView& scene = m_view.GetScene();
    const int type = scene.GetObjectType(-1);
    CModelType* model = FindModelType(type);
    if (!model) {
        if (!relabelOnly) {
            m_sides->DeleteAllItems();
            m_cells.clear();
        }
        return;
    }
    const bool text = type == kTextType;
    const bool details = GetImagesViewStyle() == 0;
    int width = textWidth >= 0 ? textWidth : m_sides->GetColumnWidth(1);
    wxClientDC dc(m_sides);
    dc.SetFont(m_sides->GetFont());
    // Takes the width of four blanks off the column, as a margin for the space that the cell
    // doesn't give to its text.
    width -= dc.GetTextExtent("    ").x;
    const int count = scene.GetSideCount(-1);
    const int variation = scene.GetObjectVariation(-1);
    long row = 0;
    for (int i = 0; i < count; ++i) {
        // Skipped sides leave no gap, because `row` advances only for sides shown. If side 1 of
        // three can't be customized, side 2 lands in row 1.
        if (!text && !model->IsSideCustomizable(CModelType::kCurrentSet, i, false, variation)) continue;
        if (m_sides->GetItemCount() < row + 1) m_sides->InsertTextItem(row, wxString());
        if (m_cells.size() < static_cast<size_t>(row) + 1) m_cells.resize(static_cast<size_t>(row) + 1);
        const int slot = scene.GetSideSlotId(i, -1);
        const int kind = scene.GetSlotKind(slot, -1);
        const std::string shown = GetDisplayPath(FilePart(scene.GetSlotSpec(slot, -1)));
        std::string name;
        if (text) {
            name = kind == 4 ? g_Language.TranslateText("Messages", "gradient", "") : FileNameOf(shown);
        } else {
            const std::string side = model->GetSideName(variation, i);
            name = g_Language.TranslateText("Messages", side + "image", side);
        }
        wxString texture = CellText(row, 1);
        // The slot kinds as this page treats them: 0 has no texture of its own, 1 is an image
        // file, 2 a solid colour and 4 a gradient. For any other kind the cell keeps its text.
        switch (kind) {
        case 1:
            texture = wxString::FromUTF8(shown);
            if (details && dc.GetTextExtent(texture).x > width) {
                // Shortened in the middle so the file name stays readable.
                texture = wxControl::Ellipsize(texture, dc, wxELLIPSIZE_MIDDLE, std::max(width, 10));
            }
            break;
        case 2: {
            const std::uint32_t c = scene.GetSlotSolidColor(slot, -1);
            char hex[16];
            // The slot's colour has red above green above blue, so the digits read in the usual
            // order: 0xFFFF8000 is shown as FF8000. The alpha byte is left out.
            std::snprintf(hex, sizeof hex, "%02X%02X%02X", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            texture = MessagesText("color", "") + " " + hex;
            break;
        }
        case 4:
            texture = MessagesText("gradient", "");
            break;
        case 0:
            texture = wxString::FromUTF8(g_Language.GetHintText(kSection, IDC_COLOR, "Default color"));
            break;
        default:
            break;
        }
        SetCell(row, 1, texture);
        if (!relabelOnly) {
            SetCell(row, 0, wxString::FromUTF8(name));
            m_sides->SetItemValue(row, static_cast<std::uint32_t>(slot));
            wxImageList* images = m_sides->GetImageList(wxIMAGE_LIST_NORMAL);
            // UpdateThumbnails stores the picture of slot n at index n, so the slot is the index
            // there. A list with a single picture is shared by all rows, which then use index 0.
            m_sides->SetItemImage(row, images && images->GetImageCount() >= 2 ? slot : 0);
        }
        ++row;
    }
    // Rows left over from an object with more sides are removed from the end, so the numbers of
    // the remaining ones don't shift during the loop.
    for (long r = m_sides->GetItemCount() - 1; r >= row; --r) m_sides->DeleteItem(r);
    if (m_cells.size() > static_cast<size_t>(row)) m_cells.resize(static_cast<size_t>(row));
    // The rows get their captions after they were inserted empty: the thumbnails' captions are measured
    // for them now.
    m_sides->RemeasureItems();
    UpdateRecommendedSizes();
}

void CDesignPage::UpdateTextureButtons() {
    const bool text = IsCurrentObjectText();
    CButtonEx* image = m_sideButtons[0];
    CButtonEx* gradient = m_sideButtons[1];
    CButtonEx* crop = m_sideButtons[2];
    CButtonEx* reload = m_sideButtons[3];
    CButtonEx* clear = m_sideButtons[4];
    CButtonEx* menu = m_sideButtons[5];
    if (m_sides->GetItemCount() > 0) {
        long row = m_sides->GetSelectedIndex();
        // A model with rows gets its first row selected, so that the buttons have a side to act
        // on. For text no selected row is a valid state: the letters then carry no texture of the
        // list.
        if (row < 0 && !text) {
            row = 0;
            m_sides->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        int kind = 0;
        bool catalogue = false;
        if (row >= 0) {
            const int slot = static_cast<int>(m_sides->GetItemValue(row));
            const CTextureSlot* s = m_view.GetScene().GetTextureSlot(slot, -1);
            catalogue = s && s->HasDefaultSpec(1);
            kind = m_view.GetScene().GetSlotKind(slot, -1);
            // An image slot without a file has nothing to reload, crop or clear, so it is treated
            // like an empty one.
            if (kind == 1 && FilePart(m_view.GetScene().GetSlotSpec(slot, -1)).empty()) kind = 0;
        }
        menu->Enable();
        image->Enable();
        gradient->Enable();
        reload->Enable(kind == 1 && !catalogue);
        clear->Enable(kind != 0 && !catalogue);
        crop->Enable(kind == 1 && !catalogue);
    } else {
        // A text without textures has no rows, yet its letters can still take an image or
        // gradient. A model without rows has no side to receive one.
        menu->Enable(text);
        image->Enable(text);
        gradient->Enable(text);
        reload->Disable();
        clear->Disable();
        crop->Disable();
    }
}

void CDesignPage::UpdateEffectsColumn(int slot) {
    UpdateColorButton();
    const CPellanorView& scene = m_view.GetScene();
    for (long row = 0; row < m_sides->GetItemCount(); ++row) {
        const int rowSlot = static_cast<int>(m_sides->GetItemValue(row));
        std::string text;
        // Effects are listed for slots with a spec. `slot` doesn't limit this loop; it tells
        // UpdateThumbnails which picture to redraw, with -1 for all.
        if (rowSlot >= 0 && !FilePart(scene.GetSlotSpec(rowSlot, -1)).empty()) {
            const unsigned flags = static_cast<unsigned>(scene.GetSlotFlags(rowSlot, -1));
            for (const EffectCommand& e : kEffects) {
                if (!(flags & e.flag)) continue;
                // The names are the translated menu entries without their shortcut marks and
                // trailing dots, so "Crop..." appears as "Crop". Several effects are joined with a
                // semicolon in the order of kEffects.
                std::string name = wxStripMenuCodes(wxString::FromUTF8(g_Language.TranslateMenuItem(
                                                    "Main menu", e.command, std::to_string(e.flag))))
                                       .utf8_string();
                if (name.size() >= 3 && name.compare(name.size() - 3, 3, "...") == 0) name.resize(name.size() - 3);
                if (!text.empty()) text += "; ";
                text += name;
            }
        }
        SetCell(row, 3, wxString::FromUTF8(text));
    }
    UpdateThumbnails(slot);
}

void CDesignPage::UpdateRecommendedSizes() {
    if (IsCurrentObjectText() || !m_projectPage) return;
    const int target = GetProfileInt("", "Default texture size", 2000);
    for (long row = 0; row < m_sides->GetItemCount(); ++row) {
        const int slot = static_cast<int>(m_sides->GetItemValue(row));
        const wxSize size = m_projectPage->GetRecommendedSideSize(target, slot, 1);
        // A size of 0 by 0 means there is no recommendation, and the cell stays empty.
        SetCell(row, 2, size.x == 0 && size.y == 0 ? wxString() : wxString::Format("%d x %d", size.x, size.y));
    }
}

void CDesignPage::ReportImageNotLoaded() {
    XMessageBox(this, g_Language.TranslateText("Messages", "imagenotloaded", "Sorry, this image cannot be loaded."),
                kProductName, MB_OK | MB_ICONERROR, &g_Language);
}

std::string CDesignPage::AskImageFile(const std::string& presetFile, const std::string& folder) {
    // The host's own chooser is used when there is one, otherwise the standard dialog. An empty
    // result means that the user cancelled, and the callers leave everything as it was.
    if (m_imageHost.chooseFile) return m_imageHost.chooseFile(presetFile, folder);
    const std::string filter = MessagesText("images", "Images").utf8_string() +
                               " (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff)|"
                               "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp;*.tif;*.tiff|" +
                               MessagesText("allfiles", "All files").utf8_string() + "|*";
    wxFileDialog dialog(this, wxString::FromUTF8(FileDialogTitle(EFileDialogTitle::Open)),
                        wxString::FromUTF8(folder), wxString::FromUTF8(FileNameOf(presetFile)),
                        wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

bool CDesignPage::AskGradient(const std::string& start, std::string& result) {
    CGradientDialog dialog(this, start);
    if (m_imageHost.saveAs)
        dialog.SetImageSaver([this](std::string& path, int* filterIndex, CDib& image) {
            return m_imageHost.saveAs(path, filterIndex, image);
        });
    if (dialog.ShowModal() != wxID_OK) return false;
    result = dialog.GetGradientText();
    return true;
}

bool CDesignPage::AskColour(wxWindow* anchor, COLORREF& colour) {
    const wxRect rect = anchor->GetScreenRect();
    auto* popup = new CColourPopupXP(rect.GetBottomLeft(), colour, m_colour->GetDefaultColor(), this,
                                     MessagesText("automatic", "Automatic"), CColourPopupXP::MoreColorsText(),
                                     CColourPopupXP::HistoryText(), CColourPopupXP::GetDefaultSection(), rect);
    const COLORREF chosen = popup->RunModal();
    // The caller's colour is written only after a real choice, so a cancelled popup leaves it
    // untouched.
    if (chosen == kColourInvalid) return false;
    colour = chosen;
    return true;
}

void CDesignPage::ChooseSideImage(int slot, const std::string& pathIn) {
    // The path decides how much is asked. An empty one opens the file dialog, one that ends in a
    // slash opens it in that folder, and anything else, a file or a gradient text, is used without
    // asking.
    std::string path = pathIn;
    const bool text = IsCurrentObjectText();
    const bool gradient = IsGradientString(path);
    const CPellanorView& scene = m_view.GetScene();
    const bool selection = text && !m_editor->IsSelectionEmpty();
    if (!gradient && text && !selection && slot < 0) WarnIfNoTextSelected();
    int kind = scene.GetSlotKind(slot, -1);
    std::string current = FilePart(scene.GetSlotSpec(slot, -1));
    // Selected letters get a new texture whatever the selected row holds, so `kind` now describes
    // the incoming one. The old file is kept just to preset the dialog.
    if (selection) {
        current = kind == 1 ? scene.GetSlotSpec(slot, -1) : std::string();
        kind = gradient ? 4 : 1;
    }
    if (path.empty() || path.back() == '\\' || path.back() == '/') {
        path = AskImageFile(path.empty() && kind == 1 ? current : std::string(), path);
        if (path.empty()) return;
    }
    if (text && (slot < 0 || selection)) {
        // The selected letters take the texture; a word textured anew gets its own side row.
        m_editor->ApplyTextureToSelection(path);
        ApplyText(false);
        // Read again after the apply, because the texture given to the letters may have a new id
        // and `slot` may still be -1 or that of another row.
        slot = m_editor->GetSelectionTextureId();
        if (kind == 1) RememberImage(true, path);
        UpdateSideList(false, -1);
        UpdateTextureButtons();
        UpdateEffectsColumn(slot);
        return;
    }
    if (slot < 0) return;
    // Recording is held back while the crop flag is cleared and the image replaced. A crop
    // rectangle chosen for the old picture would not fit the new one. On success PushUndoState
    // records both as one step.
    m_view.SuspendUndo(1, 0);
    m_view.ChangeSlotFlags(slot, -1, 0x1, 0, 0, 0);
    const int ok = m_view.ReplaceSlotImageFile(slot, path, 0, -1, 0);
    m_view.SuspendUndo(0, 0);
    if (ok) {
        m_view.PushUndoState();
        m_view.RequestRender(0);
        // The editor holds its own list of textures. Without this line the next StoreEditorText
        // would write the old path back over the new one.
        if (text) m_editor->SetTexturePath(slot, path);
        RememberImage(text, path);
        UpdateTextureButtons();
        UpdateColorButton();
    } else {
        // A file that could not be loaded is taken out of the recent images, so the menu stops
        // offering it.
        if (CHistoryList* images = RecentImages()) images->Remove(path);
        ReportImageNotLoaded();
    }
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(slot);
}

CHistoryList* CDesignPage::RecentImages() const {
    return IsCurrentObjectText() ? m_imageHost.textImages : m_imageHost.modelImages;
}

void CDesignPage::RememberImage(bool text, const std::string& path) {
    // Gradients and colours are no files.
    if (path.empty() || IsGradientString(path) || path[0] == '<') return;
    // Text and model objects have separate image lists but share the folder list. Each list is
    // optional, hence the null tests.
    if (CHistoryList* images = text ? m_imageHost.textImages : m_imageHost.modelImages) images->Add(path);
    if (m_imageHost.folders) m_imageHost.folders->Add(CPathParts(path).GetFolder());
}

void CDesignPage::SaveSideTextureAs(int slot) {
    if (slot < 0 || !m_imageHost.saveAs) return;
    // A texture that cannot be read back leaves the picture empty, and the save dialog refuses an empty
    // picture: then nothing opens and nothing is remembered.
    CDib image;
    RECT read;
    m_view.GetScene().ReadSlotTexture(read, slot, image, -1);
    std::string path;
    int filter = 1;
    if (m_imageHost.saveAs(path, &filter, image)) RememberImage(false, path);
}

void CDesignPage::ChooseSideColor(int slot) {
    const bool text = IsCurrentObjectText();
    const CPellanorView& scene = m_view.GetScene();
    // The chooser opens with the colour in use: for text that of the swatch, for a model side its
    // solid colour if it has one, otherwise the object's colour.
    COLORREF colour = text ? m_colour->GetColor()
                           : ColorRefFromArgb(scene.GetSlotKind(slot, -1) == 2 ? scene.GetSlotSolidColor(slot, -1)
                                                                              : m_view.GetObjectColor(-1));
    if (!AskColour(text ? static_cast<wxWindow*>(m_colour) : m_sideButtons[5], colour)) return;
    if (text) {
        m_colour->SetColor(colour);
        return;
    }
    if (slot < 0) return;
    // The colour goes in as a token text in place of a file name, and the last argument asks for
    // an undo record because nothing else is grouped with this change.
    m_view.ReplaceSlotImageFile(slot, FormatColorTokenText(colour), 0, -1, 1);
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(slot);
}

void CDesignPage::EditSideGradient() {
    const int slot = SelectedSlot();
    const CPellanorView& scene = m_view.GetScene();
    const bool text = IsCurrentObjectText();
    const bool selection = text && !m_editor->IsSelectionEmpty();
    std::string start;
    if (text && !selection && slot < 0) WarnIfNoTextSelected();
    else if (slot >= 0 && scene.GetSlotKind(slot, -1) == 4)
        start = selection ? m_editor->GetSelectionTextureSpec() : scene.GetSlotGradientSpec(slot, -1);
    std::string gradient;
    if (!AskGradient(start, gradient)) return;
    // In a text a gradient is edited in place only when the row already holds one and no letters
    // are selected. Otherwise it goes to the letters as a new texture; the -1 keeps the selected
    // row's slot out of it.
    if (text && (selection || slot < 0 || scene.GetSlotKind(slot, -1) != 4)) {
        ChooseSideImage(-1, gradient);
        return;
    }
    if (slot < 0) return;
    if (text) m_editor->SetTexturePath(slot, gradient);
    m_view.ReplaceSlotImageFile(slot, gradient, 0, -1, 1);
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(slot);
}

void CDesignPage::ClearSideTexture(int slot) {
    if (slot < 0) return;
    if (IsCurrentObjectText()) {
        // The letters of that texture go back to the default colour and the texture leaves the text.
        if (m_editor->RemoveTexture(slot)) {
            ApplyText(false);
        } else {
            // ApplyText would store the text and refresh the list by itself. This branch does the
            // storing and refreshing without it, so no render is requested here.
            StoreEditorText(0);
            UpdateSideList(false, -1);
            UpdateTextureButtons();
            UpdateEffectsColumn(-1);
        }
        return;
    }
    // The crop belongs to the image being removed, so it is reset first. The empty path that
    // follows leaves the slot without an image.
    m_view.GetScene().ResetSlotCrop(slot, -1);
    m_view.ReplaceSlotImageFile(slot, std::string(), 0, -1, 1);
    for (long row = 0; row < m_sides->GetItemCount(); ++row)
        if (static_cast<int>(m_sides->GetItemValue(row)) == slot) {
            UpdateSideList(true, -1);
            UpdateTextureButtons();
            break;
        }
    UpdateEffectsColumn(slot);
    UpdateColorButton();
}

void CDesignPage::ReloadSideImage() {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    m_view.ReloadSlotImage(slot, -1, 1);
    // The swatch's automatic colour is taken from a side's main colour, which can differ after the
    // file was read again.
    UpdateColorButton();
    UpdateEffectsColumn(slot);
}

void CDesignPage::ShowCropDialog(int slot) {
    if (slot < 0) return;
    const std::string file = FilePart(m_view.GetScene().GetSlotSpec(slot, -1));
    // The dialog gets a pointer to this picture, so it is declared first and therefore outlives
    // the dialog. It is loaded from the file and not from the slot. A load result of 0, or no file
    // at all, ends in the error message.
    CDib image;
    const int info = file.empty() ? 0 : image.Load(file);
    if (!info) {
        ReportImageNotLoaded();
        return;
    }
    CImageEffectsDialog dialog(this, m_view);
    dialog.SetImage(slot, &image, file, info);
    const RECT crop = m_view.GetSlotCropRect(slot, -1);
    dialog.SetCrop(m_view.GetSlotFlags(slot, -1) & 1, crop.left, crop.top, crop.right, crop.bottom);
    // Runs when the dialog applies a change, so the list shows the new effects and thumbnail while
    // the dialog is still open.
    dialog.SetAppliedHandler([this](int changed) { UpdateEffectsColumn(changed); });
    dialog.ShowModal();
}

void CDesignPage::UpdateImageMenu(wxMenu* menu, bool fromMainMenu) {
    const int slot = SelectedSlot();
    const CPellanorView& scene = m_view.GetScene();
    const CTextureSlot* s = slot >= 0 ? scene.GetTextureSlot(slot, -1) : nullptr;
    const bool catalogue = s && s->HasDefaultSpec(1);
    if (IsCurrentObjectText() && !fromMainMenu)
        for (int id : {ID_RECOMMENDED_SIZE, ID_COLOR})
            if (menu->FindItem(id)) menu->Destroy(id);
    // The menu copies its states from the side buttons, so UpdateTextureButtons has to be up to
    // date before this runs.
    const bool enabled = m_sideButtons[0]->IsEnabled();
    const int kind = slot >= 0 ? scene.GetSlotKind(slot, -1) : 0;
    const unsigned flags = slot >= 0 ? static_cast<unsigned>(scene.GetSlotFlags(slot, -1)) : 0;
    // Items that are not in the menu are passed over, which lets the same code serve popups from
    // which entries have been removed.
    auto set = [menu](int id, bool on, bool checked = false) {
        if (wxMenuItem* item = menu->FindItem(id)) {
            item->Enable(on);
            if (item->IsCheckable()) item->Check(checked);
        }
    };
    set(ID_IMAGE, enabled, kind == 1 && !IsCurrentObjectText());
    set(ID_GRADIENT, enabled, kind == 4);
    set(ID_COLOR, enabled, kind == 2);
    set(ID_RELOAD, m_sideButtons[3]->IsEnabled());
    set(ID_CLEAR, m_sideButtons[4]->IsEnabled());
    set(ID_SAVE_AS, enabled && m_imageHost.saveAs && (kind == 1 || kind == 4));
    // A side can have several marks: flags of 0x12 check Rotate 90 CW and Flip Horizontal. Sides
    // without an image file show the effects disabled.
    for (const EffectCommand& e : kEffects) set(e.command, kind == 1 && !catalogue, (flags & e.flag) != 0);
    set(ID_RESET_EFFECTS, kind == 1 && flags != 0);
}

void CDesignPage::ShowImageMenu(int x, int y, bool fromList) {
    // The menu is built afresh for each showing, so entries can be removed below without harm to
    // the next one, and it is freed when the method returns.
    std::unique_ptr<wxMenu> menu(BuildTextureMenu());
    if (!menu) return;
    // The menu button's popup leaves out what has a button of its own.
    if (!fromList)
        for (int id : {ID_IMAGE, ID_GRADIENT, ID_RELOAD, ID_CLEAR, ID_CROP})
            if (menu->FindChildItem(id)) menu->Destroy(id);
    TranslateMenu(g_Language, "Main menu", menu.get());
    TranslateMenu(g_Language, "Image menu", menu.get());
    const int style = GetImagesViewStyle();
    for (int id = ID_VIEW_DETAILS; id <= ID_VIEW_LARGE; ++id)
        if (wxMenuItem* item = menu->FindItem(id); item && item->IsCheckable())
            item->Check(id == ID_VIEW_DETAILS + style);
    UpdateImageMenu(menu.get(), false);
    // The recent images of the object's kind and the recent image folders, as in the main menu.
    const bool canChoose = m_sideButtons[0]->IsEnabled();
    const struct {
        const CHistoryList* list;
        int firstId;
    } recent[] = {{RecentImages(), res::ID_TEXTURE_RECENT_IMAGE_FIRST},
                  {m_imageHost.folders, res::ID_TEXTURE_RECENT_FOLDER_FIRST}};
    for (const auto& r : recent) {
        wxMenu* popup = nullptr;
        // A popup that was not found or a missing list leaves the entry as the menu table gave it.
        if (!menu->FindItem(r.firstId, &popup) || !popup || !r.list) continue;
        FillHistoryMenu(*r.list, popup, r.firstId, 0, 60);
        for (int k = 0; k < r.list->GetCount(); ++k) popup->Enable(r.firstId + k, canChoose);
    }
    TidySeparators(menu.get());
    // The choice is returned here and not sent as an event, so it is passed on by hand. A menu
    // closed without a choice becomes 0, which matches no command and ends in the default branch.
    const int chosen = GetPopupMenuSelectionFromUser(*menu, ScreenToClient(wxPoint(x, y)));
    OnTextureCommand(chosen == wxID_NONE ? 0 : chosen);
}

void CDesignPage::ShowRecommendedSizeDialog() {
    if (m_recommendedSizeRunner && m_recommendedSizeRunner(this)) UpdateRecommendedSizes();
}

void CDesignPage::OnTextureCommand(int id) {
    const int slot = SelectedSlot();
    if (id >= ID_VIEW_DETAILS && id <= ID_VIEW_LARGE) {
        SetImagesViewStyle(id - ID_VIEW_DETAILS);
        return;
    }
    for (const EffectCommand& e : kEffects) {
        // Crop is passed over although it is in the table, because turning it on needs a
        // rectangle. It falls through to ID_CROP below, which opens the dialog.
        if (e.command != id || e.flag == 0x1) continue;
        if (slot < 0) return;
        const bool isSet = (m_view.GetSlotFlags(slot, -1) & static_cast<int>(e.flag)) != 0;
        if (!m_view.ChangeSlotFlags(slot, -1, static_cast<int>(e.flag), isSet ? 0 : 1, 1, 1))
            XMessageBox(this, g_Language.TranslateText("Messages", "error_outofmemory", "Error: out of memory!"),
                        kProductName, MB_OK | MB_ICONERROR, &g_Language);
        UpdateEffectsColumn(slot);
        return;
    }
    // The folder ids lie directly below the image ids, so the first image id is also the upper
    // limit of the folders. Twelve ids are reserved for images; the index is checked against the
    // real list length further down.
    const bool recentFolder = id >= res::ID_TEXTURE_RECENT_FOLDER_FIRST && id < res::ID_TEXTURE_RECENT_IMAGE_FIRST;
    const bool recentImage = id >= res::ID_TEXTURE_RECENT_IMAGE_FIRST && id < res::ID_TEXTURE_RECENT_IMAGE_FIRST + 12;
    if (recentFolder || recentImage) {
        // A model side needs a row to take it.
        if (slot < 0 && !IsCurrentObjectText()) return;
        const CHistoryList* list = recentFolder ? m_imageHost.folders : RecentImages();
        const int index = id - (recentFolder ? res::ID_TEXTURE_RECENT_FOLDER_FIRST : res::ID_TEXTURE_RECENT_IMAGE_FIRST);
        if (!list || index >= list->GetCount()) return;
        std::string entry = list->GetAt(index);
        // The closing slash is what tells ChooseSideImage to open the file dialog in that folder
        // and not to load the entry as an image.
        if (recentFolder && !entry.empty() && entry.back() != '/' && entry.back() != '\\') entry += '/';
        ChooseSideImage(slot, entry);
        return;
    }
    switch (id) {
    case ID_IMAGE:
        if (slot >= 0 || IsCurrentObjectText()) ChooseSideImage(slot, std::string());
        break;
    case ID_SAVE_AS:
        SaveSideTextureAs(slot);
        break;
    case ID_RELOAD:
        ReloadSideImage();
        break;
    case ID_CLEAR:
        ClearSideTexture(slot);
        break;
    case ID_RESET_EFFECTS:
        if (slot >= 0) {
            m_view.ResetSlotCrop(slot, -1, 1, 1);
            UpdateEffectsColumn(slot);
        }
        break;
    case ID_CROP:
        ShowCropDialog(slot);
        break;
    case ID_COLOR:
        ChooseSideColor(slot);
        break;
    case ID_GRADIENT:
        EditSideGradient();
        break;
    case ID_RECOMMENDED_SIZE:
        ShowRecommendedSizeDialog();
        break;
    default:
        if (slot >= 0) UpdateEffectsColumn(slot);
        break;
    }
}

void CDesignPage::OnSideListClick() {
    const long row = m_sides->GetSelectedIndex();
    // A click beside the rows can leave none selected, and the buttons must then follow.
    if (row < 0) {
        UpdateTextureButtons();
    } else if (IsCurrentObjectText() && !m_editor->IsSelectionEmpty()) {
        // The selected letters take the texture of the clicked row.
        m_editor->ApplyTextureIndexToSelection(static_cast<int>(row));
        ApplyText(false);
    }
}

void CDesignPage::OnListSelected(wxListEvent& event) {
    event.Skip();
    UpdateTextureButtons();
}

void CDesignPage::OnListClick(wxMouseEvent& event) {
    event.Skip();
    OnSideListClick();
}

void CDesignPage::OnListDoubleClick(wxMouseEvent&) {
    const int slot = SelectedSlot();
    if (slot < 0) return;
    // Opens the editor that fits what the side holds. An empty side and an image side both lead to
    // the file dialog.
    switch (m_view.GetScene().GetSlotKind(slot, -1)) {
    case 4: EditSideGradient(); break;
    case 2: ChooseSideColor(slot); break;
    default: ChooseSideImage(slot, std::string()); break;
    }
}

// ---- side list views ---------------------------------------------------------------------------------------

void CDesignPage::SetImagesViewStyle(int style) {
    m_sides->Freeze();
    // A negative style applies the stored view again, for example after a DPI change, and doesn't
    // write the profile.
    if (style < 0) style = GetImagesViewStyle();
    else WriteProfileInt("", "Images view style", style);
    const CDpiInfo dpi = WindowDpi(this);
    if (style >= 1 && style <= 4) {
        const ViewMetrics& v = kViews[style];
        const int size = style == 1 ? MulDiv(v.picture, dpi.m_dpiX, 96) : v.picture;
        // The list control lets go of the old pictures before they are deleted, since it merely
        // refers to them.
        m_sides->SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
        delete m_images;
        m_images = new wxImageList(size, size, false, 1);
        if (style == 1) {
            wxBitmap icon;
            // A blank bitmap of the same size stands in for an icon that can't be loaded, so that
            // index 0 exists for the rows.
            if (!LoadScaledIcon(IconPath("image_48.svg"), size, size, &icon)) icon = wxBitmap(size, size, 32);
            m_images->Add(icon);
        }
        m_sides->SetImageList(m_images, wxIMAGE_LIST_NORMAL);
        m_sides->SetSingleStyle(wxLC_ICON);
        m_sides->SetSingleStyle(wxLC_REPORT, false);
        // Rows may still carry a slot number as their picture index from a thumbnail view, while
        // this list has a single picture at index 0.
        if (style == 1)
            for (long row = 0; row < m_sides->GetItemCount(); ++row) m_sides->SetItemImage(row, 0);
        else
            UpdateThumbnails(-1);
        UpdateSideList(true, 10000);
    } else {
        const bool wasDetails = m_sides->InReportView();
        m_sides->SetSingleStyle(wxLC_REPORT);
        // The other views can drop the columns, so they are put back before the rows are filled.
        if (m_sides->GetColumnCount() < 4) InsertSideColumns();
        // Rows made in another view hold only their first column: they are made anew for the details view.
        const long selected = m_sides->GetSelectedIndex();
        m_sides->DeleteAllItems();
        m_cells.clear();
        UpdateColumnWidths(true);
        UpdateSideList(false, -1);
        if (selected >= 0 && selected < m_sides->GetItemCount())
            m_sides->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        UpdateEffectsColumn(-1);
        // Coming from another view the paths stay as that view showed them, whole, until the rows are
        // filled again.
        if (style > 4 || !wasDetails) UpdateSideList(true, 10000);
    }
    m_sides->Thaw();
}

void CDesignPage::UpdateThumbnails(int slot) {
    if (GetImagesViewStyle() < 2 || !m_images) return;
    const wxSize picture = m_images->GetSize();
    const int cw = picture.x, ch = picture.y;
    if (cw <= 0 || ch <= 0) return;
    const CPellanorView& scene = m_view.GetScene();
    bool error = false;
    for (long row = 0; row < m_sides->GetItemCount(); ++row) {
        const int rowSlot = static_cast<int>(m_sides->GetItemValue(row));
        if (slot != -1 && rowSlot != slot) continue;
        CDib cell;
        // Failures are only noted here and the loop goes on with the next row. One message after
        // the loop stands for them all.
        if (!cell.Create(cw, ch, true)) {
            error = true;
            continue;
        }
        bool drawn = false;
        if (scene.GetSlotKind(rowSlot, -1) != 0) {
            CDib texture;
            RECT r{0, 0, 0, 0};
            const_cast<CPellanorView&>(scene).ReadSlotTexture(r, rowSlot, texture, -1);
            const int w = r.right - r.left, h = r.bottom - r.top;
            if (w > 0 && h > 0 && texture.IsValid()) {
                // The longer side fills the cell and the other keeps the proportions: a 400 x 200
                // texture in a cell of 80 becomes 80 x 40, placed from 20 to 60. The minimum of 1
                // keeps very thin strips visible.
                const int m = std::max(w, h);
                const int pw = std::max(1, cw * w / m), ph = std::max(1, ch * h / m);
                const RECT target{(cw - pw) / 2, (ch - ph) / 2, (cw - pw) / 2 + pw, (ch - ph) / 2 + ph};
                CDib scratch;
                scratch.Create(cw, ch, true);
                // The texture is scaled onto a fully transparent picture and then blended over
                // light grey, so transparent parts show that grey and not leftover pixels.
                scratch.Fill(0x00000000);
                texture.StretchFiltered(&scratch, target, r, 0.7, 3);
                cell.Fill(0xFFF8F8F8);
                cell.BlendWith(&scratch, 255);
                drawn = true;
            } else if (!texture.IsValid()) {
                // The side has a picture, but no copy of it could be made.
                const CTextureSlot* held = scene.GetTextureSlot(rowSlot, -1);
                const auto image = held && held->m_texture != 0 ? held->GetImage() : nullptr;
                if (image && image->IsValid()) error = true;
            }
        }
        // A side without a drawable texture shows the object's colour. The alpha bits are set so
        // that the cell is opaque.
        if (!drawn) cell.Fill(m_view.GetObjectColor(-1) | 0xFF000000u);
        for (int x = 0; x < cw; ++x) {
            cell.SetPixel(x, 0, 0x10000000);
            cell.SetPixel(x, ch - 1, 0x10000000);
        }
        // Starts at 1 and ends one row early because the first loop has already set the corners.
        for (int y = 1; y < ch - 1; ++y) {
            cell.SetPixel(0, y, 0x10000000);
            cell.SetPixel(cw - 1, y, 0x10000000);
        }
        // Each picture is kept at the index of its slot, and Replace needs an index that exists,
        // so blanks are added first. For slot 5 in a list of two pictures, four are added, at 2 to
        // 5.
        const wxBitmap bitmap = DibToBitmap(cell);
        while (m_images->GetImageCount() < rowSlot + 1) m_images->Add(wxBitmap(cw, ch, 32));
        if (rowSlot >= 0) {
            m_images->Replace(rowSlot, bitmap);
            m_sides->SetItemImage(row, rowSlot);
        }
    }
    if (error)
        XMessageBox(this, g_Language.TranslateText("Messages", "error_outofmemory", "Error: out of memory!"),
                    kProductName, MB_OK | MB_ICONERROR, &g_Language);
    if (slot != -1) m_sides->Refresh();
}

// Works both ways: with `restore` the stored widths are applied, without it the present ones are
// saved. They are stored for 96 DPI, so 120 pixels at 144 DPI are saved as 80 and fit any other
// screen.
void CDesignPage::UpdateColumnWidths(bool restore) {
    const CDpiInfo dpi = WindowDpi(this);
    const int client96 = MulDiv(m_sides->GetClientSize().x, 96, dpi.m_dpiX);
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "%d,%d,%d,%d", 80, client96 - 80, 80, 250);
    std::string stored = GetProfileString("", "Images columns width", fallback);
    if (stored.empty()) stored = fallback;  // an emptied entry counts as none
    std::vector<int> fields;
    // The condition allows `start` to equal the length, so a comma at the end still yields a last,
    // empty field. Entries with too few numbers are then filled up, the fourth with the value of
    // the third.
    for (size_t start = 0; start <= stored.size();) {
        const size_t comma = stored.find(',', start);
        fields.push_back(ReadIntText(stored.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    while (fields.size() < 4) fields.push_back(fields.size() == 3 ? fields.back() : 80);
    // The other views have no columns, so there is nothing to set and nothing worth saving.
    if (!m_sides->InReportView()) return;
    auto px = [&](int v) { return MulDiv(v, dpi.m_dpiX, 96); };
    auto to96 = [&](int v) { return MulDiv(v, 96, dpi.m_dpiX); };
    const bool text = IsCurrentObjectText();
    if (restore) {
        if (text) {
            m_sides->SetColumnWidth(0, 0);
            // The side column is hidden for text, so the texture column takes its width too: a
            // stored 80 and 320 give 400 pixels at 96 DPI.
            m_sides->SetColumnWidth(1, px(fields[0] + fields[1]));
            m_sides->SetColumnWidth(2, 0);
            m_sides->SetColumnWidth(3, px(fields.back()));
        } else if (std::count(stored.begin(), stored.end(), ',') == 2) {
            // An entry with three numbers holds no width for the recommended size. "80,300,250"
            // gives 80, 300 and 250 to side, texture and effects, and the third column gets 80.
            m_sides->SetColumnWidth(0, px(fields[0]));
            m_sides->SetColumnWidth(1, px(fields[1]));
            m_sides->SetColumnWidth(2, px(80));
            m_sides->SetColumnWidth(3, px(fields[2]));
        } else {
            for (int i = 0; i < 4; ++i) m_sides->SetColumnWidth(i, px(fields[i]));
        }
        return;
    }
    char buffer[96];
    // For text the hidden side width is taken off again, which undoes the sum made on restoring. A
    // texture column of 450 is saved as 80 and 370, so the model layout gets its own widths back.
    if (text)
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", fields[0], to96(m_sides->GetColumnWidth(1)) - fields[0],
                      fields[2], to96(m_sides->GetColumnWidth(3)));
    else
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", to96(m_sides->GetColumnWidth(0)),
                      to96(m_sides->GetColumnWidth(1)), to96(m_sides->GetColumnWidth(2)),
                      to96(m_sides->GetColumnWidth(3)));
    WriteProfileString("", "Images columns width", buffer);
}

void CDesignPage::OnColumnEndDrag(wxListEvent& event) {
    event.Skip();
    // Put off until the current event is done, so that the width read is the one the list has
    // taken over from the drag.
    CallAfter([this] { UpdateColumnWidths(false); });
}

void CDesignPage::OnColumnBeginDrag(wxListEvent& event) {
    // The hidden "Side" column of a text object stays hidden. The list's header heeds the veto only
    // here, where the drag begins; once it runs, it sizes the column whatever the handlers say.
    if (IsCurrentObjectText() && event.GetColumn() == 0) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CDesignPage::OnColumnDragging(wxListEvent& event) {
    if (IsCurrentObjectText() && event.GetColumn() == 0) {
        event.Veto();
        return;
    }
    event.Skip();
    // Paths are shortened to the column's width, so they are cut again while the drag runs. Only
    // the texture cells are rewritten.
    if (event.GetColumn() == 1) UpdateSideList(true, m_sides->GetColumnWidth(1));
}

wxString CDesignPage::GetSideTooltipThunk(void* owner, int row, int column) {
    return static_cast<CDesignPage*>(owner)->GetSideTooltip(row, column);
}

wxString CDesignPage::GetSideTooltip(int row, int column) const {
    if (row < 0 || row >= m_sides->GetItemCount()) return wxString();
    const int slot = static_cast<int>(m_sides->GetItemValue(row));
    const CPellanorView& scene = m_view.GetScene();
    const int kind = scene.GetSlotKind(slot, -1);
    if (column == 1) {
        if (kind != 1) return wxString();
        const wxString shown = wxString::FromUTF8(GetDisplayPath(FilePart(scene.GetSlotSpec(slot, -1))));
        // A tip appears just when the cell shows something other than the full path, which is the
        // case when the path was shortened.
        return shown == CellText(row, 1) ? wxString() : shown;
    }
    if (column == 0) {
        // In the details view the other columns are visible, so the first needs no tip. In the
        // icon views the tip gathers texture, image size, recommended size and effects from the
        // stored cells.
        if (GetImagesViewStyle() < 1) return wxString();
        wxString tip = CellText(row, 1);
        if (kind == 1) {
            const wxString size = wxString::Format("%d x %d", scene.GetSlotImageWidth(slot, -1),
                                                   scene.GetSlotImageHeight(slot, -1));
            if (size != "0 x 0") tip += "\n" + MessagesText("imagesize", "Size") + ": " + size;
        }
        const wxString recommended = CellText(row, 2);
        if (!recommended.empty()) tip += "\n" + MessagesText("recommendedsize", "Recommended size") + ": " + recommended;
        const wxString effects = CellText(row, 3);
        if (!effects.empty()) tip += "\n" + MessagesText("effects", "Effects") + ": " + effects;
        return tip;
    }
    return CellText(row, column);
}

// ---- background, object colour, texture sets ------------------------------------------------------------

std::string CDesignPage::GetBackgroundImageText() const {
    const std::string& path = m_view.GetBackgroundImagePath();
    if (path.empty()) return std::string();
    const SIZE size = m_view.GetBackgroundImageSize();
    // Gives text such as "a.png (800 x 600)". Without an image the result is empty, and
    // UpdateControls uses that to disable the remove button.
    return path + " (" + std::to_string(size.cx) + " x " + std::to_string(size.cy) + ")";
}

void CDesignPage::OnRadio(wxCommandEvent& event) {
    if (m_updating) return;
    const int transparent = event.GetId() == IDC_TRANSPARENT ? 1 : 0;
    m_view.SetTransparentBackground(transparent, 1);
    WriteProfileInt("", "Default background transp", transparent);
}

void CDesignPage::UpdateColorButton() {
    // For text the swatch shows the colour of the letters, so there is no automatic colour to work
    // out.
    if (IsCurrentObjectText()) return;
    const CModelType* type = CurrentType();
    const CPellanorView& scene = m_view.GetScene();
    COLORREF colour = 0xC0C0C0;
    if (type) {
        const int variation = scene.GetObjectVariation(-1);
        // The first side in this order that can be customized and has a texture lends its main
        // colour to the automatic entry. If none does, the grey set above stays.
        for (int slot : {2, 1, 0, 3, 4, 5, 6}) {
            if (!type->IsSideCustomizable(CModelType::kCurrentSet, slot, true, variation)) continue;
            if (scene.GetSlotSpec(slot, -1).empty()) continue;
            colour = ColorRefFromArgb(scene.GetSlotMainColor(slot, -1));
            break;
        }
    }
    m_colour->SetDefaultColor(colour);
}

int CDesignPage::FillVariationCombo(int typeId) {
    CModelType* type = FindModelType(typeId < 0 ? ObjectType() : typeId);
    m_variation->Freeze();
    m_variation->Clear();
    if (type) {
        const int n = static_cast<int>(type->m_textureSetNames.size());
        const std::string custom = g_Language.TranslateText("Variations", "Custom", "Custom") + " (";
        const std::string standard = g_Language.TranslateText("Variations", "Standard", "Standard") + " (";
        for (int d = 1; d <= n; ++d) {
            // Set 0 is listed last. With three sets the entries are set 1, set 2 and set 0, and
            // ApplyTextureVariation turns a position back into a set by the same rule.
            const int set = d == n ? 0 : d;
            const std::string& name = type->m_textureSetNames[set];
            std::string text = g_Language.TranslateText("Variations", name, name);
            // A name may have no translation as a whole, such as one that ends in a number in
            // brackets. Its leading word is then still replaced by the translated one.
            for (auto [from, to] : {std::pair<std::string, std::string>{"Custom (", custom}, {"Standard (", standard}}) {
                const size_t at = text.find(from);
                if (at != std::string::npos) text.replace(at, from.size(), to);
            }
            m_variation->Append(wxString::FromUTF8(text));
        }
    }
    m_variation->Thaw();
    return 1;
}

int CDesignPage::ApplyTextureVariation() {
    const int typeId = ObjectType();
    CModelType* type = FindModelType(typeId);
    const bool text = typeId == kTextType;
    int set = 0;
    if (type) {
        const int n = static_cast<int>(type->m_textureSetNames.size());
        // Turns a set into its place in the combo: with three sets, set 0 is entry 2 and set 1 is
        // entry 0. The line that computes `set` below does the reverse and takes no selection as
        // set 0.
        auto itemOf = [n](int s) { return s == 0 ? n - 1 : s - 1; };
        if (typeId != m_lastFilledType) {
            FillVariationCombo(typeId);
            if (n > 0) m_variation->SetSelection(itemOf(type->m_currentTextureSet));
        }
        const int selection = m_variation->GetSelection();
        set = selection < 0 || selection == n - 1 ? 0 : selection + 1;
        type->m_currentTextureSet = set;
        // A negative index means that the set is unknown, for instance after the user chose a
        // colour. The object's textures are then matched to a set and the combo follows; nothing
        // on the object is rewritten.
        if (m_variationIndex < 0) {
            set = std::max(0, m_view.FindMatchingTextureVariation(-1));
            type->m_currentTextureSet = set;
            if (n > 0) m_variation->SetSelection(itemOf(set));
        } else if (!(typeId == m_lastFilledType && set == m_variationIndex) && !text) {
            // Choosing a set rewrites many sides: the window takes no input meanwhile, so the current
            // object cannot change under the loop, and the whole change is one undo step.
            wxWindowDisabler disabler;
            const CPellanorView& scene = m_view.GetScene();
            const int variation = scene.GetObjectVariation(-1);
            m_view.SuspendUndo(1, 0);
            const int sides = type->GetSideCount(variation);
            // The new specs are all worked out before the first side changes, because each depends
            // on the present spec of its slot. Entries are kept by slot, so when two sides share
            // one the later side decides.
            std::vector<std::pair<int, std::string>> resolved;
            for (int i = 0; i < sides; ++i) {
                const int slot = type->GetSideSlotId(variation, i);
                std::string spec = type->ResolveSideTexture(set, i, g_DataFolder, scene.GetSlotSpec(slot, -1));
                auto it = std::find_if(resolved.begin(), resolved.end(), [slot](auto& p) { return p.first == slot; });
                if (it != resolved.end()) it->second = spec;
                else resolved.emplace_back(slot, spec);
                if (!type->IsSideCustomizable(set, i, false, variation)) m_view.ResetSlotCrop(slot, -1, 0, 0);
            }
            const std::uint32_t setColour =
                set < static_cast<int>(type->m_textureSetColors.size()) ? type->m_textureSetColors[set] : 0;
            // The set's own colour comes before the type's. When both are 0 the set asks for no
            // colour, and the colour the user had before returns.
            const std::uint32_t c = setColour ? setColour : type->m_color;
            if (c == 0) {
                if (m_userColour) {
                    m_colour->SetColor(m_userColour);
                    m_view.SetObjectColor(ArgbFromColorRef(m_userColour), -1, 0);
                }
            } else {
                // The user's colour is saved only when none is held yet. Going through several
                // coloured sets in a row therefore doesn't replace it with the colour of a set.
                if (!m_userColour) m_userColour = m_colour->GetColor();
                m_colour->SetColor(ColorRefFromArgb(c));
                m_view.SetObjectColor(c | 0xFF000000u, -1, 0);
            }
            // The main window's progress bar counts the sides; between sides the window keeps painting
            // (input stays off, see above).
            IPreviewHost& host = m_view.GetHost();
            host.SetProgressRange(0, sides);
            for (int i = 0; i < sides; ++i) {
                host.SetProgressPos(i);
                wxTheApp->Yield(true);
                const int slot = type->GetSideSlotId(variation, i);
                auto it = std::find_if(resolved.begin(), resolved.end(), [slot](auto& p) { return p.first == slot; });
                // Slots that already hold the wanted texture are left alone, which saves loading
                // the image again.
                if (it == resolved.end() || scene.GetSlotSpec(slot, -1) == it->second) continue;
                // A missing or unloadable texture leaves the slot cleared. The wanted spec is
                // emptied too, so a later side with the same slot doesn't try the file once more.
                if (it->second.empty() || !m_view.SetSideImage(slot, it->second, 0, -1, 0)) {
                    m_view.ClearSlotTexture(slot, -1, 0);
                    it->second.clear();
                }
            }
            host.SetProgressPos(0);
            const int setVariation =
                set < static_cast<int>(type->m_textureSetModels.size()) ? type->m_textureSetModels[set] : -1;
            if (setVariation >= 0) m_view.SetObjectVariation(setVariation, -1, 0);
            m_view.SuspendUndo(0, 1);
        }
    }
    UpdateSideList(false, -1);
    UpdateTextureButtons();
    UpdateEffectsColumn(-1);
    // The combo is offered only when there are at least two sets to choose from.
    SetLayout(text, type && type->m_textureSetNames.size() >= 2);
    // These two values let the next call see that nothing has changed and skip rewriting the
    // sides, which matters because each UpdateControls runs through here.
    m_lastFilledType = typeId;
    m_variationIndex = set;
    return set;
}

void CDesignPage::RefreshTextureVariation() {
    ApplyTextureVariation();
    m_sides->Refresh();
    m_sides->Update();
}

void CDesignPage::OnVariation(wxCommandEvent&) {
    const int before = m_view.GetObjectVariation(-1);
    RefreshTextureVariation();
    const int after = m_view.GetObjectVariation(-1);
    // A different model variation changes the object's shape, so the stronger render with the
    // shadow is asked for; new textures alone need just a repaint.
    m_view.RequestRender(before != after ? 1 : 0);
    if (before == after || !GetParent()) return;
    // Another model variation has other sizes: the Transformation and Model pages show them.
    for (wxWindow* sibling : GetParent()->GetChildren())
        if (dynamic_cast<CTransformationPage*>(sibling) || dynamic_cast<CCameraPage*>(sibling))
            static_cast<CSidePage*>(sibling)->UpdateControls(1);
}

// ---- buttons ------------------------------------------------------------------------------------------------

void CDesignPage::OnButton(wxCommandEvent& event) {
    if (m_updating) return;
    switch (event.GetId()) {
    case IDC_APPLY:
        ApplyText(true);
        break;
    case IDC_ALIGN_LEFT:
    case IDC_ALIGN_CENTER:
    case IDC_ALIGN_RIGHT:
        OnAlignment(event.GetId() - IDC_ALIGN_LEFT);
        break;
    case IDC_BOLD:
        WarnIfNoTextSelected();
        m_editor->SetSelectionBold(m_bold->GetValue() ? 1 : 0);
        ApplyText(true);
        break;
    case IDC_ITALIC:
        WarnIfNoTextSelected();
        m_editor->SetSelectionItalic(m_italic->GetValue() ? 1 : 0);
        ApplyText(true);
        break;
    case IDC_BACKGROUND_COLOR:
        m_view.SetBackgroundColor(ArgbFromColorRef(m_backgroundColour->GetColor()), 1);
        // The colour is read back from the view, so the stored default is the value the view holds
        // in its own format.
        WriteProfileInt("", "Default background color", static_cast<int>(m_view.GetBackgroundColor()));
        if (IsCurrentObjectText()) {
            m_editor->SetBackgroundColour(wxColour(m_backgroundColour->GetColor()));
            m_editor->Refresh();
        }
        break;
    case IDC_BACKGROUND_BROWSE: {
        // A cancelled dialog and an image that the view refuses both leave the background and the
        // field as they were.
        const std::string file = AskImageFile(m_view.GetBackgroundImagePath(), std::string());
        if (!file.empty() && m_view.SetBackgroundImage(file, 1)) {
            m_backgroundImage->ChangeValue(wxString::FromUTF8(GetBackgroundImageText()));
            m_backgroundImage->SetInsertionPointEnd();
            m_backgroundRemove->Enable();
        }
        break;
    }
    case IDC_BACKGROUND_REMOVE:
        m_view.SetBackgroundImage(std::string(), 1);
        m_backgroundImage->ChangeValue(wxString());
        m_backgroundRemove->Disable();
        break;
    case IDC_COLOR:
        if (IsCurrentObjectText()) {
            WarnIfNoTextSelected();
            // The swatch colours the selected letters of a text object, while for a model it sets
            // the colour of the whole object further down.
            m_editor->SetSelectionColor(m_colour->GetColor());
            ApplyText(false);
        } else if (ObjectType() == C3DObject::kImportedModelType) {
            // An imported model is drawn with its own materials: a colour would change nothing but the
            // project's modified mark. The swatch goes back to the object's colour.
            m_colour->SetColor(ColorRefFromArgb(m_view.GetObjectColor(-1)));
            XMessageBox(this,
                        g_Language.TranslateText("Messages", "modelnocolour",
                                                 "An imported model shows its own materials, not the object colour."),
                        kProductName, MB_OK | MB_ICONINFORMATION, &g_Language);
        } else {
            m_userColour = m_colour->GetColor();
            m_view.SetObjectColor(ArgbFromColorRef(m_userColour), -1, 1);
            // Marks the set as unknown before the refresh, so that ApplyTextureVariation looks for
            // a matching set. With the old index it could apply a set again and put that set's
            // colour over the one just chosen.
            m_variationIndex = -1;
            RefreshTextureVariation();
        }
        break;
    case IDC_SIDE_IMAGE: {
        const int slot = SelectedSlot();
        if (slot >= 0 || IsCurrentObjectText()) ChooseSideImage(slot, std::string());
        break;
    }
    case IDC_SIDE_GRADIENT:
        EditSideGradient();
        break;
    case IDC_SIDE_CROP:
        ShowCropDialog(SelectedSlot());
        break;
    case IDC_SIDE_RELOAD:
        ReloadSideImage();
        break;
    case IDC_SIDE_CLEAR:
        ClearSideTexture(SelectedSlot());
        break;
    case IDC_SIDE_MENU: {
        // The menu opens at the button's lower left corner, in the screen coordinates that
        // ShowImageMenu expects.
        const wxRect r = m_sideButtons[5]->GetScreenRect();
        ShowImageMenu(r.GetLeft(), r.GetBottom(), false);
        break;
    }
    default:
        event.Skip();
    }
}

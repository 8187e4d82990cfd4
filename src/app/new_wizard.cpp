/*
 * Runs the three steps that start a project from a template: template, texture, settings.
 * CNewWizard owns the frame and a book whose page order equals the step numbers. CTemplWiz1 serves
 * the first two steps, either with a template strip or with pictures read from a folder, and
 * COtherWiz1 holds the choices. Nothing reaches the project until Finish, which reads the pages,
 * keeps the current text, loads the template over the scene and puts the text back.
 */
#include "app/new_wizard.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/radiobut.h>
#include <wx/simplebook.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/logic/main_window_rules.h"
#include "app/logic/scene_fit.h"
#include "app/pellanor_dlg.h"
#include "controls/button_ex.h"
#include "controls/colour_picker_xp.h"
#include "controls/dib_bitmap.h"
#include "controls/dpi_support.h"
#include "controls/logic/design_fields.h"
#include "controls/model_load_progress.h"
#include "controls/thumbnail_grid.h"
#include "controls/window_translation.h"
#include "controls/xgroup_box.h"
#include "pages/page_support.h"
#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "foundation/data_folder.h"
#include "foundation/language.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"

namespace {

constexpr const char* kSection = "New project";
constexpr const char* kOtherSection = "Wizard1 other page";
constexpr const char* kCaption = "Lumivex";
constexpr int kTextType = new_wizard::kTemplateType;

std::string MessagesText(const std::string& key, const std::string& english) {
    return g_Language.TranslateText("Messages", key, english);
}

// Takes positions and sizes in 96 DPI units and returns pixels; horizontal and vertical values
// scale separately.
wxRect Scaled(wxWindow* window, int x, int y, int w, int h) {
    return wxRect(ScaleX(window, x), ScaleY(window, y), ScaleX(window, w), ScaleY(window, h));
}

// The "Do not change" picture: white with a one-pixel grey frame and both diagonals.
wxBitmap DoNotChangePicture(int size) {
    CDib dib;
    dib.Create(size, size, true);
    dib.Fill(0xFFFFFFFFu);
    const std::uint32_t grey = 0xFFBEBEBEu;
    // One loop is enough because the picture is square: each pass sets one pixel on each of the
    // four edges and both diagonals.
    for (int i = 0; i < size; ++i) {
        dib.SetPixelCopy(i, 0, grey);
        dib.SetPixelCopy(i, size - 1, grey);
        dib.SetPixelCopy(0, i, grey);
        dib.SetPixelCopy(size - 1, i, grey);
        dib.SetPixelCopy(i, i, grey);
        dib.SetPixelCopy(size - 1 - i, i, grey);
    }
    return DibToBitmap(dib);
}

// The text object whose text the Design editor shows: the current object when it is one, else the
// first text object of the scene; null when there is none.
const C3DObject* TextObject(const CPellanorView& scene) {
    const C3DObject* current = scene.Get3DO(-1);
    if (current && current->m_type == kTextType) return current;
    for (int i = 0; i < scene.GetObjectCount(); ++i)
        if (scene.Get3DO(i)->m_type == kTextType) return scene.Get3DO(i);
    return nullptr;
}

// Compares addresses, so the pointer must come from the scene as it is now. Null or a foreign
// object gives -1.
int ObjectIndexOf(const CPellanorView& scene, const C3DObject* object) {
    for (int i = 0; i < scene.GetObjectCount(); ++i)
        if (scene.Get3DO(i) == object) return i;
    return -1;
}

}  // namespace

// ---- template and texture pages ------------------------------------------------------------------

CTemplWiz1::CTemplWiz1(wxWindow* parent, CNewWizard& wizard, CStaticGLView& view, std::string folder)
    : CResizablePage(kTemplateId, parent), m_wizard(wizard), m_view(view), m_folder(std::move(folder)),
      m_timer(this, kTimerId) {
    // The grid has to exist before OnInitDialog at the end of this constructor, which anchors it
    // and, for a folder, fills in the first entry.
    m_list = new CThumbnailGrid(this, IDC_LIST, wxPoint(0, 0), GetParent()->GetClientSize());
    SetClientSize(GetParent()->GetClientSize());
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CTemplWiz1::OnActivated, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimerTick(); }, kTimerId);
    OnInitDialog();
}

CTemplWiz1::~CTemplWiz1() {
    // Stopped before the walker goes, so that no tick can run on a half-destroyed page.
    m_timer.Stop();
    m_walker.reset();
}

bool CTemplWiz1::OnInitDialog() {
    CResizablePage::OnInitDialog();
    ShowSizeGrip(false);
    AddAnchor(m_list, TOP_LEFT, BOTTOM_RIGHT);
    if (IsFolderMode()) {
        // The pictures grow with the DPI, as the templates' do, so that their names fit under them.
        m_thumbSize = ScaleX(this, kThumbSize);
        m_images = new wxImageList(m_thumbSize, m_thumbSize, false, 1);
        // The list control takes ownership of the image list; m_images is only a borrowed pointer
        // for adding pictures later.
        m_list->AssignImageList(m_images, wxIMAGE_LIST_NORMAL);
        AddDoNotChange();
        // Each tick handles one file, so a large folder fills gradually and the wizard stays
        // usable meanwhile.
        m_timer.Start(kTimerMs);
    }
    UpdateIconSpacing();
    return true;
}

void CTemplWiz1::AddDoNotChange() {
    m_images->Add(DoNotChangePicture(m_thumbSize));
    // The empty name at index 0 keeps the names in step with the list items, and GetSelectedPath
    // returns it as "no texture".
    m_fileNames.assign(1, std::string());
    m_list->InsertItem(0, wxString::FromUTF8(MessagesText("donotchange", "Do not change")), 0);
}

// Runs at creation and again from RecreateDpiResources, since the pitch depends on the DPI.
void CTemplWiz1::UpdateIconSpacing() {
    // The spacing is the pitch of the grid's cells: the caption takes the cell's width less its margins;
    // file names may take two lines.
    m_spacing = new_wizard::IconSpacing(IsFolderMode(), WindowDpi(this).m_dpiX, WindowDpi(this).m_dpiY);
    m_list->SetCaptionRoom(m_spacing.cx - ScaleX(this, 10), IsFolderMode() ? 2 : 1);
}

void CTemplWiz1::OnShowPage() {
    // The strip is loaded once. Returning to the step therefore keeps the list and its selection;
    // after a failed load the members are unchanged and the next visit tries again.
    if (IsFolderMode() || (m_loadedType == kTextType && m_loadedVariation == 0)) return;
    CDib strip;
    int cell = 0, fallback = -1;
    bool loaded = false;
    // The strip comes from the registered text type when there is one, else from the images stored
    // under "text".
    if (const CModelType* text = FindModelType(kTextType))
        loaded = text->GetTemplateImageStrip(0, strip, cell, fallback);
    else
        loaded = LoadTemplateImages("text", strip, cell, fallback);
    if (!loaded || cell <= 0) {
        ShowMessage("Error: Can't load templates image list.", MB_OK | MB_ICONERROR, kCaption);
        return;
    }
    const wxBitmap all = DibToBitmap(strip);
    // The thumbnails grow with the DPI as the rest of the wizard does, so that five still fill a row.
    const int size = ScaleX(this, cell);
    auto* images = new wxImageList(size, size, false, std::max(1, strip.GetWidth() / cell));
    // Walks the strip cell by cell and ignores an incomplete cell at the end. A strip 1250 wide
    // with cells of 120 gives ten thumbnails. It must be at least one cell high.
    for (int x = 0; x + cell <= strip.GetWidth(); x += cell) {
        const wxBitmap thumb = all.GetSubBitmap(wxRect(x, 0, cell, cell));
        if (size == cell) images->Add(thumb);
        else images->Add(wxBitmap(thumb.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_HIGH)));
    }
    m_loadedType = kTextType;
    m_loadedVariation = 0;
    // The items go before the images they refer to: assigning the new list frees the one the
    // control owned.
    m_list->DeleteAllItems();
    m_list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    m_images = images;
    // The captions count from one, but item, image and template index are the same number, which
    // Finish passes to TemplateSuffix.
    for (int i = 0; i < images->GetImageCount(); ++i) m_list->InsertItem(i, wxString::Format("%d", i + 1), i);
}

int CTemplWiz1::GetSelectedIndex() const {
    const long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // No selection counts as the first item: the first template, or "Do not change" among the
    // textures.
    return item < 0 ? 0 : static_cast<int>(item);
}

std::string CTemplWiz1::GetSelectedPath() const {
    const int i = GetSelectedIndex();
    // The template page never fills m_fileNames, so the bounds test makes it answer with an empty
    // path too.
    if (i >= static_cast<int>(m_fileNames.size()) || m_fileNames[i].empty()) return std::string();
    return m_folder + m_fileNames[i];
}

// Reads one picture of the textures folder per tick and appends its thumbnail. The walker is
// created on the first tick and dropped at the end of the folder, which also stops the timer.
void CTemplWiz1::OnTimerTick() {
    if (!IsFolderMode()) return;
    if (!m_walker) {
        // More than the "Do not change" entry means the folder was already read; walking it again
        // would list every picture twice.
        if (m_fileNames.size() > 1) {
            m_timer.Stop();
            return;
        }
        m_walker = std::make_unique<new_wizard::CTextureFolderWalker>(m_folder);
    }
    std::string name;
    if (!m_walker->Next(name)) {
        m_walker.reset();
        m_timer.Stop();
        return;
    }
    CDib picture;
    // A file that cannot be read as a picture is passed over, and the next tick goes on with the
    // following one.
    if (picture.Load(m_folder + name, true) == 0 || !picture.IsValid()) return;
    CDib thumb;
    const RECT square{0, 0, m_thumbSize, m_thumbSize};
    if (!thumb.Create(m_thumbSize, m_thumbSize, true)) return;
    picture.StretchFiltered(&thumb, square, RECT{0, 0, 0, 0}, 0.7, 3);
    CDib result;
    if (!result.Create(m_thumbSize, m_thumbSize, true)) return;
    // Transparent pictures show over the colour of the selected object.
    result.Fill(0xFF000000u | (m_view.GetObjectColor(-1) & 0xFFFFFFu));
    result.BlendWith(&thumb, 255);
    // The thumbnail was blended over a solid colour, so the result is made fully opaque.
    result.SetAlpha(255);
    const int image = m_images->Add(DibToBitmap(result));
    // Checked before the name is stored: a name without a list item would shift every later
    // selection to the wrong file.
    if (image < 0) return;
    m_fileNames.push_back(name);
    m_list->Freeze();
    m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(name), image);
    m_list->Thaw();
}

// Activating a thumbnail both chooses it and moves to the next step.
void CTemplWiz1::OnActivated(wxListEvent& /*event*/) { m_wizard.NextOrFinish(); }

// ---- settings page ----------------------------------------------------------------------------------

COtherWiz1::COtherWiz1(wxWindow* parent, std::function<std::string()> chooseImage,
                       std::function<wxBitmap(const std::string&, int, int)> makeIcon)
    : CResizablePage(kTemplateId, parent), m_chooseImage(std::move(chooseImage)), m_makeIcon(std::move(makeIcon)) {
    const wxSize area = GetParent()->GetClientSize();
    SetClientSize(area);
    // Turns the pixel width back into 96 DPI units, because Scaled multiplies again. At 144 DPI a
    // page 1104 pixels wide gives 736. The minimum of 420 keeps the columns usable on a narrow
    // page.
    const int w = std::max(area.x * 96 / std::max(1, WindowDpi(this).m_dpiX), 420);
    // Two columns with a gap of 8 between them: a width of 736 gives columns of 364, the second
    // starting at 372.
    const int half = (w - 8) / 2;
    auto group = [this](int slot, int id, const char* text, int x, int y, int width, int height) {
        const wxRect r = Scaled(this, x, y, width, height);
        m_groups[slot] = new CXGroupBox(this, id, text, r.GetPosition(), r.GetSize());
    };
    auto radio = [this](int id, const char* text, int x, int y, int width, bool first) {
        const wxRect r = Scaled(this, x, y, width, 22);
        // The group style opens a new set of exclusive buttons, and the radio buttons created
        // after it join that set. The creation order below therefore decides which buttons exclude
        // each other.
        new wxRadioButton(this, id, text, r.GetPosition(), r.GetSize(), first ? wxRB_GROUP : 0);
    };
    group(0, IDC_LIGHT_GROUP, "Light", 0, 0, w, 70);
    radio(IDC_LIGHT_KEEP, "Keep current lighting settings unchanged", 12, 20, w - 24, true);
    radio(IDC_LIGHT_LOAD, "Load lighting settings from template", 12, 42, w - 24, false);
    group(1, IDC_SHADOW_GROUP, "Shadow", 0, 78, half, 94);
    radio(IDC_SHADOW_KEEP, "Keep current settings unchanged", 12, 98, half - 24, true);
    radio(IDC_SHADOW_LOAD, "Load settings from template", 12, 120, half - 24, false);
    radio(IDC_SHADOW_OFF, "Disable", 12, 142, half - 24, false);
    group(2, IDC_REFLECTION_GROUP, "Reflection", w - half, 78, half, 94);
    radio(IDC_REFLECTION_KEEP, "Keep current settings unchanged", w - half + 12, 98, half - 24, true);
    radio(IDC_REFLECTION_LOAD, "Load settings from template", w - half + 12, 120, half - 24, false);
    radio(IDC_REFLECTION_OFF, "Disable", w - half + 12, 142, half - 24, false);
    group(3, IDC_BACKGROUND_GROUP, "Background", 0, 180, w, 80);
    radio(IDC_TRANSPARENT, "Transparent", 12, 200, 150, true);
    radio(IDC_COLOURED, "Color", 12, 228, 80, false);
    const wxRect colour = Scaled(this, 96, 226, 56, 26);
    m_colour = new CColourPickerXP(this, IDC_COLOUR, colour.GetPosition(), colour.GetSize());
    const wxRect caption = Scaled(this, 176, 231, 56, 20);
    new wxStaticText(this, IDC_IMAGE_CAPTION, "Image", caption.GetPosition(), caption.GetSize(), wxALIGN_RIGHT);
    const wxRect field = Scaled(this, 238, 227, w - 238 - 80, 24);
    m_image = new wxTextCtrl(this, IDC_IMAGE, "", field.GetPosition(), field.GetSize(), wxTE_READONLY);
    const wxRect browse = Scaled(this, w - 74, 226, 28, 26);
    m_browse = new CButtonEx(this, IDC_BROWSE, "", browse.GetPosition(), browse.GetSize());
    const wxRect clear = Scaled(this, w - 42, 226, 28, 26);
    m_clear = new CButtonEx(this, IDC_CLEAR, "", clear.GetPosition(), clear.GetSize());
    m_clear->Disable();
    const wxRect tipIcon = Scaled(this, 0, 272, 32, 32);
    m_tipIcon = new wxStaticBitmap(this, IDC_TIP_ICON, wxNullBitmap, tipIcon.GetPosition(), tipIcon.GetSize());
    const wxRect tip = Scaled(this, 42, 272, w - 42, 36);
    new wxStaticText(this, IDC_TIP,
                     "Later you can change shadow and reflection parameters in the \"Shadow\" and \"Reflection\" "
                     "tabs of the main window.",
                     tip.GetPosition(), tip.GetSize(), wxST_NO_AUTORESIZE);

    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
    m_clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Clear(); });
    // Comes last because it looks the controls up by id to anchor and translate them.
    OnInitDialog();
}

COtherWiz1::~COtherWiz1() = default;

bool COtherWiz1::OnInitDialog() {
    CResizablePage::OnInitDialog();
    ShowSizeGrip(false);
    UpdateIcons();
    for (int id : {IDC_LIGHT_GROUP, IDC_LIGHT_KEEP, IDC_LIGHT_LOAD, IDC_BACKGROUND_GROUP})
        AddAnchor(FindWindow(id), TOP_LEFT, TOP_RIGHT);
    // Shadow ends and Reflection begins at half the width, so the two groups share any extra room
    // evenly.
    for (int id : {IDC_SHADOW_GROUP, IDC_SHADOW_KEEP, IDC_SHADOW_LOAD, IDC_SHADOW_OFF})
        AddAnchor(FindWindow(id), TOP_LEFT, ANCHOR(50, 0));
    for (int id : {IDC_REFLECTION_GROUP, IDC_REFLECTION_KEEP, IDC_REFLECTION_LOAD, IDC_REFLECTION_OFF})
        AddAnchor(FindWindow(id), ANCHOR(50, 0), TOP_RIGHT);
    AddAnchor(m_tipIcon, BOTTOM_LEFT);
    AddAnchor(FindWindow(IDC_TIP), BOTTOM_LEFT, BOTTOM_RIGHT);
    // Two sections serve this page; the wizard's own is applied second.
    TranslateDialog(g_Language, "Design", this);
    TranslateDialog(g_Language, kOtherSection, this);
    SetDialogHints(g_Language, kOtherSection, this);
    m_colour->SetDefaultText(wxString());
    m_clear->Enable(!m_imagePath.empty());
    return true;
}

void COtherWiz1::UpdateIcons() {
    // Without an icon maker the buttons stay without pictures. An icon that cannot be made leaves
    // the previous one in place.
    if (!m_makeIcon) return;
    const wxBitmap browse = m_makeIcon("BROWSE_24", ScaleX(this, 16), ScaleY(this, 16));
    const wxBitmap clear = m_makeIcon("DELETE_24", ScaleX(this, 16), ScaleY(this, 16));
    const wxBitmap tip = m_makeIcon("TIP_32", ScaleX(this, 32), ScaleY(this, 32));
    if (browse.IsOk()) m_browse->SetIcon(browse);
    if (clear.IsOk()) m_clear->SetIcon(clear);
    if (tip.IsOk()) m_tipIcon->SetBitmap(tip);
    m_colour->RefreshThemeMetrics();
}

// Null when the id is missing or belongs to another kind of control, so callers must test the
// result.
wxRadioButton* COtherWiz1::Radio(int id) const { return dynamic_cast<wxRadioButton*>(FindWindow(id)); }

// With save true the controls are read into the members, with false the members are shown in the
// controls. The colour is not part of this; it is read and set on its button directly.
void COtherWiz1::UpdateData(bool save) {
    struct SGroup {
        int* value;
        std::vector<int> ids;
    };
    // A button's position in its list is the stored value: 0 keeps, 1 loads, 2 disables. Finish
    // tests for 2 and the choices are saved as defaults, so reordering the ids would change what
    // they mean.
    const SGroup groups[] = {
        {&m_choices.light, {IDC_LIGHT_KEEP, IDC_LIGHT_LOAD}},
        {&m_choices.shadow, {IDC_SHADOW_KEEP, IDC_SHADOW_LOAD, IDC_SHADOW_OFF}},
        {&m_choices.reflection, {IDC_REFLECTION_KEEP, IDC_REFLECTION_LOAD, IDC_REFLECTION_OFF}},
        {&m_background, {IDC_TRANSPARENT, IDC_COLOURED}},
    };
    for (const SGroup& g : groups) {
        for (std::size_t i = 0; i < g.ids.size(); ++i) {
            wxRadioButton* button = Radio(g.ids[i]);
            if (!button) continue;
            // A group in which no button is set keeps its earlier value.
            if (save && button->GetValue()) *g.value = static_cast<int>(i);
            if (!save) button->SetValue(*g.value == static_cast<int>(i));
        }
    }
    if (save) {
        m_imagePath = m_image->GetValue().utf8_string();
    } else {
        // ChangeValue sets the text without sending a change event.
        m_image->ChangeValue(wxString::FromUTF8(m_imagePath));
        m_clear->Enable(!m_imagePath.empty());
    }
}

void COtherWiz1::Browse() {
    UpdateData(true);
    if (!m_chooseImage) return;
    const std::string path = m_chooseImage();
    // An empty path means that nothing was chosen, and the image set before stays.
    if (path.empty()) return;
    m_imagePath = path;
    m_image->ChangeValue(wxString::FromUTF8(path));
    // Scrolls a long path to its end, where the file name is.
    m_image->SetInsertionPointEnd();
    m_clear->Enable();
}

void COtherWiz1::Clear() {
    // Reads the controls first; otherwise the refresh two lines down would put back older radio
    // choices and lose what the user just clicked.
    UpdateData(true);
    m_imagePath.clear();
    UpdateData(false);
    m_clear->Disable();
}

// ---- the wizard -------------------------------------------------------------------------------------

CNewWizard::CNewWizard(CPellanorDlg& owner)
    : CResizableDialog(kTemplateId, &owner, "New Project Wizard"), m_owner(owner), m_view(owner.GetPreview()) {
    // OnInitDialog translates and anchors the frame's controls, so they have to be created first.
    CreateControls();
    OnInitDialog();
}

CNewWizard::~CNewWizard() = default;

void CNewWizard::CreateControls() {
    // Room for two rows of five template thumbnails.
    const int w = 760, h = 500;
    SetClientSize(ScaleX(this, w), ScaleY(this, h));
    const wxRect header = Scaled(this, 0, 0, w, 64);
    m_header = new wxPanel(this, IDC_HEADER, header.GetPosition(), header.GetSize());
    // Both colours are fixed, so the header stays black on white under a dark desktop theme too.
    m_header->SetBackgroundColour(*wxWHITE);
    m_header->SetForegroundColour(*wxBLACK);
    const wxRect title = Scaled(this, 16, 12, w - 100, 22);
    m_title = new wxStaticText(m_header, IDC_TITLE, "", title.GetPosition(), title.GetSize(), wxST_NO_AUTORESIZE);
    const wxRect description = Scaled(this, 28, 36, w - 112, 22);
    m_description =
        new wxStaticText(m_header, IDC_DESCRIPTION, "", description.GetPosition(), description.GetSize(),
                         wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    const wxRect icon = Scaled(this, w - 60, 8, 48, 48);
    m_icon = new wxStaticBitmap(m_header, IDC_ICON, wxNullBitmap, icon.GetPosition(), icon.GetSize());
    const wxRect line = Scaled(this, 0, 64, w, 1);
    new wxStaticLine(this, wxID_ANY, line.GetPosition(), wxSize(line.width, 1));

    const wxRect area = Scaled(this, 12, 76, w - 24, h - 76 - 60);
    m_book = new wxSimplebook(this, IDC_PAGE_AREA, area.GetPosition(), area.GetSize());
    const wxRect bottom = Scaled(this, 12, h - 52, w - 24, 1);
    new wxStaticLine(this, IDC_SEPARATOR, bottom.GetPosition(), wxSize(bottom.width, 1));
    // The buttons are placed from the right edge: Cancel at 656, Next at 554 after a gap of 10,
    // and Back at 462 directly against Next.
    const wxRect cancel = Scaled(this, w - 12 - 92, h - 40, 92, 30);
    const wxRect next = Scaled(this, w - 12 - 92 - 10 - 92, h - 40, 92, 30);
    const wxRect back = Scaled(this, w - 12 - 92 - 10 - 92 - 92, h - 40, 92, 30);
    m_back = new wxButton(this, IDC_BACK, "< Back", back.GetPosition(), back.GetSize());
    m_next = new wxButton(this, IDC_NEXT, "Next >", next.GetPosition(), next.GetSize());
    new wxButton(this, IDC_CANCEL, "Cancel", cancel.GetPosition(), cancel.GetSize());
    m_back->Disable();
    m_next->SetDefault();
    SetAffirmativeId(IDC_NEXT);
    // Escape acts as Cancel.
    SetEscapeId(IDC_CANCEL);

    // Enter anywhere in the wizard is Next (Finish on the last step), as the default button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // With Next disabled or a modifier held, the key goes on to the focused control. When it
        // is handled, the return without Skip keeps the default button from acting on the same key
        // and advancing a second time.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() && m_next->IsEnabled()) {
            NextOrFinish();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextOrFinish(); }, IDC_NEXT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Back(); }, IDC_BACK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IDC_CANCEL);
}

bool CNewWizard::OnInitDialog() {
    CResizableDialog::OnInitDialog();
    if (m_owner.GetIcons().IsOk()) SetIcons(m_owner.GetIcons());
    // The pages do not exist yet at this point; the settings page translates itself when it is
    // created.
    TranslateDialog(g_Language, kSection, this);
    // This first call finds no pages, which is why the function tests each page pointer.
    RecreateDpiResources();

    AddAnchor(m_header, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_icon, TOP_RIGHT);
    AddAnchor(m_title, TOP_LEFT, TOP_RIGHT);
    AddAnchor(m_description, TOP_LEFT, TOP_RIGHT);
    // Of the two lines directly in the dialog, the separator above the buttons follows the bottom
    // edge and the one under the header stays at the top.
    for (wxWindow* child : GetChildren())
        if (dynamic_cast<wxStaticLine*>(child)) AddAnchor(child, child->GetId() == IDC_SEPARATOR ? BOTTOM_LEFT : TOP_LEFT,
                                                          child->GetId() == IDC_SEPARATOR ? BOTTOM_RIGHT : TOP_RIGHT);
    for (int id : {IDC_BACK, IDC_NEXT, IDC_CANCEL}) AddAnchor(FindWindow(id), BOTTOM_RIGHT);
    AddAnchor(m_book, TOP_LEFT, BOTTOM_RIGHT);

    // The texture page walks the textures folder from its creation on; the other pages fill when shown.
    m_texturePage = new CTemplWiz1(m_book, *this, m_view, g_TexturesFolder);
    m_templatePage = new CTemplWiz1(m_book, *this, m_view, std::string());
    m_settingsPage = new COtherWiz1(
        m_book,
        // Browsing starts from the scene's current background picture.
        [this] {
            const std::string path = m_view.GetBackgroundImagePath();
            const std::size_t slash = path.find_last_of("/\\");
            // The folder keeps its final slash. A path without any slash is passed as a bare file
            // name with an empty folder.
            return slash == std::string::npos ? m_owner.ChooseImageFile(path, std::string())
                                              : m_owner.ChooseImageFile(path.substr(slash + 1), path.substr(0, slash + 1));
        },
        [this](const std::string& name, int width, int height) { return m_owner.CreateSvgIcon(name, width, height); });
    // The order added here must match the step numbers, because SwitchPage uses the step as the
    // book index.
    m_book->AddPage(m_templatePage, wxString());
    m_book->AddPage(m_texturePage, wxString());
    m_book->AddPage(m_settingsPage, wxString());
    // All pages start disabled and SwitchPage enables the current one, so controls on a hidden
    // page cannot take the focus.
    for (wxWindow* page : {static_cast<wxWindow*>(m_templatePage), static_cast<wxWindow*>(m_texturePage),
                           static_cast<wxWindow*>(m_settingsPage)})
        page->Disable();

    COtherWiz1& settings = *m_settingsPage;
    settings.GetColourButton()->SetColor(ColorRefFromArgb(m_view.GetBackgroundColor()));
    settings.m_background = m_view.IsBackgroundTransparent() ? 0 : 1;
    // The choices come from the saved defaults, while background colour and transparency start
    // from the open scene. UpdateData must follow, since it copies these members into the radio
    // buttons.
    settings.m_choices = new_wizard::LoadDefaultChoices();
    settings.UpdateData(false);

    SwitchPage(0);
    EnablePlacementSave("", "New project wizard position");
    return true;
}

void CNewWizard::RecreateDpiResources() {
    const wxBitmap icon = m_owner.CreateSvgIcon("I_WIZARD", ScaleX(this, 48), ScaleY(this, 48), 0.3, 1.0);
    if (icon.IsOk()) m_icon->SetBitmap(icon);
    wxFont bold = GetFont().Bold();
    // Derived from the dialog's font each time and not from the title's, so repeated calls do not
    // make the title grow.
    bold.SetFractionalPointSize(GetFont().GetFractionalPointSize() + 2);
    m_title->SetFont(bold);
    if (m_settingsPage) m_settingsPage->UpdateIcons();
    if (m_templatePage) m_templatePage->UpdateIconSpacing();
    if (m_texturePage) m_texturePage->UpdateIconSpacing();
}

std::string CNewWizard::HeaderText(const char* key, int number, const char* english) const {
    // The number is appended to the key, so "title1_" with 2 looks up "title1_2"; the English text
    // is the default.
    return g_Language.TranslateText(kSection, key + std::to_string(number), english);
}

// Makes a step current: disables the page being left, shows the new one, then sets the header
// texts and buttons for it. Every move between steps comes through here.
void CNewWizard::SwitchPage(int step) {
    // A number that is no step changes nothing, so callers can pass the neighbour of the current
    // step without testing it.
    if (!new_wizard::IsStep(step)) return;
    CTemplWiz1* pages[] = {m_templatePage, m_texturePage};
    wxWindow* page = step < 2 ? static_cast<wxWindow*>(pages[step]) : m_settingsPage;
    // On the first call no step is current yet, and there is no page to disable.
    if (m_step >= 0 && m_step != step) m_book->GetPage(static_cast<size_t>(m_step))->Disable();
    // Must come before the focus is set below, as a disabled window cannot take it.
    page->Enable();
    m_book->ChangeSelection(static_cast<size_t>(step));
    m_step = step;
    if (step == 0) m_templatePage->OnShowPage();
    page->SetFocus();
    // On the picture steps the focus goes on to the list, so the keyboard can choose at once.
    if (step < 2) pages[step]->GetList()->SetFocus();

    static const char* const kTitles[] = {"Choose a template", "Choose a texture", "Settings"};
    static const char* const kDescriptions[] = {
        "Pick the style of the new project. The text you typed is kept.",
        "Give the whole text a picture as its texture, or leave the text as it is.",
        "Choose what the template changes, and the background of the new project."};
    const int number = new_wizard::TitleNumber(step);
    m_title->SetLabel(wxString::FromUTF8(HeaderText("title1_", number, kTitles[step])));
    m_description->SetLabel(wxString::FromUTF8(HeaderText("title2_", number, kDescriptions[step])));
    m_next->SetLabel(wxString::FromUTF8(MessagesText(new_wizard::OkButtonKey(step), new_wizard::OkButtonDefault(step))));
    // A step's text may be longer than the button was made (a translation): the button grows to the left
    // and Back gives way; a shorter text brings both back.
    const int grew = FitButtonToTexts(*this, m_next, {m_next->GetLabel()}, true);
    if (grew != 0) {
        // A positive growth of Next moves Back to the left by the same amount, a negative one
        // moves it right again.
        m_back->Move(m_back->GetPosition().x - grew, m_back->GetPosition().y);
        UpdateAnchor(m_back);
    }
    m_back->Enable(new_wizard::IsBackEnabled(step));
}

void CNewWizard::Back() { SwitchPage(m_step - 1); }

void CNewWizard::NextOrFinish() {
    if (m_step < 2) {
        SwitchPage(m_step + 1);
        return;
    }
    // A failed load keeps the wizard open with all choices intact, so the user can try another
    // template or cancel.
    if (Finish()) EndModal(wxID_OK);
}

// Applies the wizard to the open project and returns false when the template cannot be loaded.
// Whatever must survive the load is read before it, and every setting that overrides the template
// is made after it. Undo stays suspended throughout, so the single changes are not recorded one by
// one.
bool CNewWizard::Finish() {
    m_view.SuspendUndo(1, 0);
    COtherWiz1& settings = *m_settingsPage;
    // The radio buttons are copied to the members only on request, so without this call the
    // choices below would be outdated.
    settings.UpdateData(true);
    const new_wizard::SChoices choices = settings.m_choices;

    // The text the open project shows in the Design editor: the current text object's, else the first
    // text object's. The template's own text stays when the scene holds none.
    CPellanorView& scene = m_view.GetScene();
    new_wizard::SKeptText kept;
    if (const C3DObject* source = TextObject(scene))
        kept = new_wizard::KeepText(source->m_text, source->m_inlineTextures);
    // Saved because loading may change it; it is put back once the template is in.
    const int editorSelection = m_view.m_editorSelection;

    // The selected item number picks the template variant; with nothing selected it is the first.
    const std::string suffix = new_wizard::TemplateSuffix(m_templatePage->GetSelectedIndex());
    // Two file names joined by a bar, handed to the loader as one argument and used again for the
    // error text.
    const std::string templates = g_DataFolder + "templates.dat|templates.plp";
    int rc = 0;
    {
        // A template may name a model; its read keeps the windows awake as opening a project does.
        CModelLoadProgress loading(this);
        // SkipFlags turns the choices into the parts of the template to leave out. The block
        // around this call ends the wait hook before any message box can open.
        rc = m_view.LoadProject(templates, suffix, new_wizard::SkipFlags(choices), 0, 0);
    }
    if (rc != 0) {
        // The loader has left the scene as it was: nothing is recorded and the wizard stays open. One box
        // names the file and what is wrong: the loader's own, or this one.
        m_view.SuspendUndo(0, 0);
        const std::string text = ProjectNotOpenedText(rc, templates, [](const char* key, const char* english) {
            return g_Language.TranslateText("Messages", key, english);
        });
        // An empty text means that the loader has already shown its own message.
        if (!text.empty()) ShowMessage(text, MB_OK | MB_ICONERROR, kCaption);
        return false;
    }
    m_view.SetZoom(50.0f, 0);
    m_view.m_editorSelection = editorSelection;

    // Looked up again, because the load has replaced the objects and a pointer from before it
    // would no longer be valid.
    const C3DObject* target = TextObject(scene);
    // If the old scene had no text, or the template has no text object, the template's scene stays
    // as loaded.
    if (kept.valid && target) {
        // Has to run before the list below is built: the list points into kept.textures, and a
        // change to that container could leave the pointers dangling. An empty path stands for "Do
        // not change".
        new_wizard::ApplyTextureToWholeText(kept, m_texturePage->GetSelectedPath());
        std::vector<CTextureSlot*> list;
        for (CTextureSlot& t : kept.textures) list.push_back(&t);
        // The text goes to the object by its index, which is why the pointer is converted here.
        m_view.SetObjectText(kept.rtf, &list, 1, ObjectIndexOf(scene, target), 0);
    }
    // Only "Disable" needs a step of its own after the load. Doing it earlier would be lost, as
    // the template could bring its own shadow or reflection.
    if (choices.shadow == 2) m_view.SetShadowType(0, 0);
    if (choices.reflection == 2) m_view.SetReflectionEnabled(0, 0);
    // The background always comes from the settings page, whatever the template contains. Index 0
    // is "Transparent".
    m_view.SetTransparentBackground(settings.m_background == 0 ? 1 : 0, 0);
    m_view.SetBackgroundColor(ArgbFromColorRef(settings.GetColourButton()->GetColor()), 0);
    // Set before the test below, which fits the scene only when there is no background image.
    m_view.SetBackgroundImage(settings.m_imagePath, 0);
    // The template's scene at the default zoom may be wider than this window's preview.
    if (!m_view.HasBackgroundImage()) FitSceneIntoPreview(m_view);

    m_view.SetModified(1, 0);
    m_view.RequestRender(1);
    // The owner may have no progress bar.
    if (m_owner.GetProgressBar()) m_owner.GetProgressBar()->SetValue(0);
    m_owner.SetBusy(false, true);
    // Resumes undo with 1, where the failure path above passes 0 so that nothing is recorded.
    m_view.SuspendUndo(0, 1);
    // Saved only after success, so a cancelled or failed run leaves the defaults for the next
    // wizard as they were.
    new_wizard::SaveDefaultChoices(choices);
    return true;
}

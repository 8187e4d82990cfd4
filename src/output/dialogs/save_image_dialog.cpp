#include "output/dialogs/save_image_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <cstdio>
#include <memory>

#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/logic/number_text.h"
#include "controls/window_translation.h"
#include "document/static_gl_view.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/dialogs/image_options_dialog.h"
#include "output/dialogs/process_dialog.h"
#include "output/format_tables.h"
#include "output/save_dialog_logic.h"
#include "platform/message_sink.h"
#include "platform/registry.h"

namespace {

constexpr const char* kSection = "Save image";

std::string Text(const wxTextCtrl* edit) { return edit->GetValue().ToStdString(wxConvUTF8); }

void SetNumber(wxTextCtrl* edit, int value) { edit->ChangeValue(wxString::Format("%d", value)); }

}  // namespace

CSaveImageDialog::CSaveImageDialog(const COutputContext& context)
    : CDialogDPI(kTemplateId, context.owner, "Save Image"), m_context(context), m_view(*context.view) {
    m_batch = m_view.GetHost().IsBatchMode();
    CreateControls();

    // The content rectangle: a full render first when the preview holds none, with the main window busy
    // and no other window taking input meanwhile.
    const bool render = !(m_view.m_imageCustomSize && m_view.HasCustomOutputArea()) && !m_view.HoldsFinishedRender();
    if (render) {
        g_ProcessDialog = nullptr;
        if (m_context.setBusy) m_context.setBusy(true);
        {
            wxWindowDisabler disabler;
            m_job.LoadFromView(m_view, m_context.projectPath, nullptr);
        }
        m_view.GetHost().UpdateWindowTitle(-1);
        if (m_context.setBusy) m_context.setBusy(false);
    } else {
        m_job.LoadFromView(m_view, m_context.projectPath, nullptr);
    }
    if (m_batch) m_view.GetHost().Repaint(true);
    m_marginProportion = m_view.m_imageMarginProportion;
    m_open = GetProfileInt(kSection, "Open image", 0);

    FillFormatChoice(m_format, false, m_job.formatRow);
    WriteControls();
    m_ready = true;
    OnCustom();
    UpdateMarginLock();
    CaretToEnd(m_file);
    TranslateDialog(g_Language, kSection, this);
    SetDialogHints(g_Language, kSection, this);
    FillFormatChoice(m_format, false, m_job.formatRow);
    GetSizer()->SetSizeHints(this);
    RestorePosition("", "Save image dialog position");
    if (!IsPlaced()) PlaceBesideFrame();
}

void CSaveImageDialog::PlaceBesideFrame() {
    // Until the user moves it somewhere, the dialog leaves the framed area of the preview in sight.
    const RECT frame = m_view.m_frameRect;
    if (m_batch || !m_context.preview || frame.IsEmpty()) return;
    RECT area;
    m_view.GetPreviewArea(&area);
    const wxPoint origin = m_context.preview->GetScreenPosition();
    const wxRect client(origin, m_context.preview->GetClientSize());
    wxRect shown(origin.x + frame.left - area.left, origin.y + frame.top - area.top, frame.Width(), frame.Height());
    shown.Intersect(client);
    if (shown.IsEmpty()) shown = client;
    const int display = wxDisplay::GetFromWindow(m_context.preview);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    const wxSize size = GetSize();
    const POINT at = PlaceBesideArea(size.x, size.y, RECT{shown.GetLeft(), shown.GetTop(), shown.GetRight() + 1, shown.GetBottom() + 1},
                                     RECT{screen.GetLeft(), screen.GetTop(), screen.GetRight() + 1, screen.GetBottom() + 1},
                                     ScaleX(this, 8));
    PlaceAt(wxPoint(at.x, at.y));
}

CSaveImageDialog::~CSaveImageDialog() {
    if (!m_batch) m_view.SetFrameRect(0, 0, 0, 0, 0, 1);
}

wxTextCtrl* CSaveImageDialog::Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }

void CSaveImageDialog::CreateControls() {
    const int gap = ScaleX(this, 6);
    auto label = [this](int id, const char* text) { return new wxStaticText(this, id, text); };
    auto numberEdit = [this](int id, int width) {
        auto* edit = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(ScaleX(this, width), -1));
        return edit;
    };
    auto spin = [this](int id) {
        auto* s = new wxSpinButton(this, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
        s->SetRange(-1000000, 1000000);
        s->SetValue(0);
        UseUpDownButtonStyle(s);
        return s;
    };
    auto editWithSpin = [&](int editId, int spinId, int width) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(numberEdit(editId, width), 0, wxALIGN_CENTER_VERTICAL);
        row->Add(spin(spinId), 0, wxEXPAND);
        return row;
    };

    // Size.
    auto* sizeBox = new wxStaticBoxSizer(new wxStaticBox(this, 1098, "Size"), wxVERTICAL);
    m_clip = new wxCheckBox(this, IDC_CLIP, "Set the clipping boundary to the smallest enclosing box");
    sizeBox->Add(m_clip, 0, wxALL, gap);
    auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    auto* toggles = new wxBoxSizer(wxVERTICAL);
    m_custom = new wxToggleButton(this, IDC_CUSTOM, "Custom");
    toggles->Add(m_custom, 0, wxEXPAND | wxBOTTOM, gap);
    m_keepProportion = new wxBitmapToggleButton(this, IDC_KEEP_PROPORTION, MakeOutputIcon(EOutputIcon::kLink, 16));
    toggles->Add(m_keepProportion, 0, wxALIGN_CENTER_HORIZONTAL);
    sizeRow->Add(toggles, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    auto* sizeGrid = new wxFlexGridSizer(3, gap, gap);
    sizeGrid->Add(label(1101, "Width"), 0, wxALIGN_CENTER_VERTICAL);
    sizeGrid->Add(editWithSpin(IDC_WIDTH, IDC_WIDTH_SPIN, 70), 0, wxALIGN_CENTER_VERTICAL);
    sizeGrid->Add(label(1108, "px"), 0, wxALIGN_CENTER_VERTICAL);
    sizeGrid->Add(label(1102, "Height"), 0, wxALIGN_CENTER_VERTICAL);
    sizeGrid->Add(editWithSpin(IDC_HEIGHT, IDC_HEIGHT_SPIN, 70), 0, wxALIGN_CENTER_VERTICAL);
    sizeGrid->Add(label(1107, "px"), 0, wxALIGN_CENTER_VERTICAL);
    sizeRow->Add(sizeGrid, 0, wxALIGN_CENTER_VERTICAL);
    sizeBox->Add(sizeRow, 0, wxALL, gap);

    // Padding: the proportion toggle beside a cross of the four margins.
    auto* padBox = new wxStaticBoxSizer(new wxStaticBox(this, 1099, "Padding"), wxHORIZONTAL);
    m_marginProportionButton =
        new wxBitmapToggleButton(this, IDC_MARGIN_PROPORTION, MakeOutputIcon(EOutputIcon::kLink, 16));
    padBox->Add(m_marginProportionButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    auto* padGrid = new wxFlexGridSizer(2, gap, 3 * gap);
    const int marginIds[4] = {IDC_MARGIN_LEFT, IDC_MARGIN_TOP, IDC_MARGIN_BOTTOM, IDC_MARGIN_RIGHT};
    const int spinIds[4] = {IDC_MARGIN_LEFT_SPIN, IDC_MARGIN_TOP_SPIN, IDC_MARGIN_BOTTOM_SPIN, IDC_MARGIN_RIGHT_SPIN};
    const int iconIds[4] = {1104, 1103, 1106, 1105};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new wxBoxSizer(wxHORIZONTAL);
        m_marginIcons[i] = new wxStaticBitmap(this, iconIds[i], wxBitmap(16, 16));
        cell->Add(m_marginIcons[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
        cell->Add(editWithSpin(marginIds[i], spinIds[i], 56), 0, wxALIGN_CENTER_VERTICAL);
        padGrid->Add(cell);
    }
    padBox->Add(padGrid, 0, wxALL, gap);

    // DPI.
    auto* dpiBox = new wxStaticBoxSizer(new wxStaticBox(this, 1109, "DPI"), wxVERTICAL);
    auto* dpiGrid = new wxFlexGridSizer(2, gap, gap);
    dpiGrid->AddGrowableCol(1);
    dpiGrid->Add(label(1110, "Pixels per Inch"), 0, wxALIGN_CENTER_VERTICAL);
    dpiGrid->Add(editWithSpin(IDC_DPI, IDC_DPI_SPIN, 70), 0, wxALIGN_CENTER_VERTICAL);
    dpiGrid->Add(label(1111, "Print Size"), 0, wxALIGN_CENTER_VERTICAL);
    m_printSize = new wxTextCtrl(this, IDC_PRINT_SIZE, wxString(), wxDefaultPosition, wxSize(ScaleX(this, 300), -1),
                                 wxTE_READONLY);
    dpiGrid->Add(m_printSize, 1, wxEXPAND);
    dpiBox->Add(dpiGrid, 0, wxEXPAND | wxALL, gap);

    wxStaticBoxSizer* fileBox =
        CreateFileGroup(this, 1100, "File", "Open image in default app", m_format, m_file, m_openCheck);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sizeBox, 0, wxEXPAND | wxBOTTOM, gap);
    left->Add(padBox, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(dpiBox, 0, wxEXPAND | wxBOTTOM, gap);
    right->Add(fileBox, 1, wxEXPAND);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(left, 0, wxEXPAND | wxRIGHT, 2 * gap);
    columns->Add(right, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxEXPAND | wxALL, 2 * gap);
    top->Add(CreateDialogButtons(this, "Save"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    FitEntryHeights(this);
    SetSizer(top);
    LoadIcons();

    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnCustom(); }, IDC_CUSTOM);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCustom(); }, IDC_CLIP);
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnKeepProportion(); }, IDC_KEEP_PROPORTION);
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnMarginProportion(); }, IDC_MARGIN_PROPORTION);
    for (int id : {IDC_WIDTH, IDC_HEIGHT}) {
        Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnSizeText(id); }, id);
        Edit(id)->Bind(wxEVT_SET_FOCUS, [this, id](wxFocusEvent& e) {
            OnSizeFocus(id);
            e.Skip();
        });
    }
    const std::pair<int, int> sizeSpins[] = {{IDC_WIDTH_SPIN, IDC_WIDTH}, {IDC_HEIGHT_SPIN, IDC_HEIGHT}};
    for (auto [spinId, editId] : sizeSpins) {
        Bind(wxEVT_SPIN_UP, [this, editId](wxSpinEvent&) { OnSizeSpin(editId, 1); }, spinId);
        Bind(wxEVT_SPIN_DOWN, [this, editId](wxSpinEvent&) { OnSizeSpin(editId, -1); }, spinId);
    }
    for (int i = 0; i < 4; ++i) {
        const int id = marginIds[i];
        Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnMarginText(id); }, id);
        Bind(wxEVT_SPIN_UP, [this, id](wxSpinEvent&) { OnMarginSpin(id, 1); }, spinIds[i]);
        Bind(wxEVT_SPIN_DOWN, [this, id](wxSpinEvent&) { OnMarginSpin(id, -1); }, spinIds[i]);
    }
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDpiText(); }, IDC_DPI);
    Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { OnDpiSpin(1); }, IDC_DPI_SPIN);
    Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { OnDpiSpin(-1); }, IDC_DPI_SPIN);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChanged(); }, IDC_FORMAT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, IDC_OPTIONS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);
}

void CSaveImageDialog::LoadIcons() {
    const int side = ScaleX(this, 16);
    const wxBitmap link = MakeOutputIcon(EOutputIcon::kLink, side);
    m_keepProportion->SetBitmap(link);
    m_marginProportionButton->SetBitmap(link);
    const EOutputIcon kinds[4] = {EOutputIcon::kMarginLeft, EOutputIcon::kMarginTop, EOutputIcon::kMarginBottom,
                                  EOutputIcon::kMarginRight};
    for (int i = 0; i < 4; ++i) m_marginIcons[i]->SetBitmap(MakeOutputIcon(kinds[i], side));
}

void CSaveImageDialog::RelayoutForDpi() {
    LoadIcons();
    Layout();
}

void CSaveImageDialog::ReadControls() {
    m_job.fileName = Text(m_file);
    m_job.width = ReadIntText(Text(Edit(IDC_WIDTH)));
    m_job.height = ReadIntText(Text(Edit(IDC_HEIGHT)));
    m_job.marginX1 = ReadIntText(Text(Edit(IDC_MARGIN_LEFT)));
    m_job.marginY1 = ReadIntText(Text(Edit(IDC_MARGIN_TOP)));
    m_job.marginX2 = ReadIntText(Text(Edit(IDC_MARGIN_RIGHT)));
    m_job.marginY2 = ReadIntText(Text(Edit(IDC_MARGIN_BOTTOM)));
    m_job.keepProportion = m_keepProportion->GetValue() ? 1 : 0;
    m_marginProportion = m_marginProportionButton->GetValue() ? 1 : 0;
    m_job.custom = m_custom->GetValue() ? 1 : 0;
    m_job.dpi = ReadIntText(Text(Edit(IDC_DPI)));
    m_job.formatRow = m_format->GetSelection();
    if (m_openCheck->IsEnabled()) m_open = m_openCheck->GetValue() ? 1 : 0;
    m_job.clip = m_clip->GetValue() ? 1 : 0;
}

void CSaveImageDialog::WriteControls() {
    const bool ready = m_ready;
    m_ready = false;  // the writes below are not the user's edits
    m_file->ChangeValue(wxString::FromUTF8(m_job.fileName));
    SetNumber(Edit(IDC_WIDTH), m_job.width);
    SetNumber(Edit(IDC_HEIGHT), m_job.height);
    SetNumber(Edit(IDC_MARGIN_LEFT), m_job.marginX1);
    SetNumber(Edit(IDC_MARGIN_TOP), m_job.marginY1);
    SetNumber(Edit(IDC_MARGIN_RIGHT), m_job.marginX2);
    SetNumber(Edit(IDC_MARGIN_BOTTOM), m_job.marginY2);
    m_keepProportion->SetValue(m_job.keepProportion != 0);
    m_marginProportionButton->SetValue(m_marginProportion != 0);
    m_custom->SetValue(m_job.custom != 0);
    SetNumber(Edit(IDC_DPI), m_job.dpi);
    m_format->SetSelection(m_job.formatRow);
    if (m_openCheck->IsEnabled()) m_openCheck->SetValue(m_open != 0);
    m_clip->SetValue(m_job.clip != 0);
    m_ready = ready;
}

RECT CSaveImageDialog::Source() const { return m_job.SourceRect(m_view.GetBufferSize()); }

void CSaveImageDialog::ApplyKeepProportionRule(bool updateEdits) {
    const int oldWidth = m_job.width, oldHeight = m_job.height;
    const RECT src = Source();
    ApplyKeepProportion(
        m_job, src, [&](int w) { return m_view.GetProportionalHeight(w, src); },
        [&](int h) { return m_view.GetProportionalWidth(h, src); });
    if (!updateEdits) return;
    const bool ready = m_ready;
    m_ready = false;
    if (m_job.width != oldWidth) SetNumber(Edit(IDC_WIDTH), m_job.width);
    if (m_job.height != oldHeight) SetNumber(Edit(IDC_HEIGHT), m_job.height);
    m_ready = ready;
}

void CSaveImageDialog::UpdateSizeReadOnly() {
    const bool custom = m_job.custom != 0, keep = m_job.keepProportion != 0;
    Edit(IDC_WIDTH)->SetEditable(custom && !(keep && m_job.drivingDimension == 1));
    Edit(IDC_HEIGHT)->SetEditable(custom && !(keep && m_job.drivingDimension == 0));
    // Without Custom the size is the measured one and nothing typed there would be used: the fields
    // and their arrows are greyed, not merely read-only (which looks no different). With keep
    // proportion the follower stays enabled, since clicking into it makes it the driving side.
    for (int id : {IDC_WIDTH, IDC_WIDTH_SPIN, IDC_HEIGHT, IDC_HEIGHT_SPIN}) FindWindow(id)->Enable(custom);
    m_keepProportion->Enable(custom);
}

void CSaveImageDialog::UpdateMarginLock() {
    // The top, right and bottom margins follow the left one while they are linked, greyed like the size.
    const bool linked = m_marginProportion != 0;
    const std::pair<int, int> followers[] = {
        {IDC_MARGIN_TOP, IDC_MARGIN_TOP_SPIN}, {IDC_MARGIN_RIGHT, IDC_MARGIN_RIGHT_SPIN},
        {IDC_MARGIN_BOTTOM, IDC_MARGIN_BOTTOM_SPIN}};
    for (auto [editId, spinId] : followers) {
        Edit(editId)->SetEditable(!linked);
        Edit(editId)->Enable(!linked);
        FindWindow(spinId)->Enable(!linked);
    }
}

bool CSaveImageDialog::TakesInput(int id) const { return Edit(id)->IsEditable() && Edit(id)->IsEnabled(); }

void CSaveImageDialog::UpdateSizeInformation() {
    const int w = m_job.width < 1 ? 0 : m_job.width, h = m_job.height < 1 ? 0 : m_job.height;
    m_printSize->ChangeValue(wxString::FromUTF8(PrintSizeText(
        w, h, m_job.dpi, MessageText("inches", "inches"), MessageText("cm", "cm"), DecimalSeparator())));
    if (m_batch) return;
    const RECT frame = PreviewFrameRect(m_job, Source());
    m_view.SetFrameRect(1, frame.left, frame.top, frame.right, frame.bottom, 1);
}

void CSaveImageDialog::OnCustom() {
    if (!m_ready) return;
    ReadControls();
    if (m_job.custom) {
        m_job.width = m_view.m_imageWidth;
        m_job.height = m_view.m_imageHeight;
    } else {
        const RECT src = Source();
        m_job.width = src.Width() + m_job.marginX1 + m_job.marginX2;
        m_job.height = src.Height() + m_job.marginY1 + m_job.marginY2;
    }
    WriteControls();
    ApplyKeepProportionRule(true);
    UpdateSizeReadOnly();
    UpdateSizeInformation();
}

void CSaveImageDialog::OnKeepProportion() {
    if (!m_ready) return;
    ReadControls();
    if (m_job.keepProportion) ApplyKeepProportionRule(false);
    WriteControls();
    UpdateSizeReadOnly();
    UpdateSizeInformation();
}

void CSaveImageDialog::OnMarginProportion() {
    if (!m_ready) return;
    ReadControls();
    UpdateMarginLock();
    WriteControls();
    ApplyMarginField(IDC_MARGIN_LEFT, 0);
}

void CSaveImageDialog::OnSizeText(int id) {
    if (!m_ready || !TakesInput(id)) return;
    ReadControls();
    ApplyKeepProportionRule(true);
    UpdateSizeInformation();
}

void CSaveImageDialog::OnSizeFocus(int id) {
    if (!m_ready || !m_job.custom || !m_job.keepProportion) return;
    m_job.drivingDimension = id == IDC_WIDTH ? 0 : 1;
    UpdateSizeReadOnly();
}

void CSaveImageDialog::OnSizeSpin(int id, int step) {
    if (!m_ready || !TakesInput(id)) return;
    ReadControls();
    int& value = id == IDC_WIDTH ? m_job.width : m_job.height;
    const int margins = id == IDC_WIDTH ? m_job.marginX1 + m_job.marginX2 : m_job.marginY1 + m_job.marginY2;
    value = std::clamp(value - margins + step, 1, kMaxOutputSide) + margins;
    WriteControls();
    ApplyKeepProportionRule(true);
    UpdateSizeInformation();
}

void CSaveImageDialog::OnMarginText(int id) {
    if (!m_ready || !TakesInput(id)) return;
    ApplyMarginField(id, 0);
}

void CSaveImageDialog::OnMarginSpin(int id, int step) {
    if (!m_ready || !TakesInput(id)) return;
    ApplyMarginField(id, step);
}

void CSaveImageDialog::ApplyMarginField(int id, int step) {
    wxTextCtrl* edit = Edit(id);
    const std::string text = Text(edit);
    const std::string clean = std::to_string(MarginFieldValue(FilterMarginText(text), step));
    m_ready = false;
    if (m_marginProportionButton->GetValue() && id == IDC_MARGIN_LEFT)
        for (int other : {IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM})
            Edit(other)->ChangeValue(wxString::FromUTF8(clean));
    if (clean != text) {
        // The caret keeps its place relative to the end of what was typed.
        const long caret = edit->GetInsertionPoint() - (static_cast<long>(text.size()) - static_cast<long>(clean.size()));
        edit->ChangeValue(wxString::FromUTF8(clean));
        edit->SetInsertionPoint(std::clamp<long>(caret, 0, static_cast<long>(clean.size())));
    }
    m_ready = true;
    ReadControls();
    if (!m_job.custom) {
        const RECT src = Source();
        m_job.width = src.Width() + m_job.marginX1 + m_job.marginX2;
        m_job.height = src.Height() + m_job.marginY1 + m_job.marginY2;
        m_ready = false;
        SetNumber(Edit(IDC_WIDTH), m_job.width);
        SetNumber(Edit(IDC_HEIGHT), m_job.height);
        m_ready = true;
    } else if (m_job.keepProportion) {
        ApplyKeepProportionRule(true);
    }
    UpdateSizeInformation();
}

void CSaveImageDialog::OnDpiText() {
    if (!m_ready) return;
    ReadControls();
    UpdateSizeInformation();
}

void CSaveImageDialog::OnDpiSpin(int step) {
    if (!m_ready) return;
    ReadControls();
    m_job.dpi += step;
    WriteControls();
    UpdateSizeInformation();
}

void CSaveImageDialog::OnFormatChanged() {
    ReadControls();
    if (m_job.formatRow < 0) return;
    const CImageFormatInfo& row = ImageFormatList[static_cast<std::size_t>(m_job.formatRow)];
    if (m_view.IsBackgroundTransparent() && !row.transparency) ShowTransparencyNotice(this, "Save Image format warning");
    if (m_job.fileName.empty()) m_job.fileName = CPathParts(m_context.projectPath).GetPathWithoutExtension();
    m_job.fileName = ChangeFileExtension(m_job.fileName, row.extension);
    WriteControls();
}

void CSaveImageDialog::ApplyTypedExtension() {
    m_job.formatRow = ImageSaveTarget(m_job.formatRow, m_job.fileName).row;
    if (m_format->GetSelection() != m_job.formatRow) m_format->SetSelection(m_job.formatRow);
}

bool CSaveImageDialog::Browse() {
    ReadControls();
    const bool chosen =
        BrowseTarget(this, false, m_context.projectPath, m_job.fileName, m_job.formatRow, m_context.folders);
    if (chosen) ApplyTypedExtension();
    WriteControls();
    if (chosen) CaretToEnd(m_file);
    return chosen;
}

void CSaveImageDialog::OnBrowse() { Browse(); }

void CSaveImageDialog::OnOptions() {
    CSaveImageOptionsDialog options(this);
    options.m_jpegQuality = m_view.m_imageJpegQuality;
    options.m_webpQuality = m_view.m_imageWebpQuality;
    options.m_gifErrorDiffusion = m_view.m_imageGifErrorDiffusion;
    if (options.ShowModal() != wxID_OK) return;
    m_view.SetImageJpegQuality(options.m_jpegQuality);
    m_view.SetImageWebpQuality(options.m_webpQuality);
    m_view.SetImageGifErrorDiffusion(options.m_gifErrorDiffusion);
    WriteProfileInt(kSection, "Default Jpeg quality", options.m_jpegQuality);
    WriteProfileInt(kSection, "Default WebP quality", options.m_webpQuality);
    WriteProfileInt(kSection, "Default Gif err diff", options.m_gifErrorDiffusion);
}

void CSaveImageDialog::OnSave() {
    // A Save queued behind an Escape or Cancel that has already ended the dialog does nothing.
    if (HasEnded()) return;
    ReadControls();
    // The name says what it holds: an extension of one of the formats chooses that format, so that a
    // file never carries another format's data.
    ApplyTypedExtension();
    if (m_job.formatRow < 0) {
        ShowMessage(MessageText("imageformatnotselected", "Sorry, you should select format of image file!"),
                    MB_OK | MB_ICONERROR, "Lumivex");
        return;
    }
    // Sizes that leave no picture, and margins below zero, cannot be saved: said here rather than
    // failing later with nothing written.
    switch (CheckImageSaveSizes(m_job)) {
        case 1:
            ShowMessage(MessageText("imagetoosmall", "The width and height must be larger than the margins."),
                        MB_OK | MB_ICONERROR, "Lumivex");
            return;
        case 2:
            ShowMessage(MessageText("negativemargin", "The margins cannot be negative."), MB_OK | MB_ICONERROR,
                        "Lumivex");
            return;
        default:
            break;
    }
    if (m_job.fileName.empty() || !HasFolderPart(m_job.fileName)) {
        Browse();
        // The file chooser runs its own loop: an Escape or Cancel that reached this dialog meanwhile has
        // ended it, and nothing is stored then.
        if (HasEnded()) return;
        ReadControls();
        ApplyTypedExtension();
        if (m_job.fileName.empty() || !HasFolderPart(m_job.fileName)) return;
    }
    // A name without an extension gets the chosen format's after it; one that no format has is said.
    const CSaveTarget target = ImageSaveTarget(m_job.formatRow, m_job.fileName);
    if (!target.unoffered.empty()) {
        ShowUnofferedExtension(target.unoffered, OfferedImageExtensions());
        return;
    }
    if (target.fileName != m_job.fileName) {
        m_job.fileName = target.fileName;
        WriteControls();
    }
    if (!ConfirmReplace(m_job.fileName) || HasEnded()) return;
    const CImageFormatInfo& row = ImageFormatList[static_cast<std::size_t>(m_job.formatRow)];
    m_view.SetImageCenterScene(m_job.clip ? 0 : 1);
    m_view.SetImageCustomSize(m_job.custom);
    if (m_job.custom) {
        m_view.SetImageWidth(m_job.width);
        m_view.SetImageHeight(m_job.height);
    }
    m_view.SetImageKeepProportion(m_job.keepProportion);
    m_view.SetImageKeepProportionSize(m_job.drivingDimension);
    m_view.SetImageMarginX1(m_job.marginX1);
    m_view.SetImageMarginY1(m_job.marginY1);
    m_view.SetImageMarginX2(m_job.marginX2);
    m_view.SetImageMarginY2(m_job.marginY2);
    m_view.SetImageMarginProportion(m_marginProportion);
    m_view.SetImageDpi(m_job.dpi);
    m_view.SetImageFileName(m_job.fileName);
    m_view.SetImageFormat(row.formatId);
    WriteProfileInt(kSection, "Default format", row.formatId);
    WriteProfileInt(kSection, "Default center scene", m_view.m_imageCenterScene);
    WriteProfileInt(kSection, "Open image", m_open);
    EndModal(wxID_OK);
}

int CSaveImageDialog::RenderAndSave(CProcessDialog* progress) {
    std::unique_ptr<CProcessDialog> own;
    CProcessDialog* window = progress;
    if (m_job.custom && !window) {
        own = std::make_unique<CProcessDialog>(this);
        own->ShowAndPaint();
        window = own.get();
    }
    wxBusyCursor wait;
    int result;
    if (window) {
        // Only the progress window takes input while the scene renders: Cancel works, nothing else
        // can change the scene.
        wxWindowDisabler disabler(window);
        result = RenderAndSaveImage(m_view, m_job, window);
    } else {
        result = RenderAndSaveImage(m_view, m_job, nullptr);
    }
    if (own) {
        own->Hide();
        own.reset();
    }
    g_ProcessDialog = nullptr;
    return result;
}

/*
 * Builds the two format options dialogs and the list from which the user picks an AVI compressor.
 * Each constructor stacks titled groups made by two small builders, translates the texts and then
 * fixes the minimum size. The public members are the data: the TransferDataToWindow overrides load
 * them into the controls, limited to what each slider can show, and the TransferDataFromWindow
 * overrides write them back. The codec choice has no control of its own and goes straight into its
 * members through a temporary AVI writer, which asks the chooser installed here.
 */
#include "output/dialogs/image_options_dialog.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/logic/file_dialog_title.h"
#include "controls/window_translation.h"
#include "foundation/language.h"
#include "output/avi_writer.h"
#include "output/dialogs/output_dialog_support.h"

namespace {

// The language section shared by both dialogs, the tool tips and the compressor list; a changed
// name would make the lookups miss their translations.
constexpr const char* kSection = "Animation options";

// Appends a titled box with one check box to `sizer` and returns the check box, which `parent`
// owns like every child window.
wxCheckBox* AddCheckGroup(wxWindow* parent, wxBoxSizer* sizer, int boxId, const char* title, int checkId,
                          const char* caption) {
    const int gap = ScaleX(parent, 6);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, boxId, title), wxVERTICAL);
    auto* check = new wxCheckBox(parent, checkId, caption);
    box->Add(check, 0, wxALL, gap);
    sizer->Add(box, 0, wxEXPAND | wxBOTTOM, gap);
    return check;
}

}  // namespace

// The new box becomes the last item of `sizer`, and the video dialog relies on that to find the
// MP4 box again. `labelIds` is read in a fixed order: the "Quality" caption, the low end, the high
// end.
wxSlider* AddQualityGroup(wxWindow* parent, wxBoxSizer* sizer, int boxId, const char* title, int sliderId,
                          const int labelIds[3], int low, int high) {
    const int gap = ScaleX(parent, 6);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, boxId, title), wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, labelIds[0], "Quality"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    // The slider starts at `low`; the real value arrives with TransferDataToWindow. A height of -1
    // leaves the height to the toolkit.
    auto* slider = new wxSlider(parent, sliderId, low, low, high, wxDefaultPosition, wxSize(ScaleX(parent, 280), -1));
    row->Add(slider, 1, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    ends->Add(new wxStaticText(parent, labelIds[1], "Low (minimum size)"));
    // The stretch spacer takes all spare width, which keeps the two captions under the two ends of
    // the slider.
    ends->AddStretchSpacer();
    ends->Add(new wxStaticText(parent, labelIds[2], "High (maximum size)"));
    box->Add(ends, 0, wxEXPAND | wxALL, gap);
    sizer->Add(box, 0, wxEXPAND | wxBOTTOM, gap);
    return slider;
}

CSaveImageOptionsDialog::CSaveImageOptionsDialog(wxWindow* owner)
    : wxDialog(owner, kTemplateId, "Options") {
    const int gap = ScaleX(this, 6);
    auto* body = new wxBoxSizer(wxVERTICAL);
    const int webpLabels[3] = {1188, 1190, 1191};
    const int jpegLabels[3] = {1194, 1195, 1196};
    m_webp = AddQualityGroup(this, body, 1187, "WebP", IDC_WEBP_QUALITY, webpLabels, 1, 100);
    m_jpeg = AddQualityGroup(this, body, 1193, "JPEG", IDC_JPEG_QUALITY, jpegLabels, 1, 100);
    m_gif = AddCheckGroup(this, body, 1178, "GIF", IDC_GIF_DIFFUSION, "Enable error diffusion");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 2 * gap);
    top->Add(CreateDialogButtons(this, "OK"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    FitEntryHeights(this);
    SetSizer(top);
    // Translation comes before SetSizeHints because translated texts can be wider than the English
    // ones, and the minimum size has to be measured from the final texts.
    TranslateDialog(g_Language, kSection, this);
    top->SetSizeHints(this);
    Centre();
}

bool CSaveImageOptionsDialog::TransferDataToWindow() {
    // The members start at 0, below the slider's range, so an unset quality shows as 1 and is
    // stored as 1 on OK; 250 would show as 100.
    m_webp->SetValue(std::clamp(m_webpQuality, 1, 100));
    m_jpeg->SetValue(std::clamp(m_jpegQuality, 1, 100));
    m_gif->SetValue(m_gifErrorDiffusion != 0);
    return true;
}

bool CSaveImageOptionsDialog::TransferDataFromWindow() {
    m_webpQuality = m_webp->GetValue();
    m_jpegQuality = m_jpeg->GetValue();
    // Any nonzero value ticks the box, but only 1 or 0 comes back: a 5 set by the caller returns
    // as 1.
    m_gifErrorDiffusion = m_gif->GetValue() ? 1 : 0;
    return true;
}

CSaveVideoOptionsDialog::CSaveVideoOptionsDialog(wxWindow* owner,
                                                 std::function<wxBitmap(const std::string&, int, int)> svgIcon)
    : CDialogDPI(kTemplateId, owner, "Options"), m_svgIcon(std::move(svgIcon)) {
    // The chooser must be in place before "Select codec..." can be pressed. It captures nothing
    // from this dialog, so it stays usable after the dialog is gone.
    InstallAviCompressorChooser();
    const int gap = ScaleX(this, 6);
    auto* body = new wxBoxSizer(wxVERTICAL);
    const int webpLabels[3] = {1188, 1190, 1191};
    // The ids are not ascending here: 1182 belongs to the "Quality" caption and 1181 to the low
    // end, as AddQualityGroup reads them.
    const int swfLabels[3] = {1182, 1181, 1183};
    const int mp4Labels[3] = {1194, 1195, 1196};
    m_webp = AddQualityGroup(this, body, 1187, "WebP", IDC_WEBP_QUALITY, webpLabels, 1, 100);
    m_gif = AddCheckGroup(this, body, 1178, "GIF", IDC_GIF_DIFFUSION, "Enable error diffusion");
    m_swf = AddQualityGroup(this, body, 1177, "SWF", IDC_SWF_QUALITY, swfLabels, 1, 100);

    auto* avi = new wxStaticBoxSizer(new wxStaticBox(this, 1179, "AVI"), wxHORIZONTAL);
    avi->Add(new wxButton(this, IDC_SELECT_CODEC, "Select codec..."), 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    m_flip = new wxCheckBox(this, IDC_AVI_FLIP, "Vertical flip (require some codecs)");
    avi->Add(m_flip, 0, wxALIGN_CENTER_VERTICAL | wxALL, gap);
    body->Add(avi, 0, wxEXPAND | wxBOTTOM, gap);

    // MP4 quality runs from 1 to 10, not to 100 like the other sliders; the clamp in
    // TransferDataToWindow has to use the same limits.
    m_mp4 = AddQualityGroup(this, body, 1193, "MP4", IDC_MP4_QUALITY, mp4Labels, 1, 10);
    // Fetches the box AddQualityGroup has just appended, to put the FFmpeg row inside it. Nothing
    // may be added to `body` between these two statements, or the cast would take the wrong item.
    auto* mp4Box = static_cast<wxStaticBoxSizer*>(body->GetItem(body->GetItemCount() - 1)->GetSizer());
    auto* ffmpeg = new wxBoxSizer(wxHORIZONTAL);
    ffmpeg->Add(new wxStaticText(this, 1307, "FFmpeg"), 0,
                wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    // Read-only, so the path changes only through Browse and Clear, and those two handlers can
    // keep the Clear button's enabled state in step with it.
    m_path = new wxTextCtrl(this, IDC_FFMPEG_PATH, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    ffmpeg->Add(m_path, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    // The blank 16 by 16 bitmaps hold the place until LoadIcons sets the real pictures or the
    // fallback labels.
    m_browse = new wxBitmapButton(this, IDC_FFMPEG_BROWSE, wxBitmap(16, 16));
    m_clear = new wxBitmapButton(this, IDC_FFMPEG_CLEAR, wxBitmap(16, 16));
    ffmpeg->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap / 2);
    ffmpeg->Add(m_clear, 0, wxALIGN_CENTER_VERTICAL);
    mp4Box->Add(ffmpeg, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 2 * gap);
    top->Add(CreateDialogButtons(this, "OK"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    FitEntryHeights(this);
    SetSizer(top);
    LoadIcons();
    TranslateDialog(g_Language, kSection, this);
    m_browse->SetToolTip(wxString::FromUTF8(g_Language.Translate(kSection, "hint_browse", "Choose the FFmpeg program")));
    m_clear->SetToolTip(wxString::FromUTF8(g_Language.Translate(kSection, "hint_clear", "Clear the FFmpeg path")));
    top->SetSizeHints(this);
    Centre();

    // Button events travel up from the button to the dialog, so binding here by id is enough. The
    // handlers capture `this` and are held by the dialog itself, so they cannot outlive it.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectCodec(); }, IDC_SELECT_CODEC);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFFmpeg(); }, IDC_FFMPEG_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearFFmpeg(); }, IDC_FFMPEG_CLEAR);
}

// Runs once from the constructor and again on each RelayoutForDpi, because the icons are rendered
// at the pixel size of the current scale.
void CSaveVideoOptionsDialog::LoadIcons() {
    const int side = ScaleX(this, 16);
    auto icon = [&](const char* name) {
        // An empty std::function throws when called, so without an icon source the result is an
        // invalid bitmap, and the button gets a text label instead.
        wxBitmap bitmap = m_svgIcon ? m_svgIcon(name, side, side) : wxBitmap();
        return bitmap.IsOk() ? bitmap : wxBitmap();
    };
    wxBitmap browse = icon("BROWSE_24"), clear = icon("DELETE_24");
    // Without the icon set the buttons say what they do.
    if (browse.IsOk()) m_browse->SetBitmap(browse); else m_browse->SetLabel("...");
    if (clear.IsOk()) m_clear->SetBitmap(clear); else m_clear->SetLabel("X");
}

// The icons are replaced first so that Layout works with their new sizes.
void CSaveVideoOptionsDialog::RelayoutForDpi() {
    LoadIcons();
    Layout();
}

bool CSaveVideoOptionsDialog::TransferDataToWindow() {
    m_webp->SetValue(std::clamp(m_webpQuality, 1, 100));
    m_swf->SetValue(std::clamp(m_swfQuality, 1, 100));
    m_mp4->SetValue(std::clamp(m_mp4Quality, 1, 10));
    m_gif->SetValue(m_gifErrorDiffusion != 0);
    m_flip->SetValue(m_aviFlip != 0);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    m_path->ChangeValue(wxString::FromUTF8(m_ffmpegPath));
    m_clear->Enable(!m_ffmpegPath.empty());
    return true;
}

bool CSaveVideoOptionsDialog::TransferDataFromWindow() {
    m_webpQuality = m_webp->GetValue();
    m_swfQuality = m_swf->GetValue();
    m_mp4Quality = m_mp4->GetValue();
    m_gifErrorDiffusion = m_gif->GetValue() ? 1 : 0;
    m_aviFlip = m_flip->GetValue() ? 1 : 0;
    m_ffmpegPath = m_path->GetValue().ToStdString(wxConvUTF8);
    return true;
}

// Lends the current codec and quality to a short-lived writer and copies its answer back. When the
// choice is refused or cancelled, both members keep their values. A successful choice is stored at
// once, without waiting for TransferDataFromWindow.
void CSaveVideoOptionsDialog::OnSelectCodec() {
    CAviWriter writer(100, 100);
    // The four letters are packed with the first in the lowest byte: 0x76 is "v" and 0x73, the
    // highest, is "s".
    writer.m_options.fccType = 0x73646976;  // "vids"
    writer.m_options.fccHandler = static_cast<DWORD>(m_aviCodec);
    writer.m_options.dwQuality = static_cast<DWORD>(m_aviQuality);
    if (!writer.ChooseCompressor()) return;
    m_aviCodec = static_cast<int>(writer.m_options.fccHandler);
    m_aviQuality = static_cast<int>(writer.m_options.dwQuality);
}

void CSaveVideoOptionsDialog::OnBrowseFFmpeg() {
    // The filter is made of description and pattern pairs: the first matches only a file named
    // exactly "ffmpeg", the second matches everything.
    const std::string filter = "ffmpeg|ffmpeg|" + MessageText("allfiles", "All files") + "|*";
    wxFileDialog dialog(this, wxString::FromUTF8(FileDialogTitle(EFileDialogTitle::Open)), wxString(),
                        m_path->GetValue(), wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    m_path->ChangeValue(dialog.GetPath());
    m_path->SetInsertionPointEnd();
    m_clear->Enable(!m_path->GetValue().empty());
}

void CSaveVideoOptionsDialog::OnClearFFmpeg() {
    m_path->ChangeValue(wxString());
    m_clear->Disable();
}

namespace {

// Looks at the direct children only and returns the first list box, or null when there is none;
// the caller then keeps the stock size.
wxListBox* FindListBox(wxWindow& window) {
    for (wxWindow* child : window.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) return list;
    return nullptr;
}

}  // namespace

void InstallAviCompressorChooser() {
    SetAviCompressorChooser([](const std::vector<CAviCompressorInfo>& compressors, DWORD& handler, DWORD& quality) {
        wxArrayString names;
        int selected = 0;
        for (std::size_t i = 0; i < compressors.size(); ++i) {
            names.Add(wxString::FromUTF8(compressors[i].name));
            // A handler that is not in the list leaves the first entry selected; if several
            // entries share it, the last one wins.
            if (compressors[i].handler == handler) selected = static_cast<int>(i);
        }
        const std::string title = g_Language.Translate(kSection, "codectitle", "Video Compression");
        const std::string prompt = g_Language.Translate(kSection, "codecprompt", "Compressor:");
        // The top window becomes the parent when an application object exists; otherwise the
        // dialog has no parent.
        wxSingleChoiceDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxString::FromUTF8(prompt),
                                    wxString::FromUTF8(title), names);
        // The stock dialog sizes its list to a few rows only, too low for the list's scroll bar: the list
        // gets room for eight rows and its widest name.
        if (wxListBox* list = FindListBox(dialog)) {
            // The title counts as a candidate for the width too, so short compressor names do not
            // make the list narrower than its title.
            int widest = list->GetTextExtent(wxString::FromUTF8(title)).x;
            for (const wxString& name : names) widest = std::max(widest, list->GetTextExtent(name).x);
            // With a character height of 16 and an unscaled display, a row is 24 pixels and the
            // list's minimum height 8 * 24 = 192.
            const int row = list->GetCharHeight() + ScaleY(&dialog, 8);
            list->SetMinSize(wxSize(widest + ScaleX(&dialog, 48), row * 8));
            // The dialog is fitted again after the list's minimum has grown, and centred only
            // then, since centring depends on the final size.
            dialog.GetSizer()->SetSizeHints(&dialog);
            dialog.CentreOnParent();
        }
        dialog.SetSelection(selected);
        if (dialog.ShowModal() != wxID_OK) return false;
        // The names were added in the order of `compressors`, so the selected index leads straight
        // back to the entry. Cancel returns earlier and leaves `handler` as it was.
        handler = compressors[static_cast<std::size_t>(dialog.GetSelection())].handler;
        (void)quality;
        return true;
    });
}

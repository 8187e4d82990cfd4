// The options dialogs of the save dialogs. CSaveImageOptionsDialog edits the WebP and JPEG qualities and
// GIF error diffusion of still images; CSaveVideoOptionsDialog the animation formats' options (WebP, SWF
// and MP4 quality, GIF error diffusion, the AVI compressor and flip, the FFmpeg program). Both only edit
// the members their caller sets and reads back after OK.
#pragma once

#include <functional>
#include <string>

#include <wx/bitmap.h>

#include <wx/dialog.h>

#include "controls/dialog_dpi.h"

class wxBitmapButton;
class wxBoxSizer;
class wxCheckBox;
class wxSlider;
class wxTextCtrl;

// A quality group: a box with "Quality", a slider and its two end labels.
wxSlider* AddQualityGroup(wxWindow* parent, wxBoxSizer* sizer, int boxId, const char* title, int sliderId,
                          const int labelIds[3], int low, int high);

class CSaveImageOptionsDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 299;
    static constexpr int IDC_WEBP_QUALITY = 1189, IDC_JPEG_QUALITY = 1192, IDC_GIF_DIFFUSION = 1184;

    explicit CSaveImageOptionsDialog(wxWindow* owner);

    int m_jpegQuality = 0;
    int m_webpQuality = 0;
    int m_gifErrorDiffusion = 0;

    // Writes the members into the controls (the modal run does it first).
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    wxSlider* m_webp = nullptr;
    wxSlider* m_jpeg = nullptr;
    wxCheckBox* m_gif = nullptr;
};

class CSaveVideoOptionsDialog : public CDialogDPI {
public:
    static constexpr int kTemplateId = 195;
    static constexpr int IDC_WEBP_QUALITY = 1189, IDC_SWF_QUALITY = 1180, IDC_MP4_QUALITY = 1192,
                         IDC_GIF_DIFFUSION = 1184, IDC_SELECT_CODEC = 1185, IDC_AVI_FLIP = 1186,
                         IDC_FFMPEG_PATH = 1308, IDC_FFMPEG_BROWSE = 1309, IDC_FFMPEG_CLEAR = 1310;

    // `svgIcon` renders a named icon of the main window's icon set (may be empty).
    CSaveVideoOptionsDialog(wxWindow* owner,
                            std::function<wxBitmap(const std::string&, int, int)> svgIcon = nullptr);

    int m_webpQuality = 0;
    int m_swfQuality = 0;
    int m_gifErrorDiffusion = 0;
    int m_aviFlip = 0;
    int m_mp4Quality = 0;  // Mbit/s
    std::string m_ffmpegPath;
    int m_aviCodec = 0;
    int m_aviQuality = 0;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnSelectCodec();
    void OnBrowseFFmpeg();
    void OnClearFFmpeg();

protected:
    void RelayoutForDpi() override;

private:
    void LoadIcons();

    std::function<wxBitmap(const std::string&, int, int)> m_svgIcon;
    wxSlider* m_webp = nullptr;
    wxSlider* m_swf = nullptr;
    wxSlider* m_mp4 = nullptr;
    wxCheckBox* m_gif = nullptr;
    wxCheckBox* m_flip = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxBitmapButton* m_browse = nullptr;
    wxBitmapButton* m_clear = nullptr;
};

// Installs the AVI writer's compressor choice as a list of the writer's own compressors.
void InstallAviCompressorChooser();

// CSaveVideoDialog: describes a rotating animation (what turns and which way, centring, output size,
// duration, frame rate and frames, format and file). It edits a copy of the preview control's animation
// settings and writes them back on Save; the export then runs on them with a progress window.
#pragma once

#include <string>

#include "controls/dialog_dpi.h"
#include "output/animation_export.h"
#include "output/dialogs/output_dialog_support.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

class CSaveVideoDialog : public CDialogDPI {
public:
    static constexpr int kTemplateId = 193;
    static constexpr int IDC_ROTATE_OBJECT = 1002, IDC_ROTATE_CAMERA = 1003, IDC_CLOCKWISE = 1004,
                         IDC_COUNTERCLOCKWISE = 1005, IDC_TIGHT_BOX = 1280, IDC_SAME_SIZE = 1078,
                         IDC_CUSTOM_SIZE = 1298, IDC_WIDTH_GIVEN = 1171, IDC_HEIGHT_GIVEN = 1172;
    static constexpr int IDC_WIDTH = 1080, IDC_WIDTH_SPIN = 1289, IDC_HEIGHT = 1081, IDC_HEIGHT_SPIN = 1290,
                         IDC_DURATION = 1087, IDC_DURATION_SPIN = 1292, IDC_FRAME_RATE = 1085,
                         IDC_FRAME_RATE_SPIN = 1288, IDC_FRAMES = 1084, IDC_FRAMES_SPIN = 1287;
    static constexpr int IDC_FORMAT = 1176, IDC_OPTIONS = 1086, IDC_FILE = 1082, IDC_BROWSE = 1083,
                         IDC_OPEN = 1135;
    static constexpr int kMaxSize = 2000;

    explicit CSaveVideoDialog(const COutputContext& context);

    // The settings the export runs with (after Save).
    CAnimationExportSettings Settings() const;

    // Working values.
    int m_rotateType = 0;
    int m_rotateDirection = 1;
    int m_tightBox = 0;
    int m_sizeMode = 0;
    int m_widthGiven = 0, m_heightGiven = 0;
    int m_width = 100, m_height = 100;
    int m_frames = 36;
    float m_frameRate = 10.0f;
    float m_duration = 0.0f;
    int m_formatRow = 0;
    std::string m_fileName;
    int m_open = 0;

    // Control handlers, public for the window tests.
    void OnDurationChanged();
    void OnFrameRateChanged();
    void OnFramesChanged();
    void OnSizeText(int id);
    void OnSameSize();
    void OnCustomSize();
    void OnWidthGiven();
    void OnHeightGiven();
    void OnFormatChanged();
    void OnBrowse();
    void OnOptions();
    void OnSave();
    void UpdateOpenWithText();

private:
    void CreateControls();
    void ReadControls();
    void WriteControls();
    void OnSpin(int editId, int step);
    void EnableSizeEdits();
    bool Browse();
    wxTextCtrl* Edit(int id) const;

    COutputContext m_context;
    CStaticGLView& m_view;
    bool m_ready = false;
    wxChoice* m_format = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxCheckBox* m_openCheck = nullptr;
};

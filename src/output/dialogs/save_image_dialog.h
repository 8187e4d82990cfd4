// CSaveImageDialog: how the current scene is saved as a still image (the part of the render buffer, the
// output size, the margins, the resolution, the format and the file). It edits a copy of the preview
// control's image output settings and writes them back on Save; while it is open the preview frames
// the area that will be saved. RenderAndSave then makes and writes the image on the same object.
#pragma once

#include <string>

#include "controls/dialog_dpi.h"
#include "output/dialogs/output_dialog_support.h"
#include "output/image_save.h"

class CProcessDialog;
class wxBitmapToggleButton;
class wxCheckBox;
class wxChoice;
class wxSpinEvent;
class wxStaticBitmap;
class wxTextCtrl;
class wxToggleButton;

class CSaveImageDialog : public CDialogDPI {
public:
    static constexpr int kTemplateId = 141;
    static constexpr int IDC_CLIP = 1280, IDC_CUSTOM = 1079, IDC_KEEP_PROPORTION = 1091;
    static constexpr int IDC_WIDTH = 1080, IDC_WIDTH_SPIN = 1218, IDC_HEIGHT = 1081, IDC_HEIGHT_SPIN = 1219;
    static constexpr int IDC_MARGIN_PROPORTION = 1220;
    static constexpr int IDC_MARGIN_LEFT = 1084, IDC_MARGIN_TOP = 1092, IDC_MARGIN_BOTTOM = 1094,
                         IDC_MARGIN_RIGHT = 1093;
    static constexpr int IDC_MARGIN_LEFT_SPIN = 1221, IDC_MARGIN_TOP_SPIN = 1223, IDC_MARGIN_BOTTOM_SPIN = 1224,
                         IDC_MARGIN_RIGHT_SPIN = 1222;
    static constexpr int IDC_DPI = 1085, IDC_DPI_SPIN = 1226, IDC_PRINT_SIZE = 1088;
    static constexpr int IDC_FORMAT = 1176, IDC_OPTIONS = 1086, IDC_FILE = 1082, IDC_BROWSE = 1083,
                         IDC_OPEN = 1135;

    // Opening: makes sure the preview holds a finished render (rendering it now when not), measures the
    // content and loads the working values from the preview control.
    explicit CSaveImageDialog(const COutputContext& context);
    ~CSaveImageDialog() override;

    // Renders (custom size, with a progress window of its own unless one is given) and writes the image.
    // 1 written, 0 failed, -1 cancelled.
    int RenderAndSave(CProcessDialog* progress);

    // The working values (public results after Save).
    CImageSaveJob m_job;
    int m_marginProportion = 1;
    int m_open = 0;

    // Control handlers, public for the window tests.
    void OnCustom();
    void OnKeepProportion();
    void OnMarginProportion();
    void OnSizeText(int id);
    void OnSizeFocus(int id);
    void OnSizeSpin(int id, int step);
    void OnMarginText(int id);
    void OnMarginSpin(int id, int step);
    void OnDpiText();
    void OnDpiSpin(int step);
    void OnFormatChanged();
    void OnBrowse();
    void OnOptions();
    void OnSave();

protected:
    void RelayoutForDpi() override;

private:
    void CreateControls();
    void LoadIcons();
    void PlaceBesideFrame();
    void ReadControls();
    void WriteControls();
    RECT Source() const;
    void ApplyKeepProportionRule(bool updateEdits);
    void UpdateSizeReadOnly();
    void UpdateMarginLock();
    // A size or margin field the user can type into now (neither read-only nor greyed).
    bool TakesInput(int id) const;
    void UpdateSizeInformation();
    void ApplyMarginField(int id, int step);
    bool Browse();
    // The format row that the file name's extension asks for, shown in the format list.
    void ApplyTypedExtension();
    wxTextCtrl* Edit(int id) const;

    COutputContext m_context;
    CStaticGLView& m_view;
    bool m_ready = false;
    bool m_batch = false;
    wxCheckBox* m_clip = nullptr;
    wxToggleButton* m_custom = nullptr;
    wxBitmapToggleButton* m_keepProportion = nullptr;
    wxBitmapToggleButton* m_marginProportionButton = nullptr;
    wxStaticBitmap* m_marginIcons[4] = {};
    wxTextCtrl* m_printSize = nullptr;
    wxChoice* m_format = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxCheckBox* m_openCheck = nullptr;
};

/*
 * Runs the dialog that sets up a rotating animation export. The constructor copies the preview
 * control's video settings into members, and from then on handlers follow one cycle: ReadControls
 * pulls the controls into the members, the handler adjusts them, and WriteControls shows the
 * result without raising new text events. Duration, frame rate and frame count are tied together,
 * so editing one recalculates another. OnSave checks the input and stores it in the preview
 * control and the profile before ending the dialog; Settings then builds the export settings from
 * that stored state. The options dialog is separate: confirming it stores its values at once,
 * without waiting for Save.
 */
#include "output/dialogs/save_video_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "controls/control_style.h"
#include "controls/dpi_support.h"
#include "controls/logic/message_box_logic.h"
#include "controls/logic/number_text.h"
#include "controls/window_translation.h"
#include "controls/xmessage_box.h"
#include "document/static_gl_view.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "output/dialogs/image_options_dialog.h"
#include "output/format_tables.h"
#include "output/mp4_writer.h"
#include "output/save_dialog_logic.h"
#include "platform/message_sink.h"
#include "platform/registry.h"

namespace {

// This one name serves both as the profile section and as the section for translated texts, so
// changing it would lose stored settings and captions alike.
constexpr const char* kSection = "Save animation";
// A project path equal to this name counts as no path, so the constructor proposes no file name
// from it.
constexpr const char* kNeverSaved = "newproject.lvp";

// Converts to UTF-8, the encoding in which the members hold file names; FromUTF8 is the way back
// in WriteControls.
std::string Text(const wxTextCtrl* edit) { return edit->GetValue().ToStdString(wxConvUTF8); }

// Gives up to six significant digits without trailing zeros: 20.0 becomes "20" and 29.97 stays
// "29.97", even after passing through a float.
std::string FormatG(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

// A real number as the user sees and types it: with the language's decimal separator (a point typed
// instead is understood too).
std::string ShownReal(double value) { return WithDecimalSeparator(FormatG(value), DecimalSeparator()); }
// The language's separator is turned into a point before parsing, the reverse of what ShownReal
// does.
double ReadReal(const wxTextCtrl* edit) {
    return ReadDoubleText(WithDecimalPoint(Text(edit), DecimalSeparator()));
}

// Rewrites a real-number edit only when the number it holds differs, without a change notice.
void WriteReal(wxTextCtrl* edit, double value) {
    // Leaving an equal number alone keeps the user's text and caret: "2.50" reads as 2.5 and is
    // not shortened while it is being typed. An empty edit is tested separately, since it could
    // read as a number equal to the value.
    if (ReadReal(edit) != value || edit->GetValue().empty())
        edit->ChangeValue(wxString::FromUTF8(ShownReal(value)));
}

// The one "%s" of a translated caption filled with a program name; other percent signs stay as typed.
std::string FillName(const std::string& format, const std::string& name) {
    // Replaces by position instead of using the translated text as a printf format, so a stray
    // percent sign in a translation cannot be taken for an argument. "Open in %s" with "Player"
    // gives "Open in Player"; the 2 skips the two characters of the placeholder.
    const std::size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
}

}  // namespace

// Builds the controls, loads the members from the preview control, then shows them. Zero counts as
// "not set" for frames, frame rate, width and height, which then start at 25, 20, 100 and 100. The
// order matters: the controls must exist before anything is written to them, and m_ready is set
// near the end.
CSaveVideoDialog::CSaveVideoDialog(const COutputContext& context)
    : CDialogDPI(kTemplateId, context.owner, "Save Animation"), m_context(context), m_view(*context.view) {
    CreateControls();
    m_view.GetHost().Repaint(true);
    // The member has the opposite sense of the preview control's setting; OnSave inverts it again
    // when storing.
    m_tightBox = m_view.m_videoCenterScene ? 0 : 1;
    m_rotateType = m_view.m_videoRotateType;
    m_rotateDirection = m_view.m_videoRotateDirection;
    m_frames = m_view.m_videoFrames == 0 ? 25 : m_view.m_videoFrames;
    m_frameRate = m_view.m_videoFrameRate == 0 ? 20.0f : m_view.m_videoFrameRate;
    // The preview control keeps no duration for this dialog, so it is worked out from frames and
    // rate. If that fails, the member keeps its initial value.
    double duration = 0;
    if (DurationForFrames(m_frames, m_frameRate, duration)) m_duration = static_cast<float>(duration);
    m_fileName = m_view.m_videoFileName;
    m_formatRow = AnimationFormatRowFromId(m_view.m_videoFormat);
    // With no earlier animation name, the project's path is proposed with the extension of the
    // current format.
    if (m_fileName.empty() && m_context.projectPath != kNeverSaved && !m_context.projectPath.empty())
        m_fileName = CPathParts(m_context.projectPath).GetPathWithoutExtension() +
                     std::string(AnimationFormatList[static_cast<std::size_t>(m_formatRow)].extension);
    m_open = GetProfileInt(kSection, "Open animation", 0);
    // The stored size is a bit set: 0 means the preview's size, bit 0 a given width, bit 1 a given
    // height. A value of 2 loads as custom size with height only. For 0 the width flag is still
    // set, so that switching to custom size starts with one usable edit.
    const int s = m_view.m_videoCustomSize;
    m_sizeMode = s != 0 ? 1 : 0;
    m_widthGiven = (s == 0 || (s & 1)) ? 1 : 0;
    m_heightGiven = (s & 2) ? 1 : 0;
    m_width = m_view.m_videoWidth == 0 ? 100 : m_view.m_videoWidth;
    m_height = m_view.m_videoHeight == 0 ? 100 : m_view.m_videoHeight;

    FillFormatChoice(m_format, true, m_formatRow);
    // Must run before WriteControls, which blanks a disabled size edit and fills an enabled one.
    EnableSizeEdits();
    WriteControls();
    CaretToEnd(m_file);
    TranslateDialog(g_Language, kSection, this);
    SetDialogHints(g_Language, kSection, this);
    FillFormatChoice(m_format, true, m_formatRow);
    UpdateOpenWithText();
    // The minimum size is taken after translation, because translated captions can need more room
    // than the English ones.
    GetSizer()->SetSizeHints(this);
    // Until this point the text handlers and OnSpin return at once, so filling the controls cannot
    // trigger the recalculation of frames or duration.
    m_ready = true;
    RestorePosition("", "Save video dialog position");
}

// The cast is unchecked: the id must belong to a text control, and the result is null if
// CreateControls has not made it yet.
wxTextCtrl* CSaveVideoDialog::Edit(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }

// Makes the controls and their layout first and binds the handlers last. It also sets m_format,
// m_file and m_openCheck through CreateFileGroup, which the constructor relies on right
// afterwards.
void CSaveVideoDialog::CreateControls() {
    const int gap = ScaleX(this, 6);
    auto label = [this](int id, const char* text) { return new wxStaticText(this, id, text); };
    // Builds an edit with a pair of arrows beside it. The arrows' own position is not used: each
    // click goes to OnSpin, which reads the edit, steps it and applies the limits.
    auto editWithSpin = [&](int editId, int spinId, int low, int high) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxTextCtrl(this, editId, wxString(), wxDefaultPosition, wxSize(ScaleX(this, 70), -1)), 0,
                 wxALIGN_CENTER_VERTICAL);
        auto* spin = new wxSpinButton(this, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
        // The arrows stop sending events at the end of their own range, so the range is made far
        // wider than any number of clicks is likely to reach.
        spin->SetRange(-1000000, 1000000);
        UseUpDownButtonStyle(spin);
        row->Add(spin, 0, wxEXPAND);
        // The edit's id is captured by value because the handler runs long after this helper has
        // returned.
        Bind(wxEVT_SPIN_UP, [this, editId](wxSpinEvent&) { OnSpin(editId, 1); }, spinId);
        Bind(wxEVT_SPIN_DOWN, [this, editId](wxSpinEvent&) { OnSpin(editId, -1); }, spinId);
        (void)low, (void)high;
        return row;
    };

    auto* typeBox = new wxStaticBoxSizer(new wxStaticBox(this, 1099, "Animation Type"), wxVERTICAL);
    typeBox->Add(new wxRadioButton(this, IDC_ROTATE_OBJECT, "Rotate object", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP), 0, wxALL, gap);
    typeBox->Add(new wxRadioButton(this, IDC_ROTATE_CAMERA, "Rotate camera"), 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    typeBox->AddSpacer(gap);
    // wxRB_GROUP starts a new group here, so the direction is chosen independently of the object
    // or camera choice above. The size buttons further down start a third group.
    typeBox->Add(new wxRadioButton(this, IDC_CLOCKWISE, "Rotate clockwise", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP), 0, wxALL, gap);
    typeBox->Add(new wxRadioButton(this, IDC_COUNTERCLOCKWISE, "Rotate counterclockwise"), 0,
                 wxLEFT | wxRIGHT | wxBOTTOM, gap);

    auto* propBox = new wxStaticBoxSizer(new wxStaticBox(this, 1098, "Animation Properties"), wxVERTICAL);
    propBox->Add(new wxCheckBox(this, IDC_TIGHT_BOX, "Center of the scene in the center of the animation"), 0,
                 wxALL, gap);
    propBox->Add(new wxRadioButton(this, IDC_SAME_SIZE, "The same size as visible in the preview pane",
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0, wxLEFT | wxRIGHT, gap);
    propBox->Add(new wxRadioButton(this, IDC_CUSTOM_SIZE, "Custom size"), 0, wxALL, gap);
    auto* grid = new wxFlexGridSizer(3, gap, gap);
    grid->Add(new wxCheckBox(this, IDC_WIDTH_GIVEN, "Width"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(editWithSpin(IDC_WIDTH, IDC_WIDTH_SPIN, 1, kMaxSize));
    grid->Add(label(1108, "px"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxCheckBox(this, IDC_HEIGHT_GIVEN, "Height"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(editWithSpin(IDC_HEIGHT, IDC_HEIGHT_SPIN, 1, kMaxSize));
    grid->Add(label(1107, "px"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(1177, "Duration"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(editWithSpin(IDC_DURATION, IDC_DURATION_SPIN, 1, 1000));
    grid->Add(label(1109, "sec"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(1175, "Frames per second"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(editWithSpin(IDC_FRAME_RATE, IDC_FRAME_RATE_SPIN, 1, 100));
    // Fills the third column, as this row has no unit label. Without it the next caption would
    // move up into this row and shift the cells after it.
    grid->AddSpacer(0);
    grid->Add(label(1174, "Number of frames"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(editWithSpin(IDC_FRAMES, IDC_FRAMES_SPIN, 1, 999));
    grid->AddSpacer(0);
    propBox->Add(grid, 0, wxALL, gap);

    wxStaticBoxSizer* fileBox = CreateFileGroup(this, 1100, "Animation File", "Open animation in default app",
                                                m_format, m_file, m_openCheck);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(propBox, 0, wxEXPAND | wxBOTTOM, gap);
    right->Add(fileBox, 1, wxEXPAND);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(typeBox, 0, wxEXPAND | wxRIGHT, 2 * gap);
    columns->Add(right, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxEXPAND | wxALL, 2 * gap);
    top->Add(CreateDialogButtons(this, "Save"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    FitEntryHeights(this);
    SetSizer(top);

    // wxEVT_TEXT comes from typing and from SetValue, but not from ChangeValue. OnSpin uses the
    // first and WriteControls the second, which is what keeps these handlers from calling each
    // other in a loop.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDurationChanged(); }, IDC_DURATION);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFrameRateChanged(); }, IDC_FRAME_RATE);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFramesChanged(); }, IDC_FRAMES);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeText(IDC_WIDTH); }, IDC_WIDTH);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeText(IDC_HEIGHT); }, IDC_HEIGHT);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSameSize(); }, IDC_SAME_SIZE);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCustomSize(); }, IDC_CUSTOM_SIZE);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnWidthGiven(); }, IDC_WIDTH_GIVEN);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnHeightGiven(); }, IDC_HEIGHT_GIVEN);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChanged(); }, IDC_FORMAT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, IDC_OPTIONS);
    // Takes the place of the toolkit's own handling of the OK button, which would close the
    // dialog; here OnSave decides, and a refused input leaves it open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);
}

// Copies the whole dialog into the members, so a handler works with current values even for fields
// it did not cause to change. Numbers are taken as typed, without limits; those are applied by the
// callers.
void CSaveVideoDialog::ReadControls() {
    auto radio = [this](int id) { return static_cast<wxRadioButton*>(FindWindow(id))->GetValue(); };
    auto check = [this](int id) { return static_cast<wxCheckBox*>(FindWindow(id))->GetValue() ? 1 : 0; };
    m_rotateType = radio(IDC_ROTATE_CAMERA) ? 1 : 0;
    m_rotateDirection = radio(IDC_COUNTERCLOCKWISE) ? 1 : 0;
    m_tightBox = check(IDC_TIGHT_BOX);
    m_sizeMode = radio(IDC_CUSTOM_SIZE) ? 1 : 0;
    m_widthGiven = check(IDC_WIDTH_GIVEN);
    m_heightGiven = check(IDC_HEIGHT_GIVEN);
    // A disabled size edit is blank, so it is skipped and the member keeps the last number, ready
    // to be shown again when the edit is enabled.
    if (Edit(IDC_WIDTH)->IsEnabled()) m_width = ReadIntText(Text(Edit(IDC_WIDTH)));
    if (Edit(IDC_HEIGHT)->IsEnabled()) m_height = ReadIntText(Text(Edit(IDC_HEIGHT)));
    m_frameRate = static_cast<float>(ReadReal(Edit(IDC_FRAME_RATE)));
    m_duration = static_cast<float>(ReadReal(Edit(IDC_DURATION)));
    m_frames = ReadIntText(Text(Edit(IDC_FRAMES)));
    m_formatRow = m_format->GetSelection();
    m_fileName = Text(m_file);
    // The box is unticked while no program is known for the format. Skipping it then preserves the
    // user's choice in m_open.
    if (m_openCheck->IsEnabled()) m_open = m_openCheck->GetValue() ? 1 : 0;
}

// Shows the members in the controls without raising text events, and leaves a number alone when
// the edit already holds it, so it can run on each keystroke without moving the caret.
void CSaveVideoDialog::WriteControls() {
    auto setRadio = [this](int id, bool on) {
        // Only the button to be chosen is set; the toolkit clears the others of its group.
        if (on) static_cast<wxRadioButton*>(FindWindow(id))->SetValue(true);
    };
    setRadio(IDC_ROTATE_OBJECT, m_rotateType == 0);
    setRadio(IDC_ROTATE_CAMERA, m_rotateType == 1);
    setRadio(IDC_CLOCKWISE, m_rotateDirection == 0);
    setRadio(IDC_COUNTERCLOCKWISE, m_rotateDirection == 1);
    setRadio(IDC_SAME_SIZE, m_sizeMode == 0);
    setRadio(IDC_CUSTOM_SIZE, m_sizeMode == 1);
    static_cast<wxCheckBox*>(FindWindow(IDC_TIGHT_BOX))->SetValue(m_tightBox != 0);
    static_cast<wxCheckBox*>(FindWindow(IDC_WIDTH_GIVEN))->SetValue(m_widthGiven != 0);
    static_cast<wxCheckBox*>(FindWindow(IDC_HEIGHT_GIVEN))->SetValue(m_heightGiven != 0);
    const std::pair<int, int> sizes[] = {{IDC_WIDTH, m_width}, {IDC_HEIGHT, m_height}};
    for (auto [id, value] : sizes) {
        wxTextCtrl* edit = Edit(id);
        // A size that does not apply is shown as blank, while its number stays in the member.
        if (!edit->IsEnabled())
            edit->ChangeValue(wxString());
        else if (ReadIntText(Text(edit)) != value || edit->GetValue().empty())
            edit->ChangeValue(wxString::Format("%d", value));
    }
    WriteReal(Edit(IDC_FRAME_RATE), m_frameRate);
    WriteReal(Edit(IDC_DURATION), m_duration);
    if (ReadIntText(Text(Edit(IDC_FRAMES))) != m_frames || Edit(IDC_FRAMES)->GetValue().empty())
        Edit(IDC_FRAMES)->ChangeValue(wxString::Format("%d", m_frames));
    m_format->SetSelection(m_formatRow);
    if (Text(m_file) != m_fileName) m_file->ChangeValue(wxString::FromUTF8(m_fileName));
    if (m_openCheck->IsEnabled()) m_openCheck->SetValue(m_open != 0);
}

// Duration and rate lead, and the frame count follows. As WriteControls raises no event,
// OnFramesChanged does not run in turn and cannot replace the typed duration with one recalculated
// from a whole number of frames.
void CSaveVideoDialog::OnDurationChanged() {
    if (!m_ready) return;
    ReadControls();
    m_frames = FramesForDuration(m_duration, m_frameRate);
    WriteControls();
}

// A new rate keeps the duration and changes the number of frames, not the other way round.
void CSaveVideoDialog::OnFrameRateChanged() {
    if (!m_ready) return;
    ReadControls();
    m_frames = FramesForDuration(m_duration, m_frameRate);
    WriteControls();
}

// The reverse direction: the frame count and rate stay as typed, and the duration is recalculated.
void CSaveVideoDialog::OnFramesChanged() {
    if (!m_ready) return;
    ReadControls();
    // A frame rate of 0 or below gives no duration; the duration stays as it is until the rate is valid.
    double duration = 0;
    if (DurationForFrames(m_frames, m_frameRate, duration)) m_duration = static_cast<float>(duration);
    WriteControls();
}

void CSaveVideoDialog::OnSizeText(int id) {
    if (!m_ready) return;
    ReadControls();
    int& value = id == IDC_WIDTH ? m_width : m_height;
    // The reference makes the cap act on the member itself, so WriteControls then finds a
    // different number in the edit and replaces it.
    if (value > kMaxSize) value = kMaxSize;
    WriteControls();
}

// Steps the number in an edit by one and holds it from 1 up to a limit that depends on the field.
// At 999 frames an up click gives 1000 and is held at 999; a duration of 0.5 goes up to 1.5, but
// down to 1, since -0.5 is below the limit.
void CSaveVideoDialog::OnSpin(int editId, int step) {
    if (!m_ready || !Edit(editId)->IsEnabled()) return;
    wxTextCtrl* edit = Edit(editId);
    int low = 1, high = kMaxSize;
    if (editId == IDC_FRAMES) high = 999;
    if (editId == IDC_FRAME_RATE) high = 100;
    if (editId == IDC_DURATION) high = 1000;
    const double value =
        std::clamp(ReadReal(edit) + step, static_cast<double>(low), static_cast<double>(high));
    edit->SetValue(wxString::FromUTF8(ShownReal(value)));  // notifies: the coupling follows
}

// Sets which size fields accept input from m_sizeMode and the two flags. Callers run it between
// ReadControls and WriteControls: reading first saves a number typed in an edit about to be
// disabled, and writing afterwards fills an edit just enabled. Reading in between would take the
// number from a blank edit.
void CSaveVideoDialog::EnableSizeEdits() {
    const bool custom = m_sizeMode == 1;
    FindWindow(IDC_WIDTH_GIVEN)->Enable(custom);
    FindWindow(IDC_HEIGHT_GIVEN)->Enable(custom);
    Edit(IDC_WIDTH)->Enable(custom && m_widthGiven);
    Edit(IDC_HEIGHT)->Enable(custom && m_heightGiven);
    FindWindow(IDC_WIDTH_SPIN)->Enable(custom && m_widthGiven);
    FindWindow(IDC_HEIGHT_SPIN)->Enable(custom && m_heightGiven);
}

void CSaveVideoDialog::OnSameSize() {
    ReadControls();
    EnableSizeEdits();
    WriteControls();
}

void CSaveVideoDialog::OnCustomSize() {
    ReadControls();
    EnableSizeEdits();
    WriteControls();
}

void CSaveVideoDialog::OnWidthGiven() {
    ReadControls();
    // Unticking the last ticked size ticks the other one, so custom size keeps at least one given
    // side. With neither, OnSave would store 0, which the constructor loads as the preview's size.
    if (!m_widthGiven && !m_heightGiven) m_heightGiven = 1;
    EnableSizeEdits();
    WriteControls();
}

void CSaveVideoDialog::OnHeightGiven() {
    ReadControls();
    // The same rule from the other side: with height alone ticked, unticking it turns width on.
    if (!m_widthGiven && !m_heightGiven) m_widthGiven = 1;
    EnableSizeEdits();
    WriteControls();
}

// Adapts the file name and the open box to the chosen format. Warnings do not undo the choice; the
// format stays selected after either message.
void CSaveVideoDialog::OnFormatChanged() {
    ReadControls();
    // The list reports a negative row when nothing is selected, which must not be used as an
    // index.
    if (m_formatRow < 0) return;
    const CAnimationFormatInfo& row = AnimationFormatList[static_cast<std::size_t>(m_formatRow)];
    if (m_view.IsBackgroundTransparent() && !row.transparency)
        ShowTransparencyNotice(this, "Save Animation format warning");
    // An empty name is built from the project's path first, so that the extension has a name to go
    // on.
    if (m_fileName.empty()) m_fileName = CPathParts(m_context.projectPath).GetPathWithoutExtension();
    m_fileName = ChangeFileExtension(m_fileName, row.extension);
    UpdateOpenWithText();
    WriteControls();
    // The writer is made just to ask whether FFmpeg can be used with the path from the profile.
    // This comes after WriteControls, so the dialog behind the message already shows the new
    // format.
    if (row.formatId == kAnimFormatMp4) {
        CMp4Writer writer;
        writer.SetFFmpegPath(GetProfileString(kSection, "FFmpeg path", ""));
        if (!writer.IsAvailable())
            XMessageBox(this,
                        MessageText("mp4ffmpegmessage",
                                    "To save in MP4 format, download/install the free FFmpeg utility and specify "
                                    "its path in the options."),
                        "Lumivex", MB_OK | MB_ICONWARNING, &g_Language);
    }
}

// Looks up the program associated with the format's extension and fits the open box to it. With a
// program, the box is enabled and names it; without one, it is disabled and unticked. Callers set
// m_formatRow first, and a negative row is treated as the first.
void CSaveVideoDialog::UpdateOpenWithText() {
    const int row = m_formatRow < 0 ? 0 : m_formatRow;
    const std::string format = MessageText("openin", "");
    const std::string app =
        CPathParts("x" + std::string(AnimationFormatList[static_cast<std::size_t>(row)].extension))
            .GetAssociatedAppName();
    m_openCheck->UnsetToolTip();
    if (!app.empty()) {
        if (!m_openCheck->IsEnabled()) {
            m_openCheck->Enable();
            // The tick was cleared when the box was disabled, so it is restored from m_open, which
            // ReadControls left untouched meanwhile.
            m_openCheck->SetValue(m_open != 0);
        }
        if (!format.empty()) {
            m_openCheck->SetLabel(wxString::FromUTF8(FillName(format, app)));
        } else {
            // Without a translated text that has room for the name, the general caption is used
            // and the program's name goes into the tooltip.
            TranslateWindow(g_Language, kSection, m_openCheck);
            m_openCheck->SetToolTip(wxString::FromUTF8(app));
        }
    } else {
        if (m_openCheck->IsEnabled()) {
            m_openCheck->Disable();
            m_openCheck->SetValue(false);
        }
        m_openCheck->SetLabel("Open animation in default app");
        TranslateWindow(g_Language, kSection, m_openCheck);
    }
    // The check box takes the width of its new text; the dialog grows when the text needs more room.
    m_openCheck->InvalidateBestSize();
    // Drops any fixed minimum, so that the sizer measures the box by its new caption.
    m_openCheck->SetMinSize(wxDefaultSize);
    if (wxSizer* sizer = GetSizer()) {
        const wxSize need = sizer->GetMinSize();
        const wxSize have = GetClientSize();
        // Each direction takes the larger of needed and present size, so a short caption never
        // shrinks a dialog the user has enlarged.
        if (need.x > have.x || need.y > have.y) SetClientSize(std::max(need.x, have.x), std::max(need.y, have.y));
        Layout();
    }
}

// Reads the controls first so that the chooser gets the name and format as they stand now. Returns
// whether a file was chosen.
bool CSaveVideoDialog::Browse() {
    ReadControls();
    const bool chosen = BrowseTarget(this, true, m_context.projectPath, m_fileName, m_formatRow, m_context.folders);
    // The chosen name's extension has the last word over the filter, as a typed one does on Save.
    if (chosen) m_formatRow = AnimationSaveTarget(m_formatRow, m_fileName).row;
    if (chosen) UpdateOpenWithText();
    WriteControls();
    if (chosen) CaretToEnd(m_file);
    return chosen;
}

void CSaveVideoDialog::OnBrowse() { Browse(); }

// Edits the settings that belong to single formats. Confirming stores them in the preview control
// and, as defaults, in the profile, so cancelling the save dialog later does not take them back.
void CSaveVideoDialog::OnOptions() {
    CSaveVideoOptionsDialog options(this, m_context.svgIcon);
    options.m_swfQuality = m_view.m_videoSwfQuality;
    options.m_webpQuality = m_view.m_videoWebpQuality;
    options.m_gifErrorDiffusion = m_view.m_videoGifErrorDiffusion;
    options.m_aviFlip = m_view.m_videoAviFlip;
    options.m_aviCodec = m_view.m_videoAviCodec;
    options.m_aviQuality = m_view.m_videoAviQuality;
    // The options dialog works in millions: a stored 8000000 is shown as 8 and multiplied back
    // below. The profile receives the full number, not the shortened one.
    options.m_mp4Quality = m_view.m_videoMp4Quality / 1000000;
    options.m_ffmpegPath = GetProfileString(kSection, "FFmpeg path", "");
    if (options.ShowModal() != wxID_OK) return;
    m_view.SetVideoSwfQuality(options.m_swfQuality);
    m_view.SetVideoWebpQuality(options.m_webpQuality);
    m_view.SetVideoGifErrorDiffusion(options.m_gifErrorDiffusion);
    m_view.SetVideoAviFlip(options.m_aviFlip);
    m_view.SetVideoAviCodec(options.m_aviCodec);
    m_view.SetVideoAviQuality(options.m_aviQuality);
    m_view.SetVideoMp4Quality(options.m_mp4Quality * 1000000);
    WriteProfileInt(kSection, "Default WebP quality", options.m_webpQuality);
    WriteProfileInt(kSection, "Default Swf quality", options.m_swfQuality);
    WriteProfileInt(kSection, "Default Gif err diff", options.m_gifErrorDiffusion);
    WriteProfileInt(kSection, "Default Avi codec", options.m_aviCodec);
    WriteProfileInt(kSection, "Default Avi quality", options.m_aviQuality);
    WriteProfileInt(kSection, "Default Avi flip", options.m_aviFlip);
    WriteProfileInt(kSection, "Default MP4 quality", m_view.m_videoMp4Quality);
    // The FFmpeg path is kept in the profile alone; OnFormatChanged and Settings read it from
    // there.
    WriteProfileString(kSection, "FFmpeg path", options.m_ffmpegPath);
}

void CSaveVideoDialog::OnSave() {
    // A Save queued behind an Escape or Cancel that has already ended the dialog does nothing.
    if (HasEnded()) return;
    ReadControls();
    // The name says what it holds: an extension of one of the formats chooses that format, so that a
    // file never carries another format's data.
    m_formatRow = AnimationSaveTarget(m_formatRow, m_fileName).row;
    if (m_formatRow < 0) {
        ShowMessage(MessageText("videoformatnotselected", "Sorry, you should select format of animation file!"),
                    MB_OK | MB_ICONERROR, "Lumivex");
        return;
    }
    // The duration and the export divide by the frame rate: a rate of 0 or below is refused here, before
    // anything is stored.
    if (!(m_frameRate > 0) || !std::isfinite(m_frameRate)) {
        ShowMessage(MessageText("frameratenotpositive", "The frame rate must be greater than 0."),
                    MB_OK | MB_ICONERROR, "Lumivex");
        return;
    }
    // A bare name such as "clip.gif" does not say where to write, so the chooser is opened. If
    // there is still no folder afterwards, the dialog stays open with nothing stored.
    if (m_fileName.empty() || !HasFolderPart(m_fileName)) {
        Browse();
        // The file chooser runs its own loop: an Escape or Cancel that reached this dialog meanwhile has
        // ended it, and nothing is stored then.
        if (HasEnded()) return;
        ReadControls();
        if (m_fileName.empty() || !HasFolderPart(m_fileName)) return;
    }
    // A name without an extension gets the chosen format's after it; one that no format has is said.
    const CSaveTarget target = AnimationSaveTarget(m_formatRow, m_fileName);
    if (!target.unoffered.empty()) {
        ShowUnofferedExtension(target.unoffered, OfferedAnimationExtensions());
        return;
    }
    // Shows the completed name and format before any further question. The open box is updated
    // first because WriteControls sets its tick only while it is enabled.
    if (target.row != m_format->GetSelection() || target.fileName != m_fileName) {
        m_formatRow = target.row;
        m_fileName = target.fileName;
        UpdateOpenWithText();
        WriteControls();
    }
    const CAnimationFormatInfo& row = AnimationFormatList[static_cast<std::size_t>(m_formatRow)];
    // A limit of 0 means none. With a limit of 999, 999 frames pass and 1000 are refused. A
    // nonzero limit also marks the formats that write a page with pictures, which are checked for
    // existing files differently below.
    if (row.frameLimit != 0 && m_frames > row.frameLimit) {
        ShowMessage("Too many frames (max. 999)!", MB_OK | MB_ICONERROR, "Lumivex");
        return;
    }
    if (row.frameLimit != 0) {
        // A page brings its pictures: the box lists those of its files that are there to be replaced.
        const std::vector<std::string> existing =
            ExistingHtmlExportFiles(m_fileName, row.singlePngFile, m_frames, [](const std::string& file) {
                // With an error code the test does not throw; a path that cannot be examined
                // counts as not existing.
                std::error_code ec;
                return std::filesystem::exists(file, ec);
            });
        if (!existing.empty()) {
            std::string text =
                MessageText("willbeoverwritten", "The following files will be overwritten.") + "\n\n";
            // Long paths are shortened in the middle to this width, which keeps both the start and
            // the file name readable.
            const int width = ScaleX(this, 500);
            for (const std::string& file : existing)
                text += wxControl::Ellipsize(wxString::FromUTF8(file), wxClientDC(this), wxELLIPSIZE_MIDDLE,
                                             width)
                            .ToStdString(wxConvUTF8) +
                        "\n";
            // HasEnded is asked after the answer because a message box runs its own event loop, in
            // which this dialog may have been ended.
            if (ShowMessage(text, MB_OKCANCEL | MB_ICONWARNING, "Lumivex") != IDOK || HasEnded()) return;
        }
    } else if (!ConfirmReplace(m_fileName) || HasEnded()) {
        return;
    }
    // Storing starts here, after the last return, so a refused or cancelled Save leaves the
    // preview control's animation settings unchanged. The duration is not stored, as the
    // constructor derives it again.
    m_view.SetVideoCenterScene(m_tightBox ? 0 : 1);
    m_view.SetVideoFileName(m_fileName);
    m_view.SetVideoFormat(row.formatId);
    m_view.SetVideoWidth(m_width);
    m_view.SetVideoHeight(m_height);
    // Packs the choice into the bits the constructor unpacks: width alone gives 1, height alone 2,
    // both 1 | 2 = 3, and the preview's size 0 whatever the flags say.
    m_view.SetVideoCustomSize(m_sizeMode == 0 ? 0 : (m_widthGiven | (m_heightGiven << 1)));
    m_view.SetVideoRotateType(m_rotateType);
    m_view.SetVideoRotateDirection(m_rotateDirection);
    m_view.SetVideoFrames(m_frames);
    m_view.SetVideoFrameRate(m_frameRate);
    WriteProfileInt(kSection, "Default center scene", m_view.m_videoCenterScene);
    WriteProfileInt(kSection, "Default format", row.formatId);
    WriteProfileInt(kSection, "Default rotate type", m_rotateType);
    WriteProfileInt(kSection, "Default rotate dir", m_rotateDirection);
    WriteProfileInt(kSection, "Default frames", m_frames);
    // Stored as text, since an integer entry would lose the fraction of a rate such as 29.97.
    WriteProfileString(kSection, "Default frame rate", FormatG(m_frameRate));
    WriteProfileInt(kSection, "Open animation", m_open);
    EndModal(wxID_OK);
}

// Takes most values from the preview control, so it gives the user's choices once OnSave has
// stored them; before that, stored values would be mixed with this dialog's members.
CAnimationExportSettings CSaveVideoDialog::Settings() const {
    CAnimationExportSettings settings = AnimationSettingsFromView(m_view);
    // In the preview-size mode the flags may still be set in the members, so they are passed on as
    // 0.
    settings.widthGiven = m_sizeMode ? m_widthGiven : 0;
    settings.heightGiven = m_sizeMode ? m_heightGiven : 0;
    settings.openWhenDone = m_open;
    settings.ffmpegPath = GetProfileString(kSection, "FFmpeg path", "");
    return settings;
}

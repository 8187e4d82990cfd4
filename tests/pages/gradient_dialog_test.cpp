// The gradient dialog: opening from an empty text, the history and a given gradient; the stop controls;
// the value fields with their scroll bars; OK writing the full text; the presets and history rows.
#include "pages/gradient_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/scrolbar.h>

#include "controls/color_gradient_bar_st.h"
#include "controls/colour_picker_xp.h"
#include "controls/edit_ex.h"
#include "controls/image_area_selection.h"
#include "controls/image_list_ctrl.h"
#include "foundation/data_folder.h"
#include "foundation/history_list.h"
#include "foundation/language.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "app/logic/shell_services.h"
#include "ui_support/layout_check.h"
#include "ui_support/ui_support.h"

namespace {

// Opens real gradient dialogs and drives them with synthetic events, then checks their fields,
// bars, rows and stored lists. History and presets pass through the two registry keys below, so a
// test writes them before it opens the dialog that is to show them. Tests using Open leave the
// window in m_dlg for TearDown, while the helpers at the end create and destroy their own. Code
// that blocks in a modal loop needs its answer queued with WhenModal beforehand.
constexpr const char* kHistoryKey = "Software\\Tellivar Development\\Lumivex\\Gradients history";
constexpr const char* kPresetsKey = "Software\\Tellivar Development\\Lumivex\\Gradients presets";
// Three stops at 0, 50 and 100 percent, then angle 30, scale 80, hue noise 5, light noise 10 and
// 12 colours. No value equals its default, so a field that was not filled from this text shows up.
const char* const kRainbow = "<GRADIENT_0,3,FF0000,0,00FF00,50,0000FF,100,30,80,5,10,12>";

// A dialog whose Shift state the test chooses.
class CTestGradientDialog : public CGradientDialog {
public:
    using CGradientDialog::CGradientDialog;
    // Read afresh at each IsShiftDown call, so a test can flip it between two clicks on the same
    // dialog.
    bool shift = false;

protected:
    bool IsShiftDown() const override { return shift; }
};

// A button command from any enabled control (the owner-drawn buttons are no wxButton).
bool Press(wxWindow* parent, int id) {
    wxWindow* w = parent->FindWindow(id);
    // A disabled control counts as a failed press, so asserting the result also proves that the
    // button was enabled.
    if (!w || !w->IsEnabled()) return false;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(w);
    // The comma drops the result of ProcessEvent: true means that the event was sent, not that a
    // handler took it.
    return w->GetEventHandler()->ProcessEvent(event), true;
}

void WriteList(const char* key, const std::vector<std::string>& items) {
    // Without the delete, Load would bring back the old entries and Add would only put the new
    // ones in front of them.
    DeleteProfileSubKey(key);
    CHistoryList list;
    list.SetMaxCount(128);
    list.Load(HKEY_CURRENT_USER, key);
    // Add puts its item at the front, so the items go in backwards: for {A, B} it adds B, then A,
    // and A ends up first as the newest.
    for (auto it = items.rbegin(); it != items.rend(); ++it) list.Add(*it);
    list.Save();
}

std::vector<std::string> ReadList(const char* key) {
    // A fresh list object reads what was really stored, independent of any copy a dialog holds.
    CHistoryList list;
    list.SetMaxCount(128);
    list.Load(HKEY_CURRENT_USER, key);
    return list.GetItems();
}

class GradientDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A dialog opened with an empty text starts from the newest history entry, so leftovers of
        // an earlier test would change its first state.
        WriteList(kHistoryKey, {});
        WriteList(kPresetsKey, {});
        const char* data = std::getenv("LUMIVEX_DATA");
        m_savedData = g_DataFolder;
        // A set and non-empty variable wins over the build folder. Either way the string is not
        // empty, which back() on the next line requires.
        g_DataFolder = data && *data ? data : std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/";
        if (g_DataFolder.back() != '/') g_DataFolder += '/';
    }
    void TearDown() override {
        // Null when the test opened no dialog through Open or destroyed it itself. Destroy defers
        // the deletion of a top-level window, so the events are pumped before the data folder is
        // put back.
        if (m_dlg) m_dlg->Destroy();
        PumpEvents(10);
        g_DataFolder = m_savedData;
    }
    CTestGradientDialog& Open(const std::string& text) {
        // The pointer is simply replaced, so call Open once per test; TearDown destroys only the
        // last dialog.
        m_dlg = new CTestGradientDialog(nullptr, text);
        // The Design page lends the program's save-image dialog; here saving answers "cancelled".
        m_dlg->SetImageSaver([](std::string&, int*, CDib&) { return false; });
        m_dlg->Show();
        PumpEvents(60);
        return *m_dlg;
    }
    std::string Text(int value) const { return m_dlg->GetValueEdit(value)->GetText().ToStdString(); }
    bool Enabled(int id) const { return m_dlg->FindWindow(id)->IsEnabled(); }
    // Ends a modal run with OK and answers the dialog's own question boxes.
    void ClickOk() {
        // Handled synchronously. For a modal run this has to be called from a WhenModal callback,
        // since ShowModal does not return before the dialog ends.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(m_dlg->FindWindow(wxID_OK));
        m_dlg->ProcessWindowEvent(ok);
    }
    // The position matters for thumb events and is counted from 0 at the bar's left end, not in
    // the units of the field.
    void Scroll(int value, wxEventType type, int position = 0) {
        wxScrollEvent event(type, CGradientDialog::kValueIds[value].bar, position, wxHORIZONTAL);
        event.SetEventObject(m_dlg->GetValueBar(value));
        m_dlg->GetValueBar(value)->ProcessWindowEvent(event);
    }

    CTestGradientDialog* m_dlg = nullptr;
    std::string m_savedData;
};

TEST_F(GradientDialog, EmptyTextShowsBlackToWhiteWithDefaults) {
    CGradientDialog& dlg = Open("");
    const auto& stops = dlg.GetStopBar()->GetStops();
    ASSERT_EQ(stops.size(), 2u);
    // The mask drops the top byte, so only the three colour channels are compared.
    EXPECT_EQ(stops[0].colour & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(stops[1].colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Text(kGradAngle), "0");
    EXPECT_EQ(Text(kGradScale), "100");
    EXPECT_EQ(Text(kGradColors), "256");
    EXPECT_EQ(Text(kGradHueNoise), "0");
    EXPECT_EQ(Text(kGradLightNoise), "0");
    EXPECT_FALSE(Enabled(CGradientDialog::IDC_DELETE_STOP)) << "two stops cannot lose one";
    EXPECT_FALSE(Enabled(CGradientDialog::IDC_DELETE_PRESET));
    // The preview shows the gradient: dark at the left, light at the right.
    ASSERT_TRUE(dlg.GetPreview()->HasImage());
}

TEST_F(GradientDialog, EmptyTextTakesTheNewestHistoryEntry) {
    // The first item is the newest. The two entries differ in their number of stops, so the count
    // of 3 tells which one was taken.
    WriteList(kHistoryKey, {kRainbow, "<GRADIENT_0,2,000000,0,FFFFFF,100>"});
    CGradientDialog& dlg = Open("");
    EXPECT_EQ(dlg.GetStopBar()->GetStops().size(), 3u);
    EXPECT_EQ(Text(kGradAngle), "30");
    EXPECT_EQ(Text(kGradScale), "80");
    EXPECT_EQ(Text(kGradColors), "12");
    EXPECT_EQ(Text(kGradHueNoise), "5");
    EXPECT_EQ(Text(kGradLightNoise), "10");
    // The bar counts from 0 while the angle starts at -180, so 30 degrees sits at 210.
    EXPECT_EQ(dlg.GetValueBar(kGradAngle)->GetThumbPosition(), 30 + 180);
    EXPECT_EQ(dlg.GetHistoryRow()->GetImageCount(), 2);
    EXPECT_TRUE(Enabled(CGradientDialog::IDC_DELETE_STOP)) << "three stops";
}

TEST_F(GradientDialog, StopLocationAndDelete) {
    CGradientDialog& dlg = Open(kRainbow);
    CColorGradientBarST* bar = dlg.GetStopBar();
    bar->SetSelectedStop(1);
    wxCommandEvent changed(wxEVT_BUTTON, CGradientDialog::IDC_STOP_BAR);
    // Selecting a stop from code is followed by the event a click would send; the dialog answers
    // it by showing the location of the stop.
    bar->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(dlg.GetLocationEdit()->GetText(), "50");
    // Typed locations are clamped into 0..100 % and the bar keeps its order.
    struct Case {
        const char* typed;
        double position;
    };
    // Percent in the field, fractions in the bar. The cases build on each other: stops 0, 0.5, 1
    // become 0, 1, 1, then 0, 0, 1, then 0, 0.25, 1, with index 1 picked anew each time.
    for (const Case& c : {Case{"150", 1.0}, Case{"-5", 0.0}, Case{"25", 0.25}}) {
        SCOPED_TRACE(c.typed);
        bar->SetSelectedStop(1);
        dlg.GetLocationEdit()->SetValue(c.typed);
        // Asked again because a move can reorder the stops, and the moved one need not keep index
        // 1.
        const int selected = bar->GetSelectedStop();
        ASSERT_GE(selected, 0);
        EXPECT_DOUBLE_EQ(bar->GetStops()[selected].position, c.position);
    }
    bar->SetSelectedStop(1);
    ASSERT_TRUE(ClickButton(&dlg, CGradientDialog::IDC_DELETE_STOP));
    EXPECT_EQ(bar->GetStops().size(), 2u);
    EXPECT_FALSE(Enabled(CGradientDialog::IDC_DELETE_STOP));
}

TEST_F(GradientDialog, ScrollBarsFieldsAndCaptionResets) {
    CGradientDialog& dlg = Open("");
    dlg.GetValueEdit(kGradAngle)->SetValue("37");
    EXPECT_EQ(dlg.GetValueBar(kGradAngle)->GetThumbPosition(), 37 + 180);
    // A page step goes to the next multiple of 15 rather than adding 15: 37 gives 45, not 52.
    Scroll(kGradAngle, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_EQ(Text(kGradAngle), "45");
    // From a value already on a multiple, a page is a full step, 30 to 15.
    dlg.GetValueEdit(kGradAngle)->SetValue("30");
    Scroll(kGradAngle, wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(Text(kGradAngle), "15");
    Scroll(kGradAngle, wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(Text(kGradAngle), "16");
    Scroll(kGradScale, wxEVT_SCROLL_BOTTOM);
    EXPECT_EQ(Text(kGradScale), "200");
    Scroll(kGradScale, wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(Text(kGradScale), "200") << "clamped to the range";
    // The colour count starts at 2, so thumb position 10 means 12 colours.
    Scroll(kGradColors, wxEVT_SCROLL_THUMBTRACK, 10);
    EXPECT_EQ(Text(kGradColors), "12");
    dlg.ResetValue(kGradColors);
    EXPECT_EQ(Text(kGradColors), "256");
    EXPECT_EQ(dlg.GetValueBar(kGradColors)->GetThumbPosition(), 256 - 2);
    dlg.ResetValue(kGradAngle);
    EXPECT_EQ(Text(kGradAngle), "0");
}

TEST_F(GradientDialog, OkWritesTheFullTextAndTheHistory) {
    // Equals the text that OK will produce except for its lower-case letters, so the two must be
    // recognised as one entry.
    WriteList(kHistoryKey, {"<gradient_0,2,000000,0,ffffff,100,12.5,100,0,0,0>"});
    CGradientDialog& dlg = Open("<GRADIENT_0,2,000000,0,FFFFFF,100>");
    dlg.GetValueEdit(kGradAngle)->SetValue("12.5");
    WhenModal([&] { ClickOk(); });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    // Copied while the dialog still exists, as it is compared with the stored history after the
    // window is gone.
    const std::string text = dlg.GetGradientText();
    EXPECT_EQ(text, WriteGradientString(dlg.GetStopBar()->GetStops(), 12.5, 100, 0, 0, 0)) << "256 colours stored as 0";
    m_dlg->Destroy();
    // Keeps TearDown from destroying the same dialog a second time.
    m_dlg = nullptr;
    PumpEvents(10);
    // The equal entry in other letter case gave way to the new one, now the newest.
    const std::vector<std::string> history = ReadList(kHistoryKey);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], text);
}

TEST_F(GradientDialog, PresetsHoldStopsOnlyAndShiftDeletesFromHistory) {
    WriteList(kHistoryKey, {kRainbow});
    CTestGradientDialog& dlg = Open(kRainbow);
    ASSERT_TRUE(Press(&dlg, CGradientDialog::IDC_ADD_PRESET));
    ASSERT_EQ(dlg.GetPresets().GetCount(), 1);
    // Written from the stops alone, although the dialog was opened with an angle, scale, noise and
    // colour count as well.
    EXPECT_EQ(dlg.GetPresets().GetAt(0), WriteGradientString(dlg.GetStopBar()->GetStops()));
    EXPECT_EQ(dlg.GetPresetsRow()->GetImageCount(), 1);
    ASSERT_TRUE(Press(&dlg, CGradientDialog::IDC_ADD_PRESET));
    EXPECT_EQ(dlg.GetPresets().GetCount(), 1) << "an equal preset moves to the front";

    // A preset replaces the stops only.
    dlg.GetValueEdit(kGradAngle)->SetValue("90");
    // Empties only the stored list. The open dialog works on its own copy, which is why one preset
    // is still counted further down.
    WriteList(kPresetsKey, {});
    dlg.GetPresetsRow()->SetSelection(0);
    wxCommandEvent click(wxEVT_BUTTON, CGradientDialog::IDC_PRESETS);
    dlg.GetPresetsRow()->GetEventHandler()->ProcessEvent(click);
    // 90 is neither the default 0 nor the 30 of the opening text, so a preset that touched the
    // angle would be noticed.
    EXPECT_EQ(Text(kGradAngle), "90");
    EXPECT_TRUE(Enabled(CGradientDialog::IDC_DELETE_PRESET));

    // With Shift, "X" deletes the selected history entry and leaves the presets alone.
    dlg.GetHistoryRow()->SetSelection(0);
    dlg.shift = true;
    // Queued before the press, because the press blocks in the question box until Yes is clicked.
    // The later delete queues its own answer.
    WhenModal([] { ClickButton(FindTopWindow(), IDYES); });
    ASSERT_TRUE(Press(&dlg, CGradientDialog::IDC_DELETE_PRESET));
    EXPECT_EQ(dlg.GetHistory().GetCount(), 0);
    EXPECT_EQ(dlg.GetPresets().GetCount(), 1);
    EXPECT_EQ(dlg.GetHistoryRow()->GetImageCount(), 0);
    EXPECT_FALSE(dlg.GetHistoryRow()->IsShown()) << "the emptied strip goes";
    // The hidden strip keeps its rectangle, and the presets move up to its top edge.
    EXPECT_EQ(dlg.GetPresetsRow()->GetRect().y, dlg.GetHistoryRow()->GetRect().y);

    dlg.shift = false;
    dlg.GetPresetsRow()->SetSelection(0);
    WhenModal([] { ClickButton(FindTopWindow(), IDYES); });
    ASSERT_TRUE(Press(&dlg, CGradientDialog::IDC_DELETE_PRESET));
    EXPECT_EQ(dlg.GetPresets().GetCount(), 0);
    EXPECT_FALSE(Enabled(CGradientDialog::IDC_DELETE_PRESET));
}

void GradientShot(const char* name) {
    WriteList(kHistoryKey, {kRainbow, "<GRADIENT_0,2,203060,0,F0C040,100,45,100,0,0,0>"});
    WriteList(kPresetsKey, {"<GRADIENT_0,2,000000,0,FFFFFF,100>", "<GRADIENT_0,3,FFFFFF,0,C00000,50,FFFFFF,100>"});
    auto* dlg = new CGradientDialog(nullptr, kRainbow);
    dlg->Show();
    dlg->GetStopBar()->SetSelectedStop(1);
    wxCommandEvent changed(wxEVT_BUTTON, CGradientDialog::IDC_STOP_BAR);
    dlg->GetStopBar()->GetEventHandler()->ProcessEvent(changed);
    PumpEvents(150);
    EXPECT_FALSE(SaveShot(dlg, name).empty());
    dlg->Destroy();
    PumpEvents(10);
}

// The stop colour's popup offers its automatic colour under the language's own word.
TEST_F(GradientDialog, ColourPopupShowsTheTranslatedAutomaticItem) {
    // The search folder has to be set before the languages are listed, and they are listed before
    // one is loaded by name.
    CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
    g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
    ASSERT_TRUE(g_Language.LoadLanguage("Deutsch"));
    const std::string automatic = Open("").GetColourPicker()->GetDefaultText().utf8_string();
    // The language is global, so English returns before the comparison; the German word was
    // already copied out.
    g_Language.LoadLanguage("English");
    EXPECT_EQ(automatic, "Automatisch");
}

TEST_F(GradientDialog, Screenshot) { GradientShot("gradient_dialog"); }
TEST_F(GradientDialog, Screenshot_Dpi144) { GradientShot("gradient_dialog"); }

// A first use has presets but no history yet: no empty strip stands above the preset swatches, the grid
// and its buttons take its room, and the dialog's layout holds. The strip comes with the first gradient
// confirmed.
void EmptyHistoryHasNoStrip(const char* shot, bool german = false) {
    if (german) {
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        // A failed assertion leaves only this helper, and does so before a dialog exists.
        ASSERT_TRUE(g_Language.LoadLanguage("Deutsch"));
    }
    WriteList(kHistoryKey, {});
    WriteList(kPresetsKey, {"<GRADIENT_0,2,000000,0,FFFFFF,100>", "<GRADIENT_0,3,FFFFFF,0,C00000,50,FFFFFF,100>"});
    auto* dlg = new CTestGradientDialog(nullptr, "");
    dlg->Show();
    PumpEvents(150);
    // Hidden or not, the row has a rectangle, which serves as the reference for where the grid and
    // its buttons should stand.
    const wxRect strip = dlg->GetHistoryRow()->GetRect();
    EXPECT_FALSE(dlg->GetHistoryRow()->IsShown());
    EXPECT_FALSE(dlg->FindWindow(CGradientDialog::IDC_SPLITTER)->IsShown());
    EXPECT_EQ(dlg->GetPresetsRow()->GetRect().y, strip.y) << "the grid starts where the strip would";
    EXPECT_LE(dlg->FindWindow(CGradientDialog::IDC_ADD_PRESET)->GetRect().y, strip.y + strip.height);
    CLayoutCheck layout;
    layout.Check(dlg, "Gradient dialog");
    EXPECT_TRUE(layout.Faults().empty()) << layout.Report();
    EXPECT_FALSE(SaveShot(dlg, shot).empty());
    // Only after the layout check and the screenshot, both of which are meant to see the German
    // texts.
    if (german) g_Language.LoadLanguage("English");
    // Growing the dialog keeps the grid up at the top.
    dlg->SetSize(dlg->GetSize() + wxSize(60, 80));
    PumpEvents(60);
    // Both rectangles are read anew, since the one taken before the resize may no longer apply.
    EXPECT_EQ(dlg->GetPresetsRow()->GetRect().y, dlg->GetHistoryRow()->GetRect().y);
    dlg->Destroy();
    PumpEvents(10);

    // A second dialog is needed because the first was opened on the empty list; the new one loads
    // the entry written here.
    WriteList(kHistoryKey, {kRainbow});
    dlg = new CTestGradientDialog(nullptr, "");
    dlg->Show();
    PumpEvents(100);
    EXPECT_TRUE(dlg->GetHistoryRow()->IsShown());
    // GetBottom is the last pixel row inside the strip, so a greater y means that the two do not
    // overlap.
    EXPECT_GT(dlg->GetPresetsRow()->GetRect().y, dlg->GetHistoryRow()->GetRect().GetBottom());
    dlg->Destroy();
    PumpEvents(10);
}

TEST_F(GradientDialog, EmptyHistoryHasNoStrip) { EmptyHistoryHasNoStrip("gradient_dialog_first_use"); }
TEST_F(GradientDialog, EmptyHistoryHasNoStrip_Dpi144) { EmptyHistoryHasNoStrip("gradient_dialog_first_use"); }
TEST_F(GradientDialog, EmptyHistoryHasNoStrip_Dpi192) {
    EmptyHistoryHasNoStrip("gradient_dialog_first_use_de", true);
}

}  // namespace

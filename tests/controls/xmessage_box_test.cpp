/*
 * Drives XMessageBox from inside its own modal loop. Since that call returns when the box is
 * answered, a test first hands WhenModal a lambda, then calls XMessageBox; the lambda finds the
 * open box, inspects its controls and ends it, and the checks on the return value and the stored
 * profile value follow. Remembered answers live in the "XMessageBox" profile section, so tests
 * about them write a known value before opening a box. The XMessageBoxShot tests at the end save
 * pictures instead of judging answers.
 */
#include "controls/xmessage_box.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <tuple>

#include "controls/logic/message_box_logic.h"
#include "controls/scratch_language.h"
#include "platform/registry.h"
#include "ui_support/ui_support.h"

namespace {

// The cast gives null when no window is open or the top one is not a dialog.
wxDialog* OpenBox() {
    return dynamic_cast<wxDialog*>(FindTopWindow());
}

template <class T>
T* Control(wxWindow* box, int id) {
    // Null stands for three cases alike: no box, no window with this id, or a control of another
    // type.
    return box ? dynamic_cast<T*>(box->FindWindow(id)) : nullptr;
}

void Tick(wxDialog* box) {
    auto* check = Control<wxCheckBox>(box, IDC_MESSAGE_CHECK);
    ASSERT_NE(check, nullptr);
    // SetValue changes the mark without sending wxEVT_CHECKBOX, so the event a real click would
    // raise is built and processed by hand below. Without it the box would not learn of the tick
    // and would grey no buttons.
    check->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, IDC_MESSAGE_CHECK);
    event.SetEventObject(check);
    // The handler may read the state from the event instead of the control; IsChecked() on a
    // command event looks at this integer.
    event.SetInt(1);
    check->GetEventHandler()->ProcessEvent(event);
}

void PressEscape(wxDialog* box) {
    // wxEVT_CHAR_HOOK reaches the dialog before the focused control sees the key, so the result
    // does not depend on where the focus is. The box must not be null.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(key);
    PumpEvents(30);
}

// Every child lies inside the client area and no two controls overlap.
void ExpectTidy(wxDialog* box) {
    // GetRect gives positions relative to the parent, so the client area is placed at 0,0 to be
    // comparable.
    const wxRect client(wxPoint(0, 0), box->GetClientSize());
    std::vector<wxRect> rects;
    for (wxWindow* child : box->GetChildren()) {
        const wxRect r = child->GetRect();
        EXPECT_TRUE(client.Contains(r)) << child->GetId();
        // Ids that wxWidgets hands out by itself are negative. Children with such ids are held to
        // the client area but left out of the overlap check.
        if (child->GetId() >= 1 && child->GetId() != wxID_ANY) {
            for (const wxRect& other : rects) EXPECT_FALSE(other.Intersects(r)) << child->GetId();
            // Added after the comparison, so a control is not compared with itself and each pair
            // is looked at once.
            rects.push_back(r);
        }
    }
}

// Shows the box, checks that its controls are in place, and leaves a screenshot.
int ShowForShot(unsigned style, const std::string& text, const std::string& caption, const std::string& shot,
                bool tick = false) {
    WhenModal([=] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        if (tick) Tick(box);
        ExpectTidy(box);
        PumpEvents(300);
        SaveShot(box, shot);
        // Ends the loop directly, whatever buttons the style has, so the same helper serves each
        // button set.
        box->EndModal(IDOK);
    });
    return XMessageBox(nullptr, text, caption, style, &g_Language);
}

const char* const kSaveQuestion =
    "The project \"Sunset title\" has been changed.\n\nDo you want to save the changes before you close it?";

std::string LongText() {
    std::string text = "Model information\r\n";
    // With the heading and the empty line after it this makes 3002 lines.
    for (int i = 0; i < 3000; ++i)
        text += "\r\n" + std::to_string(i) + "\tMaterial number " + std::to_string(i);
    return text;
}

// Under the test display only the first capture of a process shows what is on the screen, so each
// picture is its own test (ctest runs every test in a process of its own).
void ShootQuestion() {
    ShowForShot(0x1800024, kSaveQuestion, "Lumivex", "xmessage_box_question", true);
}
void ShootError() {
    ShowForShot(0x10,
                "The file \"/home/user/Pictures/title.lvx\" could not be read: it is not a project file.",
                "Lumivex", "xmessage_box_error");
}
void ShootWarning() {
    ShowForShot(0x33, "The texture folder is missing. Rendering goes on without textures.\n\nContinue?",
                "Lumivex", "xmessage_box_warning_yes_no_cancel");
}
void ShootScrolling() {
    ShowForShot(0x10040, LongText(), "Model info", "xmessage_box_scrolling");
}

}  // namespace

TEST(XMessageBox, TickingGreysNoAndYesIsRememberedUnderTheKey) {
    const std::string key = "Save project warning";
    // An answer left by an earlier run would keep the box from opening, and the lambda would have
    // nothing to look at.
    WriteProfileInt("XMessageBox", key, 0);
    bool noGreyed = false, yesEnabled = false;
    WhenModal([&] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Control<wxCheckBox>(box, IDC_MESSAGE_CHECK)->GetLabel(), "Don't ask me again");
        // Checked before the tick, so that the greying seen afterwards is the tick's doing.
        EXPECT_TRUE(Control<wxButton>(box, IDNO)->IsEnabled());
        Tick(box);
        noGreyed = !Control<wxButton>(box, IDNO)->IsEnabled();
        yesEnabled = Control<wxButton>(box, IDYES)->IsEnabled();
        ClickButton(box, IDYES);
    });
    const int answer = XMessageBox(nullptr, kSaveQuestion, "Lumivex", 0x1800024, &g_Language, key);
    EXPECT_TRUE(noGreyed);
    EXPECT_TRUE(yesEnabled);
    EXPECT_EQ(answer, IDYES | 0x01000000);
    // The stored value is the returned one, check-box bit included. That bit, 0x01000000, is also
    // the one set in the style 0x1800024.
    EXPECT_EQ(GetProfileInt("XMessageBox", key, 0), IDYES | 0x01000000);

    // The next call answers at once. Should a box open after all, it is ended and noticed.
    bool shown = false;
    WhenModal([&] {
        if (wxDialog* box = OpenBox(); box && box->IsModal()) {
            shown = true;
            box->EndModal(IDNO);
        }
    });
    EXPECT_EQ(XMessageBox(nullptr, kSaveQuestion, "Lumivex", 0x1800024, &g_Language, key),
              IDYES | 0x01000000);
    // Gives the waiting lambda its turn while the variable it refers to still exists, and before
    // the result is judged.
    PumpEvents(60);
    EXPECT_FALSE(shown);
}

TEST(XMessageBox, RememberedValueCountsOnlyWithACheckBoxStyleAndBit) {
    // The same key with a style without check box, and a stored value without a check-box bit: both show.
    WriteProfileInt("XMessageBox", "Plain key", IDYES | 0x01000000);
    // Named after the key and number passed below: "Bare value" and 7.
    WriteProfileInt("XMessageBox", "Bare value7", IDYES);
    for (const auto& [style, key, number] :
         {std::tuple{0x24u, "Plain key", 0}, std::tuple{0x1000024u, "Bare value", 7}}) {
        bool shown = false;
        WhenModal([&] {
            shown = OpenBox() != nullptr;
            ClickButton(OpenBox(), IDNO);
        });
        // No differs from the stored Yes, so an answer taken from the profile would fail here as
        // well.
        EXPECT_EQ(XMessageBox(nullptr, "Question?", "Lumivex", style, nullptr, key, number), IDNO);
        EXPECT_TRUE(shown) << key;
    }
    // Not ticked: nothing is stored.
    EXPECT_EQ(GetProfileInt("XMessageBox", "Bare value7", 0), IDYES);
}

TEST(XMessageBox, EscapeAndCloseFollowTheButtonSet) {
    bool stillOpen = false;
    WhenModal([&] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        PressEscape(box);
        box->Close();
        PumpEvents(30);
        // Read before the click on No, which is what finally ends the box. A Yes/No set has no
        // answer for Escape or Close to stand for.
        stillOpen = box->IsShown() && box->IsModal();
        ClickButton(box, IDNO);
    });
    EXPECT_EQ(XMessageBox(nullptr, "Yes or no?", "Lumivex", 0x24, nullptr), IDNO);
    EXPECT_TRUE(stillOpen);

    // Pairs of a style and the answer Escape must give. With 0x0 that is OK, with the three others
    // Cancel.
    const std::pair<unsigned, int> answers[] = {
        {0x23, IDCANCEL}, {0x0, IDOK}, {0x1, IDCANCEL}, {0x6, IDCANCEL}};
    for (const auto& [style, answer] : answers) {
        WhenModal([] { PressEscape(OpenBox()); });
        EXPECT_EQ(XMessageBox(nullptr, "Escape", "Lumivex", style, nullptr), answer) << style;
    }
    // A ticked box is not remembered with Cancel.
    WriteProfileInt("XMessageBox", "Cancel key", 0);
    WhenModal([] {
        Tick(OpenBox());
        ClickButton(OpenBox(), IDCANCEL);
    });
    EXPECT_EQ(XMessageBox(nullptr, "Cancel?", "Lumivex", 0x1000023, nullptr, "Cancel key"), IDCANCEL);
    EXPECT_EQ(GetProfileInt("XMessageBox", "Cancel key", 0), 0);
}

// A global because wxSetAssertHandler takes a plain function pointer, which cannot carry captured
// state.
int g_BoxAssertions = 0;
void CountBoxAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++g_BoxAssertions;
}

// A key or click queued behind the one that answered (a double click, Escape after a click) ends nothing:
// the first answer stands.
TEST(XMessageBox, AnAnswerAfterTheAnswerIsNone) {
    g_BoxAssertions = 0;
    // wxWidgets asserts when EndModal is called on a dialog that is no longer modal. Counting
    // shows whether a late answer got that far, even if the returned value is right.
    const wxAssertHandler_t previous = wxSetAssertHandler(CountBoxAssertion);
    WhenModal([] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        ClickButton(box, IDNO);
        PressEscape(box);
        ClickButton(box, IDYES);
    });
    const int answer = XMessageBox(nullptr, "Yes or no?", "Lumivex", 0x23, nullptr);
    // Put back before the checks, so that later code in the process gets its usual handler.
    wxSetAssertHandler(previous);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(g_BoxAssertions, 0);
}

TEST(XMessageBox, DefaultButtonHelpAndTranslatedCaptions) {
    CScratchLanguage language(
        "[XMessageBox]\nYes=&Ja\nNo=&Nein\nHelp=&Hilfe\nDon't show again=Nicht mehr zeigen\n");
    WhenModal([] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        // GetLabel keeps the ampersand of the mnemonic; GetLabelText would drop it.
        EXPECT_EQ(Control<wxButton>(box, IDYES)->GetLabel(), "&Ja");
        EXPECT_EQ(Control<wxButton>(box, IDNO)->GetLabel(), "&Nein");
        EXPECT_EQ(Control<wxButton>(box, IDHELPBUTTON)->GetLabel(), "&Hilfe");
        EXPECT_EQ(Control<wxCheckBox>(box, IDC_MESSAGE_CHECK)->GetLabel(), "Nicht mehr zeigen");
        // The style 0x4804124 contains 0x100, which moves the default from the first button to the
        // second, here No.
        EXPECT_EQ(box->GetDefaultItem(), box->FindWindow(IDNO));
        // A move to a 192-DPI monitor re-creates the icon at 64 pixels.
        auto* icon = Control<wxStaticBitmap>(box, IDC_MESSAGE_ICON);
        ASSERT_NE(icon, nullptr);
        // The event is made by hand, so no second monitor is needed. Going from 96 to 192 DPI
        // doubles the scale.
        wxDPIChangedEvent dpiChanged(wxSize(96, 96), wxSize(192, 192));
        dpiChanged.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(dpiChanged);
        EXPECT_EQ(icon->GetBitmap().GetWidth(), 64);
        // Help stays in the box; the check box with 0x800000 leaves the default and Help enabled.
        ClickButton(box, IDHELPBUTTON);
        // Lets a close that Help might have started take effect, so that the modal check means
        // something.
        PumpEvents(20);
        EXPECT_TRUE(box->IsModal());
        Tick(box);
        // The tick greys the button that is not the default. Here that is Yes; in the first test,
        // where 0x800000 is set too, it is No.
        EXPECT_FALSE(Control<wxButton>(box, IDYES)->IsEnabled());
        EXPECT_TRUE(Control<wxButton>(box, IDHELPBUTTON)->IsEnabled());
        ClickButton(box, IDNO);
    });
    // The check-box bit in this style is 0x04000000 and comes back in the answer, as 0x01000000
    // does in the first test. No key is passed.
    EXPECT_EQ(XMessageBox(nullptr, "Remind me?", "Lumivex", 0x4804124, language.Get()), IDNO | 0x04000000);

    // Default 0x500 with two buttons: the first.
    WhenModal([] {
        wxDialog* box = OpenBox();
        EXPECT_EQ(box->GetDefaultItem(), box->FindWindow(IDOK));
        ClickButton(box, IDOK);
    });
    EXPECT_EQ(XMessageBox(nullptr, "Default?", "", 0x501, nullptr), IDOK);
}

TEST(XMessageBox, ScrollingTextIsNoTallerThanHalfTheScreen) {
    WhenModal([] {
        wxDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        auto* edit = Control<wxTextCtrl>(box, IDC_MESSAGE_EDIT);
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->IsEditable());
        // A lower bound, since wrapped lines may be counted as well.
        EXPECT_GE(edit->GetNumberOfLines(), 3000);
        // The unsigned literal picks the constructor taking a display index; a plain 0 could also
        // mean a null window pointer.
        const int screenHeight = wxDisplay(0u).GetGeometry().height;
        // On a screen 1080 pixels high the text field may take up to 540.
        EXPECT_LE(edit->GetSize().y, screenHeight / 2);
        EXPECT_LE(box->GetSize().y, screenHeight);
        EXPECT_EQ(box->GetTitle(), "Model info");
        box->EndModal(IDOK);
    });
    EXPECT_EQ(XMessageBox(nullptr, LongText(), "Model info", 0x10040, nullptr), IDOK);
}

TEST(XMessageBoxShot, Question) {
    ShootQuestion();
}
// The body and the shot name are those of the test above; nothing here sets a scale, and the test
// name alone tells the two apart. The same goes for the other pairs below.
TEST(XMessageBoxShot, Question_Dpi144) {
    ShootQuestion();
}
TEST(XMessageBoxShot, Error) {
    ShootError();
}
TEST(XMessageBoxShot, Error_Dpi144) {
    ShootError();
}
TEST(XMessageBoxShot, WarningYesNoCancel) {
    ShootWarning();
}
TEST(XMessageBoxShot, WarningYesNoCancel_Dpi144) {
    ShootWarning();
}
TEST(XMessageBoxShot, Scrolling) {
    ShootScrolling();
}
TEST(XMessageBoxShot, Scrolling_Dpi144) {
    ShootScrolling();
}

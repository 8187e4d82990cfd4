/*
 * Checks a numeric edit field inside a real dialog: which ways of setting it notify the parent,
 * and how its text reads as an integer, a real number and a rounded integer. The fixture clicks
 * into the field so that simulated keys reach it, and the tests compare its text and values with
 * the dialog's count of notices.
 */
#include "controls/edit_ex.h"

#include <clocale>

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "ui_support/ui_support.h"

namespace {

// A dialog holding one numeric field; it counts the change notices that reach it.
class CEditTestDialog : public wxDialog {
public:
    CEditTestDialog() : wxDialog(nullptr, wxID_ANY, "Edit") {
        SetClientSize(300, 100);
        m_edit = new CEditEx(this, 2001, wxString(), wxPoint(10, 10), wxSize(200, -1));
        // Text events are command events and travel up from the field to the dialog. Binding after
        // the field is created keeps notices from its creation out of the count.
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++m_changes; });
    }
    CEditEx* m_edit = nullptr;
    int m_changes = 0;
};

class EditEx : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog = new CEditTestDialog;
        m_dialog->Show();
        PumpEvents(100);
        m_sim.MouseMove(m_dialog->m_edit->GetScreenRect().GetPosition() + wxPoint(20, 5));
        m_sim.MouseClick();
        PumpEvents(150);
        m_dialog->m_changes = 0;
    }
    void TearDown() override {
        // The locale belongs to the whole process, so the German one must not last into the next
        // test.
        std::setlocale(LC_ALL, "C");
        m_dialog->Destroy();
        PumpEvents(50);
    }
    CEditTestDialog* m_dialog = nullptr;
    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(EditEx, QuietSetsSendNoNoticeKeystrokesDo) {
    CEditEx* edit = m_dialog->m_edit;
    edit->SetInt(false, 42);
    edit->SetDouble(false, 0.5);
    edit->SetTextQuiet("abc");
    EXPECT_EQ(m_dialog->m_changes, 0);
    EXPECT_EQ(edit->GetText(), "abc");
    edit->SetInt(true, 7);
    EXPECT_EQ(m_dialog->m_changes, 1);

    edit->SetFocus();
    // The typed 1 has to land behind the 7 to give 71.
    edit->SetInsertionPointEnd();
    PumpEvents(50);
    m_sim.Char('1');
    PumpEvents(150);
    EXPECT_EQ(edit->GetText(), "71");
    EXPECT_EQ(m_dialog->m_changes, 2);
}

TEST_F(EditEx, ReadsIntegersAndRealNumbers) {
    CEditEx* edit = m_dialog->m_edit;
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
        int rounded;
    };
    // GetInt cuts towards zero and GetRoundedInt rounds halves away from it: -2.5 gives -2 and -3.
    // 5000000000 does not fit an int and stops at 2147483647, while the double keeps it. Trailing
    // letters are ignored, and "nan" reads as 0.
    const Case cases[] = {{"12abc", 12, 12.0, 12}, {"2.5", 2, 2.5, 3}, {"-2.5", -2, -2.5, -3},
                          {"", 0, 0.0, 0},         {"nan", 0, 0.0, 0}, {"5000000000", 2147483647, 5e9, 2147483647}};
    for (const Case& c : cases) {
        edit->SetTextQuiet(c.text);
        EXPECT_EQ(edit->GetInt(), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(edit->GetDouble(), c.asDouble) << c.text;
        EXPECT_EQ(edit->GetRoundedInt(), c.rounded) << c.text;
    }
    // A field whose window was never created reads as nothing.
    CEditEx unborn;
    EXPECT_EQ(unborn.GetText(), "");
    EXPECT_EQ(unborn.GetInt(), 0);
    EXPECT_EQ(unborn.GetDouble(), 0.0);
    EXPECT_EQ(unborn.GetRoundedInt(), 0);
}

TEST_F(EditEx, NumbersKeepTheDecimalPointUnderAGermanLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    CEditEx* edit = m_dialog->m_edit;
    edit->SetTextQuiet("");
    edit->SetFocus();
    PumpEvents(50);
    m_sim.Text("2.5");
    PumpEvents(150);
    EXPECT_EQ(edit->GetText(), "2.5");
    EXPECT_DOUBLE_EQ(edit->GetDouble(), 2.5);
    EXPECT_EQ(edit->GetRoundedInt(), 3);
    // Stored back, the number is written with a point as well.
    edit->SetDouble(false, edit->GetDouble() * 3);
    EXPECT_EQ(edit->GetText(), "7.5");
    // A caller's own format must also give a point, where plain printf formatting under this
    // locale writes a comma.
    edit->SetDouble(false, 0.1, "%.3f");
    EXPECT_EQ(edit->GetText(), "0.100");
}

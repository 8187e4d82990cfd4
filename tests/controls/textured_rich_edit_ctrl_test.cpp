// The textured rich-text editor: a view over the document model. Typing reaches the model with the
// format of the neighbouring characters, formatting and texture commands edit the model, the event
// mask silences the notifications, and GetRtf writes what the model holds.
#include "controls/textured_rich_edit_ctrl.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "controls/dpi_support.h"
#include "ui_support/ui_support.h"

namespace {

const std::string kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}{\\f1\\fnil\\fcharset204 "
    "DejaVu Serif;}}\r\n"
    "{\\colortbl ;\\red228\\green72\\blue40;\\red40\\green60\\blue120;}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\cf1\\lang1049\\f0\\fs100\\b Lumi\\cf2\\lang0\\f1\\fs60\\b0\\up12 "
    "vex\\par\r\n"
    "\\cf0\\f0\\fs40\\dn6 second line\\par\r\n}\r\n";

class CEditorDialog : public wxDialog {
public:
    CEditorDialog()
        : wxDialog(nullptr, wxID_ANY, "Text", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
        SetClientSize(ScaleX(this, 420), ScaleY(this, 160));
        m_editor = new CTexturedRichEditCtrl(this, 1151, wxPoint(ScaleX(this, 10), ScaleY(this, 10)),
                                             wxSize(ScaleX(this, 400), ScaleY(this, 140)));
        Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
            if (e.GetId() == 1151) ++m_changes;
        });
        Bind(wxEVT_RICHEDIT_SELCHANGE, [this](wxCommandEvent&) { ++m_selChanges; });
    }
    CTexturedRichEditCtrl* m_editor = nullptr;
    int m_changes = 0;
    int m_selChanges = 0;
};

class TexturedRichEdit : public ::testing::Test {
protected:
    void SetUp() override {
        m_dialog = new CEditorDialog;
        m_dialog->Show();
        m_editor = m_dialog->m_editor;
        m_editor->SetZoom(33 * UiTestDpi() / 96);
        m_editor->SetRtf(kRtf);
        PumpEvents(100);
    }
    void TearDown() override {
        m_dialog->Destroy();
        PumpEvents(50);
    }
    void Type(const char* keys, long at) {
        m_editor->SetFocus();
        m_editor->SetSelection(at, at);
        PumpEvents(50);
        m_sim.Text(keys);
        PumpEvents(150);
    }
    CEditorDialog* m_dialog = nullptr;
    CTexturedRichEditCtrl* m_editor = nullptr;
    wxUIActionSimulator m_sim;
};

}  // namespace

TEST_F(TexturedRichEdit, SetThenGetReturnsTheSameRtf) {
    EXPECT_EQ(m_editor->GetRtf(), kRtf);
    EXPECT_EQ(m_editor->GetValue(), "Lumivex\nsecond line");
    EXPECT_FALSE(m_editor->CanUndo());
    EXPECT_EQ(m_dialog->m_changes, 0);  // loading is no edit
}

TEST_F(TexturedRichEdit, ALongTextLoadsCompletelyAndInOrder) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}\\pard\\f0\\fs40 ";
    std::string expect;
    for (int i = 0; i < 4000; ++i) {
        const std::string word = "w" + std::to_string(i) + (i % 50 == 49 ? "\n" : " ");
        expect += word;
        rtf += i % 50 == 49 ? "w" + std::to_string(i) + "\\par " : word;
    }
    rtf += "end\\par}";
    expect += "end";
    m_editor->SetRtf(rtf);
    EXPECT_EQ(m_editor->GetValue().ToStdString(), expect);
    const std::string written = m_editor->GetRtf();
    m_editor->SetRtf(written);
    EXPECT_EQ(m_editor->GetRtf(), written);
}

TEST_F(TexturedRichEdit, TypingKeepsTheRunsAndTakesTheNeighboursFormat) {
    m_dialog->m_changes = 0;
    Type("xy", 4);  // after "Lumi": bold, colour 1, size 100
    Type("z", 9);   // after "vex": colour 2, offset 12
    EXPECT_EQ(m_editor->GetValue(), "Lumixyvexz\nsecond line");
    EXPECT_GE(m_dialog->m_changes, 3);
    const CRichTextDocument& doc = m_editor->GetModel().Document();
    CRichTextFormat f;
    EXPECT_EQ(doc.GetRangeFormat(0, 6, f), static_cast<unsigned>(kRtfAll));
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.size, 100);
    EXPECT_EQ(f.language, 1049);
    EXPECT_EQ(doc.GetRangeFormat(6, 10, f), static_cast<unsigned>(kRtfAll));
    EXPECT_EQ(f.offset, 12);
    EXPECT_EQ(f.face, "DejaVu Serif");
    EXPECT_EQ(f.charset, 204);
    // The written text is the original with the letters added inside their runs.
    std::string expect = kRtf;
    expect.replace(expect.find("Lumi\\"), 4, "Lumixy");
    expect.replace(expect.find("vex\\par"), 3, "vexz");
    EXPECT_EQ(m_editor->GetRtf(), expect);

    // Deleting a whole run and typing at its place: the first character's format of the removed
    // text stays with the new one, as in the editor.
    m_editor->SetSelection(6, 10);
    m_editor->SetFocus();
    PumpEvents(50);
    m_sim.Text("Q");
    PumpEvents(150);
    EXPECT_EQ(m_editor->GetValue(), "LumixyQ\nsecond line");
    m_editor->GetModel().Document().GetRangeFormat(6, 7, f);
    EXPECT_EQ(f.offset, 12);
}

TEST_F(TexturedRichEdit, TheEventMaskSilencesNotifications) {
    m_editor->SetEventMask(0);
    Type("a", 0);
    EXPECT_EQ(m_dialog->m_changes, 0);
    EXPECT_EQ(m_dialog->m_selChanges, 0);
    EXPECT_EQ(m_editor->GetValue(), "aLumivex\nsecond line");  // the model still follows
    EXPECT_EQ(m_editor->GetModel().Document().GetTextUtf8(), "aLumivex\nsecond line");
    EXPECT_EQ(
        m_editor->SetEventMask(CTexturedRichEditCtrl::kEnmChange | CTexturedRichEditCtrl::kEnmSelChange), 0);
    Type("b", 3);
    EXPECT_GE(m_dialog->m_changes, 1);
    EXPECT_GE(m_dialog->m_selChanges, 1);
}

TEST_F(TexturedRichEdit, SelectionFormattingChangesOneAttribute) {
    m_editor->SetSelection(0, 7);
    m_editor->SetSelectionSize(80);
    m_editor->SetSelectionOffset(-3);
    m_editor->SetSelectionItalic(1);
    m_editor->SetSelectionBold(2);  // unchanged
    m_editor->SetSelectionColor(RGB(1, 0, 200));
    m_editor->SetSelectionFace("DejaVu Sans Mono");
    long from = 0, to = 0;
    m_editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 7);
    CRichTextFormat f;
    const unsigned uniform = m_editor->GetSelectionFormat(f);
    EXPECT_EQ(f.size, 80);
    EXPECT_EQ(f.offset, -3);
    EXPECT_TRUE(f.italic);
    EXPECT_EQ(uniform & kRtfBold, 0u);   // "Lumi" bold, "vex" not: left as it was
    EXPECT_EQ(f.color, RGB(0, 0, 200));  // a real colour never reads as a marker
    EXPECT_EQ(f.face, "DejaVu Sans Mono");
    EXPECT_EQ(uniform & kRtfCharset, 0u);  // a new face keeps each character's charset
    EXPECT_EQ(m_editor->GetSelectionTextureId(), -1);

    m_editor->SetAlignment(2, true);
    EXPECT_EQ(m_editor->GetModel().Document().Paragraphs()[1].alignment, 2);
    m_editor->GetSelection(&from, &to);
    EXPECT_EQ(to, 7);  // the selection survives the whole-text command

    // With an empty selection the format waits for the next typed character.
    m_editor->SetFocus();
    m_editor->SetSelection(12, 12);
    PumpEvents(50);
    m_editor->SetSelectionBold(1);
    m_sim.Text("W");
    PumpEvents(150);
    m_editor->GetModel().Document().GetRangeFormat(12, 13, f);
    EXPECT_TRUE(f.bold);
    m_editor->GetModel().Document().GetRangeFormat(11, 12, f);
    EXPECT_FALSE(f.bold);
}

TEST_F(TexturedRichEdit, TextureCommandsWorkOnTheModelAndEmptyTheUndo) {
    m_editor->SetSelection(0, 4);
    m_editor->ApplyTextureToSelection("/pictures/wood.png");
    EXPECT_EQ(m_editor->GetSelectionTextureId(), 1);
    EXPECT_EQ(m_editor->GetSelectionTextureIndex(), 0);
    EXPECT_EQ(m_editor->GetSelectionTextureSpec(), "/pictures/wood.png");
    EXPECT_FALSE(m_editor->CanUndo());
    m_editor->SetSelection(8, 14);
    m_editor->ApplyTextureToSelection("/pictures/wood.png");  // the same texture
    ASSERT_EQ(m_editor->Textures().size(), 1u);
    m_editor->SetSelection(0, 14);
    EXPECT_EQ(m_editor->GetSelectionTextureId(), -1);  // mixed
    EXPECT_EQ(m_editor->GetSelectionTextureSpec(), "");
    // Retexture every letter of the first texture: it leaves the list.
    m_editor->SetSelection(0, 19);
    m_editor->ApplyTextureToText("0:ff0000;100:0000ff", true);
    ASSERT_EQ(m_editor->Textures().size(), 1u);
    EXPECT_EQ(m_editor->Textures()[0].m_slotId, 2);
    const std::string rtf = m_editor->GetRtf();
    EXPECT_NE(rtf.find("{\\colortbl ;\\red1\\green0\\blue2;}"), std::string::npos) << rtf;
    EXPECT_TRUE(m_editor->RemoveTexture(2));
    EXPECT_TRUE(m_editor->Textures().empty());
    EXPECT_EQ(m_editor->GetRtf().find("colortbl"), std::string::npos);
    EXPECT_FALSE(m_editor->CanUndo());
    EXPECT_EQ(m_editor->GetValue(), "Lumivex\nsecond line");
}

TEST_F(TexturedRichEdit, ReplaceAndFindKeepTheSelection) {
    m_editor->SetSelection(1, 3);
    EXPECT_TRUE(m_editor->FindReplace("second", "2nd", 0, -1, kFindDown | kFindMatchCase));
    EXPECT_FALSE(m_editor->FindReplace("Second", "x", 0, -1, kFindDown | kFindMatchCase));
    EXPECT_EQ(m_editor->GetValue(), "Lumivex\n2nd line");
    long from = 0, to = 0;
    m_editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    m_editor->ReplaceText("New\ntext", true, -1, -1);
    EXPECT_EQ(m_editor->GetValue(), "New\ntext");
    CRichTextFormat f;
    m_editor->GetModel().Document().GetRangeFormat(0, 8, f);
    EXPECT_TRUE(f.bold);  // the format of the old text's first character
    EXPECT_FALSE(m_editor->IsSelectionEmpty());
    m_editor->SetSelection(3, 3);
    EXPECT_TRUE(m_editor->IsSelectionEmpty());
    m_editor->ReplaceText("!", false, -1, -1);
    EXPECT_EQ(m_editor->GetValue(), "New!\ntext");
}

TEST_F(TexturedRichEdit, Screenshot) {
    m_editor->SetSelection(0, 4);
    PumpEvents(100);
    SaveShot(m_dialog, "textured_rich_edit");
}

TEST_F(TexturedRichEdit, Screenshot_Dpi144) {
    m_editor->SetSelection(0, 4);
    PumpEvents(100);
    SaveShot(m_dialog, "textured_rich_edit");
}

// Typing at the very end of the text: every character of the line, the new last one too, stands on one
// baseline in one size (the editor once drew the last typed character raised and small).
TEST_F(TexturedRichEdit, TheLastTypedCharacterSitsOnTheBaselineInTheSizeOfTheOthers) {
    m_editor->SetRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}}\\pard\\qc\\f0\\fs60 Hello\\par}");
    PumpEvents(50);
    Type(" World", 5);
    EXPECT_EQ(m_editor->GetValue(), "Hello World");
    m_editor->LayoutContent();
    PumpEvents(50);
    const wxRichTextAttr first = [&] {
        wxRichTextAttr a;
        m_editor->GetStyle(0, a);
        return a;
    }();
    for (long pos = 0; pos < 11; ++pos) {
        wxRichTextAttr a;
        ASSERT_TRUE(m_editor->GetStyle(pos, a));
        EXPECT_EQ(a.GetFontSize(), first.GetFontSize()) << "character " << pos;
        EXPECT_EQ(a.GetTextEffects() & (wxTEXT_ATTR_EFFECT_SUPERSCRIPT | wxTEXT_ATTR_EFFECT_SUBSCRIPT), 0)
            << "character " << pos;
    }
    // The drawn pieces of the line: the same height and the same baseline.
    auto* para = wxDynamicCast(m_editor->GetBuffer().GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
    ASSERT_NE(para, nullptr);
    int baseline = -1, height = -1;
    for (auto node = para->GetChildren().GetFirst(); node; node = node->GetNext()) {
        auto* text = wxDynamicCast(node->GetData(), wxRichTextPlainText);
        if (!text || text->GetText().empty()) continue;
        const int bottom = text->GetPosition().y + text->GetCachedSize().y - text->GetDescent();
        if (baseline < 0) {
            baseline = bottom;
            height = text->GetCachedSize().y;
        }
        EXPECT_EQ(bottom, baseline) << "\"" << text->GetText() << "\" is off the baseline";
        EXPECT_EQ(text->GetCachedSize().y, height) << "\"" << text->GetText() << "\" has another size";
    }
    SaveShot(m_dialog, "textured_rich_edit_typed_at_end");
}

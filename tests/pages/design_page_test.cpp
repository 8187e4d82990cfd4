// The Design page in the real main window with the sample projects: the model and text layouts, the side
// list with its five views, the texture commands on a model side, the effects column, the line-spacing,
// size and offset fields with their limits and the delayed apply, and screenshots of every view.
#include "pages/design_page.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/english_main_window.h"
#include "app/modal_script.h"
#include "app/pellanor_dlg.h"
#include "app/recommended_size_dialog.h"
#include "controls/button_ex.h"
#include "controls/color_gradient_bar_st.h"
#include "controls/colour_picker_xp.h"
#include "controls/edit_ex.h"
#include "controls/font_preview_combo.h"
#include "controls/list_ctrl_ex.h"
#include "controls/toolkit_popups.h"
#include "controls/tab_ctrl_ex.h"
#include "controls/textured_rich_edit_ctrl.h"
#include "document/static_gl_view.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "foundation/data_folder.h"
#include "foundation/dpi_info.h"
#include "foundation/history_list.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "pages/camera_page.h"
#include "pages/design_spin_arrows.h"
#include "pages/gradient_dialog.h"
#include "pages/project_page.h"
#include "pages/transformation_page.h"
#include "platform/fonts.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/layout_check.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

std::string Example(const char* name) { return std::string(LUMIVEX_BINARY_DIR) + "/examples/" + name + ".lvp"; }

class DesignPageTest : public CMainWindowTest {
protected:
    void SetUp() override {
        if (!fs::exists(Example("card"))) GTEST_SKIP() << "examples not built";
        CMainWindowTest::SetUp();
        g_TexturesFolder = std::string(LUMIVEX_SOURCE_DIR) + "/data/textures/";
        WriteProfileInt("", "Images view style", 2);
        // The "select the text first" notice was switched off, so no test waits on it.
        WriteProfileInt("XMessageBox", "Lumivex select warning", IDOK | 0x04000000);
    }
    void TearDown() override {
        CMainWindowTest::TearDown();
        std::error_code error;
        for (const std::string& file : m_files) fs::remove(file, error);
    }
    CDesignPage& Start(const char* example) {
        CMainWindowTest::Start({"lumivex", Example(example)});
        PumpEvents(150);
        CDesignPage& page = *m_dlg->GetDesignPage();
        page.UpdateControls(1);
        PumpEvents(30);
        return page;
    }
    // Selects the first object of the given kind (text: type 9999) and refreshes the pages.
    bool SelectObject(bool text) {
        const CPellanorView& scene = View().GetScene();
        for (int i = 0; i < scene.GetObjectCount(); ++i)
            if ((scene.GetObjectType(i) == 9999) == text) {
                m_dlg->OnSelectObject(i);
                m_dlg->GetDesignPage()->UpdateControls(1);
                PumpEvents(30);
                return true;
            }
        return false;
    }
    // Picks the texture set "Custom" (the combo's last item), whose sides take the user's images.
    void ChooseCustomSet() { ChooseSet(-1); }
    // Picks combo item `item` (-1: the last).
    void ChooseSet(int item) {
        auto* combo = static_cast<wxChoice*>(m_dlg->GetDesignPage()->FindWindow(CDesignPage::IDC_VARIATION));
        ASSERT_GT(combo->GetCount(), 1u);
        combo->SetSelection(item < 0 ? static_cast<int>(combo->GetCount()) - 1 : item);
        wxCommandEvent chosen(wxEVT_CHOICE, CDesignPage::IDC_VARIATION);
        chosen.SetEventObject(combo);
        chosen.SetInt(combo->GetSelection());
        combo->GetEventHandler()->ProcessEvent(chosen);
        PumpEvents(30);
    }
    std::string WritePicture(std::uint32_t colour = 0xFF2080C0) {
        m_picture = ScratchFile("png");
        CDib dib;
        EXPECT_TRUE(dib.Create(40, 30, true));
        dib.Fill(colour);
        EXPECT_TRUE(dib.SavePng(m_picture, 32, 96));
        return m_picture;
    }
    std::string ScratchFile(const char* extension) {
        m_files.push_back((fs::temp_directory_path() / ("design_test_" + std::to_string(::getpid()) + "_" +
                                                         std::to_string(m_files.size()) + "." + extension))
                              .string());
        return m_files.back();
    }
    std::string ObjectRtf() {
        const C3DObject* object = View().GetScene().Get3DO(-1);
        return object ? object->m_text : std::string();
    }
    // Waits until the full render has finished and nothing is left to start: a new request lowers the
    // finished flag at once, and the worker is collected once it ended.
    bool WaitUntilNoRender() {
        CStaticGLView& view = View();
        return PumpUntil([&] { return view.HoldsFinishedRender() && !view.HasRenderThread(); }, 60000);
    }
    CEditEx* Edit(int id) { return static_cast<CEditEx*>(m_dlg->GetDesignPage()->FindWindow(id)); }
    bool Enabled(int id) { return m_dlg->GetDesignPage()->FindWindow(id)->IsEnabled(); }
    // Shows the page in the side panel, for the screenshots.
    void ShowPage() {
        CDesignPage* page = m_dlg->GetDesignPage();
        if (auto* tabs = dynamic_cast<wxBookCtrlBase*>(page->GetParent()))
            for (size_t i = 0; i < tabs->GetPageCount(); ++i)
                if (tabs->GetPage(i) == page) tabs->SetSelection(i);
        PumpEvents(150);
    }
    // A main window as tall as the screen, so that the whole page shows (at 144 DPI scrolled to its
    // lower half, where the side list is).
    void ShowWholePage() {
        const int dpi = UiTestDpi();
        m_dlg->SetSize(0, 0, std::min(1600, MulDiv(1000, dpi, 96)), 1190);
        ShowPage();
        if (dpi > 96) m_dlg->GetDesignPage()->ScrollContent(1000);
        PumpEvents(100);
        WaitForSizing();
    }

    void GradientOnCtrlA();

    std::string m_picture;
    std::vector<std::string> m_files;
};

// The colour table of an RTF text (each entry as written, "" for the automatic first entry) and the
// colour numbers its \cf words use.
struct RtfColours {
    std::vector<std::string> table;
    std::set<int> used;
};
RtfColours ReadRtfColours(const std::string& rtf) {
    RtfColours out;
    const size_t table = rtf.find("{\\colortbl");
    if (table != std::string::npos) {
        const size_t end = rtf.find('}', table);
        std::string entries = rtf.substr(table + 10, end - table - 10);
        for (size_t start = 0, semi; (semi = entries.find(';', start)) != std::string::npos; start = semi + 1)
            out.table.push_back(entries.substr(start, semi - start));
    }
    for (size_t at = rtf.find("\\cf"); at != std::string::npos; at = rtf.find("\\cf", at + 3)) {
        size_t digits = at + 3;
        while (digits < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[digits]))) ++digits;
        if (digits > at + 3) out.used.insert(std::stoi(rtf.substr(at + 3, digits - at - 3)));
    }
    return out;
}

TEST_F(DesignPageTest, ModelLayoutListsTheCustomizableSides) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    EXPECT_FALSE(page.IsTextLayout());
    EXPECT_TRUE(page.FindWindow(CDesignPage::IDC_VARIATION)->IsShown()) << "the card has several texture sets";
    const int undoBefore = View().GetUndoStateCount();
    ChooseSet(0);  // "Painted": coloured sides and its own object colour
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1) << "a texture set is one undo step";
    EXPECT_EQ(View().GetObjectColor(-1) & 0xFFFFFF, 0xD94A38u);
    ChooseSet(0);
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1) << "the set already applied changes nothing";
    ChooseCustomSet();
    EXPECT_FALSE(page.FindWindow(CDesignPage::IDC_EDITOR)->IsShown());
    EXPECT_FALSE(page.FindWindow(CDesignPage::IDC_LINE_SPACING_SPIN)->IsShown());
    CListCtrlEx* list = page.GetSideList();
    ASSERT_GT(list->GetItemCount(), 0);
    // A model always has a selected row once the buttons were updated.
    EXPECT_GE(list->GetSelectedIndex(), 0);
    EXPECT_TRUE(Enabled(CDesignPage::IDC_SIDE_IMAGE));
    EXPECT_TRUE(Enabled(CDesignPage::IDC_SIDE_MENU));
    // The button row stays directly above the list.
    const wxRect buttons = page.FindWindow(CDesignPage::IDC_SIDE_IMAGE)->GetRect();
    EXPECT_LT(buttons.GetBottom(), list->GetRect().GetTop());
    EXPECT_GT(buttons.GetTop(), page.FindWindow(CDesignPage::IDC_TEXTURES_GROUP)->GetRect().GetTop());
}

TEST_F(DesignPageTest, TextLayoutShowsTheTextControls) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    EXPECT_TRUE(page.IsTextLayout());
    for (int id : {CDesignPage::IDC_EDITOR, CDesignPage::IDC_LINE_SPACING, CDesignPage::IDC_LINE_SPACING_SPIN,
                   CDesignPage::IDC_SIZE_SPIN, CDesignPage::IDC_FONT, CDesignPage::IDC_APPLY})
        EXPECT_TRUE(page.FindWindow(id)->IsShown()) << id;
    EXPECT_FALSE(page.FindWindow(CDesignPage::IDC_VARIATION)->IsShown());
    EXPECT_GE(page.FindWindow(CDesignPage::IDC_TEXTURES_GROUP)->GetRect().GetTop(),
              page.FindWindow(CDesignPage::IDC_FONT_GROUP)->GetRect().GetBottom());
    // Back to a model: the text controls go and the textures group takes their room.
    ASSERT_TRUE(SelectObject(false));
    EXPECT_FALSE(page.IsTextLayout());
    EXPECT_FALSE(page.FindWindow(CDesignPage::IDC_FONT)->IsShown());
    EXPECT_EQ(page.FindWindow(CDesignPage::IDC_TEXTURES_GROUP)->GetRect().GetTop(),
              page.FindWindow(CDesignPage::IDC_TEXT_GROUP)->GetRect().GetTop());
}

TEST_F(DesignPageTest, FieldsKeepTheirLimits) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    CEditEx* size = Edit(CDesignPage::IDC_SIZE);
    size->SetValue("150");
    EXPECT_EQ(size->GetText(), "100");
    size->SetValue("2");
    EXPECT_EQ(size->GetText(), "2") << "the field keeps what was typed; 5 is applied";
    CEditEx* offset = Edit(CDesignPage::IDC_OFFSET);
    offset->SetValue("150");
    EXPECT_EQ(offset->GetText(), "100");
    offset->SetValue("-150");
    EXPECT_EQ(offset->GetText(), "-150");

    CEditEx* spacing = Edit(CDesignPage::IDC_LINE_SPACING);
    const int undoBefore = View().GetUndoStateCount();
    spacing->SetValue("350");
    EXPECT_EQ(spacing->GetText(), "300");
    EXPECT_EQ(page.GetLineSpacingPercent(), 300);
    // Nothing reaches the object until 300 ms after the last change; then one apply and one undo step.
    EXPECT_NE(View().GetLineSpacing(-1), 3.0f);
    // A render that cannot be stopped at once postpones the apply: wait for it rather than a fixed time.
    PumpUntil([&] { return View().GetLineSpacing(-1) == 3.0f; });
    EXPECT_FLOAT_EQ(View().GetLineSpacing(-1), 3.0f);
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1);

    // The spin never leaves 0..300 and applies at once.
    auto* arrows = static_cast<CSpinArrows*>(page.FindWindow(CDesignPage::IDC_LINE_SPACING_SPIN));
    arrows->Step(1);
    EXPECT_EQ(spacing->GetText(), "300");
    arrows->Step(-1);
    EXPECT_EQ(spacing->GetText(), "295");
    EXPECT_FLOAT_EQ(View().GetLineSpacing(-1), 2.95f);
}

TEST_F(DesignPageTest, SideImageEffectsAndClear) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    CListCtrlEx* list = page.GetSideList();
    ASSERT_GT(list->GetItemCount(), 0);
    const int slot = page.SelectedSlot();
    ASSERT_GE(slot, 0);
    View().ChangeSlotFlags(slot, -1, 0x1 | 0x2 | 0x10, 1, 0, 0);

    // A new image clears the crop but keeps the rotation and the flip, in one undo step.
    const std::string picture = WritePicture();
    const int undoBefore = View().GetUndoStateCount();
    page.ChooseSideImage(slot, picture);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), picture);
    EXPECT_EQ(View().GetSlotFlags(slot, -1), 0x2 | 0x10);
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1);
    const long row = list->GetSelectedIndex();
    ASSERT_GE(row, 0);
    EXPECT_EQ(page.CellText(row, 1), wxString::FromUTF8(picture));
    // The menu texts of the two effects (the flag numbers when no language is loaded), without "&".
    auto menuText = [](int command, const char* fallback) {
        return wxStripMenuCodes(wxString::FromUTF8(g_Language.TranslateMenuItem("Main menu", command, fallback)));
    };
    EXPECT_EQ(page.CellText(row, 3), menuText(32923, "2") + "; " + menuText(32926, "16"));
    EXPECT_TRUE(Enabled(CDesignPage::IDC_SIDE_CROP));
    EXPECT_TRUE(Enabled(CDesignPage::IDC_SIDE_CLEAR));

    // An image that does not load is reported and the side keeps its texture.
    bool reported = false;
    WhenModal([&] {
        wxWindow* box = FindTopWindow(m_dlg);
        reported = box != nullptr;
        if (box) ClickButton(box, IDOK);
    });
    page.ChooseSideImage(slot, picture + ".missing.png");
    EXPECT_TRUE(reported);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), picture);

    // Clearing resets the effects and lets the catalogue default show again.
    page.ClearSideTexture(slot);
    EXPECT_EQ(View().GetSlotFlags(slot, -1), 0);
    EXPECT_NE(View().GetScene().GetSlotFile(slot, -1), picture);
    EXPECT_EQ(page.CellText(row, 3), "");
}

// The main window's Texture menu works on the page's selected side: a chosen image goes to the front of
// the models' recent images and its folder to the recent folders, a recent entry is chosen again, one
// that no longer loads leaves the list, and "Save As..." writes the side's texture and remembers it.
TEST_F(DesignPageTest, TextureMenuChoosesImagesThroughTheRecentLists) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    const int slot = page.SelectedSlot();
    ASSERT_GE(slot, 0);
    const std::string first = WritePicture(0xFF2080C0);
    const std::string second = ScratchFile("png");
    ASSERT_TRUE(fs::copy_file(first, second));
    const std::string saved = ScratchFile("png");
    std::string answer = first;
    std::vector<SFileDialogRequest> requests;
    CPellanorDlg::SetFileDialogRunner([&](wxWindow*, const SFileDialogRequest& request) {
        requests.push_back(request);
        SFileDialogAnswer a;
        a.ok = !answer.empty();
        a.path = answer;
        return a;
    });
    CHistoryList& images = m_dlg->GetModelImagesHistory();
    CHistoryList& folders = m_dlg->GetFoldersHistory();
    const std::string folder = CPathParts(first).GetFolder();

    Command(res::ID_TEXTURE_IMAGE);
    ASSERT_EQ(requests.size(), 1u) << "Image... asks with the main window's image dialog";
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), first);
    ASSERT_GE(images.GetCount(), 1);
    EXPECT_EQ(images.GetAt(0), first);
    EXPECT_EQ(folders.GetAt(0), folder);

    answer = second;
    Command(res::ID_TEXTURE_IMAGE);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), second);
    EXPECT_EQ(images.GetAt(0), second);
    EXPECT_EQ(images.GetAt(1), first);

    // The second recent entry is the first picture: chosen without a dialog.
    Command(res::ID_TEXTURE_RECENT_IMAGE_FIRST + 1);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), first);
    EXPECT_EQ(images.GetAt(0), first);

    // A recent folder starts the dialog there.
    answer.clear();
    Command(res::ID_TEXTURE_RECENT_FOLDER_FIRST);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().folder, folder);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), first) << "a cancelled dialog changes nothing";

    // An entry that no longer loads is reported, leaves the list, and the side keeps its picture.
    fs::remove(second);
    const int before = images.GetCount();
    int reports = 0;
    WhenModal([&] {
        if (wxWindow* box = FindTopWindow(m_dlg)) {
            ++reports;
            ClickButton(box, IDOK);
        }
    });
    Command(res::ID_TEXTURE_RECENT_IMAGE_FIRST + 1);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(images.GetCount(), before - 1);
    for (const std::string& item : images) EXPECT_NE(item, second);
    EXPECT_EQ(View().GetScene().GetSlotFile(slot, -1), first);

    // Save As writes the side's texture under the chosen name and remembers it.
    answer = saved;
    Command(32932);
    ASSERT_TRUE(fs::exists(saved));
    CDib written;
    ASSERT_TRUE(written.Load(saved));
    EXPECT_EQ(written.GetWidth(), 40);
    EXPECT_EQ(written.GetPixel(5, 5) & 0xFFFFFF, 0x2080C0u);
    EXPECT_EQ(images.GetAt(0), saved);
    CPellanorDlg::SetFileDialogRunner(nullptr);
}

TEST_F(DesignPageTest, DisplayPathsAndTooltips) {
    EXPECT_EQ(CDesignPage::GetDisplayPath("textures.dat|wood.jpg"), "*wood.jpg");
    EXPECT_EQ(CDesignPage::GetDisplayPath("/home/me/a.png"), "/home/me/a.png");
    EXPECT_EQ(CDesignPage::GetDisplayPath("|x"), "|x");
    EXPECT_EQ(CDesignPage::GetDisplayPath(""), "");
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    const int slot = page.SelectedSlot();
    page.ChooseSideImage(slot, WritePicture());
    const long row = page.GetSideList()->GetSelectedIndex();
    page.SetImagesViewStyle(2);
    const wxString tip = page.GetSideTooltip(row, 0);
    EXPECT_TRUE(tip.StartsWith(wxString::FromUTF8(m_picture))) << tip;
    EXPECT_NE(tip.Find("Size: 40 x 30"), wxNOT_FOUND) << tip;
    page.SetImagesViewStyle(0);
    EXPECT_EQ(page.GetSideTooltip(row, 0), "") << "no tip for the side column in the details view";
    // A column too narrow for the path: the details view keeps it whole after another view, and
    // shortens it at the next fill of the rows.
    page.SetImagesViewStyle(1);
    WriteProfileString("", "Images columns width", "50,60,60,60");
    page.SetImagesViewStyle(0);
    EXPECT_EQ(page.CellText(row, 1), wxString::FromUTF8(m_picture));
    page.UpdateSideList(false, -1);
    EXPECT_LT(page.CellText(row, 1).length(), wxString::FromUTF8(m_picture).length()) << page.CellText(row, 1);
    WriteProfileString("", "Images columns width", "");
}

// The "Side" column of a text object is hidden; a drag of its divider, which sits at the left end of
// the header, leaves it hidden (and the widths stored are those of the visible columns).
TEST_F(DesignPageTest, TheHiddenSideColumnCannotBeDraggedOpen) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    page.SetImagesViewStyle(0);
    ShowWholePage();
    CListCtrlEx* list = page.GetSideList();
    ASSERT_EQ(list->GetColumnWidth(0), 0);
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (child->IsShown() && child->GetPosition().y == 0 && child->GetSize().y < list->GetSize().y / 2)
            header = child;
    ASSERT_NE(header, nullptr) << "no header";
    const int width1 = list->GetColumnWidth(1);
    wxUIActionSimulator sim;
    const wxPoint start = header->GetScreenPosition() + wxPoint(1, header->GetSize().y / 2);
    sim.MouseMove(start);
    PumpEvents(30);
    sim.MouseDown();
    PumpEvents(30);
    for (int dx = 10; dx <= 80; dx += 10) {
        sim.MouseMove(start + wxPoint(dx, 0));
        PumpEvents(20);
    }
    sim.MouseUp();
    PumpEvents(60);
    EXPECT_EQ(list->GetColumnWidth(0), 0) << "the hidden column was dragged open";
    EXPECT_EQ(list->GetColumnWidth(1), width1);
    WriteProfileString("", "Images columns width", "");
}

TEST_F(DesignPageTest, ThreeFieldColumnWidthsRestoreTheRecommendedColumnAt80) {
    WriteProfileString("", "Images columns width", "90,200,120");
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    page.SetImagesViewStyle(0);
    const int dpi = UiTestDpi();
    EXPECT_EQ(page.GetSideList()->GetColumnWidth(2), MulDiv(80, dpi, 96));
    EXPECT_EQ(page.GetSideList()->GetColumnWidth(3), MulDiv(120, dpi, 96));
    WriteProfileString("", "Images columns width", "");
}


class DesignPageTyping : public DesignPageTest {
protected:
    void TypeHello();
};

TEST_F(DesignPageTyping, AppliesOnceAfterThePauseAsOneUndoStep) { TypeHello(); }
TEST_F(DesignPageTyping, AppliesOnceAfterThePauseAsOneUndoStep_Dpi144) { TypeHello(); }

void DesignPageTyping::TypeHello() {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    ShowPage();
    CTexturedRichEditCtrl* editor = page.GetEditor();
    ASSERT_TRUE(editor->IsShown());
    const std::string before = ObjectRtf();
    ASSERT_EQ(editor->GetRtf(), before) << "the editor shows the object's text as the object stores it";
    ASSERT_EQ(before.find("Hello"), std::string::npos);
    const int undoBefore = View().GetUndoStateCount();

    editor->SetFocus();
    editor->SetSelection(0, 0);
    PumpEvents(50);
    wxUIActionSimulator keys;
    keys.Text("Hello");
    PumpEvents(30);
    EXPECT_EQ(ObjectRtf(), before) << "nothing reaches the object while the user types";
    // A render that cannot be stopped at once postpones the apply: wait for it rather than a fixed time.
    PumpUntil([&] { return ObjectRtf().find("Hello") != std::string::npos; });
    EXPECT_NE(ObjectRtf().find("Hello"), std::string::npos) << ObjectRtf();
    EXPECT_EQ(ObjectRtf(), editor->GetRtf());
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1) << "five keys, one apply, one undo step";

    // The selection is kept by the preview control and survives a refresh of the page.
    editor->SetSelection(1, 4);
    PumpEvents(30);
    page.UpdateControls(0);
    long from = -1, to = -1;
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(editor->GetZoom(), MulDiv(33, UiTestDpi(), 96)) << "the editor zooms with the page's DPI";
    // A DPI change reloads the editor and keeps its selection.
    page.BeforeDpiChange();
    page.RecreateDpiResources();
    editor->GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(editor->GetRtf(), ObjectRtf());

    // One undo brings the old text back, in the object and in the editor.
    Command(res::ID_EDIT_UNDO);
    PumpEvents(100);
    EXPECT_EQ(ObjectRtf(), before);
    EXPECT_EQ(editor->GetRtf(), before);
}

// A size or offset typed into its field with text selected reaches the object once the typing pauses,
// with no further key and within the field's limits: the field shows what was typed (150 as 100), the
// object gets what the limits make of it.
TEST_F(DesignPageTest, TypedSizeAndOffsetReachTheObjectAfterThePause) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    ShowPage();
    CTexturedRichEditCtrl* editor = page.GetEditor();
    ASSERT_GE(editor->GetModel().Document().GetLength(), 3);
    struct Case {
        int field;
        const char* typed;
        const char* shown;
        int applied;
    };
    // Each case changes what the one before it applied.
    const Case cases[] = {{CDesignPage::IDC_SIZE, "2", "2", 5},
                          {CDesignPage::IDC_SIZE, "150", "100", 100},
                          {CDesignPage::IDC_OFFSET, "-150", "-150", -100},
                          {CDesignPage::IDC_OFFSET, "7", "7", 7}};
    wxUIActionSimulator keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed ") + c.typed);
        const bool size = c.field == CDesignPage::IDC_SIZE;
        // The value of the first three characters in the object's text (INT_MIN while they differ).
        auto objectValue = [&] {
            CRichTextDocument doc;
            doc.SetRtf(ObjectRtf());
            CRichTextFormat f;
            const unsigned same = doc.GetRangeFormat(0, 3, f);
            if (!(same & (size ? kRtfSize : kRtfOffset))) return INT_MIN;
            return size ? f.size : f.offset;
        };
        ASSERT_NE(objectValue(), c.applied);
        editor->SetSelection(0, 3);
        PumpEvents(30);
        CEditEx* field = Edit(c.field);
        field->SetFocus();
        field->SelectAll();
        PumpEvents(30);
        keys.Text(c.typed);
        PumpEvents(30);
        EXPECT_EQ(field->GetText(), c.shown);
        EXPECT_TRUE(PumpUntil([&] { return objectValue() == c.applied; }, 10000))
            << "the object keeps " << objectValue() << ": " << ObjectRtf();
        EXPECT_EQ(ObjectRtf(), editor->GetRtf());
    }
}

TEST_F(DesignPageTest, FontControlsFormatTheSelection) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    CTexturedRichEditCtrl* editor = page.GetEditor();
    editor->SetSelection(0, 3);
    PumpEvents(30);
    const int undoBefore = View().GetUndoStateCount();
    auto* bold = page.FindWindow(CDesignPage::IDC_BOLD);
    auto* toggle = static_cast<wxBitmapToggleButton*>(bold);
    toggle->SetValue(!toggle->GetValue());
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, CDesignPage::IDC_BOLD);
    click.SetEventObject(bold);
    bold->GetEventHandler()->ProcessEvent(click);
    CRichTextFormat first, rest;
    editor->GetModel().Document().GetRangeFormat(0, 3, first);
    editor->GetModel().Document().GetRangeFormat(3, 4, rest);
    EXPECT_EQ(first.bold, toggle->GetValue());
    EXPECT_NE(rest.bold, toggle->GetValue()) << "only the selection changes";
    EXPECT_EQ(ObjectRtf(), editor->GetRtf()) << "applied at once";
    EXPECT_EQ(View().GetUndoStateCount(), undoBefore + 1);

    // The size spin moves the selection's size in steps of 5 and applies it.
    Edit(CDesignPage::IDC_SIZE)->SetValue("40");
    static_cast<CSpinArrows*>(page.FindWindow(CDesignPage::IDC_SIZE_SPIN))->Step(1);
    editor->GetModel().Document().GetRangeFormat(0, 3, first);
    EXPECT_EQ(first.size, 45);
    EXPECT_EQ(Edit(CDesignPage::IDC_SIZE)->GetText(), "45");
    EXPECT_EQ(ObjectRtf(), editor->GetRtf());

    // A selection across two sizes shows 100.
    editor->SetSelection(0, 5);
    PumpEvents(30);
    EXPECT_EQ(Edit(CDesignPage::IDC_SIZE)->GetText(), "100");
}

TEST_F(DesignPageTest, TexturedWordsBecomeSideRowsAndTheSavedTextKeepsOnlyItsColours) {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    CTexturedRichEditCtrl* editor = page.GetEditor();
    CListCtrlEx* list = page.GetSideList();
    const int rowsBefore = list->GetItemCount();
    const std::string blue = WritePicture(0xFF2080C0);
    const std::string red = WritePicture(0xFFC02020);

    // Texturing the first word adds a row for its image.
    editor->SetSelection(0, 4);
    PumpEvents(30);
    page.ChooseSideImage(-1, blue);
    ASSERT_EQ(list->GetItemCount(), rowsBefore + 1);
    const int blueId = editor->GetSelectionTextureId();
    ASSERT_GT(blueId, 0);
    EXPECT_EQ(View().GetScene().GetSlotFile(blueId, -1), blue);
    EXPECT_EQ(page.SelectedSlot(), blueId) << "the row of the texture under the selection is selected";
    EXPECT_EQ(ObjectRtf(), editor->GetRtf());

    // A real colour on the next letters, then a second one over it: only the second stays in the table.
    editor->SetSelection(5, 6);
    PumpEvents(30);
    auto* colour = page.FindWindow(CDesignPage::IDC_COLOR);
    auto recolour = [&](COLORREF c) {
        static_cast<CColourPickerXP*>(colour)->SetColor(c);
        wxCommandEvent click(wxEVT_BUTTON, CDesignPage::IDC_COLOR);
        click.SetEventObject(colour);
        colour->GetEventHandler()->ProcessEvent(click);
    };
    recolour(RGB(10, 200, 30));
    recolour(RGB(1, 0, 77));  // reads like a texture marker: stored as a real colour

    // Retexturing all the letters of the word leaves the first image without letters: its row goes.
    editor->SetSelection(0, 4);
    PumpEvents(30);
    page.ChooseSideImage(-1, red);
    EXPECT_EQ(list->GetItemCount(), rowsBefore + 1);
    const int redId = editor->GetSelectionTextureId();
    EXPECT_EQ(View().GetScene().GetSlotFile(redId, -1), red);
    for (long row = 0; row < list->GetItemCount(); ++row)
        EXPECT_NE(page.CellText(row, 0), wxString::FromUTF8(fs::path(blue).filename().string()));
    EXPECT_EQ(editor->FindTextureBySpec(blue), -1) << "the unused texture was purged";

    // The saved project's text lists exactly the colours its letters use.
    const std::string project = ScratchFile("lvp");
    ASSERT_TRUE(m_dlg->SaveProjectToPath(project));
    const CIniFile saved(project + "|project.ini", true, true);
    std::string rtf;
    for (const auto& [section, keys] : saved.GetSections())
        for (const auto& [key, value] : keys)
            if (key == "Text3" || key == "text3") rtf = value;
    ASSERT_FALSE(rtf.empty());
    const RtfColours colours = ReadRtfColours(rtf);
    ASSERT_GE(colours.table.size(), 3u) << rtf;
    for (size_t i = 1; i < colours.table.size(); ++i)
        EXPECT_TRUE(colours.used.count(static_cast<int>(i))) << "colour " << i << " is not used: " << colours.table[i];
    EXPECT_LT(*colours.used.rbegin(), static_cast<int>(colours.table.size()));
    const std::set<std::string> table(colours.table.begin(), colours.table.end());
    EXPECT_TRUE(table.count("\\red1\\green0\\blue" + std::to_string(redId))) << rtf;
    EXPECT_FALSE(table.count("\\red1\\green0\\blue" + std::to_string(blueId)) && blueId != redId) << rtf;
    EXPECT_TRUE(table.count("\\red0\\green0\\blue77")) << rtf;
    EXPECT_FALSE(table.count("\\red10\\green200\\blue30")) << rtf;
}

TEST_F(DesignPageTest, ModelSidesShowTheirRecommendedSize) {
    WriteProfileInt("", "Default texture size", 1000);
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    CListCtrlEx* list = page.GetSideList();
    ASSERT_GT(list->GetItemCount(), 0);
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const wxSize expected = m_dlg->GetProjectPage()->GetRecommendedSideSize(
            1000, static_cast<int>(list->GetItemValue(row)), 1);
        ASSERT_GT(expected.x + expected.y, 0);
        EXPECT_EQ(page.CellText(row, 2), wxString::Format("%d x %d", expected.x, expected.y)) << row;
        EXPECT_EQ(std::max(expected.x, expected.y), 1000);
    }
    WriteProfileInt("", "Default texture size", 2000);
}

// Opens the page's texture menu and answers it: returns its top-level items in order (a command id, 0 for
// a separator, -1 for a submenu) and then chooses `command` (0: dismisses the menu).
std::vector<int> RunImageMenu(CDesignPage& page, bool fromList, int command) {
    std::vector<int> ids;
    bool opened = false;
    auto onOpen = [&](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        if (opened || !menu || menu->GetParent()) return;
        opened = true;
        for (wxMenuItem* item : menu->GetMenuItems())
            ids.push_back(item->IsSeparator() ? 0 : item->IsSubMenu() ? -1 : item->GetId());
        page.CallAfter([menu, command] {
            if (command) menu->SendEvent(command);
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    };
    static_cast<wxWindow&>(page).Bind(wxEVT_MENU_OPEN, onOpen);
    const wxRect list = page.GetSideList()->GetScreenRect();
    page.ShowImageMenu(list.x + 20, list.y + 20, fromList);
    page.Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(opened) << "the texture menu did not open";
    return ids;
}

// The side list's texture menu keeps the order of the main menu's Texture popup; the menu button leaves
// out what has a button of its own, and a text object's menu has neither "Color..." nor "Recommended
// size...".
TEST_F(DesignPageTest, TextureMenuKeepsTheMainMenuOrder) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    const std::vector<int> fromList = {-1,    0,     -1,    -1,    0,     32896, 32897, 32898, 0,     32930,
                                       32931, 0,     32929, 32923, 32924, 32925, 32926, 32927, 32928, 0,
                                       32932, 32933};
    EXPECT_EQ(RunImageMenu(page, true, 0), fromList);
    const std::vector<int> fromButton = {-1,    0,     -1,    -1,    0,     32930, 0,     32923,
                                         32924, 32925, 32926, 32927, 32928, 0,     32932, 32933};
    EXPECT_EQ(RunImageMenu(page, false, 0), fromButton);
    m_dlg->Hide();
    delete m_dlg;
    m_dlg = nullptr;
    PumpEvents(30);
    CDesignPage& textPage = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    const std::vector<int> text = RunImageMenu(textPage, true, 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), 32930), 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), 32933), 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), 32932), 1);
}

// "Recommended size..." of the texture menu and "Recommended Texture Sizes..." of the Tools commands open
// the recommended size dialog; its OK gives the side list the sizes for the new maximum, Cancel keeps them.
TEST_F(DesignPageTest, RecommendedSizeDialogFromTheTextureMenuAndTools) {
    WriteProfileInt("", "Default texture size", 2000);
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    ASSERT_GT(page.GetSideList()->GetItemCount(), 0);
    const int slot = static_cast<int>(page.GetSideList()->GetItemValue(0));
    auto sizeText = [&](int target) {
        const wxSize size = m_dlg->GetProjectPage()->GetRecommendedSideSize(target, slot, 1);
        return wxString::Format("%d x %d", size.x, size.y);
    };
    ASSERT_EQ(page.CellText(0, 2), sizeText(2000));
    ASSERT_NE(sizeText(2000), sizeText(700));

    // Answers the recommended size dialog with a new maximum and OK or Cancel.
    auto answer = [](const char* value, int button) {
        return CModalScript::Step([value, button](wxDialog* shown) {
            auto* dialog = dynamic_cast<CRecommendedSizeDialog*>(shown);
            ASSERT_NE(dialog, nullptr) << shown->GetTitle();
            dialog->GetSizeEdit()->SetValue(value);
            EXPECT_TRUE(ClickButton(dialog, button));
        });
    };
    {
        CModalScript script({answer("700", CRecommendedSizeDialog::kIdOk)});
        RunImageMenu(page, true, 32933);
        PumpEvents(30);
        EXPECT_EQ(script.next, 1u) << "the texture menu opened no recommended size dialog";
        EXPECT_EQ(script.unexpected, 0);
    }
    EXPECT_EQ(GetProfileInt("", "Default texture size", 0), 700);
    EXPECT_EQ(page.CellText(0, 2), sizeText(700));
    {
        CModalScript script({answer("1500", CRecommendedSizeDialog::kIdCancel),
                             answer("1500", CRecommendedSizeDialog::kIdOk)});
        Command(res::ID_RECOMMENDED_TEXTURE_SIZES);
        EXPECT_EQ(page.CellText(0, 2), sizeText(700)) << "Cancel keeps the sizes";
        Command(res::ID_RECOMMENDED_TEXTURE_SIZES);
        EXPECT_EQ(script.next, 2u) << "Tools opened no recommended size dialog";
    }
    EXPECT_EQ(page.CellText(0, 2), sizeText(1500));
    WriteProfileInt("", "Default texture size", 2000);
}

// Passes the progress calls on to the main window and notes where its progress bar stood after each.
class ProgressRecorder : public IPreviewHost {
public:
    explicit ProgressRecorder(CPellanorDlg& dlg) : m_dlg(dlg) {}
    void SetProgressRange(int lower, int upper) override {
        ranges.emplace_back(lower, upper);
        m_dlg.SetProgressRange(lower, upper);
    }
    void SetProgressPos(int position) override {
        m_dlg.SetProgressPos(position);
        bar.push_back(m_dlg.GetProgressBar()->GetValue());
    }
    void GetProgressRange(int& lower, int& upper) override { m_dlg.GetProgressRange(lower, upper); }
    void Repaint(bool updateNow) override { m_dlg.Repaint(updateNow); }
    void PostToUiThread(std::function<void()> task) override { m_dlg.PostToUiThread(std::move(task)); }

    std::vector<std::pair<int, int>> ranges;
    std::vector<int> bar;

private:
    CPellanorDlg& m_dlg;
};

// A texture set that brings its own model variation rewrites the sides with the main window's progress
// bar counting them, and the Transformation and Model pages show the object again; a set that keeps the
// variation leaves those pages alone.
TEST_F(DesignPageTest, TextureSetWithAVariationRefreshesTheSizePages) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    const CPellanorView& scene = View().GetScene();
    CModelType* type = FindModelType(scene.GetObjectType(-1));
    ASSERT_NE(type, nullptr);
    ASSERT_GE(type->m_textureSetNames.size(), 2u);
    ASSERT_GE(type->GetVariationCount(), 2);
    ChooseCustomSet();
    const int before = scene.GetObjectVariation(-1);
    const int target = before == 1 ? 0 : 1;
    // Set 1 (the combo's first item) takes the other variation for this test.
    const std::vector<int> savedModels = type->m_textureSetModels;
    type->m_textureSetModels[1] = target;
    CTransformationPage* transformation = m_dlg->GetTransformationPage();
    CCameraPage* camera = m_dlg->GetCameraPage();
    auto makeStale = [&] {
        transformation->GetField(0)->ChangeValue("12345");
        camera->GetLabel(0)->SetLabel("stale");
    };

    // A render that the earlier choice started reports its progress through the host as well: the
    // recorder starts once no render runs or waits to start, so that it sees the set's progress only.
    ASSERT_TRUE(WaitUntilNoRender()) << "the preview's render did not end";
    makeStale();
    ProgressRecorder recorder(*m_dlg);
    View().SetHost(&recorder);
    ChooseSet(0);
    View().SetHost(m_dlg);
    type->m_textureSetModels = savedModels;
    EXPECT_EQ(scene.GetObjectVariation(-1), target);
    EXPECT_NE(transformation->GetField(0)->GetValue(), "12345") << "the Transformation page was not refreshed";
    EXPECT_NE(camera->GetLabel(0)->GetLabel(), "stale") << "the Model page was not refreshed";
    const int sides = type->GetSideCount(before);
    ASSERT_GT(sides, 1);
    ASSERT_EQ(recorder.ranges.size(), 1u);
    EXPECT_EQ(recorder.ranges[0], std::make_pair(0, sides));
    std::vector<int> expected;
    for (int i = 0; i < sides; ++i) expected.push_back(i);
    expected.push_back(0);
    EXPECT_EQ(recorder.bar, expected) << "the progress bar counts the sides and returns to 0";
    PumpEvents(30);

    // Back to the set without a variation of its own: the variation stays, so do the pages.
    makeStale();
    ChooseCustomSet();
    EXPECT_EQ(scene.GetObjectVariation(-1), target);
    EXPECT_EQ(transformation->GetField(0)->GetValue(), "12345");
    EXPECT_EQ(camera->GetLabel(0)->GetLabel(), "stale");
    transformation->UpdateControls(1);
    camera->UpdateControls(1);
}

// The font list's sample text is the profile's "Font sample".
TEST_F(DesignPageTest, FontListShowsTheProfileSample) {
    WriteProfileString("", "Font sample", "Qq \xC3\x84 42");
    CDesignPage& page = Start("text_on_gradient_box");
    auto* fonts = dynamic_cast<CFontPreviewCombo*>(page.FindWindow(CDesignPage::IDC_FONT));
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->SampleText(), wxString::FromUTF8("Qq \xC3\x84 42"));
    const int narrow = fonts->GetWidestSample();
    fonts->SetSampleText("A much longer sample text than before");
    EXPECT_GT(fonts->GetWidestSample(), narrow) << "the list is measured for the new sample";
    WriteProfileString("", "Font sample", "Abcde 123 (%*!)");
}

// "Save As..." of the gradient dialog goes through the main window's save-image dialog: every image
// format, the recent folders beside the file list, the folder remembered after a save; the second save
// starts from the first one's name and format.
TEST_F(DesignPageTest, GradientSaveAsUsesTheMainWindowsImageDialog) {
    CDesignPage& page = Start("card");
    ASSERT_TRUE(SelectObject(false));
    ChooseCustomSet();
    ASSERT_GE(page.SelectedSlot(), 0);
    const std::string first = ScratchFile("png");
    const std::string second = ScratchFile("jpg");
    CHistoryList& folders = m_dlg->GetFoldersHistory();
    const std::string textures = CPathParts(std::string(LUMIVEX_SOURCE_DIR) + "/data/textures/x.png").GetFolder();
    folders.Add(textures);
    std::vector<SFileDialogRequest> requests;
    std::vector<std::string> answers = {first, second};
    CPellanorDlg::SetFileDialogRunner([&](wxWindow*, const SFileDialogRequest& request) {
        requests.push_back(request);
        SFileDialogAnswer a;
        a.ok = requests.size() <= answers.size();
        if (a.ok) a.path = answers[requests.size() - 1];
        a.filterIndex = requests.size() == 2 ? 2 : 1;  // the second save picks JPEG
        return a;
    });
    CModalScript script({[](wxDialog* dialog) {
        ASSERT_NE(dynamic_cast<CGradientDialog*>(dialog), nullptr) << dialog->GetTitle();
        EXPECT_TRUE(dialog->FindWindow(CGradientDialog::IDC_SAVE_AS)->IsEnabled());
        EXPECT_TRUE(ClickButton(dialog, CGradientDialog::IDC_SAVE_AS));
        EXPECT_TRUE(ClickButton(dialog, CGradientDialog::IDC_SAVE_AS));
        dialog->EndModal(wxID_CANCEL);
    }});
    page.EditSideGradient();
    PumpEvents(30);
    CPellanorDlg::SetFileDialogRunner(nullptr);
    EXPECT_EQ(script.next, 1u);
    ASSERT_EQ(requests.size(), 2u);
    for (const char* format : {"png", "jpg", "gif", "bmp", "webp"})
        EXPECT_NE(requests[0].filter.find(format), std::string::npos) << format << " in " << requests[0].filter;
    EXPECT_TRUE(requests[0].save);
    EXPECT_NE(std::find(requests[0].places.begin(), requests[0].places.end(), textures), requests[0].places.end())
        << "the recent folders are offered beside the file list";
    EXPECT_EQ(requests[1].fileName, first) << "the second save starts from the first one";
    CDib written;
    ASSERT_TRUE(written.Load(first));
    EXPECT_EQ(written.GetWidth(), 2048);
    EXPECT_EQ(written.GetHeight(), 2048);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(folders.GetAt(0), CPathParts(second).GetFolder());
}

// The way a user gives the whole text a gradient: Ctrl+A in the editor, the gradient button, a colour
// changed in the dialog and OK, each with the real keys and mouse. Every letter then shows that gradient,
// as the one texture of the text; a second gradient made the same way replaces the first.
TEST_F(DesignPageTest, GradientOkTexturesTheTextSelectedWithCtrlA) { GradientOnCtrlA(); }
TEST_F(DesignPageTest, GradientOkTexturesTheTextSelectedWithCtrlA_Dpi192) { GradientOnCtrlA(); }

void DesignPageTest::GradientOnCtrlA() {
    CDesignPage& page = Start("text_on_gradient_box");
    ASSERT_TRUE(SelectObject(true));
    ShowWholePage();
    CTexturedRichEditCtrl* editor = page.GetEditor();
    wxWindow* gradientButton = page.FindWindow(CDesignPage::IDC_SIDE_GRADIENT);
    wxUIActionSimulator sim;
    for (const std::uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
        SCOPED_TRACE(colour);
        // On a tall page the editor and the button may not both show: the page scrolls between them.
        page.ScrollContent(-page.GetContentScrollRange());
        PumpEvents(30);
        sim.MouseMove(editor->GetScreenRect().GetPosition() + wxPoint(20, 10));
        PumpEvents(30);
        sim.MouseClick();
        PumpEvents(60);
        sim.Char('a', wxMOD_CONTROL);
        PumpEvents(60);
        ASSERT_FALSE(editor->IsSelectionEmpty());
        std::string made;
        CModalScript script({[&](wxDialog* dialog) {
            auto* gradient = dynamic_cast<CGradientDialog*>(dialog);
            ASSERT_NE(gradient, nullptr);
            gradient->GetStopBar()->SetSelectedStop(0);
            gradient->GetStopBar()->SetSelectedStopColor(colour);
            wxUIActionSimulator click;
            click.MouseMove(dialog->FindWindow(wxID_OK)->GetScreenRect().GetPosition() + wxPoint(8, 8));
            PumpEvents(30);
            click.MouseClick();
            PumpEvents(60);
            made = gradient->GetGradientText();
        }});
        page.ScrollContent(page.GetContentScrollRange());
        PumpEvents(30);
        sim.MouseMove(gradientButton->GetScreenRect().GetPosition() + wxPoint(6, 6));
        PumpEvents(30);
        sim.MouseClick();
        PumpUntil([&] { return script.next == 1 && !made.empty(); }, 5000);
        PumpEvents(60);
        ASSERT_EQ(script.next, 1u) << "the gradient dialog did not open";
        ASSERT_FALSE(made.empty()) << "the dialog did not end with OK";
        const std::vector<CTextureSlot>& textures = View().GetScene().Get3DO(-1)->m_inlineTextures;
        ASSERT_EQ(textures.size(), 1u);
        EXPECT_EQ(textures[0].m_spec, made);
        const RtfColours colours = ReadRtfColours(ObjectRtf());
        ASSERT_EQ(colours.table.size(), 2u) << ObjectRtf();
        EXPECT_EQ(colours.table[1], "\\red1\\green0\\blue" + std::to_string(textures[0].m_slotId))
            << "every letter shows the texture";
        EXPECT_EQ(page.GetSideList()->GetItemCount(), 1);
    }
}

class DesignPageShots : public DesignPageTest {
protected:
    void Shots() {
        CDesignPage& page = Start("card");
        ASSERT_TRUE(SelectObject(false));
        ChooseCustomSet();
        page.ChooseSideImage(page.SelectedSlot(), WritePicture());
        ShowWholePage();
        static const char* const kNames[5] = {"details", "icons", "small", "medium", "large"};
        // Column widths that show all four columns of the details view, with their whole titles, in the
        // narrow panel.
        WriteProfileString("", "Images columns width", "42,62,142,58");
        for (int style = 0; style < 5; ++style) {
            page.SetImagesViewStyle(style);
            PumpEvents(120);
            EXPECT_FALSE(SaveShot(m_dlg, std::string("design_page_model_") + kNames[style]).empty());
        }
        WriteProfileInt("", "Images view style", 2);
        WriteProfileString("", "Images columns width", "");
        m_dlg->Hide();
        delete m_dlg;
        m_dlg = nullptr;
        PumpEvents(30);
        CDesignPage& textPage = Start("text_on_gradient_box");
        ASSERT_TRUE(SelectObject(true));
        // The first word textured with the picture: a row in the side list.
        textPage.GetEditor()->SetSelection(0, 4);
        textPage.ChooseSideImage(-1, WritePicture());
        textPage.GetEditor()->SetSelection(1, 3);
        ShowWholePage();
        EXPECT_FALSE(SaveShot(m_dlg, "design_page_text").empty());
        textPage.SetImagesViewStyle(0);
        PumpEvents(120);
        EXPECT_FALSE(SaveShot(m_dlg, "design_page_text_details").empty());
        WriteProfileInt("", "Images view style", 2);
        textPage.SetImagesViewStyle(2);
        PumpEvents(60);
        // The text tools in German: the longer words must not squeeze the bold, italic and alignment
        // icons or cut the font's name.
        ASSERT_TRUE(LoadEnglishFromSource());
        const int german = g_Language.FindLanguage("Deutsch");
        ASSERT_GE(german, 0);
        Command(res::ID_LANGUAGE_FIRST + german);
        ASSERT_EQ(g_Language.GetLanguageName(), "Deutsch");
        ShowWholePage();
        CLayoutCheck layout;
        layout.Check(m_dlg->GetDesignPage(), "Design page (German)");
        EXPECT_TRUE(layout.Faults().empty()) << layout.Report();
        EXPECT_FALSE(SaveShot(m_dlg, "design_page_text_de").empty());
        Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("English"));
    }
};

TEST_F(DesignPageShots, Screenshots) { Shots(); }
TEST_F(DesignPageShots, Screenshots_Dpi144) { Shots(); }

// The font box names the selected object's own font. A new object's text is set in Times New Roman,
// which is not installed here: the box names it and the face that draws it instead, never the font of
// the object selected before. Back on that object, its font is selected again; a refill of the list
// (a DPI change) selects no face of its own accord.
class DesignPageFonts : public DesignPageTest {
protected:
    static wxString Selected(const CFontPreviewCombo* fonts) {
        return fonts->GetSelection() == wxNOT_FOUND ? wxString() : fonts->GetString(fonts->GetSelection());
    }
    void AddedObject() {
        CDesignPage& page = Start("text_shadow_reflection");
        ASSERT_TRUE(SelectObject(true));
        const int before = View().GetScene().GetCurrentObject();
        auto* fonts = dynamic_cast<CFontPreviewCombo*>(page.FindWindow(CDesignPage::IDC_FONT));
        ASSERT_NE(fonts, nullptr);
        ASSERT_NE(ObjectRtf().find("DejaVu Sans"), std::string::npos);
        ASSERT_NE(fonts->FindString("DejaVu Sans"), wxNOT_FOUND) << "the samples' font is installed";
        EXPECT_EQ(Selected(fonts), "DejaVu Sans");

        // The green + above the object list, clicked with the mouse.
        const int count = View().GetScene().GetObjectCount();
        wxWindow* add = m_dlg->FindWindow(res::IDC_OBJECT_ADD);
        ASSERT_NE(add, nullptr);
        m_dlg->Raise();
        PumpEvents(100);
        wxUIActionSimulator sim;
        sim.MouseMove(add->GetScreenRect().GetPosition() + add->GetSize() / 2);
        PumpEvents(30);
        sim.MouseClick();
        PumpUntil([&] { return View().GetScene().GetObjectCount() == count + 1; }, 3000);
        PumpEvents(60);
        ASSERT_EQ(View().GetScene().GetObjectCount(), count + 1);
        ASSERT_NE(ObjectRtf().find("Times New Roman"), std::string::npos) << ObjectRtf();

        const std::string stored = "Times New Roman";
        const int listed = fonts->FindString(stored);
        CFontFileMatch match;
        ASSERT_TRUE(FindFontFile(stored, 400, false, match));
        if (listed != wxNOT_FOUND) {
            EXPECT_EQ(fonts->GetSelection(), listed);
        } else {
            EXPECT_EQ(fonts->GetSelection(), wxNOT_FOUND) << Selected(fonts);
            EXPECT_EQ(fonts->FieldNote(), wxString::FromUTF8(stored + " (drawn in " + match.family + ")"));
            EXPECT_EQ(fonts->GetValue(), fonts->FieldText()) << "the field shows the note";
            EXPECT_EQ(fonts->GetToolTipText(), fonts->FieldNote()) << "the tool tip shows all of it";
        }
        EXPECT_EQ(fonts->FieldText().Find("DejaVu"), wxNOT_FOUND) << fonts->FieldText();
        ShowWholePage();
        EXPECT_FALSE(SaveShot(m_dlg, "design_page_font_substituted").empty());

        // The same in German, whose words are longer.
        ASSERT_TRUE(LoadEnglishFromSource());
        Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("Deutsch"));
        ASSERT_EQ(g_Language.GetLanguageName(), "Deutsch");
        page.UpdateControls(1);
        PumpEvents(60);
        if (listed == wxNOT_FOUND)
            EXPECT_EQ(fonts->FieldNote(), wxString::FromUTF8(stored + " (dargestellt in " + match.family + ")"));
        ShowWholePage();
        CLayoutCheck layout;
        layout.Check(m_dlg->GetDesignPage(), "Design page (German)");
        EXPECT_TRUE(layout.Faults().empty()) << layout.Report();
        EXPECT_FALSE(SaveShot(m_dlg, "design_page_font_substituted_de").empty());
        Command(res::ID_LANGUAGE_FIRST + g_Language.FindLanguage("English"));

        // A refill keeps what the box shows.
        fonts->SetFontHeight(fonts->GetFontHeight(), true);
        EXPECT_EQ(fonts->GetSelection(), listed);

        // Back on the first object: its own font again, without the note.
        m_dlg->OnSelectObject(before);
        PumpEvents(60);
        EXPECT_EQ(Selected(fonts), "DejaVu Sans");
        EXPECT_TRUE(fonts->FieldNote().empty());
        EXPECT_EQ(fonts->FieldText(), "DejaVu Sans");
        EXPECT_TRUE(fonts->GetToolTipText().empty());

        // Nothing shown, nothing selected by a refill (the first family would claim to be the text's).
        fonts->ShowFace(wxNOT_FOUND, wxString());
        fonts->SetFontHeight(fonts->GetFontHeight(), true);
        EXPECT_EQ(fonts->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(fonts->FieldText().empty());
    }
};

// A face chosen while no text is selected applies at the caret, as bold, italic and the size do: the
// box keeps showing it and the next character typed there takes it, also with the notice switched
// off. With a selection the face reaches the selected text of the object at once.
TEST_F(DesignPageFonts, AFaceChosenWithoutASelectionAppliesAtTheCaret) {
    CDesignPage& page = Start("text_shadow_reflection");
    ASSERT_TRUE(SelectObject(true));
    auto* fonts = dynamic_cast<CFontPreviewCombo*>(page.FindWindow(CDesignPage::IDC_FONT));
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(Selected(fonts), "DejaVu Sans");
    int other = wxNOT_FOUND;
    for (unsigned i = 0; i < fonts->GetCount() && other == wxNOT_FOUND; ++i)
        if (fonts->GetString(i) != "DejaVu Sans") other = static_cast<int>(i);
    ASSERT_NE(other, wxNOT_FOUND);
    const wxString otherFace = fonts->GetString(other);
    auto choose = [&] {
        fonts->SetSelection(other);
        wxCommandEvent chosen(wxEVT_COMBOBOX, CDesignPage::IDC_FONT);
        chosen.SetEventObject(fonts);
        chosen.SetInt(other);
        fonts->GetEventHandler()->ProcessEvent(chosen);
        PumpEvents(30);
    };
    CTexturedRichEditCtrl* editor = page.GetEditor();
    const std::string rtf = ObjectRtf();

    editor->SetFocus();
    editor->SetSelection(2, 2);
    PumpEvents(30);
    choose();
    EXPECT_EQ(Selected(fonts), otherFace) << "the box went back";
    EXPECT_EQ(ObjectRtf(), rtf) << "no character changed";
    editor->WriteText("Q");
    PumpEvents(30);
    CRichTextFormat typed;
    editor->GetModel().Document().GetRangeFormat(2, 3, typed);
    EXPECT_EQ(typed.face, otherFace.utf8_string()) << "the character typed at the caret";
    CRichTextFormat before;
    editor->GetModel().Document().GetRangeFormat(1, 2, before);
    EXPECT_EQ(before.face, "DejaVu Sans");
    PumpUntil([&] { return ObjectRtf() != rtf; }, 3000);
    EXPECT_NE(ObjectRtf().find(otherFace.utf8_string()), std::string::npos) << ObjectRtf();

    editor->SetSelection(4, 6);
    PumpEvents(30);
    choose();
    EXPECT_EQ(Selected(fonts), otherFace);
    editor->GetModel().Document().GetRangeFormat(4, 6, typed);
    EXPECT_EQ(typed.face, otherFace.utf8_string());
    EXPECT_EQ(ObjectRtf(), editor->GetRtf()) << "applied at once";
    EXPECT_TRUE(View().IsModified());
}

// The font box's tool tip names a face that is not installed. Once another face is chosen with the
// whole text selected, no tip names the face the text no longer has.
TEST_F(DesignPageFonts, TheFontBoxTipGoesWhenAnotherFaceIsChosen) {
    CDesignPage& page = Start("text_shadow_reflection");
    ASSERT_TRUE(SelectObject(true));
    auto* fonts = dynamic_cast<CFontPreviewCombo*>(page.FindWindow(CDesignPage::IDC_FONT));
    ASSERT_NE(fonts, nullptr);
    const int count = View().GetScene().GetObjectCount();
    Command(res::ID_OBJECT_ADD);
    PumpUntil([&] { return View().GetScene().GetObjectCount() == count + 1; }, 3000);
    PumpEvents(60);
    if (fonts->FieldNote().empty()) GTEST_SKIP() << "the new object's face is installed here";
    const std::string note = fonts->FieldNote().utf8_string();
    ShowWholePage();
    m_dlg->Raise();
    PumpEvents(100);
    ASSERT_EQ(HoverForToolTip(fonts), note);
    CTexturedRichEditCtrl* editor = page.GetEditor();
    editor->SetSelection(0, -1);
    PumpEvents(30);
    const int dejavu = fonts->FindString("DejaVu Sans");
    ASSERT_NE(dejavu, wxNOT_FOUND);
    fonts->SetSelection(dejavu);
    wxCommandEvent chosen(wxEVT_COMBOBOX, CDesignPage::IDC_FONT);
    chosen.SetEventObject(fonts);
    chosen.SetInt(dejavu);
    fonts->GetEventHandler()->ProcessEvent(chosen);
    PumpEvents(300);
    EXPECT_EQ(Selected(fonts), "DejaVu Sans");
    EXPECT_NE(ShownToolTipText(), note);
    EXPECT_TRUE(fonts->GetToolTipText().empty()) << fonts->GetToolTipText();
}

TEST_F(DesignPageFonts, AnAddedObjectShowsItsOwnFont) { AddedObject(); }
TEST_F(DesignPageFonts, AnAddedObjectShowsItsOwnFont_Dpi144) { AddedObject(); }

}  // namespace

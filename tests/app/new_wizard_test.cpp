// The new-project wizard run from the main window: its steps and buttons, the template and texture
// pages, Finish as one undo step that keeps the typed text, the remembered choices, and a template
// archive that cannot be read.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/new_wizard.h"
#include "controls/dib_bitmap.h"
#include "controls/thumbnail_grid.h"
#include "document/static_gl_view.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "engine/text/rich_text_model.h"
#include "english_main_window.h"
#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/ini_file.h"
#include "imaging/dib.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The number of templates WriteTemplates makes. The tests pick template 2, so it must stay above
// 2, and the thumbnail test indexes a table of four red values with it, so a larger count needs
// more entries there.
constexpr int kTemplates = 4;

// The text goes into the RTF as it is, so a brace or backslash in it would be read as markup. The
// size is in half-points: fs60 is 30 pt.
std::string Rtf(const std::string& text) { return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs60 " + text + "\\par}"; }

// Points the process-wide data and texture folders at a scratch folder and puts them back after
// each test. A test usually prepares templates or textures, drives the wizard through RunNew while
// the menu command is still running, and then compares the project, the undo counters and the
// boxes in m_sink with what it noted before.
class NewWizard : public CEnglishMainWindow {
protected:
    void SetUp() override {
        CEnglishMainWindow::SetUp();
        m_savedData = g_DataFolder;
        m_savedTextures = g_TexturesFolder;
        fs::create_directories(m_scratch / "Data");
        fs::create_directories(m_scratch / "Textures");
        // The trailing slash matters: file names are appended to this string directly, as in the
        // path check of the texture page test.
        g_TexturesFolder = m_scratch / "Textures/";
        // The wizard remembers its last choices in the profile, so a finished run would change how
        // the next test starts. The value 1 means "load from the template" for all three entries;
        // FinishKeepsTheTextAsOneUndoStepAndRemembersTheChoices checks that 0 is stored for keep
        // and 2 for off.
        for (const char* entry : {"Default wizard light", "Default wizard shadow", "Default wizard reflection"})
            WriteProfileInt("", entry, 1);
        OpenExample("text_shadow_reflection.lvp");
        ASSERT_NE(TextObject(), nullptr) << "the sample project has a text object";
    }
    // The folders are globals that outlive the fixture, so they go back even though not every test
    // changes both.
    void TearDown() override {
        g_DataFolder = m_savedData;
        g_TexturesFolder = m_savedTextures;
        CEnglishMainWindow::TearDown();
    }

    // Searches the scene again on each call instead of keeping a pointer, because opening a
    // project, undo and Finish can replace the objects. Gives the first text object, or null if
    // the scene has none.
    const C3DObject* TextObject() {
        CPellanorView& scene = View().GetScene();
        for (int i = 0; i < scene.GetObjectCount(); ++i)
            if (scene.Get3DO(i)->m_type == 9999) return scene.Get3DO(i);
        return nullptr;
    }
    // The position that SetObjectText wants, found by comparing pointers with TextObject; -1 when
    // the scene has no text object.
    int TextIndex() {
        CPellanorView& scene = View().GetScene();
        for (int i = 0; i < scene.GetObjectCount(); ++i)
            if (scene.Get3DO(i) == TextObject()) return i;
        return -1;
    }
    // Reads the text without its formatting, so a test can tell that the words were kept even
    // where a template brings another font or size. It needs a text object in the scene, since the
    // pointer is used unchecked.
    std::string PlainText() {
        CRichTextDocument document;
        document.SetRtf(TextObject()->m_text);
        return document.GetTextUtf8();
    }

    // The whole project as the file form writes it (sections by name).
    CIniFile::Sections Project() {
        CIniFile ini;
        // The arguments are the same on each call, so two snapshots differ just where the project
        // itself differs.
        View().WriteProject(ini, 1, "", "/tmp/");
        return ini.GetSections();
    }

    // A template archive of kTemplates templates made from the open scene, each with its own zoom,
    // text, shadow, reflection and light, and a strip of numbered-colour thumbnails; the data folder
    // then points at it. The scene is opened again afterwards.
    void WriteTemplates() {
        CStaticGLView& view = View();
        CIniFile ini;
        const int text = TextIndex();
        for (int n = 0; n < kTemplates; ++n) {
            // Each template gets values that tell it from its neighbours. Template 2, for example,
            // has zoom 120, shadow type 2, reflection on and light 0.4; template 0 has zoom 80,
            // shadow type 0, reflection on and light 0.2.
            view.SetZoom(80.0f + 20.0f * n, 0);
            view.SetObjectText(Rtf("Template " + std::to_string(n)), nullptr, 0, text, 0);
            view.SetShadowType(n % 3, 0);
            view.SetReflectionEnabled(n % 2 == 0 ? 1 : 0, 0);
            view.SetLightIntensity(0, 0.2f + 0.1f * n, 0);
            // The suffix lets all templates share one ini text: for n = 2 the scene section
            // becomes scene_9999_2. ShippedTemplatesAreListedAndLoad counts templates by the same
            // names.
            view.WriteProject(ini, 1, "_9999_" + std::to_string(n), g_DataFolder);
            // Read back from the scene rather than taken as n % 3, so the tests expect the type
            // the view really stored.
            m_templateShadow[n] = view.GetScene().GetShadowType();
        }
        CDib strip;
        // A failed ASSERT here leaves just this helper, not the test that called it; the data
        // folder is then still the old one.
        ASSERT_TRUE(strip.Create(128 * kTemplates, 128, true));
        const std::uint32_t colours[] = {0xFFE04040u, 0xFF40A040u, 0xFF4060E0u, 0xFFE0C040u};
        // The strip is 512 by 128 pixels, one 128-pixel cell per template. Template 1 is filled
        // from x = 136 to 247, which leaves a margin round the colour and puts the middle of the
        // cell, where the thumbnail test samples it, well inside.
        for (int n = 0; n < kTemplates; ++n) strip.FillRectCopy(128 * n + 8, 8, 128 * n + 119, 119, colours[n % 4]);
        const std::string png = m_scratch / "strip.png";
        ASSERT_TRUE(strip.SavePng(png, 32, 96));
        const std::string plp = ini.GetText();
        const std::string pngBytes = CScratchFolder::Read(png);
        // The entries carry bare pointers and sizes into plp and pngBytes, so both strings must
        // live until the call returns. The explicit size also keeps the zero bytes of the PNG.
        ASSERT_TRUE(SaveArchiveAtomically(m_scratch / "Data/templates.dat",
                                          {{"templates.plp", plp.data(), plp.size()},
                                           {"templates_9999.png", pngBytes.data(), pngBytes.size()}}));
        // Switched only now, because the loop above still passes the previous data folder to
        // WriteProject.
        g_DataFolder = m_scratch / "Data/";
        // The loop edited the open scene itself. Without opening the sample again a test would
        // start with the text, zoom and light of the last template.
        OpenExample("text_shadow_reflection.lvp");
    }

    // Pictures of the textures folder: two opaque, one fully transparent, two the page leaves out by
    // name and one that is no picture.
    void WriteTextures() {
        CDib dib;
        ASSERT_TRUE(dib.Create(40, 20, true));
        dib.Fill(0xFF2080C0u);
        ASSERT_TRUE(dib.SavePng(m_scratch / "Textures/blue.png", 32, 96));
        dib.Fill(0xFFC08020u);
        ASSERT_TRUE(dib.SavePng(m_scratch / "Textures/amber.png", 32, 96));
        // This file and the next hold the same good picture as amber.png, so only their names can
        // keep them off the page.
        ASSERT_TRUE(dib.SavePng(m_scratch / "Textures/Lumivex.png", 32, 96));
        ASSERT_TRUE(dib.SavePng(m_scratch / "Textures/pn_mask.png", 32, 96));
        // With alpha 0 everywhere, the thumbnail has nothing of its own to show and takes the
        // object's colour.
        dib.Fill(0x00000000u);
        ASSERT_TRUE(dib.SavePng(m_scratch / "Textures/clear.png", 32, 96));
        // Still a candidate by its name: it costs the page a tick but adds no item.
        CScratchFolder::Write(m_scratch / "Textures/broken.png", "not a picture");
    }

    // Runs New from the menu; `drive` acts on the wizard once it is modal and must end it.
    void RunNew(const std::function<void(CNewWizard&)>& drive) {
        bool ran = false;
        // Set up before the command is sent, because Command does not return until the wizard's
        // modal loop has ended. For the same reason the lambda may hold references to locals of
        // this method.
        WhenModal([&] {
            wxWindow* top = FindTopWindow(m_dlg);
            auto* wizard = dynamic_cast<CNewWizard*>(top);
            if (!wizard) {
                // Something else is modal (a question box): end it so that the test does not hang.
                if (auto* dialog = dynamic_cast<wxDialog*>(top)) dialog->EndModal(wxID_CANCEL);
                // FAIL returns from the lambda alone; ran stays false, so the check after the
                // command reports the run as well.
                FAIL() << "the wizard did not open";
            }
            ran = true;
            PumpEvents(50);
            drive(*wizard);
            // Catches a drive that only looked at the wizard, or that left early on a failed
            // ASSERT. Left modal, the wizard would keep Command from returning.
            if (wizard->IsModal()) wizard->EndModal(wxID_CANCEL);
        });
        // The project must count as saved at this point, otherwise New asks a question first and
        // the wizard is not the top window. Tests that changed the project call SetModified(0, 0)
        // before.
        Command(res::ID_NEW_PROJECT);
        EXPECT_TRUE(ran);
    }
    // The same button is Finish on the last step, so three calls from the first page complete the
    // wizard.
    static void Next(CNewWizard& wizard) { ClickButton(&wizard, CNewWizard::IDC_NEXT); }
    static void Select(CThumbnailGrid* list, long item) {
        list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // Setting one radio button clears the others of its group. SetValue sends no event, so what
    // counts at Finish is the state of the buttons, not a click handler.
    static void Check(CNewWizard& wizard, int id) {
        auto* radio = dynamic_cast<wxRadioButton*>(wizard.GetSettingsPage()->FindWindow(id));
        ASSERT_NE(radio, nullptr);
        radio->SetValue(true);
    }
    // A button that is not found reads as not checked.
    static bool IsChecked(CNewWizard& wizard, int id) {
        auto* radio = dynamic_cast<wxRadioButton*>(wizard.GetSettingsPage()->FindWindow(id));
        return radio && radio->GetValue();
    }
    // The new scene shows whole in the preview: at the default zoom 50 where that fits, else at the zoom
    // that makes it fit.
    void ExpectWholeScene(const std::string& what) {
        // 50 is an upper limit, not the expected value: a template stored with zoom 120 must come
        // down to 50 or, if the scene is too large for that, further.
        EXPECT_LE(View().GetZoom(), 50.0f) << what;
        View().StartRender(0, 0, nullptr, 1);
        // The box starts at zero, so bounds that are not filled in fail the IsEmpty check instead
        // of being compared as leftovers.
        RECT area, box{};
        View().GetPreviewArea(&area);
        View().GetContentBounds(&box, 1, nullptr);
        // The comparisons are strict: content that just touches an edge of the preview counts as
        // cut off.
        EXPECT_TRUE(!box.IsEmpty() && box.left > area.left && box.top > area.top && box.right < area.right &&
                    box.bottom < area.bottom)
            << what << ": the scene " << box.left << "," << box.top << " - " << box.right << "," << box.bottom
            << " in the preview " << area.left << "," << area.top << " - " << area.right << "," << area.bottom;
        View().RequestRender(0);
    }
    static void WaitForTextures(CNewWizard& wizard) {
        // The page fills from a timer, so it needs events to go on. The wait ends after 200 rounds
        // of 10 ms even if the page is still filling; callers that need items check the count
        // themselves.
        for (int i = 0; i < 200 && wizard.GetTexturePage()->IsFilling(); ++i) PumpEvents(10);
    }

    CScratchFolder m_scratch;
    std::string m_savedData;
    std::string m_savedTextures;
    std::map<int, int> m_templateShadow;
};

TEST_F(NewWizard, StepsButtonsHeaderAndEscape) {
    WriteTemplates();
    const CIniFile::Sections before = Project();
    const int undoStates = View().GetUndoStateCount(), undoIndex = View().GetUndoIndex();
    RunNew([&](CNewWizard& wizard) {
        EXPECT_EQ(wizard.GetTitle(), "New Project Wizard");
        struct Step {
            int step;
            bool back;
            const char* next;
            const char* title;
        };
        const Step steps[] = {{0, false, "Next >", "Choose a template"},
                              {1, true, "Next >", "Choose a texture"},
                              {2, true, "Finish", "Settings"}};
        for (const Step& s : steps) {
            // The wizard opens on step 0, so the first row of the table is checked before anything
            // is pressed.
            if (s.step > 0) Next(wizard);
            EXPECT_EQ(wizard.GetCurrentStep(), s.step);
            EXPECT_EQ(wizard.GetBackButton()->IsEnabled(), s.back) << s.step;
            EXPECT_EQ(wizard.GetNextButton()->GetLabel(), s.next) << s.step;
            EXPECT_EQ(wizard.GetTitleText()->GetLabel(), s.title) << s.step;
            EXPECT_FALSE(wizard.GetDescriptionText()->GetLabel().empty()) << s.step;
        }
        ClickButton(&wizard, CNewWizard::IDC_BACK);
        EXPECT_EQ(wizard.GetCurrentStep(), 1);
        // Going back from the last step has to turn Finish into Next again.
        EXPECT_EQ(wizard.GetNextButton()->GetLabel(), "Next >");
        ClickButton(&wizard, CNewWizard::IDC_BACK);
        EXPECT_EQ(wizard.GetCurrentStep(), 0);
        EXPECT_FALSE(wizard.GetBackButton()->IsEnabled());

        // Enter is Next; Escape cancels.
        wizard.Raise();
        wizard.GetTemplatePage()->GetList()->SetFocus();
        PumpEvents(100);
        // The simulator sends input as a user would, to whichever window has the focus. Hence the
        // raise and the focus above, and the pumping after each key before the result is read.
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        PumpEvents(200);
        EXPECT_EQ(wizard.GetCurrentStep(), 1);
        sim.Char(WXK_ESCAPE);
        PumpEvents(200);
        EXPECT_FALSE(wizard.IsModal());
    });
    // After Escape the project, the undo history, the path and the modified flag must be as they
    // were, although the wizard had already moved to the texture page.
    EXPECT_EQ(Project(), before);
    EXPECT_EQ(View().GetUndoStateCount(), undoStates);
    EXPECT_EQ(View().GetUndoIndex(), undoIndex);
    EXPECT_EQ(m_dlg->GetProjectPath(), ExampleProject("text_shadow_reflection.lvp"));
    EXPECT_EQ(View().IsModified(), 0);
    EXPECT_TRUE(m_sink.boxes.empty());
}

TEST_F(NewWizard, TemplatePageShowsEveryThumbnailNumbered) {
    WriteTemplates();
    RunNew([&](CNewWizard& wizard) {
        CThumbnailGrid* list = wizard.GetTemplatePage()->GetList();
        ASSERT_EQ(list->GetItemCount(), kTemplates);
        wxImageList* images = list->GetImageList(wxIMAGE_LIST_NORMAL);
        ASSERT_NE(images, nullptr);
        EXPECT_EQ(images->GetImageCount(), kTemplates);
        int w = 0, h = 0;
        images->GetSize(0, w, h);
        EXPECT_EQ(w, 128);
        for (int i = 0; i < kTemplates; ++i) {
            EXPECT_EQ(list->GetItemText(i), wxString::Format("%d", i + 1));
            wxListItem item;
            item.SetId(i);
            // GetItem fills in only what the mask asks for; without it the image index would not
            // come back.
            item.SetMask(wxLIST_MASK_IMAGE);
            ASSERT_TRUE(list->GetItem(item));
            EXPECT_EQ(item.GetImage(), i);
            // Each cell is the matching part of the strip.
            const wxImage cell = images->GetBitmap(i).ConvertToImage();
            // The red bytes of the colours in WriteTemplates, in the same order: 0xFFE04040 gives
            // 0xE0, 0xFF40A040 gives 0x40.
            const unsigned char expectedRed[] = {0xE0, 0x40, 0x40, 0xE0};
            EXPECT_EQ(cell.GetRed(64, 64), expectedRed[i]) << i;
        }
        EXPECT_EQ(wizard.GetTemplatePage()->GetSelectedIndex(), 0) << "nothing selected means template 0";
        Select(list, 2);
        EXPECT_EQ(wizard.GetTemplatePage()->GetSelectedIndex(), 2);
    });
    EXPECT_TRUE(m_sink.boxes.empty());
}

TEST_F(NewWizard, TexturePageFillsOneFilePerTick) {
    WriteTextures();
    // The wizard is neither shown nor run modally, and no events are pumped, so the page advances
    // only by the OnTimerTick calls below and its ticks can be counted.
    CNewWizard wizard(*m_dlg);
    CTemplWiz1* page = wizard.GetTexturePage();
    CThumbnailGrid* list = page->GetList();
    // Before the first tick: "Do not change" alone, with the empty path.
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0), "Do not change");
    EXPECT_TRUE(page->IsFilling());
    EXPECT_EQ(page->GetSelectedPath(), "");
    int ticks = 0;
    // The limit of 50 keeps a walk that does not finish from hanging the test.
    while (page->IsFilling() && ticks < 50) {
        const int count = list->GetItemCount();
        page->OnTimerTick();
        ++ticks;
        // At most one item per tick: a readable picture adds one, while broken.png and the closing
        // tick add none.
        EXPECT_LE(list->GetItemCount(), count + 1);
    }
    EXPECT_FALSE(page->IsFilling());
    // Four candidates (the skipped names never count) and the tick that ends the walk.
    EXPECT_EQ(ticks, 5);
    // Entry 0 belongs to "Do not change" and is skipped. The rest is sorted because a folder lists
    // its files in no fixed order.
    std::vector<std::string> names(page->GetFileNames().begin() + 1, page->GetFileNames().end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"amber.png", "blue.png", "clear.png"}));
    ASSERT_EQ(list->GetItemCount(), 4);
    for (int i = 1; i < 4; ++i) {
        // List items and file names run in parallel, so item i must show and select file i.
        EXPECT_EQ(list->GetItemText(i).utf8_string(), page->GetFileNames()[i]);
        Select(list, i);
        EXPECT_EQ(page->GetSelectedPath(), g_TexturesFolder + page->GetFileNames()[i]);
        if (page->GetFileNames()[i] == "clear.png") {
            // A transparent picture shows the selected object's colour.
            const wxImage thumb = list->GetImageList(wxIMAGE_LIST_NORMAL)->GetBitmap(i).ConvertToImage();
            const std::uint32_t colour = View().GetObjectColor(-1);
            // The colour is packed as 0xAARRGGBB: shifting by 16 leaves red in the low byte, and
            // blue is there already. For 0xFF2080C0 that gives 0x20 and 0xC0.
            EXPECT_EQ(thumb.GetRed(48, 48), (colour >> 16) & 0xFF);
            EXPECT_EQ(thumb.GetBlue(48, 48), colour & 0xFF);
        }
    }
    Select(list, 0);
    EXPECT_EQ(page->GetSelectedPath(), "");
}

TEST_F(NewWizard, FinishKeepsTheTextAsOneUndoStepAndRemembersTheChoices) {
    WriteTemplates();
    // Typed text is applied as its own undo step; saved, so that New asks nothing.
    View().SetObjectText(Rtf("My own words"), nullptr, 0, TextIndex(), 1);
    View().SetModified(0, 0);
    ASSERT_EQ(PlainText(), "My own words");
    // Taken after the typed text is in, so it is also the state that the undo below must bring
    // back.
    const CIniFile::Sections before = Project();
    const int undoStates = View().GetUndoStateCount();

    RunNew([&](CNewWizard& wizard) {
        Select(wizard.GetTemplatePage()->GetList(), 2);
        Next(wizard);
        Next(wizard);
        // Keep the light, load the shadow, no reflection.
        Check(wizard, COtherWiz1::IDC_LIGHT_KEEP);
        Check(wizard, COtherWiz1::IDC_SHADOW_LOAD);
        // Template 2 was written with its reflection on, so finding it off afterwards proves that
        // the choice won over the template.
        Check(wizard, COtherWiz1::IDC_REFLECTION_OFF);
        Next(wizard);
        EXPECT_FALSE(wizard.IsModal());
    });
    EXPECT_TRUE(m_sink.boxes.empty());
    EXPECT_EQ(PlainText(), "My own words");
    ExpectWholeScene("template 2");
    EXPECT_EQ(View().GetScene().GetReflectionEnabled(), 0);
    // The shadow was to be loaded, so it must be the type noted when template 2 was written.
    EXPECT_EQ(View().GetScene().GetShadowType(), m_templateShadow[2]);
    const CIniFile::Sections after = Project();
    EXPECT_EQ(after.at("light"), before.at("light")) << "the light was kept";
    EXPECT_EQ(m_dlg->GetProjectPath(), "newproject.lvp");
    EXPECT_EQ(View().IsModified(), 1);
    // Loading the template, putting the text back and applying the choices must share one state; a
    // second one would make a single undo stop halfway.
    EXPECT_EQ(View().GetUndoStateCount(), undoStates + 1) << "one undo state for the whole new project";
    EXPECT_EQ(GetProfileInt("", "Default wizard light", -1), 0);
    EXPECT_EQ(GetProfileInt("", "Default wizard shadow", -1), 1);
    EXPECT_EQ(GetProfileInt("", "Default wizard reflection", -1), 2);

    // One Ctrl+Z brings the previous scene back.
    Command(res::ID_EDIT_UNDO);
    EXPECT_EQ(PlainText(), "My own words");
    // Not const, because the lookup by operator[] below needs to insert. A section missing after
    // the undo then comes up empty and fails the comparison.
    CIniFile::Sections undone = Project();
    for (const char* section : {"scene", "light", "shadow", "reflection", "camera"})
        EXPECT_EQ(undone[section], before.at(section)) << section;

    // The next run starts with these choices (the undone project counts as saved, so New asks nothing).
    View().SetModified(0, 0);
    // Looks at the settings without stepping to them, as the page's buttons exist from the start;
    // RunNew then cancels the wizard.
    RunNew([&](CNewWizard& wizard) {
        EXPECT_TRUE(IsChecked(wizard, COtherWiz1::IDC_LIGHT_KEEP));
        EXPECT_TRUE(IsChecked(wizard, COtherWiz1::IDC_SHADOW_LOAD));
        EXPECT_TRUE(IsChecked(wizard, COtherWiz1::IDC_REFLECTION_OFF));
        EXPECT_FALSE(IsChecked(wizard, COtherWiz1::IDC_LIGHT_LOAD));
    });
}

TEST_F(NewWizard, FinishWithoutSelectionLoadsTemplateZeroAndGivesTheTextThePicture) {
    WriteTemplates();
    WriteTextures();
    View().SetObjectText(Rtf("Wood"), nullptr, 0, TextIndex(), 1);
    View().SetModified(0, 0);
    std::string chosen;
    RunNew([&](CNewWizard& wizard) {
        Next(wizard);
        WaitForTextures(wizard);
        CThumbnailGrid* list = wizard.GetTexturePage()->GetList();
        // Guards the selection of item 1: with "Do not change" alone there would be no picture to
        // pick.
        ASSERT_GE(list->GetItemCount(), 2);
        Select(list, 1);
        // Noted rather than written out, since the folder's order decides whether item 1 is amber,
        // blue or clear.
        chosen = wizard.GetTexturePage()->GetSelectedPath();
        Next(wizard);
        Next(wizard);
    });
    EXPECT_EQ(PlainText(), "Wood");
    // Template 0 stores zoom 80 and a reflection: the zoom is the default (or less, to fit) all the same,
    // the reflection loaded.
    ExpectWholeScene("template 0");
    // Nothing was picked on the template or settings page, so template 0 applies with the choice
    // that SetUp stored, which is to load the reflection.
    EXPECT_EQ(View().GetScene().GetReflectionEnabled(), 1);
    // The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(TextObject()->m_inlineTextures.size(), 1u);
    EXPECT_EQ(TextObject()->m_inlineTextures[0].m_spec, chosen);
}

// A project made from a template shows its quick preview and then its full render by itself, as after an
// edit: the pages' refresh after the wizard (the Design page stores its text again) does not stop it for
// good.
TEST_F(NewWizard, TheFullRenderFollowsAProjectMadeFromATemplate) {
    WriteTemplates();
    WriteTextures();
    View().m_autoPreview = 1;
    View().SetModified(0, 0);
    // Lets a render left from opening the sample end first, so that it cannot overlap the one this
    // test waits for.
    ASSERT_TRUE(PumpUntil([&] { return !View().HasRenderThread(); }, 60000));
    int starts = 0;
    RunNew([&](CNewWizard& wizard) {
        Next(wizard);
        WaitForTextures(wizard);
        Next(wizard);
        // Read at the last moment before Finish, so full renders begun while the wizard was open
        // do not count as the new project's.
        starts = View().GetFullRenderStarts();
        Next(wizard);
    });
    const bool started = PumpUntil([&] { return View().GetFullRenderStarts() > starts; }, 3000);
    EXPECT_TRUE(started);
    // Without a start there is nothing to finish, and the wait would only add a minute to a test
    // that has failed already.
    if (started)
        EXPECT_TRUE(
            PumpUntil([&] { return View().HoldsFinishedRender() && !View().HasRenderThread(); }, 60000));
}

TEST_F(NewWizard, UnreadableTemplatesShowTheErrorAndChangeNothing) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no templates.dat at all
    };
    const Case cases[] = {{"missing", nullptr}, {"damaged", "ix50 this is not an archive"}};
    for (const Case& c : cases) {
        const std::string data = m_scratch / (std::string(c.name) + "/");
        fs::create_directories(data);
        if (c.bytes) CScratchFolder::Write(data + "templates.dat", c.bytes);
        g_DataFolder = data;
        // The sink is shared by both cases, and the count of boxes below must cover the current
        // one alone.
        m_sink.boxes.clear();
        const CIniFile::Sections before = Project();
        const int undoStates = View().GetUndoStateCount(), undoIndex = View().GetUndoIndex();
        bool stayed = false;
        RunNew([&](CNewWizard& wizard) {
            Next(wizard);
            Next(wizard);
            Next(wizard);
            // The third Next is Finish. As the template cannot be read, the wizard has to stay
            // open on the settings step; RunNew then cancels it.
            stayed = wizard.IsModal() && wizard.GetCurrentStep() == 2;
        });
        EXPECT_TRUE(stayed) << c.name;
        // Loading the template: one box, naming the file (the wizard's start says apart that it has no
        // template pictures).
        const auto naming = std::count_if(m_sink.boxes.begin(), m_sink.boxes.end(), [](const std::string& box) {
            return box.find("templates.dat|templates.plp") != std::string::npos;
        });
        EXPECT_EQ(naming, 1) << c.name << ": " << ::testing::PrintToString(m_sink.boxes);
        for (const std::string& box : m_sink.boxes) EXPECT_EQ(box.find("(err "), std::string::npos) << box;
        EXPECT_EQ(Project(), before) << c.name;
        EXPECT_EQ(View().GetUndoStateCount(), undoStates) << c.name;
        EXPECT_EQ(View().GetUndoIndex(), undoIndex) << c.name;
        // A suspension taken for the load must be given back on the failing path too, or undo
        // would stay off afterwards.
        EXPECT_EQ(View().GetUndoSuspendCount(), 0) << c.name;
        EXPECT_EQ(m_dlg->GetProjectPath(), ExampleProject("text_shadow_reflection.lvp")) << c.name;
    }
}

// The archive the build makes: one numbered thumbnail per template, and each template loads.
TEST_F(NewWizard, ShippedTemplatesAreListedAndLoad) {
    const std::string archive = m_savedData + "templates.dat";
    ASSERT_TRUE(fs::exists(archive)) << archive;
    g_DataFolder = m_savedData;
    CIniFile plp(archive + "|templates.plp", true);
    // Counts upward to the first missing scene section, so the templates must be numbered from 0
    // without a gap.
    int count = 0;
    while (plp.GetSections().count("scene_9999_" + std::to_string(count))) ++count;
    ASSERT_GE(count, 8);
    int listed = 0;
    RunNew([&](CNewWizard& wizard) {
        CThumbnailGrid* list = wizard.GetTemplatePage()->GetList();
        listed = list->GetItemCount();
        EXPECT_EQ(list->GetItemText(listed - 1), wxString::Format("%d", listed));
    });
    EXPECT_EQ(listed, count);
    for (int n = 0; n < count; ++n) {
        // Each finished run leaves a modified new project, and New would ask about it on the next
        // pass.
        View().SetModified(0, 0);
        RunNew([&](CNewWizard& wizard) {
            Select(wizard.GetTemplatePage()->GetList(), n);
            Next(wizard);
            Next(wizard);
            Next(wizard);
            // A template that does not load keeps the wizard open on its last step, so a closed
            // wizard here means that it loaded.
            EXPECT_FALSE(wizard.IsModal()) << "template " << n;
        });
        ExpectWholeScene("template " + std::to_string(n));
        EXPECT_TRUE(TextObject() != nullptr) << n;
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front();
}

// The shipped templates read as a user reads: 1-5 on the first row, 6-10 on the second, each number
// centred under its thumbnail; the mouse and the arrow keys pick what they point at.
TEST_F(NewWizard, TemplatesFillTheFirstRowThenTheSecond) {
    g_DataFolder = m_savedData;
    RunNew([&](CNewWizard& wizard) {
        CThumbnailGrid* list = wizard.GetTemplatePage()->GetList();
        ASSERT_GE(list->GetItemCount(), 10);
        wxRect first, cell, icon, label;
        ASSERT_TRUE(list->GetItemRect(0, first));
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(list->GetItemRect(i, cell));
            if (i < 5) EXPECT_EQ(cell.y, first.y) << "template " << i + 1 << " is not on the first row";
            else EXPECT_GT(cell.y, first.GetBottom()) << "template " << i + 1 << " is not on the second row";
            // Items 0 and 5 begin a row and have no left neighbour to compare with.
            if (i > 0 && i != 5) {
                wxRect before;
                list->GetItemRect(i - 1, before);
                EXPECT_GT(cell.x, before.GetRight()) << i + 1 << " is not right of " << i;
            }
            if (i == 5) EXPECT_EQ(cell.x, first.x);
            ASSERT_TRUE(list->GetItemRect(i, icon, wxLIST_RECT_ICON));
            ASSERT_TRUE(list->GetItemRect(i, label, wxLIST_RECT_LABEL));
            EXPECT_GE(label.y, icon.GetBottom()) << i;
            // One pixel of difference is allowed because halving an odd width rounds down: a label
            // at 59 that is 11 wide has its centre at 59 + 5 = 64.
            EXPECT_LE(std::abs((label.x + label.width / 2) - (icon.x + icon.width / 2)), 1) << i;
            EXPECT_EQ(list->GetCaptionLines(i), std::vector<wxString>{wxString::Format("%d", i + 1)});
        }
        if (list->GetItemCount() > 10) {
            ASSERT_TRUE(list->GetItemRect(10, cell));
            EXPECT_GT(cell.y, first.y + first.height) << "an eleventh template belongs on a third row";
        }

        // The mouse: a click on template 7 picks it.
        wizard.Raise();
        PumpEvents(100);
        wxUIActionSimulator sim;
        ASSERT_TRUE(list->GetItemRect(6, cell, wxLIST_RECT_ICON));
        // The simulator takes screen coordinates, while GetItemRect answers in those of the list.
        sim.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
        PumpEvents(50);
        sim.MouseClick();
        PumpEvents(100);
        EXPECT_EQ(wizard.GetTemplatePage()->GetSelectedIndex(), 6);
        // The keys below go to the focused window, so the click must have given the list the
        // focus.
        EXPECT_TRUE(list->HasFocus());
        // The keys: up a row to 2, right to 3, down to 8.
        struct SKey {
            int key, selected;
        };
        // The indexes count from 0 and each key starts where the one before ended. With five to a
        // row, up goes from 6 to 1, right to 2, down to 7, and Home to 0.
        for (const SKey& k : {SKey{WXK_UP, 1}, SKey{WXK_RIGHT, 2}, SKey{WXK_DOWN, 7}, SKey{WXK_HOME, 0}}) {
            sim.Char(k.key);
            PumpEvents(60);
            EXPECT_EQ(wizard.GetTemplatePage()->GetSelectedIndex(), k.selected) << k.key;
        }
    });
}

// Takes a picture of each wizard page. It builds on NewWizard for the scratch textures and for the
// folders being put back.
class NewWizardShots : public NewWizard {
protected:
    // The shipped templates and the small textures folder.
    void Shots() {
        g_DataFolder = m_savedData;
        WriteTextures();
        CNewWizard wizard(*m_dlg);
        // Shown without a modal loop, so the test keeps control and can switch pages and take
        // pictures itself.
        wizard.Show();
        PumpEvents(100);
        // Otherwise the texture page could be pictured with only some of its thumbnails.
        WaitForTextures(wizard);
        Select(wizard.GetTemplatePage()->GetList(), 1);
        const char* names[] = {"new_wizard_template", "new_wizard_texture", "new_wizard_settings"};
        for (int step = 0; step < 3; ++step) {
            wizard.SwitchPage(step);
            // Gives the page just switched to time to lay out and paint before its picture is
            // taken.
            PumpEvents(150);
            EXPECT_FALSE(SaveShot(&wizard, names[step]).empty());
        }
        wizard.Hide();
        PumpEvents(20);
    }
};

TEST_F(NewWizardShots, EveryPage) { Shots(); }
TEST_F(NewWizardShots, EveryPage_Dpi144) { Shots(); }

}  // namespace

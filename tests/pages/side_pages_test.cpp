// The Light, Shadow and Reflection pages and their presets, on the real main window with a sample
// project (a scratch settings store per test process): value rows, caption resets, drags that make one
// undo step, enabling rules, saving, applying and deleting presets, the name dialog, and screenshots.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/logic/shell_services.h"
#include "app/pellanor_dlg.h"
#include "controls/dpi_support.h"
#include "controls/edit_ex.h"
#include "controls/splitter_ctrl.h"
#include "controls/tab_ctrl_ex.h"
#include "document/static_gl_view.h"
#include "imaging/dib.h"
#include "pages/enter_name_dialog.h"
#include "pages/light_page.h"
#include "pages/reflection_page.h"
#include "pages/shadow_page.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "ui_support/layout_check.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/toolkit_log_capture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// Passed to the main window as a start argument by Start. Where the file does not exist, the tests
// are skipped instead of failing.
const std::string kScene = ExampleProject("text_shadow_reflection.lvp");

// The label comes back as UTF-8 bytes, so a degree sign compares equal to the two bytes "\xC2\xB0"
// used in the expectations below.
std::string Text(const wxWindow* w) {
    return w->GetLabel().utf8_string();
}

// Every preset of a section, as the store lists them.
std::vector<std::string> StoredPresets(const std::string& section) {
    // Reads the subkeys directly under the section, so a nested path works as well: "Light\\a" is
    // queried below to prove that no key was made there.
    std::vector<std::string> names;
    EnumProfileSubKeys(section, names);
    return names;
}

// StoredPresets returns its own list of names, so deleting keys during the loop does not disturb
// what is being walked.
void ClearStoredPresets(const std::string& section) {
    for (const std::string& name : StoredPresets(section)) DeleteProfileSubKey(section + "\\" + name);
}

// Fixture for the three pages. Start must run before Scene, UndoCount or any page is used, because
// they all go through the main window it creates.
class SidePages : public CMainWindowTest {
protected:
    // Presets saved by one test stay in the store for the next one in the same process. Clearing
    // the three sections here is what lets tests expect exact list counts, such as 1 after one
    // save.
    void SetUp() override {
        CMainWindowTest::SetUp();
        if (!fs::exists(kScene)) GTEST_SKIP() << "examples not built";
        for (const char* s : {"Light", "Shadow", "Reflection"}) ClearStoredPresets(s);
    }
    // The main window with the sample scene, large enough to show a whole page, on tab `tab`.
    CPellanorDlg& Start(int tab) {
        // The order matters: size first, then the tab, then a wait for the layout to settle. The
        // mouse tests read screen rectangles right after this and would click in the wrong place
        // if controls still moved.
        CMainWindowTest::Start({"lumivex", kScene});
        m_dlg->SetSize(UiTestDpi() > 96 ? wxRect(0, 0, 1560, 1160) : wxRect(0, 0, 1100, 900));
        m_dlg->GetTabs()->SetSelection(tab);
        PumpEvents(100);
        WaitForSizing();
        return *m_dlg;
    }
    // Reads go through the preview's scene on each call, so an expectation sees the state after
    // the latest change.
    const CPellanorView& Scene() { return m_dlg->GetPreview().GetScene(); }
    // This is a position in the undo history, not a total: a recorded change raises it by one and
    // undoing takes it back down.
    int UndoCount() { return View().GetUndoIndex(); }
    // Lets the preview finish its render.
    void WaitForRender() {
        // Goes on pumping while a render is running, its thread is still there, or no finished
        // picture is held. It gives up after 100 rounds of 50 ms, about five seconds, without
        // failing; the caller's own expectation then has to catch it.
        for (int i = 0; i < 100 && (View().GetRenderState() == CStaticGLView::kRendering ||
                                    View().HasRenderThread() || !View().HoldsFinishedRender());
             ++i)
            PumpEvents(50);
        PumpEvents(100);
    }
    // Runs the preset Save of a page and answers the name dialog with `name` (OK).
    void SavePreset(CPresetBox& box, const std::string& name) {
        // Save opens a modal dialog and does not return until it closes, so the answer has to be
        // registered before the call. The name is captured by value. A failed ASSERT inside the
        // lambda leaves only the lambda, not the test.
        WhenModal([name] {
            auto* dialog = dynamic_cast<CEnterNameDialog*>(FindTopWindow());
            ASSERT_NE(dialog, nullptr);
            dialog->GetCombo()->SetValue(wxString::FromUTF8(name));
            PumpEvents(10);
            ClickButton(dialog, wxID_OK);
        });
        box.Save();
        PumpEvents(10);
    }
    // Picks a preset as a user would. SetSelection sends no event in wxWidgets, so the choice
    // event is built and delivered by hand. FindString ignores case by default. An unknown name
    // fails the test but returns only from this helper.
    void Choose(CPresetBox& box, const std::string& name) {
        const int index = box.GetList()->FindString(wxString::FromUTF8(name));
        ASSERT_NE(index, wxNOT_FOUND) << name;
        box.GetList()->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, CPresetBox::IDC_PRESET_LIST);
        event.SetEventObject(box.GetList());
        event.SetInt(index);
        box.GetList()->HandleWindowEvent(event);
        PumpEvents(10);
    }
    // A hash of the pixels the preview's last render drew.
    std::uint64_t PreviewHash() {
        // Mixes in each pixel by XOR and a multiplication, so the result depends on the order as
        // well as the values, and a shadow that merely moves changes it. The render rectangle is
        // clipped to the buffer, which keeps the index y * width + x inside the pixel array.
        const CDib& dib = View().GetRenderBuffer();
        const RECT r = View().GetLastRenderRect();
        std::uint64_t h = 1469598103934665603ull;
        for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(dib.GetHeight(), static_cast<int>(r.bottom)); ++y)
            for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(dib.GetWidth(), static_cast<int>(r.right)); ++x)
                h = (h ^ dib.GetPixels()[static_cast<std::size_t>(y) * dib.GetWidth() + x]) * 1099511628211ull;
        return h;
    }
    // Real pointer input, unlike the events built by hand elsewhere, so the window must be visible
    // on the screen. The click lands 4 pixels inside the left edge at half height, and the pause
    // after the move lets the toolkit notice the pointer before the button goes down.
    void ClickWithMouse(wxWindow* w) {
        wxUIActionSimulator sim;
        const wxRect r = w->GetScreenRect();
        sim.MouseMove(r.x + 4, r.y + r.height / 2);
        PumpEvents(30);
        sim.MouseClick();
        PumpEvents(60);
    }
    // Waits for the render first, so that the picture shows a finished preview. An empty result
    // from SaveShot counts as a failure.
    void Shoot(const std::string& name) {
        WaitForRender();
        EXPECT_FALSE(SaveShot(m_dlg, name).empty());
    }

};

// Where the thumb of a bar at its left end sits: a little inside the bar.
int ScaleThumb(int width) {
    // A tenth of the width, but at most 12 pixels: a bar 80 wide gives 8, a bar 200 wide gives 12.
    return std::min(width / 10, 12);
}

// Has to be a macro: GTEST_SKIP returns from the function it is expanded in, so inside a helper
// function it would leave only the helper and the test would run on.
#define REQUIRE_SCENE() \
    if (!fs::exists(kScene)) GTEST_SKIP() << "examples not built"

TEST_F(SidePages, LightRowsMapTheirBarsAndCaptionsReset) {
    REQUIRE_SCENE();
    Start(3);
    CLightPage& page = *m_dlg->GetLightPage();
    SValueRow& distance = page.GetRow(0, CLightPage::kDistance);
    // Move the distance away from 2.0 first, then a real click on the caption resets it.
    distance.bar->Scroll(ScrollCode::PageLeft);
    distance.bar->Scroll(ScrollCode::PageLeft);
    // Without this check the reset below could pass without doing anything, as 100 is also the
    // position it is expected to restore.
    ASSERT_LT(distance.bar->GetPos(), 100);
    ClickWithMouse(distance.caption);
    EXPECT_FLOAT_EQ(Scene().GetLightParam(0, 2), 2.0f);
    EXPECT_EQ(distance.bar->GetPos(), 100);
    EXPECT_EQ(Text(distance.label), "100");

    // The horizontal rotation at the bar's right end wraps to 0 and reads -180 degrees, as at 0.
    SValueRow& horizontal = page.GetRow(0, CLightPage::kAngle1);
    horizontal.bar->Scroll(ScrollCode::Right);
    // Only the stored angle wraps; the bar stays at 360. The bar's position and the scene's angle
    // therefore differ here, and the label follows the angle: 0 - 180 = -180.
    EXPECT_EQ(horizontal.bar->GetPos(), 360);
    EXPECT_FLOAT_EQ(Scene().GetLightParam(0, 0), 0.0f);
    EXPECT_EQ(Text(horizontal.label), "-180\xC2\xB0");
    // Line and page steps of one and five positions; the vertical angle keeps its -90..90.
    SValueRow& vertical = page.GetRow(0, CLightPage::kAngle2);
    // From the left end at -90, one line step gives -89 and one page step of five gives -84, the
    // value expected in the bar, the scene and the label.
    vertical.bar->Scroll(ScrollCode::Left);
    vertical.bar->Scroll(ScrollCode::LineRight);
    vertical.bar->Scroll(ScrollCode::PageRight);
    EXPECT_EQ(vertical.bar->GetPos(), -84);
    EXPECT_FLOAT_EQ(Scene().GetLightParam(0, 1), -84.0f);
    EXPECT_EQ(Text(vertical.label), "-84\xC2\xB0");
    // Ambient light: 0.25 after its caption, shown as 25.
    SValueRow& ambient = page.GetRow(-1, CLightPage::kAmbient);
    // Moves the level to 1.0 first, so that the caption's reset to 0.25 is a visible change.
    ambient.bar->Scroll(ScrollCode::Right);
    EXPECT_FLOAT_EQ(Scene().GetAmbientLevel(), 1.0f);
    ClickWithMouse(ambient.caption);
    EXPECT_FLOAT_EQ(Scene().GetAmbientLevel(), 0.25f);
    EXPECT_EQ(Text(ambient.label), "25");
}

TEST_F(SidePages, LightButtonsSwitchALightAndItsRows) {
    REQUIRE_SCENE();
    Start(3);
    CLightPage& page = *m_dlg->GetLightPage();
    const int was = Scene().GetLightEnabled(1);
    for (int round = 0; round < 2; ++round) {
        ClickButton(&page, CLightPage::IDC_USE_LIGHT2);
        const bool on = Scene().GetLightEnabled(1) != 0;
        // The light must be the opposite of its first state after round 0 and back to it after
        // round 1. If it was off, round 0 expects on (true != false) and round 1 expects off
        // (false != false), so the test works whatever the sample contains.
        EXPECT_EQ(on, (round == 0) != (was != 0));
        EXPECT_EQ(Text(page.GetLightButton(1)), on ? "Don't Use Light 2" : "Use Light 2");
        // Walks the rows by number, so it relies on the enumerators from kAngle1 to kIntensity
        // standing next to each other. Bar and caption are greyed along with the light, while the
        // value label stays enabled.
        for (int kind = CLightPage::kAngle1; kind <= CLightPage::kIntensity; ++kind) {
            EXPECT_EQ(page.GetRow(1, static_cast<CLightPage::Row>(kind)).bar->IsEnabled(), on);
            EXPECT_EQ(page.GetRow(1, static_cast<CLightPage::Row>(kind)).caption->IsEnabled(), on);
            EXPECT_TRUE(page.GetRow(1, static_cast<CLightPage::Row>(kind)).label->IsEnabled());
        }
    }
    // SetValue changes the box without sending an event, so the tick is delivered separately for
    // the page to act on.
    page.GetFixedBox()->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, CLightPage::IDC_LIGHTS_FIXED);
    tick.SetEventObject(page.GetFixedBox());
    tick.SetInt(1);
    page.GetFixedBox()->HandleWindowEvent(tick);
    EXPECT_EQ(Scene().GetLightPlacement(), 1);
}

// The check box does not break its own text; the page breaks it for the width the panel gives it. A text
// broken while the panel was wide still fits once the panel is dragged narrower, where the toolkit would
// otherwise squeeze the box below what it needs, and it takes the room again when the panel widens.
TEST_F(SidePages, LightFixedTextIsBrokenForEveryPanelWidth) {
    REQUIRE_SCENE();
    Start(3);
    CLightPage& page = *m_dlg->GetLightPage();
    auto* splitter = dynamic_cast<CSplitterCtrl*>(m_dlg->FindWindow(res::IDC_SPLITTER_VERT));
    ASSERT_NE(splitter, nullptr);
    // Size and line breaks at the first width are the reference for the end of the test: the later
    // moves of +250, -250, +120 and -120 add up to zero, so both must come back exactly.
    const int narrow = page.GetFixedBox()->GetSize().x;
    const wxString wrappedNarrow = page.GetFixedBox()->GetLabel();
    ASSERT_TRUE(wrappedNarrow.Contains("\n")) << "the text is not broken at the panel's first width";
    splitter->RecomputeLimits();
    // The splitter may stop at its limit before the full 250, so only a widening of more than 100
    // is demanded. Less than that might leave the line breaks as they were and the test would show
    // nothing.
    ASSERT_GT(splitter->MoveBy(ScaleX(m_dlg, 250)).x, ScaleX(m_dlg, 100)) << "the panel did not widen";
    WaitForSizing();
    // At the wide panel a language change breaks the text anew, as the user may switch it there.
    page.ApplyLanguage();
    PumpEvents(30);
    EXPECT_GT(page.GetFixedBox()->GetSize().x, narrow);
    EXPECT_LT(page.GetFixedBox()->GetLabel().Freq('\n'), wrappedNarrow.Freq('\n'));
    // Begins capturing after the first widening, so just the toolkit messages from the moves in
    // the loop count at the end.
    CToolkitLogCapture log;
    for (const int step : {-250, 120, -120}) {
        splitter->RecomputeLimits();
        splitter->MoveBy(ScaleX(m_dlg, step));
        WaitForSizing();
        CLayoutCheck check;
        check.Check(page.GetFixedBox()->GetParent(), "light page");
        std::string faults;
        // The layout check covers the whole page, but only faults whose text contains "1299" are
        // collected; anything else it reports is left out of this test.
        for (const std::string& fault : check.Faults())
            if (fault.find("1299") != std::string::npos) faults += fault + "\n";
        EXPECT_EQ(faults, "") << "after a move of " << step;
    }
    EXPECT_EQ(log.Joined(), "");
    EXPECT_EQ(page.GetFixedBox()->GetSize().x, narrow);
    EXPECT_EQ(page.GetFixedBox()->GetLabel(), wrappedNarrow);
}

TEST_F(SidePages, LightPresetSavesAppliesAsOneUndoStepAndClears) {
    REQUIRE_SCENE();
    Start(3);
    CLightPage& page = *m_dlg->GetLightPage();
    CPresetBox& box = *page.GetPresetBox();
    SValueRow& intensity = page.GetRow(0, CLightPage::kIntensity);
    intensity.bar->Scroll(ScrollCode::ThumbPosition, 80);
    // Both values are taken from the scene before saving. The test then changes intensity and
    // ambient light, so applying the preset has to bring back more than one value.
    const float warmIntensity = Scene().GetLightParam(0, 3);
    const float warmAmbient = Scene().GetAmbientLevel();
    SavePreset(box, "Warm");
    EXPECT_EQ(box.GetSelectedName(), "Warm");
    EXPECT_TRUE(box.GetDeleteButton()->IsEnabled());
    EXPECT_EQ(GetProfileInt("Light\\Warm", "Light 1 intensity", -1), 80);

    // Any move of a bar clears the selection and greys Delete; the preset stays as it was.
    intensity.bar->Scroll(ScrollCode::PageLeft);
    page.GetRow(-1, CLightPage::kAmbient).bar->Scroll(ScrollCode::Right);
    EXPECT_EQ(box.GetList()->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(box.GetDeleteButton()->IsEnabled());
    EXPECT_EQ(GetProfileInt("Light\\Warm", "Light 1 intensity", -1), 80);

    // Choosing it restores every value as one undo step; choosing it again records nothing.
    const int before = UndoCount();
    Choose(box, "Warm");
    EXPECT_FLOAT_EQ(Scene().GetLightParam(0, 3), warmIntensity);
    EXPECT_FLOAT_EQ(Scene().GetAmbientLevel(), warmAmbient);
    EXPECT_EQ(intensity.bar->GetPos(), 80);
    EXPECT_EQ(UndoCount(), before + 1);
    EXPECT_TRUE(box.GetDeleteButton()->IsEnabled());
    EXPECT_EQ(box.GetSelectedName(), "Warm");
    Choose(box, "Warm");
    EXPECT_EQ(UndoCount(), before + 1);
    // Undoing the single step returns to the state just before the preset was applied. The ambient
    // bar had been moved to its right end by then, hence 1.0 and not the saved level.
    View().StepUndo(1);
    EXPECT_FLOAT_EQ(Scene().GetAmbientLevel(), 1.0f);

    // Saving under another capitalisation overwrites the same preset and adds no second name.
    SavePreset(box, "WARM");
    EXPECT_EQ(box.GetList()->GetCount(), 1u);
    EXPECT_EQ(box.GetSelectedName(), "Warm");
}

TEST_F(SidePages, PresetNamesThatCouldReachOtherKeysAreRefused) {
    REQUIRE_SCENE();
    Start(3);
    CPresetBox& box = *m_dlg->GetLightPage()->GetPresetBox();
    // A backslash would make a key b below Light\a, the second name is only blanks, and the last
    // one holds a real tab character, since "\t" is an escape: tab, then "here".
    for (const std::string name : {"a\\b", "   ", "..", "tab\there"}) {
        bool refused = false, stillOpen = false;
        // Two modal windows are nested here. The inner action is registered before OK is clicked,
        // because the click opens the message box and returns only once that is closed. Capturing
        // the flags by reference works since Save does not return until the name dialog ends.
        WhenModal([&, name] {
            auto* dialog = dynamic_cast<CEnterNameDialog*>(FindTopWindow());
            ASSERT_NE(dialog, nullptr);
            dialog->GetCombo()->SetValue(wxString::FromUTF8(name));
            PumpEvents(10);
            // OK is available even for blanks: these names are turned down on the click, not by
            // greying the button.
            EXPECT_TRUE(dialog->GetOkButton()->IsEnabled());
            WhenModal([&] {
                wxWindow* message = FindTopWindow(dialog);
                refused = message && message != dialog;
                if (auto* d = dynamic_cast<wxDialog*>(message)) d->EndModal(wxID_OK);
            });
            ClickButton(dialog, wxID_OK);
            PumpEvents(30);
            // A refusal must leave the name dialog open for another try. It is then cancelled from
            // here, as Save would otherwise never return.
            stillOpen = dialog->IsModal();
            dialog->EndModal(wxID_CANCEL);
        });
        box.Save();
        EXPECT_TRUE(refused) << name;
        EXPECT_TRUE(stillOpen) << name;
    }
    EXPECT_EQ(box.GetList()->GetCount(), 0u);
    EXPECT_TRUE(StoredPresets("Light").empty());
    // Had "a\\b" been accepted as a path, b would show up as a subkey here even though the list
    // under Light looked empty.
    EXPECT_TRUE(StoredPresets("Light\\a").empty());
}

TEST_F(SidePages, DeleteRemovesOnlyTheListedPresetAfterYes) {
    REQUIRE_SCENE();
    Start(3);
    CPresetBox& box = *m_dlg->GetLightPage()->GetPresetBox();
    SavePreset(box, "Cool");
    SavePreset(box, "Warm");
    ASSERT_EQ(box.GetList()->GetCount(), 2u);
    // No comes first and must keep the preset. If it were deleted in that round, Choose would not
    // find "Warm" in the second one and the test would fail there.
    for (int answer : {wxID_NO, wxID_YES}) {
        Choose(box, "Warm");
        // Registered last: the action runs at the next pass of an event loop, which is the box's.
        WhenModal([&] {
            auto* message = dynamic_cast<wxDialog*>(FindTopWindow());
            ASSERT_NE(message, nullptr);
            ClickButton(message, answer == wxID_YES ? IDYES : IDNO);
        });
        box.Delete();
        PumpEvents(20);
    }
    EXPECT_EQ(StoredPresets("Light"), std::vector<std::string>{"Cool"});
    EXPECT_EQ(box.GetList()->GetCount(), 1u);
    EXPECT_EQ(box.GetList()->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(box.GetDeleteButton()->IsEnabled());
}

TEST_F(SidePages, APresetThatCouldNotBeWrittenIsNotListed) {
    wxFrame frame(nullptr, wxID_ANY, "presets");
    auto* panel = new wxPanel(&frame);
    int reads = 0;
    // The box works on a bare panel without the main window. Its first callback loads a preset and
    // is only counted here; the second saves one and always reports failure. The box is declared
    // after the frame, so it is destroyed first, while the panel still exists.
    CPresetBox box(panel, "Scratch presets", "Presets", wxRect(4, 4, 300, 60),
                   [&](const std::string&) { ++reads; }, [](const std::string&) { return false; });
    box.Fill();
    WhenModal([] {
        auto* dialog = dynamic_cast<CEnterNameDialog*>(FindTopWindow());
        ASSERT_NE(dialog, nullptr);
        dialog->GetCombo()->SetValue("Busy");
        ClickButton(dialog, wxID_OK);
    });
    box.Save();
    EXPECT_EQ(box.GetList()->GetCount(), 0u);
    EXPECT_FALSE(box.GetDeleteButton()->IsEnabled());
    // A failed save must not go on to apply the preset either, so the loading callback has not run
    // once.
    EXPECT_EQ(reads, 0);
}

// A preset saved again after one value changed, while another process holds the settings store:
// the unchanged values need no write and succeed, the changed one fails, so the preset is not saved.
TEST_F(SidePages, APresetWithOnlySomeValuesWrittenIsNotSaved) {
    Start(4);
    // `save` is the page's own preset writer with its result, and `change` alters exactly one of
    // the values that writer stores.
    struct Case {
        const char* section;
        std::function<bool(const std::string&)> save;
        std::function<void()> change;
    };
    // Each change jumps to the other side of 0.5, so the new value always differs from the saved
    // one: 0.6 becomes 0.2 and 0.3 becomes 0.8. If they were equal, nothing would need writing and
    // the save would rightly succeed.
    const Case cases[] = {
        {"Light", [&](const std::string& n) { return m_dlg->GetLightPage()->SaveLightPreset(n); },
         [&] { View().SetLightIntensity(1, Scene().GetLightParam(1, 3) > 0.5f ? 0.2f : 0.8f, 0); }},
        {"Shadow", [&](const std::string& n) { return m_dlg->GetShadowPage()->SaveShadowPreset(n); },
         [&] { View().SetShadowOpacity(Scene().GetShadowOpacity() > 0.5f ? 0.2f : 0.8f, 0); }},
        {"Reflection", [&](const std::string& n) { return m_dlg->GetReflectionPage()->SaveReflectionPreset(n); },
         [&] { View().SetReflectionBlur(Scene().GetReflectionBlur() > 0.5f ? 0.1f : 0.9f, 0); }},
    };
    for (const Case& c : cases) {
        SetRegistryFolder(GetRegistryFolder());  // writable again
        ASSERT_TRUE(c.save("Partly")) << c.section;
        c.change();
        const std::string lockPath = GetRegistryFilePath() + ".lock";
        // A flock belongs to the open file description, so holding it through this separate
        // descriptor blocks the store's own lock even within one process. LOCK_NB makes the test
        // fail at once instead of hanging if the lock is already taken.
        const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        // With no wait allowed the store gives up at once. The longer wait is put back after each
        // case, so the next first save is not affected.
        SetRegistryLockWait(0);
        EXPECT_FALSE(c.save("Partly")) << c.section << ": a value was not written";
        ::close(held);
        SetRegistryLockWait(10000);
    }
    SetRegistryFolder(GetRegistryFolder());
}

TEST_F(SidePages, ShadowDirectionDragMovesTheShadowAndUndoesInOneStep) {
    REQUIRE_SCENE();
    Start(4);
    CShadowPage& page = *m_dlg->GetShadowPage();
    ASSERT_TRUE(Scene().GetShadowEnabled());
    WaitForRender();
    const std::uint64_t before = PreviewHash();
    const float direction = Scene().GetShadowAngle(0);
    const int undo = UndoCount();
    SValueRow& row = page.GetRow(CShadowPage::kDirection);
    const int start = row.bar->GetPos();
    // Wraps within the circle, so there is always a distance to drag: a start of 180 gives 300,
    // and a start of 300 gives 60.
    const int target = (start + 120) % 360;
    for (int step = 1; step <= 6; ++step) {
        // Multiplies before dividing, so the integer steps are even and the sixth lands exactly on
        // the target: from 180 to 300 they are 200, 220 and so on up to 300.
        row.bar->Scroll(ScrollCode::ThumbTrack, start + (target - start) * step / 6);
        EXPECT_EQ(View().GetDragMode(), CStaticGLView::kDragShadowSlider);
        PumpEvents(20);
    }
    // ThumbPosition is what ends the drag: the drag mode goes back to none, and the six tracked
    // moves together with this one count as one undo step.
    row.bar->Scroll(ScrollCode::ThumbPosition, target);
    EXPECT_EQ(View().GetDragMode(), CStaticGLView::kDragNone);
    // The scene's angle runs 90 degrees ahead of the bar and its label, so a bar at 180 means 270
    // in the scene.
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(0), target + 90.0f);
    EXPECT_EQ(Text(row.label), std::to_string(target) + "\xC2\xB0");
    EXPECT_EQ(UndoCount(), undo + 1);
    WaitForRender();
    EXPECT_NE(PreviewHash(), before) << "the preview did not change";

    // One Ctrl+Z takes the whole drag back.
    row.bar->SetFocus();
    PumpEvents(20);
    wxUIActionSimulator sim;
    sim.Char('z', wxMOD_CONTROL);
    PumpEvents(100);
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(0), direction);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(row.bar->GetPos(), start);
}

// The toolkit's own events: a real drag of the thumb with the mouse ends as one undo step, and the bar
// shows the position the page kept.
TEST_F(SidePages, AMouseDragOfTheThumbIsOneUndoStep) {
    REQUIRE_SCENE();
    Start(5);
    CReflectionPage& page = *m_dlg->GetReflectionPage();
    CPageScrollBar& bar = *page.GetRow(CReflectionPage::kOpacity).bar;
    // Puts the bar and the scene both at 0, so that the thumb is at the left end, where ScaleThumb
    // aims, and the drag starts from agreeing values. The undo position is read only after this.
    bar.SetPos(0);
    View().SetReflectionOpacity(0.0f, 1);
    PumpEvents(50);
    const int undo = UndoCount();
    const wxRect r = bar.GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + ScaleThumb(r.width), r.y + r.height / 2);
    PumpEvents(50);
    sim.MouseDown();
    PumpEvents(50);
    // Eight moves of a sixteenth of the width take the pointer half the bar's width to the right,
    // with time for the toolkit to handle each one.
    for (int step = 1; step <= 8; ++step) {
        sim.MouseMove(r.x + ScaleThumb(r.width) + step * r.width / 16, r.y + r.height / 2);
        PumpEvents(40);
    }
    sim.MouseUp();
    PumpEvents(200);
    EXPECT_EQ(View().GetDragMode(), CStaticGLView::kDragNone);
    // Whatever suspended the undo recording during the drag must have been released again, or
    // later changes would go unrecorded.
    EXPECT_EQ(View().GetUndoSuspendCount(), 0);
    EXPECT_GT(bar.GetPos(), 20);
    // Compares the position the native bar shows with the one the page's control reports.
    EXPECT_EQ(bar.GetThumbPosition(), bar.GetPos());
    EXPECT_FLOAT_EQ(Scene().GetReflectionOpacity(), bar.GetPos() / 100.0f);
    EXPECT_EQ(UndoCount(), undo + 1);
}

TEST_F(SidePages, ShadowAnglesOnlyForMultipleAndSoftAndNothingWhileHidden) {
    REQUIRE_SCENE();
    Start(4);
    CShadowPage& page = *m_dlg->GetShadowPage();
    // List entries 0 to 3 stand for shadow types 1 to 4. The two angle rows are enabled only for
    // the last two, while blur is enabled for all four. The loop ends on type 4, which the hiding
    // steps below rely on.
    for (int index = 0; index < 4; ++index) {
        page.GetTypeList()->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, CShadowPage::IDC_TYPE);
        event.SetEventObject(page.GetTypeList());
        event.SetInt(index);
        page.GetTypeList()->HandleWindowEvent(event);
        EXPECT_EQ(Scene().GetShadowType(), index + 1);
        EXPECT_EQ(page.GetRow(CShadowPage::kAngle1).bar->IsEnabled(), index >= 2) << index;
        EXPECT_EQ(page.GetRow(CShadowPage::kAngle2).caption->IsEnabled(), index >= 2) << index;
        EXPECT_TRUE(page.GetRow(CShadowPage::kBlur).bar->IsEnabled());
    }
    ClickButton(&page, CShadowPage::IDC_SHOW_SHADOW);
    EXPECT_EQ(Scene().GetShadowEnabled(), 0);
    EXPECT_EQ(Scene().GetShadowType(), 4);  // kept while hidden
    EXPECT_EQ(Text(page.GetShowButton()), "Show Shadow");
    EXPECT_FALSE(page.GetTypeList()->IsEnabled());
    for (int i = 0; i < CShadowPage::kRowCount; ++i)
        EXPECT_FALSE(page.GetRow(static_cast<CShadowPage::Row>(i)).bar->IsEnabled()) << i;
    ClickButton(&page, CShadowPage::IDC_SHOW_SHADOW);
    EXPECT_EQ(Scene().GetShadowEnabled(), 1);
    EXPECT_EQ(Text(page.GetShowButton()), "Hide Shadow");
    // The angle row is enabled again because type 4 was kept while the shadow was hidden.
    EXPECT_TRUE(page.GetRow(CShadowPage::kAngle1).bar->IsEnabled());
}

TEST_F(SidePages, ShadowPresetVersionsAndCaptionResets) {
    REQUIRE_SCENE();
    Start(4);
    CShadowPage& page = *m_dlg->GetShadowPage();
    CPresetBox& box = *page.GetPresetBox();
    // A version 2 preset holding only its version gives the documented defaults and keeps the type.
    WriteProfileInt("Shadow\\Bare", "Version", 2);
    WriteProfileString("Shadow\\Empty direction", "Version", "");
    WriteProfileInt("Shadow\\Empty direction", "Version", 2);
    // An empty direction is not the same as a missing one. Missing gives the default, 180 on the
    // label and 270 in the scene; empty counts as 0, which gives 90 in the scene.
    WriteProfileString("Shadow\\Empty direction", "Direction", "");
    // The keys above were written straight to the store, so the list has to be read again before
    // Choose can find them.
    box.Fill();
    const int type = Scene().GetShadowType();
    Choose(box, "Bare");
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(0), 270.0f);
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(1), 67.0f);
    EXPECT_FLOAT_EQ(Scene().GetShadowOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(Scene().GetShadowIntensity(), 0.4f);
    EXPECT_FLOAT_EQ(Scene().GetShadowBlur(), 3.2f);
    EXPECT_FLOAT_EQ(Scene().GetShadowDepthBlur(0), 0.0f);
    EXPECT_EQ(Scene().GetShadowType(), type);
    EXPECT_EQ(Text(page.GetRow(CShadowPage::kDirection).label), "180\xC2\xB0");
    Choose(box, "Empty direction");
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(0), 90.0f);
    EXPECT_EQ(Text(page.GetRow(CShadowPage::kDirection).label), "0\xC2\xB0");
    // What Save writes comes back unchanged.
    page.GetRow(CShadowPage::kLength).bar->Scroll(ScrollCode::ThumbPosition, 75);
    // The blur bar counts in fifths: position 40 is a blur of 8.0, and the caption's reset to 3
    // shows as 15.
    page.GetRow(CShadowPage::kBlur).bar->Scroll(ScrollCode::ThumbPosition, 40);
    SavePreset(box, "Long");
    // The stored length is not the bar's position: 75 is written as 45 and must be read back as
    // 75.
    EXPECT_EQ(GetProfileString("Shadow\\Long", "Length", ""), "45");
    EXPECT_EQ(GetProfileInt("Shadow\\Long", "Version", 0), 2);
    // Choosing "Bare" in between sets the length to 67 and the blur to 3.2, so the values expected
    // next can only come from the "Long" preset.
    Choose(box, "Bare");
    Choose(box, "Long");
    EXPECT_FLOAT_EQ(Scene().GetShadowAngle(1), 75.0f);
    EXPECT_FLOAT_EQ(Scene().GetShadowBlur(), 8.0f);
    // Caption resets: opacity 0.6 shown as 60, blur 3 shown as 15.
    ClickWithMouse(page.GetRow(CShadowPage::kOpacity).caption);
    EXPECT_FLOAT_EQ(Scene().GetShadowOpacity(), 0.6f);
    EXPECT_EQ(Text(page.GetRow(CShadowPage::kOpacity).label), "60");
    ClickWithMouse(page.GetRow(CShadowPage::kBlur).caption);
    EXPECT_EQ(Text(page.GetRow(CShadowPage::kBlur).label), "15");
    EXPECT_EQ(box.GetList()->GetSelection(), wxNOT_FOUND);
}

TEST_F(SidePages, AReflectionPresetShowsTheReflection) {
    REQUIRE_SCENE();
    Start(5);
    CReflectionPage& page = *m_dlg->GetReflectionPage();
    CPresetBox& box = *page.GetPresetBox();
    page.GetRow(CReflectionPage::kOpacity).bar->Scroll(ScrollCode::ThumbPosition, 99);
    SavePreset(box, "Mirror");
    EXPECT_EQ(GetProfileInt("Reflection\\Mirror", "Opacity", -1), 99);
    // Sets the opacity to 0 and hides the reflection, so that the preset has to restore both. The
    // undo position is read afterwards, and the whole return must count as one step.
    page.GetRow(CReflectionPage::kOpacity).bar->Scroll(ScrollCode::Left);
    ClickButton(&page, CReflectionPage::IDC_SHOW_REFLECTION);
    ASSERT_EQ(Scene().GetReflectionEnabled(), 0);
    EXPECT_EQ(Text(page.GetShowButton()), "Show Reflection");
    EXPECT_FALSE(page.GetRow(CReflectionPage::kBlur).bar->IsEnabled());
    const int undo = UndoCount();
    Choose(box, "Mirror");
    EXPECT_EQ(Scene().GetReflectionEnabled(), 1);
    EXPECT_FLOAT_EQ(Scene().GetReflectionOpacity(), 0.99f);
    EXPECT_EQ(Text(page.GetShowButton()), "Hide Reflection");
    EXPECT_TRUE(page.GetRow(CReflectionPage::kBlur).bar->IsEnabled());
    EXPECT_EQ(UndoCount(), undo + 1);
    ClickWithMouse(page.GetRow(CReflectionPage::kBlur).caption);
    EXPECT_FLOAT_EQ(Scene().GetReflectionBlur(), 0.0f);
    EXPECT_EQ(page.GetRow(CReflectionPage::kBlur).bar->GetPos(), 0);
    EXPECT_EQ(Text(page.GetRow(CReflectionPage::kBlur).label), "0");
}

// The name dialog in its modes: OK follows the input.
TEST_F(SidePages, NameDialogEnablesOkByItsInput) {
    // Gives the section one stored preset, so that the first dialog's combo box has exactly one
    // entry to offer.
    WriteProfileInt("Light\\Sunset", "Global light", 30);
    {
        // Given a section, the dialog offers a combo box with the stored names and starts empty,
        // so OK is greyed until something is typed.
        CEnterNameDialog dialog("New Preset", "Light", nullptr);
        EXPECT_TRUE(dialog.GetCombo()->IsShown());
        EXPECT_FALSE(dialog.GetEdit()->IsShown());
        EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
        ASSERT_EQ(dialog.GetCombo()->GetCount(), 1u);
        dialog.GetCombo()->SetValue("x");
        EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
        dialog.GetCombo()->SetValue("");
        EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
    }
    {
        // Given a starting text instead, it shows the plain edit field, and OK is enabled from the
        // beginning because the field is not empty.
        CEnterNameDialog dialog("Tour", "Folder name", "Lumivex tour", nullptr);
        EXPECT_FALSE(dialog.GetCombo()->IsShown());
        EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
        EXPECT_EQ(dialog.GetEdit()->GetValue(), "Lumivex tour");
        EXPECT_EQ(dialog.GetTitle(), "Tour");
        // A plain name is the caller's business: a backslash is accepted here.
        WhenModal([&] {
            dialog.GetEdit()->SetValue("a\\b");
            ClickButton(&dialog, wxID_OK);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetEnteredName(), "a\\b");
    }
    {
        CEnterNameDialog dialog("Template", nullptr);
        EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());
    }
    DeleteProfileSubKey("Light\\Sunset");
}

void ShootNameDialog() {
    WriteProfileInt("Light\\Sunset", "Global light", 30);
    CEnterNameDialog dialog("New Preset", "Light", nullptr);
    WhenModal([&] {
        dialog.GetCombo()->SetValue("Warm evening");
        PumpEvents(200);
        EXPECT_FALSE(SaveShot(&dialog, "enter_name_dialog").empty());
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    // Cancelling discards the input: the name stays empty although text was typed before the
    // picture was taken.
    EXPECT_TRUE(dialog.GetEnteredName().empty());
    DeleteProfileSubKey("Light\\Sunset");
}

TEST_F(SidePages, NameDialogScreenshot) { ShootNameDialog(); }
TEST_F(SidePages, NameDialogScreenshot_Dpi144) { ShootNameDialog(); }

class SidePageShots : public SidePages {
public:
    // Only tabs 3, 4 and 5 fit here, as the page, its preset section and the bar to move are
    // chosen from the tab and the name, which must match.
    void ShootPage(int tab, const std::string& name) {
        if (!fs::exists(kScene)) GTEST_SKIP() << "examples not built";
        Start(tab);
        // Stores a preset that has nothing but its version, so that the list has an entry in the
        // picture once Fill has read it.
        WriteProfileInt(name == "light_page" ? "Light\\Warm" : name == "shadow_page" ? "Shadow\\Long" : "Reflection\\Mirror",
                        "Version", 2);
        CSidePage* page = m_dlg->GetLightPage();
        if (tab == 4) page = m_dlg->GetShadowPage();
        if (tab == 5) page = m_dlg->GetReflectionPage();
        page->GetPresetBox()->Fill();
        if (tab == 3) {
            // A warm side light, so the page's effect shows in the preview.
            m_dlg->GetLightPage()->GetRow(0, CLightPage::kAngle1).bar->Scroll(ScrollCode::ThumbPosition, 240);
        }
        // A bar position of 60 puts the shadow's angle at 150 in the scene.
        if (tab == 4) m_dlg->GetShadowPage()->GetRow(CShadowPage::kDirection).bar->Scroll(ScrollCode::ThumbPosition, 60);
        if (tab == 5) m_dlg->GetReflectionPage()->GetRow(CReflectionPage::kOpacity).bar->Scroll(ScrollCode::ThumbPosition, 80);
        Shoot(name);
    }
};

TEST_F(SidePageShots, Light) { ShootPage(3, "light_page"); }
TEST_F(SidePageShots, Light_Dpi144) { ShootPage(3, "light_page"); }
TEST_F(SidePageShots, Shadow) { ShootPage(4, "shadow_page"); }
TEST_F(SidePageShots, Shadow_Dpi144) { ShootPage(4, "shadow_page"); }
TEST_F(SidePageShots, Reflection) { ShootPage(5, "reflection_page"); }
TEST_F(SidePageShots, Reflection_Dpi144) { ShootPage(5, "reflection_page"); }

}  // namespace

// The first start, with an empty settings store: the main window opens at its default size scaled by
// the DPI, wholly on the screen's work area (at 192 DPI the default size is larger than the test screen:
// it is made to fit), and its preview shows the whole sample text. On a desktop GTK scales by 2 the
// window counts logical pixels: the same size as at 96 DPI unscaled.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/gauge.h>
#include <wx/menu.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "app/english_main_window.h"
#include "controls/button_st.h"
#include "controls/dpi_support.h"
#include "document/static_gl_view.h"
#include "foundation/dpi_info.h"
#include "platform/registry.h"
#include "res/main_window_resources.h"
#include "res/resource_ids.h"
#include "ui_support/toolkit_log_capture.h"

namespace {

// The sample text shows whole in the preview of `dlg`: its quick preview keeps clear of the preview's
// edges, for a view that knows the preview's present size; nothing changed by that.
void ExpectWholeSample(CPellanorDlg& dlg, const std::string& name) {
    CStaticGLView& view = dlg.GetPreview();
    RECT client;
    view.GetPreviewClientRect(&client);
    const wxSize shown = dlg.GetPreviewWindow()->GetClientSize();
    EXPECT_EQ(wxSize(client.Width(), client.Height()), shown) << name << ": the view's size is stale";
    view.StartRender(0, 0, nullptr, 1);
    RECT preview, box{};
    view.GetPreviewArea(&preview);
    view.GetContentBounds(&box, 1, nullptr);
    EXPECT_TRUE(!box.IsEmpty() && box.left > preview.left && box.top > preview.top && box.right < preview.right &&
                box.bottom < preview.bottom)
        << name << ": the sample " << box.left << "," << box.top << " - " << box.right << "," << box.bottom
        << " in the preview " << preview.left << "," << preview.top << " - " << preview.right << "," << preview.bottom;
    EXPECT_EQ(view.IsModified(), 0) << name;
    EXPECT_EQ(view.GetUndoStateCount(), 1) << name;
}

class FirstStart : public CMainWindowTest {
protected:
    void Check() {
        CLanguage::SetSearchFolder(std::string(LUMIVEX_SOURCE_DIR) + "/data/");
        g_Language.EnumLanguages(g_Language.GetProgramId(), g_Language.GetMinVersion());
        ASSERT_TRUE(g_Language.LoadLanguage("English"));
        Start();
        const int dpi = UiTestDpi();
        const wxSize client(MulDiv(res::DluToPixelsX(res::kMainDialogWidthDlu), dpi, 96),
                            MulDiv(res::DluToPixelsY(res::kMainDialogHeightDlu), dpi, 96));
        const wxRect area = GetMonitorWorkArea(m_dlg);
        const wxRect window = m_dlg->GetScreenRect();
        EXPECT_TRUE(area.Contains(window)) << "window " << window.x << "," << window.y << " " << window.width << "x"
                                           << window.height << " outside the work area " << area.width << "x"
                                           << area.height;
        const wxSize frame = m_dlg->GetSize() - m_dlg->GetClientSize();
        if (client.x + frame.x <= area.width && client.y + frame.y <= area.height) {
            // Within a pixel: the window's own conversion rounds once more.
            EXPECT_NEAR(m_dlg->GetClientSize().x, client.x, 1) << "the default size scaled to " << dpi << " DPI";
            EXPECT_NEAR(m_dlg->GetClientSize().y, client.y, 1) << "the default size scaled to " << dpi << " DPI";
        } else {
            EXPECT_EQ(m_dlg->GetSize(), wxSize(std::min(client.x + frame.x, area.width),
                                               std::min(client.y + frame.y, area.height)));
        }
        SaveShot(m_dlg, "first_start");

        ExpectWholeSample(*m_dlg, "first start");
        // The start's own fit left nothing to undo: the Undo button says so, as Edit, Undo does.
        EXPECT_FALSE(m_dlg->GetToolButton(res::IDC_UNDO)->IsEnabled());

        // Without the test's forced DPI the desktop's own DPI answers: the one the fonts are set at.
        const int forced = CDpiInfo::GetForcedDpi();
        CDpiInfo::SetForcedDpi(0);
        CDpiInfo info;
        info.m_window = m_dlg;
        info.Update();
        CDpiInfo::SetForcedDpi(forced);
        EXPECT_EQ(info.m_dpiY, dpi);
    }
};

TEST_F(FirstStart, OpensAtTheScaledDefaultSizeOnScreen) { Check(); }
TEST_F(FirstStart, OpensAtTheScaledDefaultSizeOnScreen_Dpi144) { Check(); }
TEST_F(FirstStart, OpensAtTheScaledDefaultSizeOnScreen_Dpi192) { Check(); }
TEST_F(FirstStart, OpensAtTheScaledDefaultSizeOnScreen_Scale2) { Check(); }

// The toolbar's Undo and Redo show what Edit, Undo and Edit, Redo say and what the history holds: enabled as
// the toolkit sees them, painted so on the screen (the look a user clicks on), and in the menu.
void ExpectUndoButtonsAgree(CPellanorDlg& dlg, const std::string& when) {
    CStaticGLView& view = dlg.GetPreview();
    for (const auto& [button, command, undo] :
         {std::tuple{res::IDC_UNDO, res::ID_EDIT_UNDO, 1}, std::tuple{res::IDC_REDO, res::ID_EDIT_REDO, 0}}) {
        const std::string name = when + (undo ? ": Undo" : ": Redo");
        const bool can = view.CanStepUndo(undo) != 0;
        CButtonST* tool = dlg.GetToolButton(button);
        EXPECT_EQ(tool->IsEnabled(), can) << name;
        // The screen catches up with the state within a few event passes, or not at all.
        const auto paintedEnabled = [&] { return (tool->GetPaintedState() & ODS_DISABLED) == 0; };
        PumpUntil([&] { return tool->GetPaintCount() > 0 && paintedEnabled() == can; }, 2000);
        EXPECT_GT(tool->GetPaintCount(), 0) << name;
        EXPECT_EQ(paintedEnabled(), can) << name << ": the button looks otherwise";
        dlg.FindMenuWithCommand(command)->UpdateUI(&dlg);
        EXPECT_EQ(dlg.GetMenuBar()->IsEnabled(command), can) << name << ": the Edit menu";
    }
}

// On a fresh profile the start scene is fitted into the preview, at the start and again when the desktop
// makes the window smaller after it showed; the fit is no step of the user's: Undo is off, and the toolbar
// and the Edit menu say so alike. They go on agreeing after an edit, an undo and a redo step.
class FirstStartUndo : public CMainWindowTest {
protected:
    void Check();
};

void FirstStartUndo::Check() {
    ASSERT_TRUE(LoadEnglishFromSource());
    Start();
    CStaticGLView& view = m_dlg->GetPreview();
    const struct {
        const char* name;
        std::function<void()> step;
        bool undo;
        bool redo;
    } cases[] = {
        {"fresh start", [] {}, false, false},
        {"shrunk by the desktop",
         [&] {
             const float zoom = view.GetZoom();
             m_dlg->SetMinSize(wxDefaultSize);
             m_dlg->SetSize(m_dlg->GetSize() * 3 / 5);
             WaitForSizing();
             EXPECT_LT(view.GetZoom(), zoom) << "the smaller preview took no fit";
         },
         false, false},
        {"edit", [&] { view.SetShadowOpacity(view.GetScene().GetShadowOpacity() * 0.5f, 1); }, true, false},
        {"undo", [&] { Command(res::IDC_UNDO); }, false, true},
        {"redo", [&] { Command(res::ID_EDIT_REDO); }, true, false},
    };
    // The start scene was cut at the stock zoom of 50: the fit lowered it.
    ASSERT_LT(view.GetZoom(), 50.0f);
    for (const auto& c : cases) {
        c.step();
        PumpEvents(100);
        EXPECT_EQ(view.CanStepUndo(1) != 0, c.undo) << c.name;
        EXPECT_EQ(view.CanStepUndo(0) != 0, c.redo) << c.name;
        ExpectUndoButtonsAgree(*m_dlg, c.name);
        if (std::string(c.name) == "fresh start") SaveShot(m_dlg, "first_start_undo_off");
    }
}

TEST_F(FirstStartUndo, ButtonsAgreeWithTheEditMenuAfterTheStartSceneWasFitted) {
    Check();
}
TEST_F(FirstStartUndo, ButtonsAgreeWithTheEditMenuAfterTheStartSceneWasFitted_Scale2) {
    Check();
}

// Whether the window told the desktop where it wants to be (a window manager places a window without
// that position as it likes).
bool AsksForItsPosition(wxWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    if (!gdk) return false;
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool read = gdk_property_get(gdk, gdk_atom_intern_static_string("WM_NORMAL_HINTS"),
                                       gdk_atom_intern_static_string("WM_SIZE_HINTS"), 0, 18 * 4, false, &type,
                                       &format, &length, &data);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The first field holds the flags; the position's are USPosition (1) and PPosition (4).
    const long flags = read && data && format == 32 && length >= static_cast<gint>(sizeof(long))
                           ? reinterpret_cast<const long*>(data)[0]
                           : 0;
    g_free(data);
    return (flags & (1 | 4)) != 0;
}

// A later start, at the placement the first one stored when it closed, moved to the top-left corner of
// the work area or left where it stood: the window opens there, the preview shows the whole sample text,
// and the start allocates nothing below its minimum (GTK would say so on the console). The desktop may
// also make the window smaller than it asked for once it shows: the sample is fitted to that size too,
// and still nothing is allocated below its minimum.
class StoredPlacementStart : public CMainWindowTest {
protected:
    void Check() {
        ASSERT_TRUE(LoadEnglishFromSource());
        Start();
        const wxRect first = m_dlg->GetRect();
        TearDown();
        SetUp();
        const wxRect area = GetMonitorWorkArea(nullptr);
        const struct {
            const char* name;
            wxRect stored;
        } cases[] = {{"top-left", wxRect(area.GetPosition(), first.GetSize())},
                     {"where it stood", first},
                     {"top-left, larger", wxRect(area.x, area.y, area.width - 40, area.height - 40)}};
        for (const auto& c : cases) {
            WriteProfileString("", "Window position",
                               std::to_string(c.stored.x) + "," + std::to_string(c.stored.y) + "," +
                                   std::to_string(c.stored.GetRight() + 1) + "," +
                                   std::to_string(c.stored.GetBottom() + 1) + ",1,0");
            CToolkitLogCapture log;
            Start();
            EXPECT_EQ(m_dlg->GetPosition(), c.stored.GetPosition()) << c.name;
            EXPECT_TRUE(AsksForItsPosition(m_dlg)) << c.name << ": the desktop would place the window itself";
            // Within a pixel: the first start's size is its template's at this DPI, rounded once more.
            EXPECT_NEAR(m_dlg->GetSize().x, c.stored.width, 1) << c.name;
            EXPECT_NEAR(m_dlg->GetSize().y, c.stored.height, 1) << c.name;
            ExpectWholeSample(*m_dlg, c.name);
            EXPECT_EQ(JoinLines(log.Lines()), "") << c.name;
            SaveShot(m_dlg, std::string("stored_placement_") + (c.name[0] == 't' ? "top_left" : "kept"));
            TearDown();
            SetUp();
        }
        // Shrunk by the desktop after it showed (below the size the window asks for).
        CToolkitLogCapture log;
        Start();
        const wxSize asked = m_dlg->GetSize();
        m_dlg->SetMinSize(wxDefaultSize);
        m_dlg->SetSize(asked.x * 2 / 5, asked.y * 2 / 5);
        WaitForSizing();
        PumpEvents(100);
        ExpectWholeSample(*m_dlg, "shrunk after it showed");
        EXPECT_EQ(JoinLines(log.Lines()), "") << "shrunk after it showed";
        // Given its size back, the window shows everything again (the progress bar too).
        m_dlg->SetSize(asked);
        WaitForSizing();
        EXPECT_TRUE(m_dlg->GetProgressBar()->IsShown());
        EXPECT_EQ(JoinLines(log.Lines()), "") << "grown again";
    }
};

TEST_F(StoredPlacementStart, ShowsTheWholeSampleQuietly) { Check(); }
TEST_F(StoredPlacementStart, ShowsTheWholeSampleQuietly_Dpi144) { Check(); }
TEST_F(StoredPlacementStart, ShowsTheWholeSampleQuietly_Dpi192) { Check(); }

// Closed where it stood, in the top-left corner or in the middle of the work area, the window opens there
// again. Once the window is hidden as it closes, a desktop may report it elsewhere (its frame is taken
// away): what counts is where the user left it.
TEST_F(StoredPlacementStart, ClosedWhereItStoodOpensThereAgain) {
    ASSERT_TRUE(LoadEnglishFromSource());
    const wxRect area = GetMonitorWorkArea(nullptr);
    for (const bool corner : {true, false}) {
        Start();
        const wxPoint stood = corner ? area.GetPosition()
                                     : wxPoint(area.x + (area.width - m_dlg->GetSize().x) / 2,
                                               area.y + (area.height - m_dlg->GetSize().y) / 2);
        m_dlg->Move(stood);
        PumpEvents(200);
        ASSERT_EQ(m_dlg->GetPosition(), stood);
        m_dlg->EndMainWindow();
        m_dlg->Move(stood + wxPoint(7, 29));
        PumpEvents(50);
        TearDown();
        SetUp();
        Start();
        EXPECT_EQ(m_dlg->GetPosition(), stood) << (corner ? "corner" : "middle");
        TearDown();
        SetUp();
    }
}

// Under a window manager that places a normal window itself unless the user chose the place, the window
// still opens where it was closed and at the size it had, quietly, and closed again it stores the same. The
// process's first window: the toolkit learns the frame's size from it, as a real start does.
TEST_F(StoredPlacementStart, UnderAWindowManagerOpensWhereItWasClosed) {
    if (!UiTestHasWindowManager()) GTEST_SKIP() << "no openbox to manage the test display";
    ASSERT_TRUE(LoadEnglishFromSource());
    const wxRect area = GetMonitorWorkArea(nullptr);
    const wxRect stored(area.x + area.width / 3, area.y + area.height / 5, area.width * 3 / 5, area.height * 3 / 5);
    const std::string text = std::to_string(stored.x) + "," + std::to_string(stored.y) + "," +
                             std::to_string(stored.GetRight() + 1) + "," + std::to_string(stored.GetBottom() + 1) +
                             ",1,0";
    WriteProfileString("", "Window position", text);
    CToolkitLogCapture log;
    Start();
    PumpUntil([&] { return m_dlg->GetRect() == stored; }, 3000);
    PumpEvents(300);
    EXPECT_EQ(m_dlg->GetPosition(), stored.GetPosition());
    EXPECT_EQ(m_dlg->GetSize(), stored.GetSize());
    EXPECT_EQ(JoinLines(log.Lines()), "") << "something was allocated below its minimum";
    m_dlg->EndMainWindow();
    EXPECT_EQ(GetProfileString("", "Window position", ""), text);
}

// A placement stored on a larger screen, or on the same screen at a smaller desktop scale (1200x880
// logical pixels are more than a desktop scaled by 2 has), opens wholly on the work area, restored or
// maximised: the minimum size gives way to the area too, or the desktop grows the window past it.
class StoredPlacementFits : public CMainWindowTest {
protected:
    void Check() {
        ASSERT_TRUE(LoadEnglishFromSource());
        const wxRect area = GetMonitorWorkArea(nullptr);
        for (const int showCmd : {1, 3}) {
            const wxRect stored(area.x + 40, area.y + 30, std::max(1200, area.width + 100),
                                std::max(880, area.height + 100));
            WriteProfileString("", "Window position",
                               std::to_string(stored.x) + "," + std::to_string(stored.y) + "," +
                                   std::to_string(stored.GetRight() + 1) + "," +
                                   std::to_string(stored.GetBottom() + 1) + "," + std::to_string(showCmd) + ",0");
            Start();
            WaitForSizing();
            PumpEvents(200);
            const wxRect window = m_dlg->GetScreenRect();
            // Maximised, the desktop may let the frame's edge hang a pixel past the area.
            const bool fits = showCmd == 1 ? area.Contains(window)
                                           : window.width <= area.width && window.height <= area.height;
            EXPECT_TRUE(fits) << "shown " << showCmd << ": window " << window.x << "," << window.y
                                               << " " << window.width << "x" << window.height
                                               << " outside the work area " << area.x << "," << area.y << " "
                                               << area.width << "x" << area.height;
            const wxSize min = m_dlg->GetMinSize();
            EXPECT_LE(min.x, area.width);
            EXPECT_LE(min.y, area.height);
            if (showCmd == 1) ExpectWholeSample(*m_dlg, "restored");
            SaveShot(m_dlg, showCmd == 1 ? "stored_placement_fitted" : "stored_placement_fitted_maximized");
            TearDown();
            SetUp();
        }
    }
};

TEST_F(StoredPlacementFits, OnTheWorkArea) { Check(); }
TEST_F(StoredPlacementFits, OnTheWorkArea_Scale2) { Check(); }
TEST_F(StoredPlacementFits, OnTheWorkArea_Scale2WindowManager) {
    if (!UiTestHasWindowManager()) GTEST_SKIP() << "no openbox to manage the test display";
    Check();
}

}  // namespace

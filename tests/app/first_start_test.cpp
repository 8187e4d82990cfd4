// The first start, with an empty settings store: the main window opens at its default size scaled by
// the DPI, wholly on the screen's work area (at 192 DPI the default size is larger than the test screen:
// it is made to fit), and its preview shows the whole sample text. On a desktop GTK scales by 2 the
// window counts logical pixels: the same size as at 96 DPI unscaled.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/english_main_window.h"
#include "controls/dpi_support.h"
#include "document/static_gl_view.h"
#include "foundation/dpi_info.h"
#include "platform/registry.h"
#include "res/main_window_resources.h"

namespace {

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

        // The sample text shows whole: its quick preview keeps clear of the preview's edges, with nothing
        // changed or to undo.
        CStaticGLView& view = m_dlg->GetPreview();
        view.StartRender(0, 0, nullptr, 1);
        RECT preview, box{};
        view.GetPreviewArea(&preview);
        view.GetContentBounds(&box, 1, nullptr);
        EXPECT_TRUE(!box.IsEmpty() && box.left > preview.left && box.top > preview.top && box.right < preview.right &&
                    box.bottom < preview.bottom)
            << "the sample " << box.left << "," << box.top << " - " << box.right << "," << box.bottom << " in the preview "
            << preview.left << "," << preview.top << " - " << preview.right << "," << preview.bottom;
        EXPECT_EQ(view.IsModified(), 0);
        EXPECT_EQ(view.GetUndoStateCount(), 1);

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

}  // namespace

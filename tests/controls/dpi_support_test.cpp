// The DPI a window is laid out at and the icons made for it, on a plain screen and on a desktop that GTK
// scales by 2: there sizes are logical pixels (a 96-DPI constant comes out as at 96 DPI unscaled, since
// GTK doubles it itself), while icons hold the screen's pixels so that they stay sharp.
#include "controls/dpi_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <string>

#include "controls/button_ex.h"
#include "controls/button_st.h"
#include "controls/logic/message_box_logic.h"
#include "controls/xmessage_box.h"
#include "ui_support/ui_support.h"

namespace {

const std::string kIconBox = std::string(LUMIVEX_BINARY_DIR) + "/Data_lvx/models.dat|icon_box.svg";

void ExpectLogicalSizesAndScreenIcons() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "DPI", wxPoint(20, 20), wxSize(400, 300));
    auto* panel = new wxPanel(frame);
    frame->Show();
    PumpEvents(60);
    const int scale = UiTestScale();
    const int dpi = UiTestDpi();

    EXPECT_EQ(DeviceScale(frame), scale);
    EXPECT_EQ(DeviceScale(nullptr), scale);
    const CDpiInfo info = WindowDpi(frame);
    EXPECT_EQ(info.m_dpiX, dpi) << "a 96-DPI constant must come out as " << dpi << " DPI in logical pixels";
    EXPECT_EQ(info.m_dpiY, dpi);

    // Each size asked for, in logical pixels: the icon shows at it and holds the screen's pixels.
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{16, 16}, Case{24, 24}, Case{48, 32}}) {
        const int w = ScaleX(frame, c.width), h = ScaleY(frame, c.height);
        wxBitmap icon;
        ASSERT_TRUE(LoadScaledIcon(kIconBox, w, h, &icon)) << c.width << "x" << c.height;
        EXPECT_EQ(wxSize(icon.GetLogicalSize()), wxSize(w, h)) << c.width << "x" << c.height;
        EXPECT_EQ(icon.GetSize(), wxSize(w * scale, h * scale)) << c.width << "x" << c.height;
    }

    // The buttons take the icon's logical size for their own, whatever pixels it holds.
    auto* button =
        new CButtonEx(panel, 101, "", wxPoint(10, 10), wxSize(ScaleX(frame, 60), ScaleY(frame, 36)));
    ASSERT_TRUE(button->SetIconFromResource(kIconBox, 24, 24));
    EXPECT_EQ(wxSize(button->GetIcon().GetLogicalSize()), wxSize(ScaleX(frame, 24), ScaleY(frame, 24)));
    EXPECT_EQ(button->GetIcon().GetSize(), wxSize(ScaleX(frame, 24) * scale, ScaleY(frame, 24) * scale));
    auto* tool =
        new CButtonST(panel, 102, "", wxPoint(100, 10), wxSize(ScaleX(frame, 60), ScaleY(frame, 60)));
    wxBitmap big;
    ASSERT_TRUE(LoadScaledIcon(kIconBox, ScaleX(frame, 48), ScaleY(frame, 48), &big));
    tool->SetIcon(big);
    EXPECT_EQ(tool->GetIconSize(), wxSize(ScaleX(frame, 48), ScaleY(frame, 48)));
    // The message box's pictures, of every kind.
    for (const EMessageIcon kind :
         {EMessageIcon::Error, EMessageIcon::Question, EMessageIcon::Information, EMessageIcon::Warning}) {
        const int size = ScaleX(frame, 32);
        const wxBitmap picture = MessageIcon(kind, size);
        ASSERT_TRUE(picture.IsOk()) << static_cast<int>(kind);
        EXPECT_EQ(wxSize(picture.GetLogicalSize()), wxSize(size, size)) << static_cast<int>(kind);
        EXPECT_EQ(picture.GetSize(), wxSize(size * scale, size * scale)) << static_cast<int>(kind);
    }
    SaveShot(frame, "dpi_support_icons");
    frame->Destroy();
    PumpEvents(30);
}

TEST(DpiSupport, LogicalSizesAndScreenIcons) {
    ExpectLogicalSizesAndScreenIcons();
}
TEST(DpiSupport, LogicalSizesAndScreenIcons_Scale2) {
    ExpectLogicalSizesAndScreenIcons();
}

}  // namespace

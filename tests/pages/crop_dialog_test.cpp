// The crop dialog over the main window's preview control with the card sample, whose first image side
// is given a small test picture: the whole image at start, Apply enabling, cropping on and off, the edge
// arrows, zoom buttons at the table's ends, Cancel after Apply, and a failed reload.
#include "pages/crop_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

#include "app/pellanor_dlg.h"
#include "controls/image_area_selection.h"
#include "controls/logic/image_area_logic.h"
#include "document/static_gl_view.h"
#include "imaging/dib.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// A button command from any enabled control (the owner-drawn buttons are no wxButton).
bool Press(wxWindow* parent, int id) {
    wxWindow* w = parent->FindWindow(id);
    if (!w || !w->IsEnabled()) return false;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(w);
    // The comma operator drops ProcessEvent's result, so true means that the control exists, is
    // enabled and was sent the event, not that a handler took it.
    return w->GetEventHandler()->ProcessEvent(event), true;
}

const std::string kCard = ExampleProject("card.lvp");

// SetUp puts the picture on a side and keeps that side's slot id; a test then calls Open once to
// get the dialog over that slot. The fixture owns the dialog, the picture file and the loaded
// image, and the members stay valid for TearDown even when SetUp stops early.
class CropDialog : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        // The skip leaves SetUp here, but TearDown still runs: m_crop is then null and m_picture
        // empty, which it copes with.
        if (!fs::exists(kCard)) GTEST_SKIP() << "examples not built";
        Start({"lumivex", kCard});
        CStaticGLView& view = m_dlg->GetPreview();
        // A 64 x 48 picture on the first side that takes an image.
        m_picture = (fs::temp_directory_path() / ("crop_test_" + std::to_string(::getpid()) + ".png")).string();
        CDib dib;
        ASSERT_TRUE(dib.Create(64, 48, true));
        // The largest values are 63 * 4 = 252 and 47 * 5 = 235, so neither spills out of its byte,
        // and no two pixels are alike.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) dib.SetPixelCopy(x, y, 0xFF000000u | (x * 4) << 16 | (y * 5));
        ASSERT_TRUE(dib.SavePng(m_picture, 32, 96));
        // The loop ends at the first side that accepts the file. If none does, m_slot stays -1 and
        // the check below stops the test.
        for (int i = 0; i < view.GetScene().GetSideCount(-1) && m_slot < 0; ++i) {
            const int slot = view.GetScene().GetSideSlotId(i, -1);
            if (view.ReplaceSlotImageFile(slot, m_picture, 0, -1, 0)) m_slot = slot;
        }
        ASSERT_GE(m_slot, 0);
        ASSERT_GT(m_image.Load(m_picture), 0);
    }
    void TearDown() override {
        // The dialog is a child of the main window, and wxWidgets deletes children together with
        // their parent. It has to go first, or m_crop would be left dangling.
        delete m_crop;
        CMainWindowTest::TearDown();
        std::error_code error;
        if (!m_picture.empty()) fs::remove(m_picture, error);
    }
    // Reads the slot's flags and crop at the moment of the call, so a test that wants other flags
    // changes them before. The image, crop and handler are set before OnInitDialog, which is
    // called by hand.
    CImageEffectsDialog& Open() {
        CStaticGLView& view = m_dlg->GetPreview();
        m_crop = new CImageEffectsDialog(m_dlg, view);
        m_crop->SetImage(m_slot, &m_image, m_picture, 32);
        const RECT crop = view.GetSlotCropRect(m_slot, -1);
        // Bit 0 of the slot flags switches cropping on; the other bits are not passed to the
        // dialog.
        m_crop->SetCrop(view.GetSlotFlags(m_slot, -1) & 1, crop.left, crop.top, crop.right, crop.bottom);
        m_crop->SetAppliedHandler([this](int slot) { m_appliedSlots.push_back(slot); });
        m_crop->OnInitDialog();
        m_crop->Show();
        PumpEvents(60);
        return *m_crop;
    }
    // What the view sends after the user changed the selection.
    void ClickButtonInView() {
        // Each test that calls SetSelection follows it with this event, which carries the view's
        // id and goes straight to the view's handler.
        wxCommandEvent changed(wxEVT_BUTTON, CImageEffectsDialog::IDC_VIEW);
        changed.SetEventObject(m_crop->GetViewControl());
        m_crop->GetViewControl()->GetEventHandler()->ProcessEvent(changed);
    }
    bool ApplyEnabled() const { return m_crop->FindWindow(CImageEffectsDialog::IDC_APPLY)->IsEnabled(); }
    int Flags() { return m_dlg->GetPreview().GetSlotFlags(m_slot, -1); }

    CImageEffectsDialog* m_crop = nullptr;
    std::string m_picture;
    // The dialog gets a pointer to this image, so it must live until TearDown has deleted the
    // dialog.
    CDib m_image;
    int m_slot = -1;
    std::vector<int> m_appliedSlots;
};

TEST_F(CropDialog, CropsAndSwitchesCroppingOffForTheWholeImage) {
    // Two effect bits that have nothing to do with cropping, 0x12 together. With the crop bit they
    // must read 0x13 after Apply and 0x12 again once cropping is off.
    const int rotation = 0x2 | 0x10;
    m_dlg->GetPreview().ChangeSlotFlags(m_slot, -1, rotation, 1, 0, 0);
    CImageEffectsDialog& dlg = Open();
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{0, 0, 64, 48})) << "no crop yet: the whole image";
    EXPECT_FALSE(ApplyEnabled());

    dlg.GetViewControl()->SetSelection(RECT{8, 4, 40, 30});
    ClickButtonInView();
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{8, 4, 40, 30}));
    EXPECT_TRUE(ApplyEnabled());
    ASSERT_TRUE(ClickButton(&dlg, CImageEffectsDialog::IDC_APPLY));
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Flags(), rotation | 1) << "only the crop bit changes";
    EXPECT_EQ(m_dlg->GetPreview().GetSlotCropRect(m_slot, -1), (RECT{8, 4, 40, 30}));
    // One entry shows that the handler ran exactly once for one Apply, with the slot that was
    // changed.
    EXPECT_EQ(m_appliedSlots, std::vector<int>{m_slot});

    // Reset selects the whole image; applying it switches cropping off instead of storing a full crop.
    ASSERT_TRUE(ClickButton(&dlg, CImageEffectsDialog::IDC_RESET));
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{0, 0, 64, 48}));
    EXPECT_TRUE(ApplyEnabled());
    ASSERT_TRUE(ClickButton(&dlg, CImageEffectsDialog::IDC_APPLY));
    EXPECT_EQ(Flags(), rotation);
    EXPECT_EQ(dlg.GetCropFlag(), 0);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(CropDialog, EdgeArrowsStayInsideTheImage) {
    CImageEffectsDialog& dlg = Open();
    dlg.StepField(CImageEffectsDialog::IDC_LEFT_SPIN, 1);
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{1, 0, 64, 48}));
    dlg.StepField(CImageEffectsDialog::IDC_RIGHT_SPIN, 1);
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{1, 0, 64, 48})) << "the right edge is at the image's border";
    dlg.StepField(CImageEffectsDialog::IDC_WIDTH_SPIN, -1);
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{1, 0, 63, 48})) << "width moves the right edge";
    dlg.StepField(CImageEffectsDialog::IDC_HEIGHT_SPIN, -1);
    EXPECT_EQ(dlg.GetCurrentRect(), (RECT{1, 0, 63, 47})) << "height moves the bottom edge";
    // The field shows right minus left, 63 - 1 = 62, not the right edge itself.
    EXPECT_EQ(static_cast<wxTextCtrl*>(dlg.FindWindow(CImageEffectsDialog::IDC_WIDTH))->GetValue(), "62");
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(CropDialog, ZoomButtonsGreyAtTheEndsOfTheTable) {
    CImageEffectsDialog& dlg = Open();
    auto* list = static_cast<wxChoice*>(dlg.FindWindow(CImageEffectsDialog::IDC_ZOOM_LIST));
    EXPECT_EQ(static_cast<int>(list->GetCount()), kZoomCount);
    // kZoomCount presses reach the end from whichever entry the dialog starts at. Press ignores
    // the surplus ones because the button is disabled by then, so its result is not checked.
    for (int i = 0; i < kZoomCount; ++i) Press(&dlg, CImageEffectsDialog::IDC_ZOOM_OUT);
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_FALSE(dlg.FindWindow(CImageEffectsDialog::IDC_ZOOM_OUT)->IsEnabled());
    EXPECT_TRUE(dlg.FindWindow(CImageEffectsDialog::IDC_ZOOM_IN)->IsEnabled());
    for (int i = 0; i < kZoomCount; ++i) Press(&dlg, CImageEffectsDialog::IDC_ZOOM_IN);
    EXPECT_EQ(list->GetSelection(), kZoomCount - 1);
    EXPECT_FALSE(dlg.FindWindow(CImageEffectsDialog::IDC_ZOOM_IN)->IsEnabled());
}

TEST_F(CropDialog, CancelAfterApplyKeepsTheCrop) {
    CImageEffectsDialog& dlg = Open();
    dlg.GetViewControl()->SetSelection(RECT{2, 2, 20, 20});
    ClickButtonInView();
    dlg.Apply();
    // The click is arranged before ShowModal, which does not return until the dialog is closed.
    WhenModal([&] { ClickButton(&dlg, wxID_CANCEL); });
    // Open left the dialog shown without a modal loop, so it is hidden before it is shown again as
    // modal.
    dlg.Hide();
    dlg.ShowModal();
    EXPECT_EQ(Flags() & 1, 1);
    EXPECT_EQ(m_dlg->GetPreview().GetSlotCropRect(m_slot, -1), (RECT{2, 2, 20, 20}));
}

TEST_F(CropDialog, FailedReloadIsReportedAndApplyStaysUsable) {
    CImageEffectsDialog& dlg = Open();
    // The file goes away under the side: the preview cannot reload it and puts the crop back.
    fs::remove(m_picture);
    dlg.GetViewControl()->SetSelection(RECT{4, 4, 30, 30});
    ClickButtonInView();
    bool reported = false;
    // Set up before the Apply click, since the message box holds that click until it is answered.
    // Comparing with &dlg makes sure that a separate window came up, not just the crop dialog
    // itself.
    WhenModal([&] {
        wxWindow* box = FindTopWindow(&dlg);
        reported = box && box != &dlg;
        if (box) ClickButton(box, IDOK);
    });
    ASSERT_TRUE(ClickButton(&dlg, CImageEffectsDialog::IDC_APPLY));
    EXPECT_TRUE(reported) << "the failure is shown";
    EXPECT_EQ(Flags() & 1, 0) << "the preview put the crop flag back";
    EXPECT_EQ(dlg.GetCropFlag(), 0);
    // The selection 4, 4, 30, 30 is still in the dialog but not in the slot, so there is something
    // left to apply.
    EXPECT_TRUE(ApplyEnabled()) << "the user can try again";
}

TEST_F(CropDialog, Screenshot) {
    CImageEffectsDialog& dlg = Open();
    dlg.GetViewControl()->SetSelection(RECT{8, 6, 52, 40});
    ClickButtonInView();
    // Gives the dialog time to paint the new selection before the picture is taken.
    PumpEvents(100);
    EXPECT_FALSE(SaveShot(&dlg, "crop_dialog").empty());
}

// The body is the same as in Screenshot and sets no DPI itself; only the test's name differs.
TEST_F(CropDialog, Screenshot_Dpi144) {
    CImageEffectsDialog& dlg = Open();
    dlg.GetViewControl()->SetSelection(RECT{8, 6, 52, 40});
    ClickButtonInView();
    PumpEvents(100);
    EXPECT_FALSE(SaveShot(&dlg, "crop_dialog").empty());
}

}  // namespace

// The recommended size dialog (the field, its bar and the sizes of the model's sides) and the image view
// dialog, each on the main window's scene, with their screenshots.
#include <gtest/gtest.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/image_view_dialog.h"
#include "app/pellanor_dlg.h"
#include "app/recommended_size_dialog.h"
#include "engine/model_type.h"
#include "controls/edit_ex.h"
#include "controls/image_area_selection.h"
#include "controls/list_ctrl_ex.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"
#include "platform/registry.h"
#include "res/resource_ids.h"
#include "support/scratch_folder.h"
#include "ui_support/main_window_fixture.h"
#include "ui_support/ui_support.h"

namespace fs = std::filesystem;

namespace {

// Drives the recommended size dialog, the image viewer and the Open Last Saved command against a
// running main window. The fixture starts the window; LoadCard then opens the card project,
// selects its first model object and gives two of its sides user images, which has to happen
// before a size dialog is built on that scene. A modal run blocks its caller, so each test hands
// WhenModal its steps first, and those steps must close the dialog. The tests share state through
// the model entry, which is put back afterwards, and through the profile's default texture size,
// which they write before reading.
const std::string kCard = ExampleProject("card.lvp");

// The shipped card's front and back take user images while this lives (the test catalogue gives every
// side a fixed colour).
class CCustomCardSides {
public:
    // Leaves the model alone when it is not found or its current texture set is out of range, for
    // example -1. The variation is used as an index, so callers must pass one the model has.
    CCustomCardSides(int type, int variation) : m_model(FindModelType(type, variation)), m_variation(variation) {
        if (!m_model || m_model->m_currentTextureSet < 0 ||
            m_model->m_currentTextureSet >= static_cast<int>(m_model->m_textureSetTextures.size()))
            return;
        // Whole copies are taken before the references below change the entries, so the destructor
        // can also bring back the old length of the flags.
        m_textures = m_model->m_textureSetTextures[m_model->m_currentTextureSet];
        m_flags = m_model->m_variations[variation].m_sideFlags;
        auto& textures = m_model->m_textureSetTextures[m_model->m_currentTextureSet];
        auto& flags = m_model->m_variations[variation].m_sideFlags;
        // The flags may be shorter than the textures. With 1 flag and 3 textures the list grows to
        // 3, the new ones 0; a longer list is never cut.
        flags.resize(std::max(flags.size(), textures.size()), 0);
        // Only sides 0 and 1 are changed, so a third side such as the card's edge keeps its fixed
        // texture and stays out of the dialog's list.
        for (std::size_t side = 0; side < 2 && side < textures.size(); ++side) {
            textures[side] = "<CUSTOM>";
            flags[side] = 1;
        }
        m_changed = true;
    }
    // Looks the texture set up again by the model's current index, so that index must not change
    // while the object lives, and the model must outlive it.
    ~CCustomCardSides() {
        if (!m_changed) return;
        m_model->m_textureSetTextures[m_model->m_currentTextureSet] = m_textures;
        m_model->m_variations[m_variation].m_sideFlags = m_flags;
    }
    // A copy would put the sides back when it died, while the first object still needs them
    // changed.
    CCustomCardSides(const CCustomCardSides&) = delete;
    CCustomCardSides& operator=(const CCustomCardSides&) = delete;

private:
    CModelType* m_model;
    int m_variation;
    // Stays false when the constructor gave up, so that the destructor does not write empty copies
    // over the model.
    bool m_changed = false;
    std::vector<std::string> m_textures;
    std::vector<int> m_flags;
};

class ProjectDialogs : public CMainWindowTest {
protected:
    void SetUp() override {
        CMainWindowTest::SetUp();
        Start();
    }
    // The sides are restored before the base class takes the window down, because the guard writes
    // through a plain pointer to the model.
    void TearDown() override {
        m_sides.reset();
        CMainWindowTest::TearDown();
    }
    // The card project with its first model object selected; false when the examples are not built.
    bool LoadCard() {
        if (!fs::exists(kCard)) return false;
        m_dlg->OpenProject(kCard, true, true);
        CPellanorView& scene = m_dlg->GetPreview().GetScene();
        // Objects of type 9999 are text and have no model sides, so the search passes over them.
        for (int i = 0; i < scene.GetObjectCount(); ++i)
            if (scene.GetObjectType(i) != 9999) {
                scene.SetCurrentObject(i);
                m_sides = std::make_unique<CCustomCardSides>(scene.GetObjectType(i), scene.GetObjectVariation(i));
                return true;
            }
        return false;
    }
    // Hands the event straight to the bar's handlers, so its effects can be checked as soon as
    // this returns. `thumb` is the position the event carries; the page and end steps leave it at
    // 0 and still expect results based on the dialog's current value.
    static void Scroll(CRecommendedSizeDialog& dialog, wxEventType type, int thumb = 0) {
        wxScrollEvent event(type, CRecommendedSizeDialog::IDC_SIZE_BAR, thumb, wxHORIZONTAL);
        event.SetEventObject(dialog.GetSizeBar());
        dialog.GetSizeBar()->GetEventHandler()->ProcessEvent(event);
    }

    // Empty until LoadCard succeeds; owns the change to the model for the rest of the test.
    std::unique_ptr<CCustomCardSides> m_sides;
};

TEST_F(ProjectDialogs, RecommendedSizeFieldBarAndSides) {
    if (!LoadCard()) GTEST_SKIP() << "examples not built";
    // Written before the dialog is built, since the checks right after construction expect this
    // number.
    WriteProfileInt("", "Default texture size", 2000);
    CRecommendedSizeDialog dialog(m_dlg, m_dlg->GetPreview());
    EXPECT_EQ(dialog.GetSizeEdit()->GetInt(), 2000);
    EXPECT_EQ(dialog.GetBarValue(), 2000);
    CListCtrlEx* list = dialog.GetSideList();
    ASSERT_EQ(list->GetItemCount(), 2) << "the front and the back take an image, the edge does not";
    EXPECT_EQ(list->GetItemText(0, 0), "Front");
    EXPECT_EQ(list->GetItemText(1, 0), "Back");
    const wxString at2000 = list->GetItemText(0, 1);
    EXPECT_TRUE(at2000.Contains(" x ")) << at2000;

    // A number below the bar's range: the bar stops at 100, the sizes use the number.
    dialog.GetSizeEdit()->SetValue("50");
    EXPECT_EQ(dialog.GetBarValue(), 100);
    const wxString at50 = list->GetItemText(0, 1);
    EXPECT_NE(at50, at2000);
    dialog.GetSizeEdit()->SetValue("100");
    EXPECT_NE(list->GetItemText(0, 1), at50) << "the sizes follow the field, not the bar";

    // Page steps land on multiples of 100 and write the field.
    dialog.GetSizeEdit()->SetValue("2050");
    // From 2050 a page down gives 2100, not 2150; the two page ups then go through 2000 to 1900.
    Scroll(dialog, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_EQ(dialog.GetBarValue(), 2100);
    EXPECT_EQ(dialog.GetSizeEdit()->GetInt(), 2100);
    Scroll(dialog, wxEVT_SCROLL_PAGEUP);
    Scroll(dialog, wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(dialog.GetSizeEdit()->GetInt(), 1900);
    // The upper end is 8192, so the end of the bar need not be a multiple of 100.
    Scroll(dialog, wxEVT_SCROLL_BOTTOM);
    EXPECT_EQ(dialog.GetSizeEdit()->GetInt(), 8192);
    // The tracked position counts from the bar's lowest value: 100 + 400 = 500.
    Scroll(dialog, wxEVT_SCROLL_THUMBTRACK, 400);
    EXPECT_EQ(dialog.GetSizeEdit()->GetInt(), 500);

    // OK stores the field as typed; Cancel stores nothing.
    dialog.GetSizeEdit()->SetValue("50");
    WhenModal([&] { EXPECT_TRUE(ClickButton(&dialog, CRecommendedSizeDialog::kIdOk)); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // 50 is stored although the bar stands at 100, so OK takes the field's number and not the
    // bar's.
    EXPECT_EQ(GetProfileInt("", "Default texture size", 0), 50);
    CRecommendedSizeDialog again(m_dlg, m_dlg->GetPreview());
    EXPECT_EQ(again.GetSizeEdit()->GetInt(), 50);
    again.GetSizeEdit()->SetValue("3000");
    WhenModal([&] { EXPECT_TRUE(ClickButton(&again, CRecommendedSizeDialog::kIdCancel)); });
    again.ShowModal();
    EXPECT_EQ(GetProfileInt("", "Default texture size", 0), 50);
}

// The newly started window already has a text object selected, so no project is loaded. The list
// stays empty, yet the field still moves the bar.
TEST_F(ProjectDialogs, RecommendedSizeListsNothingForText) {
    const CPellanorView& scene = m_dlg->GetPreview().GetScene();
    ASSERT_EQ(scene.GetObjectType(scene.GetCurrentObject()), 9999);
    CRecommendedSizeDialog dialog(m_dlg, m_dlg->GetPreview());
    EXPECT_EQ(dialog.GetSideList()->GetItemCount(), 0);
    dialog.GetSizeEdit()->SetValue("700");
    EXPECT_EQ(dialog.GetBarValue(), 700);
}

// The fixed size makes the picture show the same number on each run, and ending with Cancel stores
// nothing.
void ShootRecommendedSize(CPellanorDlg* dlg, const std::string& name) {
    WriteProfileInt("", "Default texture size", 2000);
    CRecommendedSizeDialog dialog(dlg, dlg->GetPreview());
    WhenModal([&] {
        EXPECT_FALSE(SaveShot(&dialog, name).empty());
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
}

TEST_F(ProjectDialogs, RecommendedSizeScreenshot) {
    if (!LoadCard()) GTEST_SKIP() << "examples not built";
    ShootRecommendedSize(m_dlg, "recommended_size_dialog");
}

TEST_F(ProjectDialogs, RecommendedSizeScreenshot_Dpi144) {
    if (!LoadCard()) GTEST_SKIP() << "examples not built";
    ShootRecommendedSize(m_dlg, "recommended_size_dialog");
}

// A small picture with a gradient, written as PNG.
std::string WritePicture(const CScratchFolder& folder) {
    CDib image;
    if (!image.Create(320, 200, true)) return {};
    // Each pixel is opaque, with bits 16 to 23 growing with x, bits 8 to 15 with y and the low
    // byte fixed. The divisions round down, so the last pixel (319, 199) has 254 and 253 and is
    // 0xFFFEFD60.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image.GetRow(y)[x] = 0xFF000000u | (x * 255 / 320) << 16 | (y * 255 / 200) << 8 | 0x60;
    const std::string path = folder / "picture.png";
    // A failed write gives an empty string, as a failed Create does; callers check for that before
    // they use the path.
    return image.SavePng(path, 24, 72) ? path : std::string();
}

TEST_F(ProjectDialogs, ImageViewShowsTheFileAndKeepsItsPlace) {
    CScratchFolder folder;
    const std::string picture = WritePicture(folder);
    ASSERT_FALSE(picture.empty());
    wxRect closedAt;
    {
        CImageViewDialog view(m_dlg);
        view.SetImagePath(picture);
        EXPECT_TRUE(view.GetImageArea()->HasImage());
        ASSERT_NE(view.GetStatusBar(), nullptr);
        EXPECT_EQ(view.GetStatusBar()->GetFieldsCount(), 4);
        EXPECT_TRUE(view.GetStatusBar()->GetStatusText(1).Contains("320x200"));
        WhenModal([&] {
            // The events are pumped so that the new size has reached the layout before the
            // rectangles are read.
            view.SetSize(view.GetPosition().x, view.GetPosition().y, 700, 520);
            PumpEvents(30);
            closedAt = view.GetRect();
            // The image fills the window down to the status bar.
            const wxRect area = view.GetImageArea()->GetRect();
            // GetBottom is the last row inside the rectangle, so one more is the first row below
            // it, where the status bar must begin.
            EXPECT_EQ(area.GetBottom() + 1, view.GetStatusBar()->GetPosition().y);
            view.EndModal(wxID_CANCEL);
        });
        view.ShowModal();
    }
    {
        // A path that cannot be loaded still opens, with no image; the size is the one it was closed at.
        CImageViewDialog view(m_dlg);
        view.SetImagePath(folder / "missing.png");
        EXPECT_FALSE(view.GetImageArea()->HasImage());
        WhenModal([&] {
            // Only the size is compared, not the position.
            EXPECT_EQ(view.GetSize(), closedAt.GetSize());
            view.EndModal(wxID_CANCEL);
        });
        view.ShowModal();
    }
}

// Whether a static text of `window` or of its children reads `text`.
bool ShowsText(const wxWindow* window, const wxString& text) {
    // Searches depth first and accepts a label that merely contains the text, so the notice may
    // say more than the words looked for.
    if (auto* label = dynamic_cast<const wxStaticText*>(window); label && label->GetLabel().Contains(text)) return true;
    for (const wxWindow* child : window->GetChildren())
        if (ShowsText(child, text)) return true;
    return false;
}

// Open Last Saved shows the newer of the last saved image and animation; with neither file there it says so.
TEST_F(ProjectDialogs, OpenLastSavedShowsTheImageUnlessTheAnimationIsNewer) {
    CScratchFolder folder;
    const std::string picture = WritePicture(folder);
    ASSERT_FALSE(picture.empty());
    const std::string animation = folder / "movie.gif";
    // What opens when the command runs: the image viewer's path, or "notice" for the message box.
    auto run = [&] {
        // Stays empty if nothing opens, so a failed check tells that apart from a viewer without
        // an image or a different box.
        std::string shown;
        WhenModal([&] {
            wxWindow* top = FindTopWindow(m_dlg);
            if (auto* view = dynamic_cast<CImageViewDialog*>(top)) {
                shown = view->GetImageArea()->HasImage() ? "image" : "no image";
                view->EndModal(wxID_CANCEL);
            } else if (top) {
                shown = ShowsText(top, "Not saved yet!") ? "notice" : "other box";
                ClickButton(top, IDOK);
            }
        });
        // Returns only after the steps above have closed what it opened, so `shown` is set by
        // then.
        Command(res::ID_OPEN_LAST_SAVED);
        PumpEvents(20);
        return shown;
    };
    EXPECT_EQ(run(), "notice") << "nothing saved yet";
    m_dlg->SetLastSaved(false, picture);
    m_dlg->SetLastSaved(true, animation);
    EXPECT_EQ(run(), "image") << "the animation's file is not there";
    {
        // The file only has to exist, as the image is expected to win. The unnamed stream closes
        // at the end of the statement, so no late write can replace the time set next.
        std::ofstream(animation) << "GIF89a";
    }
    fs::last_write_time(animation, fs::last_write_time(picture) - std::chrono::hours(1));
    EXPECT_EQ(run(), "image") << "the image is the newer";
    // The window still has both paths; with the files gone the answer must be the same as when
    // nothing was saved.
    fs::remove(picture);
    fs::remove(animation);
    EXPECT_EQ(run(), "notice") << "both files deleted";
}

// The folder is declared before the view and so outlives it, keeping the picture on disk while it
// is shown.
void ShootImageView(CPellanorDlg* dlg, const std::string& name) {
    CScratchFolder folder;
    const std::string picture = WritePicture(folder);
    ASSERT_FALSE(picture.empty());
    CImageViewDialog view(dlg);
    view.SetImagePath(picture);
    WhenModal([&] {
        EXPECT_FALSE(SaveShot(&view, name).empty());
        view.EndModal(wxID_CANCEL);
    });
    view.ShowModal();
}

TEST_F(ProjectDialogs, ImageViewScreenshot) {
    ShootImageView(m_dlg, "image_view_dialog");
}

TEST_F(ProjectDialogs, ImageViewScreenshot_Dpi144) {
    ShootImageView(m_dlg, "image_view_dialog");
}

}  // namespace


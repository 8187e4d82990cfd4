// The Project page, hidden in the real main window with the card sample: the model list and a model
// change, the sizes and their typed limits, the parameter rows, Fit Sizes, and the recommended side size
// read while the page was never shown; a screenshot of the page shown on its own at 96 and 144 DPI.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "controls/edit_ex.h"
#include "controls/list_ctrl_ex.h"
#include "controls/xgroup_box.h"
#include "engine/model_type.h"
#include "engine/pellanor_view.h"
#include "page_test_fixture.h"
#include "pages/project_page.h"
#include "pages/transformation_page.h"
#include "platform/registry.h"

namespace {

constexpr int kCard = 8, kBox = 0, kRoundedBox = 1, kPrism = 6;

class ProjectPageTest : public PageTest {
protected:
    CProjectPage& Page() { return *m_dlg->GetProjectPage(); }
    long FindItem(std::uint32_t value) {
        CListCtrlEx* list = Page().GetModelsList();
        for (long i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItemValue(i) == value) return i;
        return -1;
    }
    void ClickItem(long item) {
        CListCtrlEx* list = Page().GetModelsList();
        list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Page().OnModelsListClick(false);
        PumpEvents(20);
    }
};

TEST_F(ProjectPageTest, ListFollowsTheObjectAndAModelChangeIsOneUndoStep) {
    CPellanorDlg& dlg = Start();
    CProjectPage& page = Page();
    EXPECT_FALSE(page.IsShown());
    // Collapsed: the card (three variations) has one item without a variation, and it is selected.
    const long card = FindItem((CProjectPage::kNoVariation << 16) | kCard);
    ASSERT_GE(card, 0);
    EXPECT_EQ(page.GetModelsList()->GetSelectedIndex(), card);
    EXPECT_EQ(page.GetCurrentType(), kCard);

    // A model of one variation applies on a click; the scene, the object list and the other pages follow,
    // and the whole change is one undo step.
    const int undoBefore = View().GetUndoIndex();
    const int transformationUpdates = dlg.GetTransformationPage()->GetUpdateCount();
    page.SetModelsListMode(1);
    EXPECT_EQ(GetProfileInt("", "Models list mode", -1), 1);
    const long roundedFirst = FindItem((0u << 16) | kRoundedBox);
    ASSERT_GE(roundedFirst, 0);
    ClickItem(roundedFirst);
    EXPECT_EQ(View().GetScene().GetObjectType(-1), kRoundedBox);
    EXPECT_EQ(View().GetScene().GetObjectVariation(-1), 0);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    EXPECT_GT(dlg.GetTransformationPage()->GetUpdateCount(), transformationUpdates);
    EXPECT_EQ(page.GetModelsList()->GetSelectedIndex(), roundedFirst);
    // The same model again changes nothing.
    ClickItem(roundedFirst);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    // Undo brings the card back, and the page's refresh selects its item again.
    dlg.OnUndoRedo(true);
    PumpEvents(20);
    EXPECT_EQ(View().GetScene().GetObjectType(-1), kCard);
    EXPECT_EQ(page.GetCurrentType(), kCard);
    page.SetModelsListMode(0);

    // The group filter lists only its group's types and is kept.
    page.GetGroupCombo()->SetSelection(1);  // "Cards"
    wxCommandEvent event(wxEVT_CHOICE, page.GetGroupCombo()->GetId());
    event.SetEventObject(page.GetGroupCombo());
    event.SetInt(1);
    page.GetGroupCombo()->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(GetProfileInt("", "Models type", -1), 1);
    for (long i = 0; i < page.GetModelsList()->GetItemCount(); ++i) {
        const int type = static_cast<int>(page.GetModelsList()->GetItemValue(i) & 0xFFFF);
        EXPECT_EQ(FindModelType(type)->m_number, 1) << type;
    }
    // After the start the imported-model menu has only the greyed "empty" entry among its recent files.
    const auto entries = page.ImportedModelMenuEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.back().first, -CProjectPage::kCmdRecentModel);
    EXPECT_EQ(entries.back().second, "(empty)");
}

TEST_F(ProjectPageTest, SizesParametersAndTheirRows) {
    Start();
    CProjectPage& page = Page();
    // The card in percent: width 100, height 63.
    EXPECT_EQ(page.GetSizeField(0)->GetValue(), "100");
    EXPECT_EQ(page.GetSizeField(1)->GetValue(), "63");
    EXPECT_EQ(page.GetBarPosition(page.GetSizeBar(1)), 63);
    EXPECT_EQ(page.GetSizeCombo()->GetStringSelection(), "Card");
    EXPECT_EQ(page.GetSizeCombo()->GetString(page.GetSizeCombo()->GetCount() - 1), "User-defined");

    // Typed sizes: 0 empties the field and keeps the width; 20000 shows the limit; the rest applies after
    // the wait as one undo step with "User-defined".
    Type(page.GetSizeField(0), "0");
    EXPECT_EQ(page.GetSizeField(0)->GetValue(), "");
    Type(page.GetSizeField(2), "20000");
    EXPECT_EQ(page.GetSizeField(2)->GetValue(), "10000");
    Type(page.GetSizeField(1), "50");
    EXPECT_EQ(page.GetBarPosition(page.GetSizeBar(1)), 50);
    const int undoBefore = View().GetUndoIndex();
    ASSERT_TRUE(WaitFor([&] { return !page.IsApplyPending(); }));
    const CModelSize size = View().GetScene().GetObjectSize(-1);
    EXPECT_FLOAT_EQ(size.m_sizeX, 100.0f);
    EXPECT_FLOAT_EQ(size.m_sizeY, 50.0f);
    EXPECT_FLOAT_EQ(size.m_sizeZ, 10000.0f);
    EXPECT_EQ(View().GetObjectSizePreset(-1), -1);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);

    // Parameter rows: none for the card, one for the rounded box, two for the prism; the list gives up the
    // room the rows take.
    const int listHeight0 = page.GetModelsList()->GetSize().y;
    EXPECT_FALSE(page.GetParamLabel(0)->IsShown());
    page.SelectModel(kRoundedBox, 0, false);
    EXPECT_TRUE(page.GetParamLabel(0)->IsShown());
    EXPECT_FALSE(page.GetParamLabel(1)->IsShown());
    EXPECT_EQ(page.GetParamLabel(0)->GetLabel(), "Corner radius");
    const int listHeight1 = page.GetModelsList()->GetSize().y;
    EXPECT_LT(listHeight1, listHeight0);
    page.SelectModel(kPrism, 0, false);
    EXPECT_TRUE(page.GetParamLabel(1)->IsShown());
    EXPECT_FALSE(page.GetParamLabel(2)->IsShown());
    EXPECT_EQ(listHeight1 - page.GetModelsList()->GetSize().y,
              page.GetParamField(1)->GetPosition().y - page.GetParamField(0)->GetPosition().y);
    // Every shown row lies inside the Parameters group.
    const wxRect group = page.GetParamGroup()->GetRect();
    for (int k = 0; k < 2; ++k) EXPECT_LE(page.GetParamField(k)->GetRect().GetBottom(), group.GetBottom()) << k;
    // Moving a parameter bar selects "User-defined" and stores the parameter.
    page.SelectSizePreset(0, 0);
    Scroll(page.GetParamBar(0), wxEVT_SCROLL_LINEDOWN);
    EXPECT_EQ(View().GetObjectSizePreset(-1), -1);
    EXPECT_EQ(page.GetSizeCombo()->GetSelection(), static_cast<int>(page.GetSizeCombo()->GetCount()) - 1);
    page.SelectModel(kCard, 0, false);
    EXPECT_FALSE(page.GetParamLabel(0)->IsShown());
    EXPECT_EQ(page.GetModelsList()->GetSize().y, listHeight0);
}

TEST_F(ProjectPageTest, FitSizesFollowsTheFrontImage) {
    Start();
    CProjectPage& page = Page();
    const CPellanorView& scene = View().GetScene();
    const int slot = scene.GetSideSlotId(0, -1);
    const double w = scene.GetSlotImageWidth(slot, -1), h = scene.GetSlotImageHeight(slot, -1);
    ASSERT_GT(w, 0);
    // The card's pictures count in its texture set of user images.
    CModelType* card = FindModelType(kCard);
    const int set = card->m_currentTextureSet;
    card->SelectTextureSet(0);
    ASSERT_TRUE(card->IsSideCustomizable(CModelType::kCurrentSet, 0, false, scene.GetObjectVariation(-1)));
    const int undoBefore = View().GetUndoIndex();
    ASSERT_TRUE(ClickButton(&page, 1082));
    PumpEvents(20);
    const CModelSize size = scene.GetObjectSize(-1);
    // The larger side becomes 100 %, the other keeps the picture's proportion (cut to two decimals).
    const double longer = std::max(size.m_sizeX, size.m_sizeY);
    EXPECT_NEAR(longer, 100.0, 1e-4);
    EXPECT_NEAR(size.m_sizeX / size.m_sizeY, w / h, 0.01);
    EXPECT_EQ(View().GetObjectSizePreset(-1), -1);
    EXPECT_EQ(View().GetUndoIndex(), undoBefore + 1);
    EXPECT_EQ(page.GetSizeCombo()->GetSelection(), static_cast<int>(page.GetSizeCombo()->GetCount()) - 1);
    card->SelectTextureSet(set);
}

TEST_F(ProjectPageTest, RecommendedSideSizeWithoutThePageEverShown) {
    Start("booklet.lvp");
    CProjectPage& page = Page();
    ASSERT_FALSE(page.IsShown());
    const CPellanorView& scene = View().GetScene();
    const CModelSize size = scene.GetObjectSize(-1);
    const CModelType* type = FindModelType(scene.GetObjectType(-1));
    ASSERT_NE(type, nullptr);
    for (int side = 0; side < 2; ++side) {
        int w = 0, h = 0;
        type->GetRecommendedSideSize(1000, size.m_sizeX, size.m_sizeY, size.m_sizeZ, side, true,
                                     scene.GetObjectVariation(-1), w, h);
        const wxSize got = page.GetRecommendedSideSize(1000, side, 1);
        EXPECT_EQ(got, wxSize(w, h)) << side;
        EXPECT_GT(got.x, 0);
    }
}

void ShowPageShot(CPellanorDlg& dlg, CProjectPage& page) {
    // The page has no tab; for its picture it is shown in a window of its own and then put back.
    page.SelectModel(kRoundedBox, 0, false);
    wxFrame frame(nullptr, wxID_ANY, "Project page");
    frame.SetClientSize(page.GetSize());
    page.Reparent(&frame);
    page.Move(0, 0);
    page.Show();
    frame.Show();
    PumpEvents(200);
    SaveShot(&frame, "project_page");
    page.Hide();
    page.Reparent(&dlg);
    frame.Hide();
}

TEST_F(ProjectPageTest, Screenshot) {
    CPellanorDlg& dlg = Start();
    ShowPageShot(dlg, Page());
}

TEST_F(ProjectPageTest, Screenshot_Dpi144) {
    CPellanorDlg& dlg = Start();
    ShowPageShot(dlg, Page());
}

}  // namespace

#include "controls/font_preview_combo.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dialog.h>

#include "controls/dpi_support.h"
#include "platform/fonts.h"
#include "ui_support/ui_support.h"

namespace {

// Opens the drawing of single items to the test.
class CDrawableFontCombo : public CFontPreviewCombo {
public:
    using CFontPreviewCombo::CFontPreviewCombo;
    using CFontPreviewCombo::OnDrawItem;
    using CFontPreviewCombo::OnMeasureItem;
};

// Whether anything but the background colour was drawn right of column x.
bool InkRightOf(const wxBitmap& bitmap, int x) {
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char r0 = image.GetRed(0, 0), g0 = image.GetGreen(0, 0), b0 = image.GetBlue(0, 0);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int i = x; i < image.GetWidth(); ++i)
            if (image.GetRed(i, y) != r0 || image.GetGreen(i, y) != g0 || image.GetBlue(i, y) != b0) return true;
    return false;
}

}  // namespace

TEST(FontPreviewCombo, ListsTheScalableFamiliesAndKeepsTheSelection) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Fonts");
    auto* combo = new CDrawableFontCombo(dialog, wxID_ANY, wxPoint(10, 10), wxSize(250, -1));
    combo->Fill();
    const std::vector<std::string> families = EnumFontFamilies(true);
    ASSERT_FALSE(families.empty());
    ASSERT_EQ(combo->GetCount(), families.size());
    EXPECT_NE(combo->FindString("DejaVu Sans"), wxNOT_FOUND);
    // A first fill selects no family: the first would claim to be some text's font.
    EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
    EXPECT_GT(combo->GetWidestName(), 0);
    EXPECT_GT(combo->GetWidestSample(), 0);

    const int last = static_cast<int>(combo->GetCount()) - 1;
    combo->SetSelection(last);
    combo->Fill();
    EXPECT_EQ(combo->GetSelection(), last);

    // Taller previews give taller items; the same height asks for no refill.
    const int before = combo->OnMeasureItem(0);
    combo->SetFontHeight(32, true);
    EXPECT_EQ(combo->GetFontHeight(), 32);
    EXPECT_GT(combo->OnMeasureItem(0), before);
    EXPECT_EQ(combo->GetSelection(), last);
    // The list opens wide enough for the widest name and the widest sample side by side.
    EXPECT_GT(combo->DropDownWidth(), combo->GetWidestName() + combo->GetWidestSample() + 2 * ScaleX(combo, 5));
    dialog->Destroy();
    PumpEvents(30);
}

TEST(FontPreviewCombo, SelectionFieldShowsTheNameWithoutTheSample) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Fonts");
    auto* combo = new CDrawableFontCombo(dialog, wxID_ANY, wxPoint(10, 10), wxSize(250, -1));
    combo->Fill();
    const int item = combo->FindString("DejaVu Sans");
    ASSERT_NE(item, wxNOT_FOUND);
    const int sampleLeft = combo->GetWidestName() + 2 * ScaleX(combo, 5);
    const wxRect rect(0, 0, sampleLeft + combo->GetWidestSample() + 10, combo->OnMeasureItem(item));
    for (const bool field : {false, true}) {
        wxBitmap bitmap(rect.GetSize(), 24);
        {
            wxMemoryDC dc(bitmap);
            combo->OnDrawItem(dc, rect, item, field ? wxODCB_PAINTING_CONTROL : 0);
        }
        EXPECT_EQ(InkRightOf(bitmap, sampleLeft), !field) << (field ? "selection field" : "list item");
        EXPECT_TRUE(InkRightOf(bitmap, 0));  // the name is there in both
    }
    dialog->Destroy();
    PumpEvents(30);
}

// The samples are measured when something first needs them (the list, its width, an item's height),
// not when the list is filled; the field's height and the best width come out as if they had been
// measured at once.
TEST(FontPreviewCombo, SamplesMeasuredLaterGiveTheSameSizes) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Fonts");
    auto* combo = new CDrawableFontCombo(dialog, wxID_ANY, wxPoint(10, 10), wxSize(250, -1));
    combo->SetFontHeight(20, true);
    const wxSize fieldBefore = combo->GetMinSize();
    const int heightBefore = combo->GetBestSize().y;
    const int widestSample = combo->GetWidestSample();
    ASSERT_GT(widestSample, 0);
    EXPECT_EQ(combo->GetBestSize().y, heightBefore);
    EXPECT_GE(combo->GetBestSize().x, combo->GetWidestName() + widestSample) << "the best width has the samples";
    combo->SetFontHeight(20, true);
    EXPECT_EQ(combo->GetMinSize(), fieldBefore);
    // A new sample text is measured again when asked for.
    combo->SetSampleText("W");
    EXPECT_LT(combo->GetWidestSample(), widestSample);
    EXPECT_GT(combo->OnMeasureItem(0), 0);
    dialog->Destroy();
    PumpEvents(30);
}

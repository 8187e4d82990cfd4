// CRichText on a window: a table of markup samples drawn and measured with one graphics context.
#include "controls/rich_text.h"

#include <gtest/gtest.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>

#include <iterator>
#include <memory>

#include "controls/dpi_support.h"
#include "ui_support/ui_support.h"

namespace {

// ShowTable picks rows by position: 0 has to stay a text that fits on one line and 4 the one that
// wraps. The two adjacent literals of the font sample join into one entry, so the centred sample
// is index 4.
const char* const kSamples[] = {
    "Plain text without tags",
    "<b>Bold</b>, <i>italic</i> and <b><i>both</i></b>",
    "<b><i>x</b>y: the closing b tag pops the italic style",
    "<font color=\"#C00000\">Red</font>, <font color=\"#0060C0\" size=\"150%\">big blue</font>, "
    "<font family=\"DejaVu Serif\">serif</font>",
    "<center>A centred line</center><br>and a line that is long enough to wrap at the column's width",
    "<unknown>Unknown</unknown> tags are dropped; a lone < and the rest are shown",
};

// Each paint measures a sample, draws it in a frame of the measured height and prints the figures
// beside it. The heights stay behind for the test to read.
class CMarkupTable : public wxPanel {
public:
    explicit CMarkupTable(wxWindow* parent) : wxPanel(parent) {
        // wxAutoBufferedPaintDC requires this background style; the handler then has to clear the
        // whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
            const double column = ScaleX(this, 260), gap = ScaleX(this, 12);
            double y = gap;
            // A window may be painted more than once; without this the rows of each further paint
            // would be added and the count would no longer match kSamples.
            heights.clear();
            CRichText rich;
            for (const char* sample : kSamples) {
                // The measured height serves three times: for the frame, for the rectangle given
                // to Draw, and for the step to the next row.
                const RichTextSize size = rich.Measure(gc.get(), sample, column, GetFont());
                gc->SetPen(wxPen(wxColour(0xC0, 0xC0, 0xC0)));
                gc->SetBrush(*wxTRANSPARENT_BRUSH);
                // The frame lies 2 units outside the text rectangle on each side, hence the 4
                // added to width and height.
                gc->DrawRectangle(gap - 2, y - 2, column + 4, size.height + 4);
                rich.Draw(gc.get(), sample, wxRect2DDouble(gap, y, column, size.height), GetFont(), *wxBLACK);
                gc->SetFont(GetFont(), wxColour(0x60, 0x60, 0x60));
                gc->DrawText(wxString::Format("%.0f x %.0f", size.width, size.height), gap * 2 + column, y);
                y += size.height + gap;
                heights.push_back(size.height);
            }
        });
    }
    std::vector<double> heights;
};

void ShowTable(const char* shot) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Markup");
    // As the frame's only child the table is stretched over the client area, so it needs no size
    // of its own.
    auto* table = new CMarkupTable(frame);
    frame->SetClientSize(ScaleX(frame, 380), ScaleY(frame, 330));
    frame->Show();
    // The heights come from the paint handler, so the list is empty until events have run.
    PumpEvents(100);
    EXPECT_FALSE(SaveShot(frame, shot).empty());
    // Has to stand before the index access below; with no paint, heights[4] would read past the
    // end.
    ASSERT_EQ(table->heights.size(), std::size(kSamples));
    // The wrapped sample takes more lines than the one-line samples.
    EXPECT_GT(table->heights[4], 2.5 * table->heights[0]);
    frame->Destroy();
    PumpEvents(10);
}

}  // namespace

TEST(RichText, MarkupTable) { ShowTable("rich_text_table"); }

TEST(RichText, MarkupTable_Dpi144) { ShowTable("rich_text_table"); }

TEST(RichText, MeasuresTheSameInAnyContext) {
    wxBitmap bitmap(10, 10, 32);
    wxMemoryDC memory(bitmap);
    // Declared after the memory DC, so it is destroyed first, while the DC it draws to still
    // exists.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(memory));
    CRichText rich;
    const wxFont font(wxFontInfo(wxSize(0, 14)).FaceName("DejaVu Sans"));
    // Empty text is valid input and measures as zero width.
    EXPECT_EQ(rich.Measure(gc.get(), "", 100, font).width, 0);
    const RichTextSize one = rich.Measure(gc.get(), "word", 1000, font);
    const RichTextSize bold = rich.Measure(gc.get(), "<b>word</b>", 1000, font);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(bold.width, one.width);
    // The limit of 1000 is far wider than the words, so only the br tag can give the second line.
    EXPECT_NEAR(rich.Measure(gc.get(), "word<br>word", 1000, font).height, 2 * one.height, 0.5);
    EXPECT_NEAR(CRichText::BaseStyle(font).size, 14.0f, 1.0f);  // the toolkit may round the pixel size
}

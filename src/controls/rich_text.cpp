/*
 * Turns a short marked-up UTF-8 text into word-wrapped lines and either reports their extent or
 * paints them. Both paths take a base style from a wxFont, parse the text against it and pass the
 * result to the layout, which asks CGcMeasure for widths and heights on the same graphics context.
 * Because measuring and painting build their fonts the same way, a text laid out at the same width
 * wraps alike in both.
 */
#include "controls/rich_text.h"

#include <wx/colour.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstdlib>

namespace {

wxFont StyleFont(const RichTextStyle& s) {
    // The size is a pixel height, rounded to the nearest whole pixel and never below 1: 12.4 gives
    // 12, 12.5 gives 13 and 0 gives 1.
    wxFontInfo info(wxSize(0, std::max(1, static_cast<int>(s.size + 0.5f))));
    info.FaceName(wxString::FromUTF8(s.family.empty() ? std::string("Arial") : s.family));
    if (s.bold) info.Bold();
    if (s.italic) info.Italic();
    return wxFont(info);
}

wxColour StyleColour(std::uint32_t argb) {
    return wxColour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

// Measures with the context's fonts; one font per style while a layout runs.
class CGcMeasure : public IRichTextMeasure {
public:
    explicit CGcMeasure(wxGraphicsContext* gc) : m_gc(gc) {}
    double TextWidth(const std::string& text, const RichTextStyle& style) override {
        Select(style);
        double w = 0, h = 0;
        m_gc->GetTextExtent(wxString::FromUTF8(text), &w, &h);
        return w;
    }
    double FontHeight(const RichTextStyle& style) override {
        Select(style);
        double w = 0, h = 0, descent = 0, leading = 0;
        // A fixed sample with an ascender and a descender, so that the height depends on the font
        // and not on the text.
        m_gc->GetTextExtent("Ag", &w, &h, &descent, &leading);
        return h;
    }
    void Select(const RichTextStyle& style, std::uint32_t colour = 0xFF000000) {
        m_gc->SetFont(StyleFont(style), StyleColour(colour));
    }

private:
    wxGraphicsContext* m_gc;
};

}  // namespace

RichTextStyle CRichText::BaseStyle(const wxFont& font) {
    RichTextStyle s;
    if (!font.IsOk()) return s;
    s.family = font.GetFaceName().ToStdString(wxConvUTF8);
    if (s.family.empty()) s.family = "Arial";
    int px = font.GetPixelSize().GetHeight();
    // Without a pixel height the point size is converted at 96 DPI: 9 points give 12 pixels, 10
    // points give 13.
    if (px <= 0) px = static_cast<int>(font.GetFractionalPointSize() * 96.0 / 72.0 + 0.5);
    if (px != 0) s.size = static_cast<float>(std::abs(px));
    s.bold = font.GetNumericWeight() > 699;
    s.italic = font.GetStyle() != wxFONTSTYLE_NORMAL;
    return s;
}

RichTextSize CRichText::Measure(wxGraphicsContext* gc, const std::string& text, double width, const wxFont& baseFont) {
    if (text.empty() || !gc) return RichTextSize{};
    const RichTextStyle base = BaseStyle(baseFont);
    CGcMeasure measure(gc);
    const RichTextLayoutResult r = LayoutRichText(ParseRichText(text, base), base, width, 0, 0, -1, measure);
    return RichTextSize{r.width, r.height};
}

void CRichText::Draw(wxGraphicsContext* gc, const std::string& text, const wxRect2DDouble& rect, const wxFont& baseFont,
                     const wxColour& colour) {
    if (text.empty() || !gc) return;
    RichTextStyle base = BaseStyle(baseFont);
    // Packed as 0xAARRGGBB, the order StyleColour unpacks, with alpha fixed at 255.
    base.colour = 0xFF000000u | (static_cast<std::uint32_t>(colour.Red()) << 16) |
                  (static_cast<std::uint32_t>(colour.Green()) << 8) | colour.Blue();
    CGcMeasure measure(gc);
    const RichTextLayoutResult r = LayoutRichText(ParseRichText(text, base), base, rect.m_width, rect.m_x, rect.m_y,
                                                  rect.m_y + rect.m_height, measure);
    for (const RichTextLine& line : r.lines)
        for (const RichTextPiece& p : line.pieces) {
            // The layout has left the font it measured last in the context, so each piece sets its
            // own before it is drawn.
            measure.Select(p.style, p.style.colour);
            gc->DrawText(wxString::FromUTF8(p.text), p.x, p.y);
        }
}

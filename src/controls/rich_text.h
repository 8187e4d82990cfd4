// CRichText: a short text in the mini markup (see controls/logic/rich_text_layout.h) measured and drawn
// word-wrapped with one wxGraphicsContext. The tour's speech bubble uses it.
#pragma once

#include <wx/font.h>
#include <wx/geometry.h>

#include <string>

#include "controls/logic/rich_text_layout.h"

class wxColour;
class wxGraphicsContext;

struct RichTextSize {
    double width = 0;
    double height = 0;
};

class CRichText {
public:
    // The texts are UTF-8; the code page is the one the text came in and is kept for the caller.
    explicit CRichText(int codePage = 65001) : m_codePage(codePage) {}

    // The widest line and the total height of the text laid out at `width`; (0, 0) for an empty text.
    RichTextSize Measure(wxGraphicsContext* gc, const std::string& text, double width, const wxFont& baseFont);
    // Lays the text out at the rectangle's width from its top-left corner and draws every line whose
    // bottom lies within the rectangle, in `colour` where the markup sets none.
    void Draw(wxGraphicsContext* gc, const std::string& text, const wxRect2DDouble& rect, const wxFont& baseFont,
              const wxColour& colour);

    int GetCodePage() const { return m_codePage; }
    // The base style of a font: its face, pixel size, weight and slant.
    static RichTextStyle BaseStyle(const wxFont& font);

private:
    int m_codePage;
};

// CDib::DrawText: the Windows program drew with GDI into the DIB section's memory DC. Here the face
// is chosen and measured through platform/fonts (fontconfig + FreeType, GDI's metrics model) and the
// glyphs are rasterised by FreeType with anti-aliasing, each coverage value blended over the pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <vector>

#include "imaging/dib.h"

namespace {

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the number of continuation bytes, or -1 for a stray
        // continuation or an invalid lead. For E2 82 AC two follow, and the value grows from 2 to
        // 0x82 to 0x20AC.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut short by the end of the string is refused before its missing bytes are
        // read. Only one byte is skipped, so E2 82 at the end gives two U+FFFD.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Owns the FreeType handles so that early returns free them. The face goes first because it
// belongs to the library, and a handle that was never created stays null and is skipped.
struct FtHolder {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FtHolder() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

}  // namespace

// Splits the text into lines, then places each glyph with the advances of the measuring font, not
// FreeType's own. For ordinary x, y is the top of the first line; for right-aligned text it is the
// bottom of the only line. Without a DIB section, a matched font or a loaded face nothing is
// drawn.
void CDib::DrawText(int x, int y, const std::string& text, const LOGFONT& font, std::uint32_t colour) {
    if (!IsValid() || m_memoryKind != kDibSection) return;
    GetMemDC();
    // Pairs with GetMemDC above, so the DC is released on the returns below as well as at the end.
    struct Release {
        CDib* dib;
        ~Release() { dib->ReleaseMemDC(); }
    } release{this};

    const std::unique_ptr<CFontFace> measure = CFontFace::Create(font);
    if (!measure) return;
    TEXTMETRIC tm;
    measure->GetTextMetrics(tm);
    FtHolder ft;
    if (FT_Init_FreeType(&ft.lib) != 0) return;
    if (FT_New_Face(ft.lib, measure->GetMatch().path.c_str(), measure->GetMatch().index, &ft.face) != 0)
        return;
    FT_Select_Charmap(ft.face, FT_ENCODING_UNICODE);
    // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel: an em of 16 pixels
    // is passed as 1024. Bitmap-only faces cannot be scaled, so their first strike is used.
    if (FT_IS_SCALABLE(ft.face))
        FT_Set_Char_Size(ft.face, 0, static_cast<FT_F26Dot6>(std::lround(measure->GetEmPixels() * 64)), 72,
                         72);
    else if (ft.face->num_fixed_sizes > 0)
        FT_Select_Size(ft.face, 0);

    // The text colour is the pixel colour of `colour`; its alpha is ignored.
    const std::uint32_t rgb = colour & 0x00FFFFFFu;
    // An x above 0xFFFFFF is a flag as well as a position: the excess is the right edge.
    const bool rightAligned = x > 0xFFFFFF;
    std::vector<std::u32string> lines(1);
    for (char32_t c : DecodeUtf8(text)) {
        if (c == U'\r') continue;
        if (c == U'\n') {
            if (rightAligned) continue;  // one line only
            lines.emplace_back();
            continue;
        }
        lines.back().push_back(c);
    }

    auto lineWidth = [&](const std::u32string& line) {
        long w = 0;
        for (char32_t c : line) w += measure->GetCharAdvance(c);
        return w;
    };
    auto drawLine = [&](const std::u32string& line, long penX, long baseline) {
        const long startX = penX;
        for (char32_t c : line) {
            // A glyph that fails to load or render leaves a gap, since the pen still moves on by
            // its advance below.
            if (FT_Load_Char(ft.face, c, FT_LOAD_DEFAULT) == 0 &&
                FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_GlyphSlot g = ft.face->glyph;
                const FT_Bitmap& bm = g->bitmap;
                // bitmap_top counts upwards from the baseline while rows count downwards, hence
                // the subtraction. Pixels outside the bitmap are skipped one by one, so text may
                // start off any edge.
                const long gx = penX + g->bitmap_left, gy = baseline - g->bitmap_top;
                for (unsigned row = 0; row < bm.rows; ++row) {
                    const long py = gy + row;
                    if (py < 0 || py >= m_height) continue;
                    const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
                    std::uint32_t* dst = GetRow(static_cast<int>(py));
                    for (unsigned col = 0; col < bm.width; ++col) {
                        const long px = gx + col;
                        if (px < 0 || px >= m_width) continue;
                        // Monochrome strikes pack eight pixels to a byte, leftmost in the high
                        // bit: column 10 is bit 5 of byte 1. The bit becomes 0 or 255 to match
                        // grey coverage.
                        unsigned cover = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                             ? ((src[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                             : src[col];
                        if (cover) dst[px] = BlendPixelOver(dst[px], cover << 24 | rgb);
                    }
                }
            }
            penX += measure->GetCharAdvance(c);
        }
        // Underline and strike-out as GDI puts them: below the baseline, and through the x-height.
        auto bar = [&](long top, long thickness) {
            // The edges passed are the first and last pixels covered, hence the -1 on the right
            // and bottom.
            FillRect(static_cast<int>(startX), static_cast<int>(top), static_cast<int>(penX - 1),
                     static_cast<int>(top + std::max(1L, thickness) - 1), 0xFF000000u | rgb);
        };
        // Converts font units to pixels; a face without units gives 0, and the thickness then
        // falls back to 1.
        const double scale = ft.face->units_per_EM ? measure->GetEmPixels() / ft.face->units_per_EM : 0.0;
        const long thickness = std::max(1L, std::lround(ft.face->underline_thickness * scale));
        // The underline position is in font units with up positive, so a negative one lands below
        // the baseline: -150 of 2048 units at 16 pixels rounds to -1, one row down.
        if (font.lfUnderline && penX > startX)
            bar(baseline - std::lround(ft.face->underline_position * scale), thickness);
        if (font.lfStrikeOut && penX > startX)
            bar(baseline - std::lround(tm.tmAscent * 0.3) - thickness / 2, thickness);
    };

    if (!rightAligned) {
        long baseline = static_cast<long>(y) + tm.tmAscent;
        for (const auto& line : lines) {
            drawLine(line, x, baseline);
            baseline += tm.tmHeight;
        }
    } else {
        const long anchor = static_cast<long>(x) - 0xFFFFFF;
        drawLine(lines[0], anchor - lineWidth(lines[0]), static_cast<long>(y) - tm.tmDescent);
    }
}

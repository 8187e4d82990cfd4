/*
 * Holds an image's pixel memory and works on it in software: allocation, fills, blending, copying,
 * tiling, quarter turns and stretched output onto another image. A successful Create sets buffer,
 * size and stride together, and the operations here check IsValid first and then walk the pixels
 * directly. Partial alpha goes through BlendPixelOver, except in AlphaBlendToDC, which has its own
 * premultiplied arithmetic. Placed operations first cut their rectangle to the image in 64-bit
 * coordinates, and the row loops then run without further checks on the target. Whole-image loops
 * treat the buffer as one run of height times stride pixels, which depends on stride being equal
 * to width.
 */
#include "imaging/dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The first refused pixel count, not the last accepted one: 32768 x 32768 is exactly 2^30 and
// fails. At four bytes a pixel that would be 4 GiB.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 30;

// Set by g_CheckerPattern's own constructor: images constructed during static initialisation before it
// (in other translation units) must not touch the not-yet-constructed global.
bool s_checkerConstructed = false;

// Constructs no CDib itself, so the constructor can call it without recursing. If Create fails the
// tile stays invalid, and the next CDib constructed tries again.
void PaintDefaultChecker(CDib& pattern) {
    if (!pattern.Create(128, 128, false, nullptr)) return;
    pattern.FillChecker(8, 0xFFFFFFFFu, 0xFFF8F8F8u);
}

inline std::uint32_t A(std::uint32_t p) {
    return p >> 24;
}

// Intersection of [l, r) x [t, b) with [0, w) x [0, h); false when empty.
bool ClipToImage(std::int64_t& l, std::int64_t& t, std::int64_t& r, std::int64_t& b, int w, int h) {
    // The arguments are narrowed in place even when the answer is false, so callers must not use
    // them after a failure. They are 64-bit so that a position plus a size near the int limit
    // cannot overflow before it is cut.
    l = std::max<std::int64_t>(l, 0);
    t = std::max<std::int64_t>(t, 0);
    r = std::min<std::int64_t>(r, w);
    b = std::min<std::int64_t>(b, h);
    return l < r && t < b;
}

}  // namespace

// The shared transparency checker tile (see dib.h). Constructed during static initialisation; it builds
// itself in its constructor.
CDib g_CheckerPattern;

// Source-over for straight alpha. Half-transparent white 0x80FFFFFF over opaque black gives sA =
// 128 and oA = 255 + 128 - 128 = 255, each channel is 255 * 128 / 255 = 128, and the result is
// 0xFF808080.
std::uint32_t BlendPixelOver(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t sA = src >> 24;
    // These two exits are more than shortcuts: with sA at least 1 from here on, oA is at least 1
    // too, so the division in channel cannot be by zero.
    if (sA == 255) return src;
    if (sA == 0) return dst;
    const std::uint32_t dA = dst >> 24;
    const std::uint32_t oA = dA + sA - (dA * sA) / 255;
    // The destination's weight is its own alpha times what the source lets through. For a fully
    // transparent destination it is 0 and oA equals sA, so the source comes back unchanged and the
    // hidden destination colour does not bleed in.
    const std::uint32_t dk = dA * (255 - sA);
    auto channel = [&](int shift) {
        const std::uint32_t d = (dst >> shift) & 0xFF;
        const std::uint32_t s = (src >> shift) & 0xFF;
        // The weighted sum is divided by the resulting alpha because the stored colour is not
        // premultiplied. The largest product, 255 * 255 * 254, fits well within 32 bits.
        return ((d * dk) / 255 + s * sA) / oA;
    };
    return (oA << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

std::uint32_t BlendPixelScaled(std::uint32_t dst, std::uint32_t src, int factor) {
    if (factor >= 255) return BlendPixelOver(dst, src);
    if (factor <= 0) return dst;
    const std::uint32_t sA = src >> 24;
    std::uint32_t a = (static_cast<std::uint32_t>(factor) * sA) / 255;
    // Integer division would lose faint pixels: alpha 1 at factor 128 gives 128 / 255 = 0, which
    // is raised to 1. A source alpha of 0 stays 0 and leaves dst as it was.
    if (a == 0 && sA > 0) a = 1;
    return BlendPixelOver(dst, (src & 0x00FFFFFFu) | (a << 24));
}

CDib::CDib() {
    // The flag must be set before the test below, so that the global builds its own tile while it
    // is being constructed.
    if (this == &g_CheckerPattern) s_checkerConstructed = true;
    // Tested on each construction, not just the first, so a tile that was destroyed or could not
    // be allocated is rebuilt by the next CDib constructed.
    if (s_checkerConstructed && !g_CheckerPattern.IsValid()) PaintDefaultChecker(g_CheckerPattern);
}

// The writers' callback runs after the pixels are released, so it must not rely on them; Destroy
// leaves the writer fields alone, so it still finds its state there.
CDib::~CDib() {
    CDib::Destroy();
    if (m_abandonWriters) m_abandonWriters(this);
}

bool CDib::Create(int width, int height, bool ownMemory, std::uint32_t* externalPixels) {
    // With the size unchanged the present buffer is kept: ownMemory and externalPixels are
    // ignored, and the clip rectangle stays as it was. Fill(0) really clears, because Fill stores
    // a colour of alpha 0 instead of blending it.
    if (IsValid() && width == m_width && height == m_height) {
        Fill(0);
        return true;
    }
    // The old image goes before the new size is checked, so a refused size also loses the previous
    // pixels.
    Destroy();
    const int kind = !ownMemory ? kDibSection : (externalPixels ? kExternal : kHeap);
    if (width <= 0 || height <= 0) return false;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    std::uint32_t* pixels = nullptr;
    // The caller's memory is taken as it is: it is neither cleared nor held to the pixel limit,
    // and it must cover width * height pixels for as long as the image uses it.
    if (kind == kExternal) {
        pixels = externalPixels;
    } else {
        // A DIB section of that size cannot be had either.
        if (count >= kMaxPixels) return false;
        // calloc, not malloc: a new image must start as transparent black, as the same-size path
        // above leaves it.
        pixels =
            static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(count), sizeof(std::uint32_t)));
    }
    if (!pixels) {
        Destroy();
        return false;
    }
    m_memoryKind = kind;
    m_pixels = pixels;
    m_hasHeader = true;
    m_width = width;
    m_height = height;
    m_stride = width;
    m_clip = RECT{0, 0, width, height};
    m_memDcOpen = false;
    return true;
}

void CDib::Destroy() {
    ReleaseMemDC();
    if (m_hasHeader) {
        // The memory kind decides who frees the buffer, so it has to be read before it is reset
        // below.
        if (m_memoryKind != kExternal) std::free(m_pixels);
        m_hasHeader = false;
    }
    // The kind falls back to DIB section, so code that needs the old kind must read it before
    // calling Destroy. The clip rectangle, bit depth and alpha flag are not reset.
    m_memoryKind = kDibSection;
    m_width = m_height = m_stride = 0;
    m_pixels = nullptr;
}

bool CDib::CopyTo(CDib* target) const {
    if (!target || !IsValid()) return false;
    if (target == this) return true;
    // A target that already has this size keeps its own buffer and memory kind and is just
    // overwritten. Bit depth and alpha flag are not carried over in either case.
    if (!(target->IsValid() && target->m_width == m_width && target->m_height == m_height)) {
        if (!target->Create(m_width, m_height, m_memoryKind != kDibSection, nullptr)) return false;
    }
    std::memcpy(target->m_pixels, m_pixels, GetImageSize());
    return true;
}

CDib* CDib::GetMemDC() {
    if (!IsValid() || m_memoryKind != kDibSection) return nullptr;
    m_memDcOpen = true;
    // No separate surface exists: the "DC" is the image itself, and the open flag is the only
    // state that changes.
    return this;
}

bool CDib::ReleaseMemDC() {
    if (!m_memDcOpen) return false;
    m_memDcOpen = false;
    return true;
}

// ---- fills ------------------------------------------------------------------------------------------

void CDib::Fill(std::uint32_t colour) {
    if (!IsValid()) return;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    const std::uint32_t a = A(colour);
    // Alpha 0 is stored too, since blending it would change nothing and Fill(0) could not clear an
    // image.
    if (a == 255 || a == 0) {
        std::fill_n(m_pixels, n, colour);
        return;
    }
    // Runs of equal pixels are common (cleared or filled images): blend each distinct value once.
    std::uint32_t lastIn = m_pixels[0], lastOut = BlendPixelOver(lastIn, colour);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = m_pixels[i];
        if (p != lastIn) {
            lastIn = p;
            lastOut = BlendPixelOver(p, colour);
        }
        m_pixels[i] = lastOut;
    }
}

void CDib::FillRect(int left, int top, int right, int bottom, std::uint32_t colour) {
    if (!IsValid()) return;
    // Right and bottom are inclusive, so one is added to make the range half-open: left = right =
    // 5 fills one column. Widening first keeps a right edge of INT_MAX from overflowing.
    std::int64_t l = left, t = top, r = std::int64_t{right} + 1, b = std::int64_t{bottom} + 1;
    if (!ClipToImage(l, t, r, b, m_width, m_height)) return;
    const std::uint32_t a = A(colour);
    for (std::int64_t y = t; y < b; ++y) {
        std::uint32_t* row = GetRow(static_cast<int>(y));
        if (a == 255 || a == 0) {
            std::fill(row + l, row + r, colour);
        } else {
            for (std::int64_t x = l; x < r; ++x) row[x] = BlendPixelOver(row[x], colour);
        }
    }
}

void CDib::FillRectCopy(int left, int top, int right, int bottom, std::uint32_t colour) {
    if (!IsValid()) return;
    std::int64_t l = left, t = top, r = std::int64_t{right} + 1, b = std::int64_t{bottom} + 1;
    if (!ClipToImage(l, t, r, b, m_width, m_height)) return;
    for (std::int64_t y = t; y < b; ++y) {
        std::uint32_t* row = GetRow(static_cast<int>(y));
        // Unlike FillRect, a half-transparent colour replaces the pixels here instead of blending
        // with them.
        std::fill(row + l, row + r, colour);
    }
}

void CDib::FillChecker(int squareSize, std::uint32_t colour1, std::uint32_t colour2) {
    if (!IsValid()) return;
    // The first colour is laid over the whole image by Fill, so a partly transparent one blends
    // with what was there. The second colour's squares are stored outright.
    Fill(colour1);
    if (squareSize <= 0) return;
    for (int k = 0; static_cast<std::int64_t>(k) * squareSize < m_height; ++k) {
        const int y0 = k * squareSize;
        const int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{y0} + squareSize, m_height));
        // Even bands start one square in and odd bands at the edge. With squares of 8, band 0
        // paints x 8..15, 24..31 and so on, and band 1 paints 0..7, 16..23.
        for (std::int64_t x = (k % 2 == 0) ? squareSize : 0; x < m_width; x += 2 * std::int64_t{squareSize}) {
            const std::int64_t x1 = std::min<std::int64_t>(x + squareSize, m_width);
            for (int y = y0; y < y1; ++y) std::fill(GetRow(y) + x, GetRow(y) + x1, colour2);
        }
    }
}

void CDib::SetAlpha(BYTE alpha) {
    if (!IsValid()) return;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
    for (std::size_t i = 0; i < n; ++i) m_pixels[i] = (m_pixels[i] & 0x00FFFFFFu) | a;
}

void CDib::SetPixel(int x, int y, std::uint32_t colour) {
    if (!IsValid()) return;
    if (x < m_clip.left || x >= m_clip.right || y < m_clip.top || y >= m_clip.bottom) return;
    // The clip rectangle is whatever SetClipRect was given and may reach past the image, so the
    // image bounds need their own test.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    std::uint32_t& p = GetRow(y)[x];
    const std::uint32_t a = A(colour);
    if (a == 255)
        p = colour;
    else if (a == 0)
        p &= 0x00FFFFFFu;
    else
        p = BlendPixelOver(p, colour);
}

void CDib::SetPixelCopy(int x, int y, std::uint32_t value) {
    if (!IsValid()) return;
    if (x < m_clip.left || x >= m_clip.right || y < m_clip.top || y >= m_clip.bottom) return;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    GetRow(y)[x] = value;
}

// ---- combining ----------------------------------------------------------------------------------------

void CDib::Composite(const CDib* source) {
    if (!IsValid() || !source || !source->IsValid()) return;
    if (source->m_width != m_width || source->m_height != m_height) return;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    // One index serves both images because their sizes match and neither has row padding.
    for (std::size_t i = 0; i < n; ++i) m_pixels[i] = BlendPixelOver(m_pixels[i], source->m_pixels[i]);
}

void CDib::BlendWith(const CDib* source, int factor) {
    if (!IsValid() || !source || !source->IsValid()) return;
    if (source->m_width != m_width || source->m_height != m_height) return;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    for (std::size_t i = 0; i < n; ++i)
        m_pixels[i] = BlendPixelScaled(m_pixels[i], source->m_pixels[i], factor);
}

bool CDib::BlendWithMask(const CDib* source, const CDib* mask) {
    if (!IsValid() || !source || !source->IsValid() || !mask || !mask->IsValid()) return false;
    if (source->m_width != m_width || source->m_height != m_height || mask->m_width != m_width ||
        mask->m_height != m_height)
        return false;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    for (std::size_t i = 0; i < n; ++i)
        m_pixels[i] =
            BlendPixelScaled(m_pixels[i], source->m_pixels[i], static_cast<int>(mask->m_pixels[i] & 0xFF));
    return true;
}

void CDib::BlendAt(const CDib* source, int x, int y, int factor) {
    if (!IsValid() || !source || !source->IsValid()) return;
    std::int64_t l = x, t = y, r = std::int64_t{x} + source->m_width, b = std::int64_t{y} + source->m_height;
    if (!ClipToImage(l, t, r, b, m_width, m_height)) return;
    for (std::int64_t row = t; row < b; ++row) {
        std::uint32_t* d = GetRow(static_cast<int>(row));
        // Shifting the row pointer back by x lets both rows be indexed by the target column.
        // Clipping keeps col - x inside the source row.
        const std::uint32_t* s = source->GetRow(static_cast<int>(row - y)) - x;
        for (std::int64_t col = l; col < r; ++col) d[col] = BlendPixelScaled(d[col], s[col], factor);
    }
}

void CDib::DrawOver(const CDib* source, int x, int y, const RECT& sourceRect) {
    if (!IsValid() || !source || !source->IsValid()) return;
    // A source rectangle reaching outside the source is clipped to it (keeping its placement).
    std::int64_t sl = sourceRect.left, st = sourceRect.top, sr = sourceRect.right, sb = sourceRect.bottom;
    if (sourceRect.IsEmpty()) {
        sl = st = 0;
        sr = source->m_width;
        sb = source->m_height;
    }
    // The offset is fixed before the source rectangle is clipped, which is what keeps the
    // placement. With a left edge of -4 and x = 10 the offset is 14, so source column 0 lands on
    // target column 14, not on 10.
    std::int64_t ox = std::int64_t{x} - sl, oy = std::int64_t{y} - st;  // target = source + offset
    if (!ClipToImage(sl, st, sr, sb, source->m_width, source->m_height)) return;
    std::int64_t l = sl + ox, t = st + oy, r = sr + ox, b = sb + oy;
    if (!ClipToImage(l, t, r, b, m_width, m_height)) return;
    for (std::int64_t row = t; row < b; ++row) {
        std::uint32_t* d = GetRow(static_cast<int>(row));
        const std::uint32_t* s = source->GetRow(static_cast<int>(row - oy)) - ox;
        for (std::int64_t col = l; col < r; ++col) d[col] = BlendPixelOver(d[col], s[col]);
    }
}

void CDib::CopyFrom(const CDib* source, int x, int y, const RECT& bounds) {
    if (!IsValid() || !source || !source->IsValid()) return;
    std::int64_t bl = bounds.left, bt = bounds.top, br = bounds.right, bb = bounds.bottom;
    if (bounds.IsEmpty()) {
        bl = bt = 0;
        br = m_width;
        bb = m_height;
    }
    if (!ClipToImage(bl, bt, br, bb, m_width, m_height)) return;
    // The overlap of the bounds with the placed source. For x = -8 and bounds starting at 0, l is
    // 0 and the copy begins at source column 8.
    const std::int64_t l = std::max<std::int64_t>(bl, x), t = std::max<std::int64_t>(bt, y);
    const std::int64_t r = std::min<std::int64_t>(br, std::int64_t{x} + source->m_width);
    const std::int64_t b = std::min<std::int64_t>(bb, std::int64_t{y} + source->m_height);
    if (l >= r || t >= b) return;
    for (std::int64_t row = t; row < b; ++row) {
        std::memcpy(GetRow(static_cast<int>(row)) + l, source->GetRow(static_cast<int>(row - y)) + (l - x),
                    static_cast<std::size_t>(r - l) * 4);
    }
}

void CDib::PasteTo(CDib* target, int x, int y) const {
    if (!IsValid() || !target || !target->IsValid()) return;
    std::int64_t l = x, t = y, r = std::int64_t{x} + m_width, b = std::int64_t{y} + m_height;
    if (!ClipToImage(l, t, r, b, target->m_width, target->m_height)) return;
    for (std::int64_t ty = t; ty < b; ++ty) {
        const int sy = static_cast<int>(ty - y);
        std::uint32_t* d = target->GetRow(static_cast<int>(ty));
        for (std::int64_t tx = l; tx < r; ++tx) {
            const int sx = static_cast<int>(tx - x);
            const bool inside =
                sx >= m_clip.left && sx < m_clip.right && sy >= m_clip.top && sy < m_clip.bottom;
            // Pixels outside this image's clip rectangle count as fully transparent. They are not
            // skipped: like source pixels of alpha 0, they clear the target's alpha and leave its
            // colour, where DrawOver would leave the target untouched.
            const std::uint32_t s = inside ? GetRow(sy)[sx] : 0;
            const std::uint32_t a = A(s);
            if (a == 255)
                d[tx] = s;
            else if (a == 0)
                d[tx] &= 0x00FFFFFFu;
            else
                d[tx] = BlendPixelOver(d[tx], s);
        }
    }
}

void CDib::TilePattern(int offsetX, int offsetY, const RECT& rect, const CDib* pattern) {
    if (!IsValid()) return;
    if (!pattern || !pattern->IsValid()) pattern = &g_CheckerPattern;
    // Tested after the fallback to the shared tile, so this also covers the checker being asked to
    // tile itself; reading and writing the same buffer would mix source and result.
    if (!pattern->IsValid() || pattern == this) return;
    const int pw = pattern->m_width, ph = pattern->m_height;
    // Starts tiling left of the rectangle so that the offset leaves no gap. With a tile of 128,
    // offset 10 gives -118 and then 10; offset -10 gives -138, then -10 and 118. CopyFrom cuts off
    // what lies outside.
    const int px = offsetX != 0 ? offsetX % pw - pw : 0;
    const int py = offsetY != 0 ? offsetY % ph - ph : 0;
    RECT r = rect.IsEmpty() ? RECT{0, 0, m_width, m_height} : rect;
    if (m_memoryKind == kDibSection && pattern->m_memoryKind == kDibSection) {
        // The blit path covers the whole image whatever rectangle was given.
        r = RECT{0, 0, m_width, m_height};
        ReleaseMemDC();
    }
    for (std::int64_t x = std::int64_t{r.left} + px; x < r.right; x += pw)
        for (std::int64_t y = std::int64_t{r.top} + py; y < r.bottom; y += ph)
            CopyFrom(pattern, static_cast<int>(x), static_cast<int>(y), r);
}

void CDib::FlattenOnto(std::uint32_t background, BYTE threshold, bool clearBelow) {
    if (!IsValid()) return;
    const std::size_t n = static_cast<std::size_t>(m_height) * m_stride;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = m_pixels[i];
        const std::uint32_t a = A(p);
        // Pixels at or above the threshold are merged with the background, and opaque ones need no
        // work. With threshold 128, alpha 200 is blended while alpha 100 is zeroed or, without
        // clearBelow, kept as it is. Alpha 0 gets here only when the threshold is 0.
        if (a >= threshold) {
            if (a == 255) continue;
            m_pixels[i] = (a == 0) ? background : BlendPixelOver(background, p);
        } else if (clearBelow) {
            m_pixels[i] = 0;
        }
    }
}

// ---- geometry ---------------------------------------------------------------------------------------------

void CDib::MirrorHorizontal() {
    if (!IsValid()) return;
    for (int y = 0; y < m_height; ++y) std::reverse(GetRow(y), GetRow(y) + m_width);
}

void CDib::FlipVertical() {
    if (!IsValid()) return;
    // The two rows meet in the middle; with an odd height the centre row is its own mirror and is
    // not touched.
    for (int y = 0, z = m_height - 1; y < z; ++y, --z)
        std::swap_ranges(GetRow(y), GetRow(y) + m_width, GetRow(z));
}

void CDib::Rotate(int mode) {
    if (!IsValid()) return;
    const int W = m_width, H = m_height;
    // The copy must be taken before Create, which frees or clears the buffer. The half turn reads
    // from it as well.
    std::vector<std::uint32_t> old(m_pixels, m_pixels + static_cast<std::size_t>(W) * H);
    if (mode == 0 || mode == 1) {
        // Width and height change places. A non-square image becomes a DIB section whatever it was
        // before, while a square one keeps its buffer and memory kind. A failure leaves the image
        // empty, with the old pixels lost.
        if (!Create(H, W, false, nullptr)) {
            Destroy();
            return;
        }
        for (int y = 0; y < W; ++y) {
            std::uint32_t* row = GetRow(y);
            for (int x = 0; x < H; ++x) {
                // For an old image 3 wide and 2 high, the new top-left pixel comes from old row 1,
                // column 0 (bottom left) in mode 0, and from row 0, column 2 (top right) in mode
                // 1.
                row[x] = mode == 0 ? old[static_cast<std::size_t>(H - 1 - x) * W + y]
                                   : old[static_cast<std::size_t>(x) * W + (W - 1 - y)];
            }
        }
    } else {
        const std::size_t n = old.size();
        // Reversing the whole pixel sequence reverses both the rows and the order within them,
        // which is a half turn.
        for (std::size_t i = 0; i < n; ++i) m_pixels[i] = old[n - 1 - i];
    }
}

// ---- software GDI output
// ------------------------------------------------------------------------------------

namespace {

// Nearest-pixel stretch of srcRect of src onto dstRect of dst (as StretchBlt/StretchDIBits with
// COLORONCOLOR), clipped to both images. Answers the number of destination rows written.
int StretchCopyNearest(const CDib& src, const RECT& srcRect, CDib& dst, const RECT& dstRect) {
    const std::int64_t sw = srcRect.Width(), sh = srcRect.Height();
    const std::int64_t dw = dstRect.Width(), dh = dstRect.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    std::int64_t l = dstRect.left, t = dstRect.top, r = dstRect.right, b = dstRect.bottom;
    if (!ClipToImage(l, t, r, b, dst.GetWidth(), dst.GetHeight())) return 0;
    int rows = 0;
    for (std::int64_t y = t; y < b; ++y) {
        // Positions are measured from the unclipped destination edge, so clipping does not shift
        // the picture. Stretching 2 rows to 4 reads 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 2.
        const std::int64_t sy = srcRect.top + ((y - dstRect.top) * sh) / dh;
        // Destination rows that map outside the source keep their content and are left out of the
        // returned count.
        if (sy < 0 || sy >= src.GetHeight()) continue;
        const std::uint32_t* s = src.GetRow(static_cast<int>(sy));
        std::uint32_t* d = dst.GetRow(static_cast<int>(y));
        for (std::int64_t x = l; x < r; ++x) {
            const std::int64_t sx = srcRect.left + ((x - dstRect.left) * sw) / dw;
            if (sx >= 0 && sx < src.GetWidth()) d[x] = s[sx];
        }
        ++rows;
    }
    return rows;
}

}  // namespace

int CDib::StretchToDC(CDib* target, const RECT* dstRect, const RECT* srcRect) {
    if (!IsValid() || m_memoryKind != kDibSection || !target || !target->IsValid()) return 0;
    const RECT s = srcRect ? *srcRect : RECT{0, 0, m_width, m_height};
    const RECT d = dstRect ? *dstRect : RECT{0, 0, target->m_width, target->m_height};
    return StretchCopyNearest(*this, s, *target, d);
}

bool CDib::AlphaBlendToDC(CDib* target, const RECT& dstRect, const RECT& srcRect, int constantAlpha) {
    if (!IsValid() || m_memoryKind != kDibSection || !target || !target->IsValid()) return false;
    GetMemDC();
    const RECT s = srcRect.IsEmpty() ? RECT{0, 0, m_width, m_height} : srcRect;
    const std::int64_t sw = s.Width(), sh = s.Height(), dw = dstRect.Width(), dh = dstRect.Height();
    // The answer depends on the rectangle sizes alone: a destination lying wholly off the target
    // still answers true, with nothing drawn.
    bool ok = sw > 0 && sh > 0 && dw > 0 && dh > 0;
    std::int64_t l = dstRect.left, t = dstRect.top, r = dstRect.right, b = dstRect.bottom;
    if (ok && ClipToImage(l, t, r, b, target->m_width, target->m_height)) {
        const std::uint32_t ca = static_cast<std::uint32_t>(std::clamp(constantAlpha, 0, 255));
        // The preview's case, once per paint, is 1:1 without a constant fade: no scaling of the positions,
        // the source scaled by 255/255 is itself, an opaque pixel covers and a clear one leaves the target.
        const bool unscaled = sw == dw && sh == dh;
        for (std::int64_t y = t; y < b; ++y) {
            const std::int64_t sy = s.top + (unscaled ? y - dstRect.top : ((y - dstRect.top) * sh) / dh);
            if (sy < 0 || sy >= m_height) continue;
            std::uint32_t* d = target->GetRow(static_cast<int>(y));
            const std::uint32_t* row = GetRow(static_cast<int>(sy));
            for (std::int64_t x = l; x < r; ++x) {
                const std::int64_t sx = s.left + (unscaled ? x - dstRect.left : ((x - dstRect.left) * sw) / dw);
                if (sx < 0 || sx >= m_width) continue;
                const std::uint32_t sp = row[sx], dp = d[x];
                // The skip asks for the whole pixel to be 0, not just its alpha, because in the
                // sum below a pixel with alpha 0 but non-zero colour still adds that colour to the
                // target.
                if (ca == 255 && (A(sp) == 255 || sp == 0)) {
                    if (sp != 0) d[x] = sp;
                    continue;
                }
                // Premultiplied source over destination, as GDI's AlphaBlend computes it.
                const std::uint32_t sa = (A(sp) * ca + 127) / 255;
                std::uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const std::uint32_t sc = (((sp >> shift) & 0xFF) * ca + 127) / 255;
                    const std::uint32_t dc = (dp >> shift) & 0xFF;
                    // Adding 127 before dividing by 255 rounds to the nearest value. Source byte
                    // 128 with alpha 128 over 255 gives 128 + 127 = 255. The cap matters when a
                    // colour byte exceeds its alpha, as in pixels that are not premultiplied; the
                    // sum would otherwise spill into the next channel.
                    out |= std::min<std::uint32_t>(255, sc + (dc * (255 - sa) + 127) / 255) << shift;
                }
                d[x] = out;
            }
        }
    }
    ReleaseMemDC();
    return ok;
}

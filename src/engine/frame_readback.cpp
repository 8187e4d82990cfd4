// Frame read-back: the edge blur of a rendered frame, content bounds, drawing an image over the frame
// and reading a slot's picture back.
#include <algorithm>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/content_bounds.h"
#include "engine/engine_globals.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "imaging/dib.h"

namespace {

// Whether a pixel of the image counts as content against a background value (0: any alpha counts);
// pixels outside the image do not.
class CContentTest {
public:
    // With background 0 only the alpha byte is compared, so 0x00FF0000 is empty and 0x01000000 is
    // content; with another background all four bytes count. The image is held by reference and
    // must outlive the test.
    CContentTest(const CDib& image, std::uint32_t background)
        : m_image(image),
          m_background(background),
          m_mask(background == 0 ? 0xFF000000u : 0xFFFFFFFFu),
          m_width(image.GetWidth()),
          m_height(image.GetHeight()) {}
    bool operator()(int x, int y) const {
        const std::uint32_t p =
            (x >= 0 && y >= 0 && x < m_width && y < m_height) ? m_image.GetPixel(x, y) : 0u;
        return (p & m_mask) != m_background;
    }

private:
    const CDib& m_image;
    std::uint32_t m_background, m_mask;
    int m_width, m_height;
};

}  // namespace

// Moves the four edges inward until each meets content. A single differing pixel at (3, 4) gives
// top 4, bottom 5, left 3, right 4.
bool FindContentBounds(const CDib& image, RECT& out, std::uint32_t background, const RECT* region) {
    const RECT r = region ? *region : RECT{0, 0, image.GetWidth(), image.GetHeight()};
    const CContentTest differs(image, background);
    auto rowDiffers = [&](int y) {
        for (int x = r.left; x < r.right; ++x)
            if (differs(x, y)) return true;
        return false;
    };
    auto columnDiffers = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (differs(x, y)) return true;
        return false;
    };
    // Rows go first so that the column scans only visit the rows left over. Without content, top
    // reaches r.bottom, the column range is empty and left runs to r.right, which leads to the
    // fallback.
    int top = r.top;
    while (top < r.bottom && !rowDiffers(top)) ++top;
    int bottom = r.bottom;
    while (bottom > top && !rowDiffers(bottom - 1)) --bottom;
    int left = r.left;
    while (left < r.right && !columnDiffers(left, top, bottom)) ++left;
    int right = r.right;
    while (right > left && !columnDiffers(right - 1, top, bottom)) --right;
    if (left < right && top < bottom) {
        out = RECT{left, top, right, bottom};
        return true;
    }
    // The square is not clipped: a region from 0 to 30 has its centre at 15 and gives -10 to 40,
    // so callers must clamp it to their picture.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    out = RECT{cx - 25, cy - 25, cx + 25, cy + 25};
    return false;
}

std::array<RECT, 4> ContentOnEdges(const CDib& image, const RECT& outer, std::uint32_t background, int length,
                                   int shortest) {
    const CContentTest differs(image, background);
    // The piece [first, end) of positions along a line, or an empty one.
    auto piece = [&](int from, int to, auto&& at) {
        int bestStart = 0, bestLength = 0;
        // The loop has no step of its own: a miss advances by one and a run advances p to its end.
        for (int p = from; p < to;) {
            if (!at(p)) {
                ++p;
                continue;
            }
            const int start = p;
            while (p < to && at(p)) ++p;
            // The strict comparison keeps the first of several equally long runs.
            if (p - start > bestLength) bestStart = start, bestLength = p - start;
        }
        // Raising shortest to at least 1 makes a line without any content fail here, even when the
        // caller passes 0.
        if (bestLength < std::max(shortest, 1) || length <= 0) return std::pair{0, 0};
        const int n = std::min(bestLength, length);
        // Centres the piece in the run: a run of 10 pixels from 10 with length 4 gives first = 10
        // + 3 = 13 and the piece 13 to 17, end excluded.
        const int first = bestStart + (bestLength - n) / 2;
        return std::pair{first, first + n};
    };
    std::array<RECT, 4> pieces{};
    // Below three pixels a side has no position left between its two corners.
    if (outer.Width() < 3 || outer.Height() < 3) return pieces;
    const int l = outer.left, t = outer.top, r = outer.right - 1, b = outer.bottom - 1;
    // r and b are the last column and row inside the rectangle, and the end of a range is
    // excluded, so t + 1 to b skips both corner pixels.
    auto [y0, y1] = piece(t + 1, b, [&](int y) { return differs(l, y); });
    if (y1 > y0) pieces[0] = RECT{l, y0, l + 1, y1};
    auto [x0, x1] = piece(l + 1, r, [&](int x) { return differs(x, t); });
    if (x1 > x0) pieces[1] = RECT{x0, t, x1, t + 1};
    std::tie(y0, y1) = piece(t + 1, b, [&](int y) { return differs(r, y); });
    if (y1 > y0) pieces[2] = RECT{r, y0, r + 1, y1};
    std::tie(x0, x1) = piece(l + 1, r, [&](int x) { return differs(x, b); });
    if (x1 > x0) pieces[3] = RECT{x0, b, x1, b + 1};
    return pieces;
}

// Uploads the pixels to a temporary texture and draws it as a quad filling clip space, with the
// viewport placing it on the frame. The scissor box is not changed here, so it still limits what
// is written.
void DrawImageQuad(int left, int top, int right, int bottom, int imageWidth, int imageHeight, int rowLength,
                   GLenum format, GLenum type, const void* pixels) {
    // Also keeps the divisions for u and v below from dividing by zero.
    if (imageWidth <= 0 || imageHeight <= 0 || right <= left || bottom <= top) return;
    GLint oldRowLength = 0;
    // Pixel-store settings are client state that glPushAttrib does not save, so the row length is
    // kept by hand.
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &oldRowLength);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, imageWidth, imageHeight, 0, format, type, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Clip planes left enabled by the scene would cut pieces out of the quad.
    for (int plane = 0; plane < 6; ++plane) glDisable(GL_CLIP_PLANE0 + plane);
    glDepthMask(GL_FALSE);
    glViewport(left, top, right - left, bottom - top);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    // Source times one plus destination times zero: the image replaces colour and alpha alike, so
    // its transparent pixels clear the frame instead of showing it through.
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // One texel per frame pixel, without scaling: a rectangle 100 wide and an image 200 wide give
    // u = 0.5, which shows the left half of the image.
    const float u = static_cast<float>(right - left) / imageWidth;
    const float v = static_cast<float>(bottom - top) / imageHeight;
    glBegin(GL_TRIANGLE_STRIP);
    // The first image row lands at the lowest window y, matching the row order in which ReadRect
    // delivers a frame.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(u, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(0.0f, v);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(u, v);
    glVertex2f(1.0f, 1.0f);
    glEnd();
    // glPushAttrib saves the matrix mode but not the matrices, so both stacks are popped by hand
    // before the attributes return.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glDeleteTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, oldRowLength);
}

// Reads the scissor rectangle, filters the part around its content and draws the result back over
// the same rectangle. An empty needed list means the filter runs over the whole content area.
void CPellanorView::ReadFrame(int radius, const std::vector<RECT>& needed) {
    if (radius <= 0) return;
    const RECT r = GetScissorRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The two pictures are kept from call to call (a render makes this pass once per layer), so their
    // pages are not mapped and zeroed anew each time.
    thread_local CDib image;
    thread_local CDib filtered;
    thread_local std::vector<std::uint32_t> frame;
    if (image.GetWidth() != w || image.GetHeight() != h) {
        image.Destroy();
        filtered.Destroy();
        if (!image.Create(w, h, true) || !filtered.Create(w, h, true)) {
            // Both go when either fails, so a later call cannot take up one picture of the right
            // size without its partner.
            image.Destroy();
            filtered.Destroy();
            return;
        }
    }
    // ReadRect writes w pixels per row without padding, so it can fill the image directly only if
    // the stride is w; otherwise the rows pass through frame and are copied one by one.
    std::uint32_t* pixels = image.GetStride() == w ? image.GetPixels() : nullptr;
    if (!pixels) {
        frame.resize(static_cast<std::size_t>(w) * h);
        pixels = frame.data();
    }
    if (!ReadRect(r, pixels)) return;
    if (pixels != image.GetPixels())
        for (int y = 0; y < h; ++y) std::copy_n(frame.data() + static_cast<std::size_t>(y) * w, w, image.GetRow(y));
    RECT content;
    FindContentBounds(image, content, 0);
    // Leaves room for the blur to spread past the content, cut off at the picture's edge: with
    // radius 3 a left edge of 10 becomes 6 and one of 2 becomes 0.
    content.left = std::max(0, content.left - (radius + 1));
    content.top = std::max(0, content.top - (radius + 1));
    content.right = std::min(w, content.right + radius + 1);
    content.bottom = std::min(h, content.bottom + radius + 1);
    if (content.right <= content.left || content.bottom <= content.top) return;
    // The quad at the end replaces the whole rectangle, so filtered starts as a copy and pixels
    // the filter leaves alone go back as they were.
    filtered.CopyFrom(&image, 0, 0);
    if (needed.empty()) {
        image.StretchFiltered(&filtered, content, content, radius, 3);
    } else {
        // The same filter over the same content, made only where it is looked at.
        std::vector<RECT> windows;
        // The filter works in picture coordinates: with r.left at 100, a needed left edge of 130
        // becomes 30.
        for (const RECT& n : needed)
            windows.push_back(RECT{n.left - r.left, n.top - r.top, n.right - r.left, n.bottom - r.top});
        image.StretchFilteredWithin(&filtered, content, content, radius, 3, windows);
    }
    DrawImageQuad(ToTargetX(r.left), ToTargetY(r.top), ToTargetX(r.right), ToTargetY(r.bottom), w, h,
                  filtered.GetStride(), GL_BGRA, GL_UNSIGNED_BYTE,
                  filtered.GetPixels());
}

void CPellanorView::ReadSlotTexture(RECT& out, int slot, CDib& target, int index) {
    // Set first, so that each early return below reports an empty rectangle.
    out = RECT{0, 0, 0, 0};
    const CTextureSlot* s = GetTextureSlot(slot, index);
    if (!s || s->m_kind == CTextureSlot::kKindNone || s->m_texture == 0) return;
    std::shared_ptr<const CDib> image;
    {
        // The CPU copy is replaced only while no render runs; the lock keeps the read in step with
        // the render passes all the same.
        std::lock_guard lock(g_GLLock);
        // The shared pointer keeps this picture alive after the lock is released, so the copy
        // below runs without holding up the renderer.
        image = s->GetImage();
    }
    if (!image || !image->IsValid()) return;
    if (!target.Create(image->GetWidth(), image->GetHeight(), true)) return;
    target.CopyFrom(image.get(), 0, 0);
    out = RECT{0, 0, image->GetWidth(), image->GetHeight()};
}

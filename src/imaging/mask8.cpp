/*
 * Holds a mask as one heap block of width x height bytes and works on it in place. Create gives it
 * a size, ExtractChannel or another mask's ScaleTo fills it, and Multiply and GetBoundingBox then
 * combine and measure it. The block and both sizes change together, and the operations test them
 * first, so an empty mask is never read. ScaleTo needs a destination that already has its size,
 * since it creates none.
 */
#include "imaging/mask8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/dib_resample.h"

CMask8::CMask8(int width, int height) {
    Create(width, height, true);
}

CMask8::~CMask8() {
    delete[] m_data;
    m_data = nullptr;
    m_width = m_height = 0;
}

// Old contents never survive a change of size. With zero false the bytes are whatever the kept or
// new block holds, so the caller must write them all.
bool CMask8::Create(int width, int height, bool zero) {
    if (width <= 0 || height <= 0) return false;
    if (IsValid() && width == m_width && height == m_height) {
        if (zero) std::memset(m_data, 0, static_cast<std::size_t>(width) * height);
        return true;
    }
    // The old block goes before the new one is requested, so two masks' worth of memory is never
    // held at once.
    delete[] m_data;
    m_data = nullptr;
    m_width = width;
    m_height = height;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    m_data = zero ? new (std::nothrow) BYTE[size]() : new (std::nothrow) BYTE[size];
    if (!m_data) {
        m_width = m_height = 0;
        return false;
    }
    return true;
}

// rowLength counts pixels, not bytes, and the source must cover the whole mask. With rowLength 10
// and 4 bytes per pixel, mask byte (2, 1) comes from source byte 40 + 3 + 8 = 51.
void CMask8::ExtractChannel(const BYTE* pixels, int rowLength, int bytesPerPixel) {
    if (!IsValid() || !pixels) return;
    for (int y = 0; y < m_height; ++y) {
        BYTE* out = m_data + static_cast<std::size_t>(y) * m_width;
        const BYTE* in = pixels + (static_cast<std::size_t>(y) * rowLength) * bytesPerPixel + 3;
        for (int x = 0; x < m_width; ++x) out[x] = in[static_cast<std::size_t>(x) * bytesPerPixel];
    }
}

void CMask8::Multiply(const CMask8* other) {
    if (!IsValid() || !other || !other->IsValid() || other->m_width != m_width || other->m_height != m_height)
        return;
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned d = m_data[i];
        if (d == 0) continue;
        const unsigned e = other->m_data[i];
        // The + 1 keeps full coverage full: 255 * 255 / 256 is 254, plus 1 gives 255. It also
        // keeps two non-zero bytes from giving 0, as 1 and 1 give 1.
        m_data[i] = e == 0 ? 0 : static_cast<BYTE>((e * d) / 256 + 1);
    }
}

RECT CMask8::GetBoundingBox(BYTE value, const RECT* region) const {
    RECT r = region ? *region : RECT{0, 0, m_width, m_height};
    const RECT requested = r;
    // Search only inside the mask, whatever region was asked.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, m_width);
    r.bottom = std::min(r.bottom, m_height);
    // The bounds start inverted, so a search that finds nothing ends in the fallback box below.
    int top = r.bottom, bottom = r.top, left = r.right, right = r.left;
    if (m_data && r.left < r.right && r.top < r.bottom) {
        auto rowDiffers = [&](int y) {
            const BYTE* p = m_data + static_cast<std::size_t>(y) * m_width;
            for (int x = r.left; x < r.right; ++x)
                if (p[x] != value) return true;
            return false;
        };
        auto columnDiffers = [&](int x) {
            for (int y = r.top; y < r.bottom; ++y)
                if (m_data[static_cast<std::size_t>(y) * m_width + x] != value) return true;
            return false;
        };
        for (int y = r.top; y < r.bottom; ++y)
            if (rowDiffers(y)) {
                top = y;
                break;
            }
        // Stopping at top saves a second pass over rows known to match; when no row differed, top
        // is r.bottom and the loop does not run.
        for (int y = r.bottom - 1; y >= top; --y)
            if (rowDiffers(y)) {
                bottom = y + 1;
                break;
            }
        for (int x = r.left; x < r.right; ++x)
            if (columnDiffers(x)) {
                left = x;
                break;
            }
        for (int x = r.right - 1; x >= left; --x)
            if (columnDiffers(x)) {
                right = x + 1;
                break;
            }
    }
    if (left >= right || top >= bottom) {
        // The centre comes from the region as asked, not as clipped, so this box can reach outside
        // the mask: a 20 x 20 mask gives -15 to 35 on both axes.
        const int cx = (requested.left + requested.right) / 2, cy = (requested.top + requested.bottom) / 2;
        return RECT{cx - 25, cy - 25, cx + 25, cy + 25};
    }
    return RECT{left, top, right, bottom};
}

void CMask8::ScaleTo(CMask8* dest, double width, const RECT& sourceRect, const RECT& destRect) const {
    if (!m_data || m_width <= 0 || m_height <= 0 || !dest || !dest->IsValid()) return;
    RECT sr = sourceRect.IsEmpty() ? RECT{0, 0, m_width, m_height} : sourceRect;
    RECT dr = destRect.IsEmpty() ? sr : destRect;
    // Never read or write outside either mask.
    sr = RECT{std::max(sr.left, 0), std::max(sr.top, 0), std::min(sr.right, m_width),
              std::min(sr.bottom, m_height)};
    // Each rectangle is clipped on its own after the defaults are filled in, so the scale follows
    // from the clipped sizes, not the requested ones.
    dr = RECT{std::max(dr.left, 0), std::max(dr.top, 0), std::min(dr.right, dest->m_width),
              std::min(dr.bottom, dest->m_height)};
    if (sr.Width() <= 0 || sr.Height() <= 0 || dr.Width() <= 0 || dr.Height() <= 0) return;
    if (std::fabs(width - 0.5) < 1e-4) width = 0.0;
    // A mask may be scaled onto itself: the first pass reads every source row before the second writes.
    const BYTE* base = m_data;
    // Row pointers already include the left offset, so the scaler handles a part of a mask without
    // knowing its full row length.
    std::vector<const BYTE*> srcRows(static_cast<std::size_t>(sr.Height()));
    for (int y = 0; y < sr.Height(); ++y)
        srcRows[static_cast<std::size_t>(y)] =
            base + static_cast<std::size_t>(sr.top + y) * m_width + sr.left;
    std::vector<BYTE*> dstRows(static_cast<std::size_t>(dr.Height()));
    for (int y = 0; y < dr.Height(); ++y)
        dstRows[static_cast<std::size_t>(y)] =
            dest->m_data + static_cast<std::size_t>(dr.top + y) * dest->m_width + dr.left;
    C2PassScale8 scaler(width);
    scaler.Resample(srcRows.data(), sr.Width(), sr.Height(), dstRows.data(), dr.Width(), dr.Height());
}

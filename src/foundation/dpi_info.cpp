/*
 * Two process-wide atomics, a provider pointer and a forced DPI, feed Update, which copies the
 * resulting DPI into the calling record. Scaling reads only that copy, so a record keeps its old
 * values after either atomic changes until Update runs on it again.
 */
#include "foundation/dpi_info.h"

#include <atomic>
#include <climits>
#include <cstdint>

namespace {

std::atomic<IDpiProvider*> g_DpiProvider{nullptr};
std::atomic<int> g_HeadlessDpi{0};

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t q = product / c;
    // The remainder takes the product's sign, and the quotient may be 0, so the rounding direction
    // comes from the operands: -1 * 48 / 96 gives quotient 0, remainder -48, and rounds to -1.
    const std::int64_t r = product % c;
    // Round half away from zero: compare twice the remainder with the divisor.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<std::int64_t>(c) : c))
        q += ((product < 0) != (c < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN) return -1;
    return static_cast<int>(q);
}

void SetDpiProvider(IDpiProvider* provider) {
    g_DpiProvider.store(provider);
}

void CDpiInfo::SetForcedDpi(int dpi) {
    g_HeadlessDpi.store(dpi > 0 ? dpi : 0);
}

int CDpiInfo::GetForcedDpi() { return g_HeadlessDpi.load(); }

void CDpiInfo::Update() {
    IDpiProvider* provider = g_DpiProvider.load();
    const int forced = g_HeadlessDpi.load();
    if (forced > 0) {
        m_systemDpiX = m_systemDpiY = m_dpiX = m_dpiY = forced;
        m_initialised = true;
        return;
    }
    if (!m_initialised) {
        int x = 96, y = 96;
        if (provider) provider->GetSystemDpi(&x, &y);
        if (x <= 0) x = 96;
        if (y <= 0) y = 96;
        m_systemDpiX = m_dpiX = x;
        m_systemDpiY = m_dpiY = y;
        m_initialised = true;
    }
    // Starting from zero rejects a provider that returns true without filling both values.
    int x = 0, y = 0;
    // A window whose monitor is unknown (or no window at all) keeps the system DPI read above.
    if (provider && provider->GetWindowDpi(m_window, &x, &y) && x > 0 && y > 0) {
        m_dpiX = x;
        m_dpiY = y;
    }
}

std::intptr_t CDpiInfo::SetThreadDpiAwarenessContext(std::intptr_t /*context*/) {
    Update();
    return 0;
}

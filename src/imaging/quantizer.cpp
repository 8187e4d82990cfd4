/*
 * Reduces a picture to a palette and one index per pixel. Colours enter an octree whose leaves
 * keep sums and counts; when the leaves outnumber the limit, deep nodes are folded into single
 * leaves, and each remaining leaf's average becomes a palette entry. ToIndexed uses this tree, or
 * a fixed or supplied palette, then maps pixels to the nearest entry and can spread the error.
 * AddImagePixels must run before FillPalette, and its answer is the number of entries FillPalette
 * writes.
 */
#include "imaging/quantizer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// RGBQUAD stores blue first; this lets the table below be written in red, green, blue order.
constexpr RGBQUAD Q(BYTE r, BYTE g, BYTE b) {
    return RGBQUAD{b, g, r, 0};
}

}  // namespace

const std::array<RGBQUAD, 16> kFixedPalette16 = {
    Q(0, 0, 0),     Q(0, 0, 128),     Q(0, 128, 0),     Q(0, 128, 128),  Q(128, 0, 0), Q(128, 0, 128),
    Q(128, 128, 0), Q(192, 192, 192), Q(128, 128, 128), Q(0, 0, 255),    Q(0, 255, 0), Q(0, 255, 255),
    Q(255, 0, 0),   Q(255, 0, 255),   Q(255, 255, 0),   Q(255, 255, 255)};

// Colour bits of 1 to 8 keep the shifts in AddPixel within a byte; a limit of at least 1 can be
// met by folding up to the root.
CQuantizer::CQuantizer(int maxColors, int colorBits)
    : m_maxColors(std::max(1, maxColors)), m_colorBits(std::clamp(colorBits, 1, 8)) {}

CQuantizer::~CQuantizer() {
    FreeNode(m_root);
}

void CQuantizer::FreeNode(OctreeNode* node) {
    if (!node) return;
    for (OctreeNode*& child : node->children) {
        FreeNode(child);
        child = nullptr;
    }
    delete node;
}

// Taking the pointer by reference lets the first pixel create the root.
void CQuantizer::AddPixel(OctreeNode*& node, BYTE r, BYTE g, BYTE b, int level) {
    // Iterative descent: the tree is at most colour bits + 1 levels deep.
    OctreeNode** slot = &node;
    for (;;) {
        if (!*slot) {
            OctreeNode* created = new OctreeNode();
            if (level == m_colorBits) {
                created->isLeaf = true;
                ++m_leafCount;
            } else {
                // Inner nodes join their level's list, where ReduceTree finds them without
                // searching the tree.
                created->next = m_reducible[level];
                m_reducible[level] = created;
            }
            *slot = created;
        }
        OctreeNode* n = *slot;
        // A leaf may also be a node folded earlier, above the full depth; it then absorbs every
        // later colour of its branch.
        if (n->isLeaf) {
            ++n->pixelCount;
            n->redSum += r;
            n->greenSum += g;
            n->blueSum += b;
            return;
        }
        const int shift = 7 - level;
        const unsigned mask = 0x80u >> level;
        // One bit each of red, green and blue picks the child, highest bits first. For (200, 100,
        // 50), level 0 has bits 1, 0, 0 and gives child 4; level 1 has 1, 1, 0 and gives child 6.
        const int child = static_cast<int>((((r & mask) >> shift) << 2) | (((g & mask) >> shift) << 1) |
                                           ((b & mask) >> shift));
        slot = &n->children[child];
        ++level;
    }
}

// Folds one node of the deepest level that has inner nodes. As no inner node lies deeper, all its
// children are leaves and their sums are complete.
void CQuantizer::ReduceTree() {
    int level = m_colorBits - 1;
    while (level > 0 && !m_reducible[level]) --level;
    OctreeNode* node = m_reducible[level];
    if (!node) return;
    m_reducible[level] = node->next;
    unsigned r = 0, g = 0, b = 0, children = 0;
    for (OctreeNode*& child : node->children) {
        if (!child) continue;
        r += child->redSum;
        g += child->greenSum;
        b += child->blueSum;
        node->pixelCount += child->pixelCount;
        FreeNode(child);
        child = nullptr;
        ++children;
    }
    node->redSum = r;
    node->greenSum = g;
    node->blueSum = b;
    node->isLeaf = true;
    // The children go and the node becomes a leaf: five children lower the count by 4, a single
    // child leaves it unchanged.
    m_leafCount -= children - 1;
}

// Counts only pixels inside the clip rectangle, cut to the image, and skips fully transparent
// ones, which need no palette colour.
unsigned CQuantizer::AddImagePixels(const CDib& image) {
    if (!image.IsValid()) return m_leafCount;
    const RECT& clip = image.GetClipRect();
    const int x0 = std::max(0, static_cast<int>(clip.left)),
              x1 = std::min(image.GetWidth(), static_cast<int>(clip.right));
    const int y0 = std::max(0, static_cast<int>(clip.top)),
              y1 = std::min(image.GetHeight(), static_cast<int>(clip.bottom));
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = image.GetRow(y);
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = row[x];
            if ((p >> 24) == 0) continue;
            // One pixel adds at most one leaf, but folding a node with a single child frees none,
            // so this repeats until the limit holds.
            AddPixel(m_root, static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p), 0);
            while (m_leafCount > static_cast<unsigned>(m_maxColors)) ReduceTree();
        }
    }
    return m_leafCount;
}

// Writes leaves in child order, so the palette needs room for as many entries as there are leaves.
void CQuantizer::CollectLeaves(const OctreeNode* node, RGBQUAD* palette, unsigned& index) const {
    if (!node) return;
    if (node->isLeaf) {
        const unsigned c = std::max(1u, node->pixelCount);
        palette[index++] =
            RGBQUAD{static_cast<BYTE>(node->blueSum / c), static_cast<BYTE>(node->greenSum / c),
                    static_cast<BYTE>(node->redSum / c), 0};
        return;
    }
    for (const OctreeNode* child : node->children) CollectLeaves(child, palette, index);
}

void CQuantizer::FillPalette(RGBQUAD* palette) const {
    unsigned index = 0;
    CollectLeaves(m_root, palette, index);
}

bool CDib::ToIndexed(int colours, BYTE* indices, RGBQUAD* palette, bool computePalette,
                     bool reserveTransparent, bool dither) {
    if (!IsValid() || !indices || !palette) return true;
    int n;
    if (computePalette) {
        // One colour fewer is asked for when entry 0 is to be kept for transparency: 256 colours
        // give at most 255 leaves.
        CQuantizer quantizer(reserveTransparent ? colours - 1 : colours, 8);
        n = static_cast<int>(quantizer.AddImagePixels(*this));
        quantizer.FillPalette(palette);
    } else if (colours == 16) {
        std::copy(kFixedPalette16.begin(), kFixedPalette16.end(), palette);
        n = 16;
    } else {
        n = std::max(0, colours);
    }
    int firstCandidate = 0, endCandidate = n;
    if (reserveTransparent) {
        // Entry 0 moves to the end to free its place, so the palette needs n + 1 entries. With n =
        // 255 the candidates become 1 to 255.
        palette[n] = palette[0];
        palette[0] = RGBQUAD{};
        firstCandidate = 1;
        endCandidate = n + 1;
    }

    const int w = m_width, h = m_height;
    std::vector<std::uint32_t> work;
    const std::uint32_t* src = m_pixels;
    if (dither) {
        // Dithering changes pixels ahead of the scan, so it works on a copy and leaves the image
        // untouched.
        work.assign(m_pixels, m_pixels + static_cast<std::size_t>(w) * h);
        src = work.data();
    }

    // The nearest entry depends only on the colour: a small direct-mapped cache spares the search for
    // repeated colours.
    constexpr std::size_t kCacheSize = 1 << 16;
    // Lookups carry only 24 bits, so this starting key can never match a colour.
    std::vector<std::uint32_t> cacheKey(kCacheSize, 0xFFFFFFFFu);
    std::vector<BYTE> cacheIndex(kCacheSize, 0);
    auto nearest = [&](std::uint32_t rgb) -> int {
        const std::size_t slot = (rgb * 2654435761u) >> 16 & (kCacheSize - 1);
        if (cacheKey[slot] == rgb) return cacheIndex[slot];
        const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
                  b = static_cast<int>(rgb & 0xFF);
        int best = endCandidate > firstCandidate ? firstCandidate : 0;
        // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first candidate is
        // always taken. On equal distances the lower index stays.
        int bestDistance = 200000;
        for (int i = firstCandidate; i < endCandidate; ++i) {
            const int dr = r - palette[i].rgbRed, dg = g - palette[i].rgbGreen, db = b - palette[i].rgbBlue;
            const int d = dr * dr + dg * dg + db * db;
            if (d == 0) {
                best = i;
                break;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        cacheKey[slot] = rgb;
        cacheIndex[slot] = static_cast<BYTE>(best);
        return best;
    };

    // Adds weight sixteenths of the error to each channel, rounded towards zero and clamped to a
    // byte; alpha stays as it was. An error of 10 at weight 7 adds 70 / 16 = 4.
    auto spread = [&](std::uint32_t& p, int er, int eg, int eb, int weight) {
        auto add = [&](int shift, int e) {
            const int v = std::clamp(static_cast<int>((p >> shift) & 0xFF) + e * weight / 16, 0, 255);
            p = (p & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(v) << shift);
        };
        add(16, er);
        add(8, eg);
        add(0, eb);
    };

    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = src + static_cast<std::size_t>(y) * w;
        BYTE* out = indices + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            // Transparent pixels take index 0 and pass on no error. Since spread keeps alpha, this
            // test sees the original value.
            if (reserveTransparent && (p >> 24) == 0) {
                out[x] = 0;
                continue;
            }
            const int index = nearest(p & 0x00FFFFFFu);
            out[x] = static_cast<BYTE>(index);
            // The last row has no row below to write to, so it spreads nothing, not even to the
            // right.
            if (!dither || y == h - 1) continue;
            const int er = static_cast<int>((p >> 16) & 0xFF) - palette[index].rgbRed;
            const int eg = static_cast<int>((p >> 8) & 0xFF) - palette[index].rgbGreen;
            const int eb = static_cast<int>(p & 0xFF) - palette[index].rgbBlue;
            std::uint32_t* cur = work.data() + static_cast<std::size_t>(y) * w;
            std::uint32_t* below = cur + w;
            // An error of 16 adds 7 to the right, 2 below left, 4 below and 1 below right. All
            // four pixels come later in the scan, so each is matched with its error included; the
            // x tests keep the writes inside the row.
            if (x + 1 < w) spread(cur[x + 1], er, eg, eb, 7);
            if (x > 0) spread(below[x - 1], er, eg, eb, 2);
            spread(below[x], er, eg, eb, 4);
            if (x + 1 < w) spread(below[x + 1], er, eg, eb, 1);
        }
    }
    return true;
}

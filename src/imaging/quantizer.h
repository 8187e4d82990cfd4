// CQuantizer: octree colour quantiser that builds an optimal palette of up to 256 colours for
// CDib::ToIndexed (palette BMP and PNG, GIF, animation frames). Also the fixed 16-colour palette.
#pragma once

#include <array>

#include "imaging/dib.h"

// The fixed 16-colour palette used by 4-bit output.
extern const std::array<RGBQUAD, 16> kFixedPalette16;

struct OctreeNode {
    bool isLeaf = false;
    unsigned pixelCount = 0;
    unsigned redSum = 0;
    unsigned greenSum = 0;
    unsigned blueSum = 0;
    OctreeNode* children[8] = {};
    OctreeNode* next = nullptr;  // next node in its level's reducible list
};

class CQuantizer {
public:
    // maxColors at least 1, colorBits at most 8.
    CQuantizer(int maxColors, int colorBits);
    virtual ~CQuantizer();
    CQuantizer(const CQuantizer&) = delete;
    CQuantizer& operator=(const CQuantizer&) = delete;

    // Adds every pixel inside the image's clip rectangle with alpha != 0; answers the leaf count.
    unsigned AddImagePixels(const CDib& image);
    // One entry per leaf, depth first, children 0..7.
    void FillPalette(RGBQUAD* palette) const;
    unsigned GetLeafCount() const { return m_leafCount; }

private:
    void AddPixel(OctreeNode*& node, BYTE r, BYTE g, BYTE b, int level);
    void ReduceTree();
    void CollectLeaves(const OctreeNode* node, RGBQUAD* palette, unsigned& index) const;
    static void FreeNode(OctreeNode* node);

    OctreeNode* m_root = nullptr;
    unsigned m_leafCount = 0;
    OctreeNode* m_reducible[9] = {};
    int m_maxColors;
    int m_colorBits;
};

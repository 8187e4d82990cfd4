// CDib: the one 32-bit image type of the program. Pixels are 0xAARRGGBB (bytes B, G, R, A in memory),
// straight (not premultiplied) alpha, rows top-down, stride == width. Textures, icons, the render
// buffer, every loaded or saved picture and every animation frame is a CDib.
//
// The image is plain memory. What the Windows program did with device contexts (memory DCs, blits,
// StretchDIBits, AlphaBlend, DrawText) is done here in software on CDib targets; the window layer
// converts a CDib to a bitmap of its toolkit in one place.
//
// Where the members are implemented:
//   dib.cpp            life and memory, pixel rules, fills, compositing, geometry, the checker
//                      pattern, the software "DC" operations
//   dib_text.cpp       CDib::DrawText (FreeType through platform/fonts)
//   dib_resample.cpp   StretchFiltered, StretchFilteredWhole, ResampleBlend (see dib_resample.h)
//   quantizer.cpp      ToIndexed (see quantizer.h)
//   image_files.cpp    Load, LoadFromMemory, SaveBmp, SavePng, SaveJpeg, SaveWebP, SaveGif
//   image_animation.cpp BeginApng, AddApngFrame, FinishApng, BeginWebPAnimation, AddWebPFrame,
//                      FinishWebPAnimation
// (image_files.cpp and image_animation.cpp belong to the image file readers and writers; they may be
// split further, as long as every member declared here is defined exactly once.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fonts.h"  // LOGFONT
#include "platform/win_types.h"

// A palette entry as the BMP and PNG writers store it; the reserved byte is always 0.
struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
    friend constexpr bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// Source over destination with the exact integer arithmetic every blending operation shares.
std::uint32_t BlendPixelOver(std::uint32_t dst, std::uint32_t src);
// The source's alpha scaled by factor (0..255) first; a non-zero alpha never scales down to 0.
std::uint32_t BlendPixelScaled(std::uint32_t dst, std::uint32_t src, int factor);
// Exchanges the red and blue bytes and drops the top byte (COLORREF <-> pixel colour).
constexpr std::uint32_t SwapRedBlue(std::uint32_t c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

class CDib {
public:
    // Memory kinds. kDibSection is the program's "DIB section": memory the image owns and that has a
    // drawing surface (GetMemDC, the text and GDI-copy paths). kHeap is owned memory without one;
    // kExternal is the caller's memory, never freed by the image.
    static constexpr int kDibSection = 0;
    static constexpr int kHeap = 1;
    static constexpr int kExternal = 2;

    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // ---- life and memory -------------------------------------------------------------------
    // ownMemory false: a DIB section; true without externalPixels: a heap block; true with
    // externalPixels: the caller's width x height pixels. Re-creating at the same size only clears
    // the pixels to 0 and keeps the memory kind. Heap requests of 2^30 pixels or more, and sizes
    // <= 0, fail; a failed Create leaves the image empty.
    virtual bool Create(int width, int height, bool ownMemory = false,
                        std::uint32_t* externalPixels = nullptr);
    virtual void Destroy();

    bool IsValid() const { return m_pixels != nullptr && m_hasHeader; }
    int GetWidth() const { return IsValid() ? m_width : 0; }
    int GetHeight() const { return IsValid() ? m_height : 0; }
    int GetStride() const { return IsValid() ? m_stride : 0; }
    std::uint32_t* GetPixels() { return m_pixels; }
    const std::uint32_t* GetPixels() const { return m_pixels; }
    // Pixel (x, y) without any check.
    std::uint32_t* GetRow(int y) { return m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride; }
    const std::uint32_t* GetRow(int y) const { return m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride; }
    std::uint32_t GetPixel(int x, int y) const { return GetRow(y)[x]; }
    int GetMemoryKind() const { return m_memoryKind; }
    std::size_t GetImageSize() const {  // bytes of pixel data
        return IsValid() ? static_cast<std::size_t>(m_height) * m_stride * 4 : 0;
    }

    // Clip rectangle (right and bottom exclusive): {-9999,0,0,0} before the first Create, the whole
    // image after each Create. SetPixel, SetPixelCopy, PasteTo (source side), the quantiser, the BMP
    // reader and the JPEG writer honour it.
    const RECT& GetClipRect() const { return m_clip; }
    void SetClipRect(const RECT& r) { m_clip = r; }

    // Bit depth and alpha of the file the image was read from (set by the readers).
    int GetBitDepth() const { return m_bitDepth; }
    void SetBitDepth(int depth) { m_bitDepth = depth; }
    bool HasAlpha() const { return m_alphaFlag != 0; }
    int GetAlphaFlag() const { return m_alphaFlag; }
    void SetAlphaFlag(int flag) { m_alphaFlag = flag; }

    // Copies the pixels into target, re-creating it at this size (with this image's memory kind as
    // ownMemory, so a caller-memory image yields a heap copy) unless it already has this size.
    bool CopyTo(CDib* target) const;

    // Drawing surface ("memory DC"): this image when it is a DIB section, else null. It stays "open"
    // until ReleaseMemDC; ReleaseMemDC answers whether one was open.
    CDib* GetMemDC();
    bool ReleaseMemDC();

    // ---- fills and single pixels --------------------------------------------------------------
    // Alpha 255 or 0: stored; other alpha: blended (BlendPixelOver(pixel, colour)).
    void Fill(std::uint32_t colour);
    // Right and bottom INCLUSIVE here, clipped to the image.
    virtual void FillRect(int left, int top, int right, int bottom, std::uint32_t colour);
    // Inclusive too; always stores.
    void FillRectCopy(int left, int top, int right, int bottom, std::uint32_t colour);
    void FillChecker(int squareSize, std::uint32_t colour1, std::uint32_t colour2);
    void SetAlpha(BYTE alpha);
    // Inside the clip rectangle only. Alpha 255 stores, alpha 0 clears the alpha byte only, else blends.
    void SetPixel(int x, int y, std::uint32_t colour);
    void SetPixelCopy(int x, int y, std::uint32_t value);

    // ---- combining images (nothing when either image is not valid) ---------------------------
    void Composite(const CDib* source);                        // same size only
    void BlendWith(const CDib* source, int factor);            // same size only
    bool BlendWithMask(const CDib* source, const CDib* mask);  // mask's blue byte is the factor
    void BlendAt(const CDib* source, int x, int y, int factor);
    // Source rectangle (empty = whole source) placed at (x, y), composited source-over, clipped.
    void DrawOver(const CDib* source, int x, int y, const RECT& sourceRect = RECT{});
    // Source placed at (x, y), copied without blending, clipped to bounds (empty = whole image).
    void CopyFrom(const CDib* source, int x, int y, const RECT& bounds = RECT{});
    // This image placed on target at (x, y).
    void PasteTo(CDib* target, int x, int y) const;
    // Tiles pattern (null or not valid: g_CheckerPattern) over rect (empty = whole image).
    void TilePattern(int offsetX, int offsetY, const RECT& rect = RECT{}, const CDib* pattern = nullptr);
    void FlattenOnto(std::uint32_t background, BYTE threshold, bool clearBelow);

    // ---- geometry ------------------------------------------------------------------------------
    void MirrorHorizontal();
    void FlipVertical();
    // 0: 90 degrees clockwise, 1: 90 degrees counter-clockwise, other: 180 degrees.
    void Rotate(int mode);

    // ---- software "GDI" output (DIB sections only; others do nothing and answer 0/false) ----------
    // StretchDIBits SRCCOPY: nearest-pixel copy of srcRect (null = whole image) onto dstRect of the
    // target surface (null = the whole target). Answers the number of rows copied.
    int StretchToDC(CDib* target, const RECT* dstRect, const RECT* srcRect);
    // AlphaBlend (AC_SRC_OVER, AC_SRC_ALPHA) onto the target surface; the pixels are taken as they are
    // (premultiplied, as GDI expects). srcRect empty = whole image. The memory DC is released after.
    bool AlphaBlendToDC(CDib* target, const RECT& dstRect, const RECT& srcRect, int constantAlpha);
    // Text in the LOGFONT's face and size. x <= 0xFFFFFF: top-left at (x, y), line breaks honoured.
    // x > 0xFFFFFF: one line ending at x - 0xFFFFFF with its bottom on y. Colour alpha is ignored.
    // UTF-8 text. DIB sections only. Implemented in dib_text.cpp.
    virtual void DrawText(int x, int y, const std::string& text, const LOGFONT& font, std::uint32_t colour);

    // ---- resampling (dib_resample.cpp) --------------------------------------------------------
    // Mode: 1 box, 2 Gaussian, 4 bicubic, 5 Lanczos 3, anything else bilinear (callers pass 3).
    // Width 0.5 means the filter's default; a negative width selects the Gaussian with |width|.
    // A destination that is not valid is created at this image's size and memory kind. Empty
    // rectangles mean the whole image. Mode 0 or width 0 with a DIB-section source is a plain
    // (nearest-pixel) copy. Rectangles are clipped to their images.
    void StretchFiltered(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width, BYTE mode);
    // As StretchFiltered, but only the pixels of destRect inside `windows` (dest coordinates) are made;
    // the rest is left as it is (a plain copy, with no filter, copies the whole rectangle).
    void StretchFilteredWithin(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width,
                               BYTE mode, const std::vector<RECT>& windows);
    void StretchFilteredWhole(CDib* dest, const RECT& destRect, double width, BYTE mode);
    // As StretchFiltered, but the result is composited source-over onto the destination.
    void ResampleBlend(CDib* dest, const RECT& destRect, const RECT& sourceRect, double width, BYTE mode);

    // ---- palette (quantizer.cpp) ------------------------------------------------------------------
    // indices: width x height bytes. palette: output when computed or fixed (16 without
    // computePalette), input otherwise; one entry more than the colours when reserveTransparent.
    bool ToIndexed(int colours, BYTE* indices, RGBQUAD* palette, bool computePalette, bool reserveTransparent,
                   bool dither);

    // ---- image files (image_files.cpp: implemented with the readers and writers) -------------------
    // Loaders answer the bit depth read, 0 on failure; ownMemory is passed to Create.
    int Load(const std::string& path, bool ownMemory = false);
    int LoadFromMemory(const void* data, std::size_t size, bool ownMemory = false);
    // dpi: the resolution the header records (0: none).
    bool SaveBmp(const std::string& path, int bits, bool dither, int dpi = 0);
    // zlib level 7, libpng's choice of filter per row.
    bool SavePng(const std::string& path, int bits, int dpi);
    bool SaveJpeg(const std::string& path, bool colour, int quality, int dpi);
    bool SaveWebP(const std::string& path, int quality);
    bool SaveGif(const std::string& path, bool dither);

    // ---- animations (image_animation.cpp) ----------------------------------------------------------
    // A writer that has begun must set m_abandonWriters to a function that aborts what is open (the
    // destructor calls it; dib.cpp does not link against the writers).
    bool BeginApng(const std::string& path, int width, int height, int frames, int plays, int bits, int dpi);
    bool AddApngFrame(const CDib* frame, int delayMs);
    bool FinishApng(bool writeEnd);
    bool BeginWebPAnimation(int width, int height, int loopCount);
    bool AddWebPFrame(const CDib* frame, int quality, int durationMs);
    bool FinishWebPAnimation(const std::string& path);

    // State of an APNG or animated WebP being written; owned by the animation writers, outlives
    // Destroy and ends at their finishing call or at destruction.
    void* m_apngPng = nullptr;   // png_structp
    void* m_apngInfo = nullptr;  // png_infop
    std::FILE* m_apngFile = nullptr;
    void* m_webpEncoder = nullptr;  // WebPAnimEncoder*
    int m_webpTimestamp = 0;        // running frame time stamp, milliseconds
    void (*m_abandonWriters)(CDib* self) = nullptr;

protected:
    int m_memoryKind = kDibSection;
    bool m_memDcOpen = false;
    std::uint32_t* m_pixels = nullptr;
    bool m_hasHeader = false;  // the bitmap header of the Windows program: set while pixels are held
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    RECT m_clip{-9999, 0, 0, 0};
    int m_bitDepth = 0;
    int m_alphaFlag = 0;
};

// The shared transparency checker tile: 128 x 128, white with 8 x 8 squares of 0xFFF8F8F8, top-left
// square white. Built by the first CDib constructed; the preview may re-create and repaint it.
extern CDib g_CheckerPattern;

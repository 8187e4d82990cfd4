// Image file reading and writing around CDib: the readers (PNG, JPEG with ICC colour management,
// BMP, GIF, TIFF, WebP), the writers (BMP, PNG, JPEG, WebP, GIF), the process-wide CMYK profile, and
// one dispatch pair by file extension or format that the rest of the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/dib.h"

// ---- CMYK colour management ------------------------------------------------------------------------
// The Little CMS profile (cmsHPROFILE) of CMYK data that carries none of its own; null until
// SetCmykProfile succeeds. Set once at start-up, before any image is read, and only read afterwards;
// readers go through CmykProfile(), which opens a profile given by SetCmykProfileSource first.
extern void* g_CmykProfile;

// Replaces g_CmykProfile by the profile in data (copied; the caller keeps its buffer). True when it
// opened; on failure g_CmykProfile is null.
bool SetCmykProfile(const void* data, size_t size);
// Defers the profile: `source` gives its bytes when an image first needs it (at most once), so that
// a process that reads no JPEG or TIFF never decodes it. Replaces the profile set so far.
void SetCmykProfileSource(std::function<std::vector<unsigned char>()> source);
// The CMYK profile (a cmsHPROFILE) or null, after opening a deferred one.
void* CmykProfile();

// ---- readers: each answers the recorded bit depth, 0 on failure, and never shows anything ----------
// PNG stream beginning byteOffset bytes into the file.
int ReadPngFile(CDib& image, const std::string& path, long byteOffset, bool ownMemory);
int ReadPngMemory(CDib& image, const void* data, size_t size, bool ownMemory);

// Decodes a JPEG from memory (data non-null) or from the file at path into packed rows of
// width x height x components bytes (new[], owned by the caller), or null. With icc and iccLength
// given, an embedded profile is collected (a malloc block), and CMYK data is kept as CMYK; a CMYK
// file without a profile then gets iccLength 1 and a null icc, which asks for g_CmykProfile.
uint8_t* DecodeJpeg(const char* path, const void* data, size_t size, int* width, int* height, int* components,
                    bool* adobeMarker, uint8_t** icc, unsigned* iccLength);
// Moves decoded rows into the image through the colour profile (takes ownership of icc, freed with
// free; the rows stay the caller's). Answers 24, or 0.
int ImportDecodedRows(CDib& image, const uint8_t* rows, int width, int height, int components,
                      bool adobeMarker, uint8_t* icc, unsigned iccLength, bool ownMemory);

// BMP from a plain file or from an archive entry ("a.dat|pic.bmp" or "a.dat#pic.bmp").
int ReadBmp(CDib& image, const std::string& path, bool ownMemory);
int ReadBmpMemory(CDib& image, const void* data, size_t size, bool ownMemory);
int ReadTiff(CDib& image, const std::string& path, bool ownMemory);
int ReadTiffMemory(CDib& image, const void* data, size_t size, bool ownMemory);
int ReadWebP(CDib& image, const std::string& path, bool ownMemory);
int ReadWebPMemory(CDib& image, const void* data, size_t size, bool ownMemory);
int ReadGif(CDib& image, const std::string& path, bool ownMemory);
int ReadGifMemory(CDib& image, const void* data, size_t size, bool ownMemory);

// ---- decoding at a reduced size: for pictures larger than their use needs, so that the full-size
// picture never has to fit the memory. Each answers false (with the image destroyed) when it cannot.
// The largest side of a source picture decoded at a reduced size: it is still read whole, so its size
// (and with it the time it takes) is bounded too.
inline constexpr uint32_t kMaxReducedSourceSide = 1u << 17;
// The most pixels an interlaced PNG may have once reduced: its passes keep sums for each of them.
inline constexpr uint64_t kMaxInterlacedPngReducedTexels = uint64_t(1) << 24;
// A PNG reduced by 2^shift while its rows are read, blocks of pixels averaged by their alpha; at most
// kMaxReducedSourceSide pixels a side in the source. An interlaced one gives the same pixels as the
// same picture not interlaced, and is refused beyond kMaxInterlacedPngReducedTexels once reduced.
bool DecodePngReduced(const uint8_t* data, size_t size, int shift, CDib& image);
// A JPEG scaled by 2^shift by the library, CMYK through the CMYK profile. `tooLarge` is set when its
// coefficients need more than the library's work memory (a progressive picture keeps them all).
bool DecodeJpegScaled(const uint8_t* data, size_t size, int shift, CDib& image, bool* tooLarge);
// A still WebP scaled by the library to width x height; an animated one is refused.
bool DecodeWebPScaled(const uint8_t* data, size_t size, int width, int height, CDib& image);

// A complete PNG file of the image in memory (bits and dpi as CDib::SavePng) at zlib level 0..9; the
// animated PNG writer takes each frame's image data from it.
bool EncodePngStream(const CDib& image, int bits, int dpi, int level, std::vector<uint8_t>& out);

// ---- dispatch ----------------------------------------------------------------------------------------
enum class EImageFormat { Unknown, Png, Jpeg, WebP, Gif, Bmp, Tiff };

// The format a file name's extension stands for (".png", ".jpg"/".jpeg"/".jpe", ".webp", ".gif",
// ".bmp", ".tif"/".tiff"), case-insensitive; Unknown otherwise.
EImageFormat ImageFormatFromPath(const std::string& path);

struct CImageSaveOptions {
    int bits = 24;        // PNG 4/8/24/32, BMP 4/8/24/32
    int dpi = 0;          // PNG, JPEG and BMP; 0 = none
    int quality = 90;     // JPEG 0..100; WebP 0..100 (100 = lossless)
    bool colour = true;   // JPEG: false writes greyscale
    bool dither = false;  // BMP palettes and GIF
};

// Why a picture could not be loaded.
enum class EImageLoadFailure {
    kNone,
    kNotFound,          // no such file (or a link to nothing, or an archive without the entry's archive)
    kPermissionDenied,  // the file or a folder on its way cannot be read
    kNotRegularFile,    // a folder, FIFO, socket or device
    kTooLarge,          // larger than any picture the readers accept
    kDamaged,           // a readable file that does not decode whole (empty, cut short, not a picture)
    kNotInArchive,      // an archive entry ("a.dat|pic.png") that the readable archive does not hold
};

// Loads any supported picture (the same as image.Load); answers the bit depth, 0 on failure. On
// failure `why`, when given, says what was wrong with the file.
int LoadImageFile(CDib& image, const std::string& path, bool ownMemory = false,
                  EImageLoadFailure* why = nullptr);
// Why the picture at `path` did not load, judged from the file after a failed load (kDamaged for a
// readable regular file).
EImageLoadFailure ImageLoadFailureOf(const std::string& path);
// Saves in the given format, or by the path's extension when format is Unknown. False for an
// unknown or read-only format (TIFF) and on any failure; a failed save leaves any old file as it was.
bool SaveImageFile(CDib& image, const std::string& path, const CImageSaveOptions& options,
                   EImageFormat format = EImageFormat::Unknown);

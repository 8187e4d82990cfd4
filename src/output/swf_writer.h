// The SWF writer: an uncompressed Flash movie ("FWS", version 3) whose frames are JPEG bitmaps shown
// through rectangles filled with them. CSwfMovie collects complete tags in memory and writes the file
// when it is closed; CSwfJpegBitmap and CSwfShape are the two tags the export defines per frame, and
// CSwfRect, CSwfMatrix and CSwfColorTransform the bit-packed records of the format.
//
// Coordinates are given in pixels and stored in twips (1/20 pixel). Every field is sized from its
// values, so frames of any size the render buffer can hold are stated exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Collects bit fields most significant bit first; Flush pads the last byte with zero bits.
class CSwfBitWriter {
public:
    explicit CSwfBitWriter(std::vector<BYTE>& out) : m_out(out) {}
    ~CSwfBitWriter() { Flush(); }
    void WriteUnsigned(std::uint32_t value, int bits);
    void WriteSigned(std::int32_t value, int bits) { WriteUnsigned(static_cast<std::uint32_t>(value), bits); }
    void Flush();

private:
    std::vector<BYTE>& m_out;
    std::uint32_t m_acc = 0;
    int m_count = 0;
};

// Bits of a signed field that holds every one of the values: 1 + the significant bits of the
// largest magnitude (1 for 0).
int SwfSignedBits(std::initializer_list<std::int64_t> values);

// Pixels to twips, truncated toward zero and limited to what a 31-bit field can hold.
std::int32_t SwfTwips(double pixels);

class CSwfRect {
public:
    CSwfRect() = default;
    CSwfRect(double left, double top, double right, double bottom);
    void Set(double left, double top, double right, double bottom);
    // The RECT record: NBits (5 bits), Xmin, Xmax, Ymin, Ymax.
    void Write(std::vector<BYTE>& out) const;

    std::int32_t m_xMin = 0;  // twips
    std::int32_t m_yMin = 0;
    std::int32_t m_xMax = 0;
    std::int32_t m_yMax = 0;
};

class CSwfMatrix {
public:
    // Scale and rotate-skew as factors (stored 16.16), translation in pixels (stored in twips).
    void Set(double scaleX, double scaleY, double rotateSkew0, double rotateSkew1, double translateX,
             double translateY);
    void Write(std::vector<BYTE>& out) const;

    std::int32_t m_scaleX = 0x10000;
    std::int32_t m_scaleY = 0x10000;
    std::int32_t m_rotateSkew0 = 0;
    std::int32_t m_rotateSkew1 = 0;
    std::int32_t m_translateX = 0;
    std::int32_t m_translateY = 0;
};

class CSwfColorTransform {
public:
    CSwfColorTransform() = default;
    // Multiply terms as factors (stored 8.8), add terms as integers.
    CSwfColorTransform(double mulRed, double mulGreen, double mulBlue, double mulAlpha, int addRed,
                       int addGreen, int addBlue, int addAlpha);
    // A CXFORMWITHALPHA with both multiply and add terms.
    void Write(std::vector<BYTE>& out) const;

    std::int32_t m_mul[4] = {0, 0, 0, 0};
    std::int32_t m_add[4] = {0, 0, 0, 0};
};

// The base of the tags that define characters.
class CSwfTag {
public:
    static constexpr int kShape = 0;
    static constexpr int kBitmap = 2;

    virtual ~CSwfTag() = default;
    // The complete tag (header and body); null from the base.
    virtual const BYTE* GetBytes() { return nullptr; }
    virtual std::size_t GetSize() { return 0; }

    int m_kind = kShape;
    WORD m_id = 0;
    int m_depth = 0;
    CSwfMatrix m_matrix;  // placement; identity unless set
};

// DefineBitsJPEG2 of one JPEG file.
class CSwfJpegBitmap : public CSwfTag {
public:
    // Reads the whole file; a file that cannot be read gives a tag without bytes.
    CSwfJpegBitmap(WORD id, const std::string& jpegPath);
    // The same from JPEG bytes in memory.
    CSwfJpegBitmap(WORD id, const std::vector<BYTE>& jpeg);
    const BYTE* GetBytes() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::size_t GetSize() override { return m_bytes.size(); }

private:
    void Build(const BYTE* jpeg, std::size_t size);
    std::vector<BYTE> m_bytes;
};

// DefineShape3 filled with bitmaps, without line styles.
class CSwfShape : public CSwfTag {
public:
    static constexpr BYTE kFillRepeating = 0x40;
    static constexpr BYTE kFillClipped = 0x41;
    static constexpr BYTE kFillRepeatingHard = 0x42;
    static constexpr BYTE kFillClippedHard = 0x43;

    CSwfShape(WORD id, const CSwfRect& bounds, int depth);

    // A bitmap fill whose matrix maps the bitmap rectangle onto the shape rectangle (pixels). Other
    // fill types are ignored.
    void AddFillStyle(WORD bitmapId, BYTE fillType, const RECT& bitmapRect, const RECT& shapeRect);
    // Selects the styles and, with a point, moves the pen there (pixels).
    void StyleChange(int lineStyle, int fillStyle0, int fillStyle1, const POINT* moveTo);
    // A straight edge by (dx, dy) pixels. Edges too long for one record are split when serialised.
    void LineTo(double dx, double dy);

    const BYTE* GetBytes() override;
    std::size_t GetSize() override;

private:
    struct FillStyle {
        BYTE type;
        WORD bitmapId;
        CSwfMatrix matrix;
    };
    struct Record {
        int kind;  // 0 style change, 1 straight edge
        bool hasMove = false;
        std::int32_t x = 0, y = 0;  // move-to point or edge deltas, twips
        int lineStyle = 0, fill0 = 0, fill1 = 0;
    };
    void Serialise();

    CSwfRect m_bounds;
    std::vector<FillStyle> m_fills;
    std::vector<Record> m_records;
    std::vector<BYTE> m_bytes;
    bool m_dirty = true;
};

// Character ids of frame i (from 0) of an exported movie: the bitmap and the shape that shows it. The
// first 99 frames use 100 + i and i + 1; later frames take ids above all of those, so no two
// characters of a movie ever share an id. Valid for frames 0 to 32766.
WORD SwfFrameBitmapId(int frame);
WORD SwfFrameShapeId(int frame);

class CSwfMovie {
public:
    CSwfMovie() = default;
    ~CSwfMovie();  // closes a file left open without writing it
    CSwfMovie(const CSwfMovie&) = delete;
    CSwfMovie& operator=(const CSwfMovie&) = delete;

    // Creates the file; sets the frame to (0, 0, width, height) pixels and the rate to `rate` frames
    // per second (1 to 255). False when a file is already open or it cannot be created.
    bool Open(const std::string& path, double width, double height, int rate);
    // SetBackgroundColor with red, green, blue bytes.
    void SetBackgroundColor(COLORREF colour);
    void SetBackgroundColor(BYTE red, BYTE green, BYTE blue);
    // Appends the tag; with `place` a shape is also placed at `depth` (bitmaps never are).
    void AddTag(CSwfTag& tag, int depth, bool place);
    // PlaceObject2 with the tag's matrix; with `withCharacter` the tag's id is placed, else the object
    // at the depth is moved.
    void PlaceObject(CSwfTag& tag, int depth, bool withCharacter,
                     const CSwfColorTransform* transform = nullptr);
    void ShowFrame();
    void RemoveObject(int depth);
    // Writes header, tags and End tag and closes the file. False when nothing was open, the movie
    // is too long for the 32-bit file length, or a write failed.
    bool Close();

    int GetFrameCount() const { return m_frameCount; }
    const std::vector<BYTE>& GetTagBytes() const { return m_tags; }

private:
    void AppendHeader(int code, std::size_t length, bool longHeader);
    void AppendWord(WORD value);
    void AppendDword(DWORD value);
    bool WriteFile();

    CSwfRect m_frame{0, 0, 200, 200};
    WORD m_rate = 3072;  // 8.8 fixed point
    int m_frameCount = 0;
    std::vector<BYTE> m_tags;
    std::FILE* m_file = nullptr;
};

// One frame of an exported movie: the JPEG bitmap of frame `frame` (ids above), a width x height
// rectangle filled with it, placed at depth 1, shown, and taken off again for the next frame.
void AddSwfBitmapFrame(CSwfMovie& movie, int frame, int width, int height, CSwfJpegBitmap& bitmap);

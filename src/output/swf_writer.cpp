/*
 * Builds a Flash movie in memory and puts it on disk in one go. Coordinates and factors become
 * clamped fixed-point integers, the record classes pack those into bit fields through
 * CSwfBitWriter, and the tag classes wrap the records in a header that states their length.
 * CSwfMovie appends finished tags to one byte buffer, so the order of calls is the order in the
 * movie: a bitmap comes before the shape that fills itself with it, and a shape before its
 * placement. Close needs a successful Open, because only then is there a file to receive the
 * header, the buffer and the End tag.
 */
#include "output/swf_writer.h"
#include "platform/file_read.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagSetBackgroundColor = 9;
constexpr int kTagDefineBitsJpeg2 = 21;
constexpr int kTagPlaceObject2 = 26;
constexpr int kTagRemoveObject2 = 28;
constexpr int kTagDefineShape3 = 32;

// The widest signed field of the format is 31 bits (a 5-bit count); values are kept inside it.
constexpr std::int64_t kFieldMax = (std::int64_t{1} << 30) - 1;
// A straight edge's bit count is 2 + a 4-bit field: 17 bits at most.
constexpr std::int32_t kEdgeMax = (1 << 16) - 1;

// Limits a value to 30 bits of magnitude, so that with its sign it takes at most 31 bits, the
// largest width a 5-bit count can state.
std::int32_t Clamp31(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, -kFieldMax, kFieldMax));
}

// Scales first and then drops the fraction toward zero: -1.27 pixels at scale 20 is -25.4 and
// becomes -25.
std::int32_t Fixed(double v, double scale) {
    return Clamp31(static_cast<std::int64_t>(std::trunc(v * scale)));
}

// Low byte first; bits above the 16th are dropped.
void PushWord(std::vector<BYTE>& out, unsigned v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void PushDword(std::vector<BYTE>& out, std::uint32_t v) {
    PushWord(out, v & 0xFFFF);
    PushWord(out, v >> 16);
}

// A tag header: short (code and length in one word) or long (length as a separate 32-bit value).
void PushTagHeader(std::vector<BYTE>& out, int code, std::size_t length, bool longHeader) {
    // A 6-bit length of 0x3F announces the long form, so a body of 63 bytes or more cannot use the
    // short one even when the caller asks for it.
    if (longHeader || length >= 0x3F) {
        PushWord(out, static_cast<unsigned>(code << 6) | 0x3F);
        PushDword(out, static_cast<std::uint32_t>(length));
    } else {
        // The code sits above the six length bits: code 9 with 3 bytes gives 0x0243, stored as 43
        // 02.
        PushWord(out, static_cast<unsigned>(code << 6) | static_cast<unsigned>(length));
    }
}

}  // namespace

// Takes only the lowest `bits` bits of the value, which is why WriteSigned can pass a negative
// number's two's complement pattern unchanged. A width of 0 writes nothing, and callers rely on
// that for empty fields.
void CSwfBitWriter::WriteUnsigned(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        m_acc = (m_acc << 1) | ((value >> i) & 1u);
        if (++m_count == 8) {
            m_out.push_back(static_cast<BYTE>(m_acc));
            m_acc = 0;
            m_count = 0;
        }
    }
}

void CSwfBitWriter::Flush() {
    if (m_count) {
        // The pending bits move to the top of the byte: 101 with three bits pending becomes 0xA0.
        // With nothing pending no byte is added, so the destructor may flush again after an
        // explicit call.
        m_out.push_back(static_cast<BYTE>(m_acc << (8 - m_count)));
        m_acc = 0;
        m_count = 0;
    }
}

// One width serves all values of a record, so the largest magnitude decides: {0, 4000} needs 12
// bits for 4000 plus the sign, 13 in all.
int SwfSignedBits(std::initializer_list<std::int64_t> values) {
    std::uint64_t largest = 0;
    for (std::int64_t v : values)
        largest = std::max<std::uint64_t>(largest, static_cast<std::uint64_t>(std::llabs(v)));
    int bits = 0;
    while (largest) {
        ++bits;
        largest >>= 1;
    }
    return bits + 1;
}

std::int32_t SwfTwips(double pixels) {
    return Fixed(pixels, 20.0);
}

// ---- records ----------------------------------------------------------------------------------------

CSwfRect::CSwfRect(double left, double top, double right, double bottom) {
    Set(left, top, right, bottom);
}

void CSwfRect::Set(double left, double top, double right, double bottom) {
    m_xMin = SwfTwips(left);
    m_yMin = SwfTwips(top);
    m_xMax = SwfTwips(right);
    m_yMax = SwfTwips(bottom);
}

void CSwfRect::Write(std::vector<BYTE>& out) const {
    const int bits = SwfSignedBits({m_xMin, m_xMax, m_yMin, m_yMax});
    // The writer's destructor pads the last byte on return, so the next record starts on a byte
    // boundary. For 200 x 200 pixels the fields are 13 bits wide, and 5 + 4 * 13 = 57 bits fill 8
    // bytes.
    CSwfBitWriter w(out);
    w.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    w.WriteSigned(m_xMin, bits);
    w.WriteSigned(m_xMax, bits);
    w.WriteSigned(m_yMin, bits);
    w.WriteSigned(m_yMax, bits);
}

void CSwfMatrix::Set(double scaleX, double scaleY, double rotateSkew0, double rotateSkew1, double translateX,
                     double translateY) {
    m_scaleX = Fixed(scaleX, 65536.0);
    m_scaleY = Fixed(scaleY, 65536.0);
    m_rotateSkew0 = Fixed(rotateSkew0, 65536.0);
    m_rotateSkew1 = Fixed(rotateSkew1, 65536.0);
    m_translateX = SwfTwips(translateX);
    m_translateY = SwfTwips(translateY);
}

void CSwfMatrix::Write(std::vector<BYTE>& out) const {
    CSwfBitWriter w(out);
    // A single bit tells whether the scale pair follows. The default scale 0x10000 is not zero and
    // is therefore written, at 18 bits a value, which makes an identity matrix 48 bits or 6 bytes
    // long.
    if (m_scaleX || m_scaleY) {
        const int bits = SwfSignedBits({m_scaleX, m_scaleY});
        w.WriteUnsigned(1, 1);
        w.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
        w.WriteSigned(m_scaleX, bits);
        w.WriteSigned(m_scaleY, bits);
    } else {
        w.WriteUnsigned(0, 1);
    }
    if (m_rotateSkew0 || m_rotateSkew1) {
        const int bits = SwfSignedBits({m_rotateSkew0, m_rotateSkew1});
        w.WriteUnsigned(1, 1);
        w.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
        w.WriteSigned(m_rotateSkew0, bits);
        w.WriteSigned(m_rotateSkew1, bits);
    } else {
        w.WriteUnsigned(0, 1);
    }
    // Translation has no presence bit. A count of 0 stands for no movement, and the two writes
    // below then add no bits.
    const int bits = (m_translateX || m_translateY) ? SwfSignedBits({m_translateX, m_translateY}) : 0;
    w.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    w.WriteSigned(m_translateX, bits);
    w.WriteSigned(m_translateY, bits);
}

CSwfColorTransform::CSwfColorTransform(double mulRed, double mulGreen, double mulBlue, double mulAlpha,
                                       int addRed, int addGreen, int addBlue, int addAlpha) {
    // The record's 4-bit count allows 15-bit terms.
    auto limit = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -16384, 16383));
    };
    const double mul[4] = {mulRed, mulGreen, mulBlue, mulAlpha};
    const int add[4] = {addRed, addGreen, addBlue, addAlpha};
    for (int i = 0; i < 4; ++i) {
        // 8.8 fixed point, truncated toward zero: a factor of 1.0 is stored as 256 and 0.5 as 128.
        m_mul[i] = limit(static_cast<std::int64_t>(std::trunc(mul[i] * 256.0)));
        m_add[i] = limit(add[i]);
    }
}

void CSwfColorTransform::Write(std::vector<BYTE>& out) const {
    // All eight terms share one width. Factors of 1.0 with nothing added need 10 bits each, so the
    // record takes 2 + 4 + 80 bits, padded to 11 bytes.
    const int bits =
        SwfSignedBits({m_mul[0], m_mul[1], m_mul[2], m_mul[3], m_add[0], m_add[1], m_add[2], m_add[3]});
    CSwfBitWriter w(out);
    w.WriteUnsigned(1, 1);  // HasAddTerms
    w.WriteUnsigned(1, 1);  // HasMultTerms
    w.WriteUnsigned(static_cast<std::uint32_t>(bits), 4);
    for (std::int32_t v : m_mul) w.WriteSigned(v, bits);
    for (std::int32_t v : m_add) w.WriteSigned(v, bits);
}

// ---- tags -------------------------------------------------------------------------------------------

CSwfJpegBitmap::CSwfJpegBitmap(WORD id, const std::string& jpegPath) {
    m_kind = kBitmap;
    m_id = id;
    std::vector<BYTE> jpeg;
    // Leaving before Build keeps m_bytes empty, so GetBytes returns null and CSwfMovie::AddTag
    // appends nothing for this bitmap.
    if (ReadRegularFile(jpegPath, kMaxImageFileBytes, jpeg) != FileReadResult::kOk) return;
    Build(jpeg.data(), jpeg.size());
}

CSwfJpegBitmap::CSwfJpegBitmap(WORD id, const std::vector<BYTE>& jpeg) {
    m_kind = kBitmap;
    m_id = id;
    Build(jpeg.data(), jpeg.size());
}

void CSwfJpegBitmap::Build(const BYTE* jpeg, std::size_t size) {
    m_bytes.clear();
    m_bytes.reserve(size + 14);
    // The stated length covers the id (2), the leading markers (4), the file and the end marker
    // (2). The 6 bytes of the long header are not part of it, hence size + 14 in the reservation.
    PushTagHeader(m_bytes, kTagDefineBitsJpeg2, size + 8, true);
    PushWord(m_bytes, m_id);
    // The format's encoding-table marker pair in front, an end marker after the file.
    const BYTE lead[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    m_bytes.insert(m_bytes.end(), lead, lead + 4);
    if (size) m_bytes.insert(m_bytes.end(), jpeg, jpeg + size);
    m_bytes.push_back(0xFF);
    m_bytes.push_back(0xD9);
}

CSwfShape::CSwfShape(WORD id, const CSwfRect& bounds, int depth) : m_bounds(bounds) {
    m_kind = kShape;
    m_id = id;
    m_depth = depth;
}

void CSwfShape::AddFillStyle(WORD bitmapId, BYTE fillType, const RECT& bitmapRect, const RECT& shapeRect) {
    // An ignored type takes no index: fills are numbered from 1 in the order they are accepted
    // here, and StyleChange refers to them by that number.
    if (fillType < kFillRepeating || fillType > kFillClippedHard) return;
    FillStyle fill{fillType, bitmapId, {}};
    // An empty bitmap rectangle counts as one pixel, which avoids a division by zero in the scale.
    const double bw = bitmapRect.Width() ? bitmapRect.Width() : 1;
    const double bh = bitmapRect.Height() ? bitmapRect.Height() : 1;
    // Bitmap fills are measured in twips of the bitmap's pixels, hence the factor 20.
    fill.matrix.Set(20.0 * (shapeRect.Width() / bw), 20.0 * (shapeRect.Height() / bh), 0, 0, shapeRect.left,
                    shapeRect.top);
    m_fills.push_back(fill);
    m_dirty = true;
}

// Style numbers start at 1, and 0 selects no fill. The move-to point is absolute, while LineTo
// stores offsets from the pen.
void CSwfShape::StyleChange(int lineStyle, int fillStyle0, int fillStyle1, const POINT* moveTo) {
    Record r;
    r.kind = 0;
    r.lineStyle = lineStyle;
    r.fill0 = fillStyle0;
    r.fill1 = fillStyle1;
    if (moveTo) {
        r.hasMove = true;
        r.x = SwfTwips(moveTo->x);
        r.y = SwfTwips(moveTo->y);
    }
    m_records.push_back(r);
    m_dirty = true;
}

void CSwfShape::LineTo(double dx, double dy) {
    Record r;
    r.kind = 1;
    // Each offset is cut to whole twips on its own, so a path of fractional steps can end up to a
    // twip per edge short of the exact sum.
    r.x = SwfTwips(dx);
    r.y = SwfTwips(dy);
    m_records.push_back(r);
    m_dirty = true;
}

const BYTE* CSwfShape::GetBytes() {
    // The bytes are built on the first request after a change. The returned pointer holds only
    // until the shape is changed and serialised again; GetSize called right after it does not
    // rebuild.
    if (m_dirty) Serialise();
    return m_bytes.data();
}

std::size_t CSwfShape::GetSize() {
    if (m_dirty) Serialise();
    return m_bytes.size();
}

// Builds the body first, because the tag header needs its length and the bit-packed parts have no
// fixed size.
void CSwfShape::Serialise() {
    std::vector<BYTE> body;
    PushWord(body, m_id);
    m_bounds.Write(body);

    const std::size_t fills = m_fills.size();
    // 0xFF in the count byte announces a 16-bit count, so 255 fills already need the longer form.
    if (fills >= 255) {
        body.push_back(0xFF);
        PushWord(body, static_cast<unsigned>(std::min<std::size_t>(fills, 0xFFFF)));
    } else {
        body.push_back(static_cast<BYTE>(fills));
    }
    for (const FillStyle& f : m_fills) {
        body.push_back(f.type);
        PushWord(body, f.bitmapId);
        f.matrix.Write(body);
    }
    body.push_back(0);  // no line styles

    // Index 0 means no style, so `count` styles need count + 1 different values: 1 fill takes 1
    // bit, 3 fills take 2 and 4 fills take 3.
    auto indexBits = [](std::size_t count) {
        if (count == 0) return 0;
        int n = 0;
        while ((std::size_t{1} << n) < count + 1) ++n;
        return n;
    };
    const int fillBits = indexBits(fills);
    const int lineBits = 0;
    // Fill width in the high four bits, line width in the low four; a single fill gives 0x10.
    body.push_back(static_cast<BYTE>((fillBits << 4) | lineBits));

    {
        // The inner block ends the writer's life, and so flushes its last byte, before body.size()
        // is read for the tag header.
        CSwfBitWriter w(body);
        for (const Record& r : m_records) {
            if (r.kind == 0) {
                w.WriteUnsigned(0, 1);  // TypeFlag
                w.WriteUnsigned(0, 1);  // StateNewStyles
                // Every style change states both fills and the line style again, whether or not
                // they differ from the previous record.
                w.WriteUnsigned(1, 1);  // StateLineStyle
                w.WriteUnsigned(1, 1);  // StateFillStyle1
                w.WriteUnsigned(1, 1);  // StateFillStyle0
                w.WriteUnsigned(r.hasMove ? 1 : 0, 1);
                if (r.hasMove) {
                    const int bits = SwfSignedBits({r.x, r.y});
                    w.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
                    w.WriteSigned(r.x, bits);
                    w.WriteSigned(r.y, bits);
                }
                w.WriteUnsigned(static_cast<std::uint32_t>(r.fill0), fillBits);
                w.WriteUnsigned(static_cast<std::uint32_t>(r.fill1), fillBits);
                // The width is 0, so the line style a caller passes leaves no bits in the file;
                // the shape has no line styles to select.
                w.WriteUnsigned(static_cast<std::uint32_t>(r.lineStyle), lineBits);
                continue;
            }
            // An edge longer than one record can state is drawn as equal pieces that add up exactly.
            const std::int64_t longest = std::max(std::llabs(r.x), std::llabs(r.y));
            // Rounds up, with at least one piece so that an edge of length zero still gets its
            // record. An edge of 4000 pixels is 80000 twips and becomes 2 pieces of 40000.
            const std::int64_t pieces = std::max<std::int64_t>(1, (longest + kEdgeMax - 1) / kEdgeMax);
            std::int64_t doneX = 0, doneY = 0;
            for (std::int64_t p = 1; p <= pieces; ++p) {
                // Each piece runs to a target computed from the whole edge, not from the previous
                // piece, so rounding cannot add up: 100001 twips split in two give 50000 and
                // 50001. The product is 64-bit and cannot overflow.
                const std::int64_t toX = r.x * p / pieces, toY = r.y * p / pieces;
                const std::int64_t dx = toX - doneX, dy = toY - doneY;
                doneX = toX;
                doneY = toY;
                // The record stores the width less 2, so 2 is the smallest that can be stated.
                // Pieces of at most kEdgeMax need 17 bits, which leaves 15, the most that four
                // bits hold.
                const int bits = std::max(2, SwfSignedBits({dx, dy}));
                w.WriteUnsigned(1, 1);  // TypeFlag
                w.WriteUnsigned(1, 1);  // StraightFlag
                w.WriteUnsigned(static_cast<std::uint32_t>(bits - 2), 4);
                // The general form carries both offsets, even for a horizontal or vertical edge
                // where one of them is 0.
                w.WriteUnsigned(1, 1);  // GeneralLineFlag
                w.WriteSigned(static_cast<std::int32_t>(dx), bits);
                w.WriteSigned(static_cast<std::int32_t>(dy), bits);
            }
        }
        // A zero type flag and five zero state flags. A style change always sets some of those
        // flags, so the two cannot be confused.
        w.WriteUnsigned(0, 6);  // end record
    }

    m_bytes.clear();
    PushTagHeader(m_bytes, kTagDefineShape3, body.size(), true);
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
    m_dirty = false;
}

// From frame 99 on, bitmaps take the odd ids and shapes the even ones, starting at 199 and 200.
// Frame 32766 gets 65533 and 65534; one frame more would wrap the shape's id to 0 in 16 bits.
WORD SwfFrameBitmapId(int frame) {
    if (frame < 99) return static_cast<WORD>(100 + frame);
    return static_cast<WORD>(2 * frame + 1);  // 199, 201, ...: above the ids of the first 99 frames
}

WORD SwfFrameShapeId(int frame) {
    if (frame < 99) return static_cast<WORD>(frame + 1);
    return static_cast<WORD>(2 * frame + 2);  // 200, 202, ...
}

// ---- movie ------------------------------------------------------------------------------------------

CSwfMovie::~CSwfMovie() {
    if (m_file) std::fclose(m_file);
}

bool CSwfMovie::Open(const std::string& path, double width, double height, int rate) {
    if (m_file) return false;
    // An existing file is emptied here already, although its new content is written only by Close.
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    m_frame.Set(0, 0, width, height);
    // The rate's integer part is one byte; faster rates are stated as the fastest it can hold.
    m_rate = static_cast<WORD>(std::clamp(rate, 0, 255) << 8);
    return true;
}

void CSwfMovie::AppendHeader(int code, std::size_t length, bool longHeader) {
    PushTagHeader(m_tags, code, length, longHeader);
}

void CSwfMovie::AppendWord(WORD value) {
    PushWord(m_tags, value);
}

void CSwfMovie::AppendDword(DWORD value) {
    PushDword(m_tags, value);
}

void CSwfMovie::SetBackgroundColor(BYTE red, BYTE green, BYTE blue) {
    AppendHeader(kTagSetBackgroundColor, 3, false);
    m_tags.push_back(red);
    m_tags.push_back(green);
    m_tags.push_back(blue);
}

void CSwfMovie::SetBackgroundColor(COLORREF colour) {
    SetBackgroundColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

void CSwfMovie::AddTag(CSwfTag& tag, int depth, bool place) {
    // GetBytes comes first because it may serialise the shape; the size then belongs to the same
    // bytes.
    const BYTE* bytes = tag.GetBytes();
    const std::size_t size = tag.GetSize();
    if (bytes && size) m_tags.insert(m_tags.end(), bytes, bytes + size);
    // The placement follows the definition in the buffer, since a player must know a character
    // before it can place it.
    if (place && tag.m_kind != CSwfTag::kBitmap) PlaceObject(tag, depth, true, nullptr);
}

void CSwfMovie::PlaceObject(CSwfTag& tag, int depth, bool withCharacter,
                            const CSwfColorTransform* transform) {
    std::vector<BYTE> body;
    BYTE flags = 0x04;  // HasMatrix
    // 0x02 says that a character id follows, 0x01 that the object already at this depth is
    // changed. The fields below must keep their order: flags, depth, id, matrix, colour transform.
    flags |= withCharacter ? 0x02 : 0x01;
    if (transform) flags |= 0x08;
    body.push_back(flags);
    PushWord(body, static_cast<unsigned>(depth) & 0xFFFF);
    if (withCharacter) PushWord(body, tag.m_id);
    tag.m_matrix.Write(body);
    if (transform) transform->Write(body);
    AppendHeader(kTagPlaceObject2, body.size(), true);
    m_tags.insert(m_tags.end(), body.begin(), body.end());
}

void CSwfMovie::ShowFrame() {
    AppendHeader(kTagShowFrame, 0, false);
    // The header counts frames in 16 bits.
    if (m_frameCount < 0xFFFF) ++m_frameCount;
}

void CSwfMovie::RemoveObject(int depth) {
    // Only the depth is named, not the character, so whatever occupies that depth goes.
    AppendHeader(kTagRemoveObject2, 2, true);
    AppendWord(static_cast<WORD>(depth & 0xFFFF));
}

bool CSwfMovie::WriteFile() {
    // The last four bytes hold the place of the file length, which is known only once the frame
    // rectangle has been packed.
    std::vector<BYTE> head = {'F', 'W', 'S', 3, 0, 0, 0, 0};
    m_frame.Write(head);
    PushWord(head, m_rate);
    PushWord(head, static_cast<unsigned>(m_frameCount));
    // The 2 counts the End tag that Close writes after this function returns.
    const std::uint64_t length = head.size() + m_tags.size() + 2;
    if (length > 0xFFFFFFFFull) return false;  // the header cannot state the length
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<BYTE>(length >> (8 * i));
    return std::fwrite(head.data(), 1, head.size(), m_file) == head.size() &&
           (m_tags.empty() || std::fwrite(m_tags.data(), 1, m_tags.size(), m_file) == m_tags.size());
}

bool CSwfMovie::Close() {
    if (!m_file) return false;
    // From here the first failure skips all later writes through `ok`.
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && WriteFile();
    ok = ok && std::fseek(m_file, 0, SEEK_END) == 0;
    const BYTE end[2] = {kTagEnd, 0};
    ok = ok && std::fwrite(end, 1, 2, m_file) == 2;
    // fclose stands on the left of the && so that the file is closed even after a failed write.
    // Its own result counts too, because buffered data may reach the disk only now.
    ok = (std::fclose(m_file) == 0) && ok;
    // Keeps the destructor from closing the file twice, and makes a second Close return false.
    m_file = nullptr;
    return ok;
}

// The bitmap must carry the id SwfFrameBitmapId(frame), because the shape's fill refers to it by
// that number and nothing here compares the two.
void AddSwfBitmapFrame(CSwfMovie& movie, int frame, int width, int height, CSwfJpegBitmap& bitmap) {
    const int w = width, h = height;
    movie.AddTag(bitmap, -1, false);
    CSwfShape shape(SwfFrameShapeId(frame), CSwfRect(0, 0, w - 1, h - 1), 1);
    // The bitmap is scaled onto a rectangle one pixel smaller each way: at a width of 200 the
    // factor is 20 * 199 / 200 = 19.9.
    shape.AddFillStyle(SwfFrameBitmapId(frame), CSwfShape::kFillRepeating, RECT{0, 0, w, h}, RECT{0, 0, w - 1, h - 1});
    const POINT origin{0, 0};
    // Selects the fill just added as fill 1 on one side and none on the other, and starts at the
    // origin. The four edges go right, down, left and up, and their offsets sum to zero, which
    // closes the outline.
    shape.StyleChange(1, 1, 0, &origin);
    shape.LineTo(w - 1, 0);
    shape.LineTo(0, h - 1);
    shape.LineTo(1 - w, 0);
    shape.LineTo(0, 1 - h);
    movie.AddTag(shape, 1, true);
    movie.ShowFrame();
    // Written after ShowFrame, so it takes effect in the next frame and frees depth 1 before that
    // frame's shape is placed there.
    movie.RemoveObject(1);
}

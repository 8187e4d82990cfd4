#pragma once
// CSvgDocument holds one parsed SVG picture so that it can be rendered many times at any size:
// one shared path storage with every outline, and one attribute record (SvgAttributes) per element
// saying how and with what the outline is painted. The reader fills it; the renderer reads it.
//
// Who implements what (all members of one class, spread over files of the svg layer):
//   svg_document.cpp    construction, records, attribute stack, setters, length conversion, use
//   svg_path_data.cpp   path operations (MoveTo ... AddEllipse, ReadPathData) and the tokenizer
//   svg_gradient.cpp    gradients, stops and colour ramps
//   svg_definitions.cpp record stores of filters, masks, clip paths and text records
//                       (BeginFilter, SetFilterRegion, AddFilterPrimitive, EndFilter, SetMaskRegion,
//                       SetClipPathRecord, SetTextRecord, SetTextPathRecord, AppendText)
//   text layout and image files (renderer side, not in the files above):
//                       CSvgDocument::TextEnd, CSvgDocument::SetImage, CSvgFontEngine

#include <agg_color_rgba.h>
#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_trans_affine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/svg/svg_exception.h"

class CDib;
class CSvgFontEngine;  // defined by the text layout; created by it on first need
class CSvgPathTokenizer;

// Record kinds. Gradients, filters, images and text are Shape records with their own marks.
struct SvgKind {
    enum : int { Shape = 0, Svg = 1, Group = 2, Mask = 4, ClipPath = 8 };
};

// One bit per presentation attribute that an element set itself (SvgAttributes::setFlags).
enum : uint32_t {
    kSvgSetCompOp = 0x1,
    kSvgSetOpacity = 0x2,
    kSvgSetAspectRatio = 0x4,
    kSvgSetFill = 0x8,
    kSvgSetFillOpacity = 0x10,
    kSvgSetFillRule = 0x20,
    kSvgSetStroke = 0x40,
    kSvgSetStrokeWidth = 0x80,
    kSvgSetLineCap = 0x100,
    kSvgSetLineJoin = 0x200,
    kSvgSetMiterLimit = 0x400,
    kSvgSetStrokeOpacity = 0x800,
    kSvgSetTransform = 0x1000,
    kSvgSetFontStyle = 0x2000,
    kSvgSetFontWeight = 0x4000,
    kSvgSetFontSize = 0x8000,
    kSvgSetFontFamily = 0x10000,
    kSvgSetTextAnchor = 0x20000,
    kSvgSetMask = 0x40000,
    kSvgSetFilter = 0x80000,
    kSvgSetClipPath = 0x100000,
};

constexpr int kSvgCompOpSrcOver = 3;
constexpr size_t kSvgMaxIdLength = 512;
// A length or coordinate holding exactly this value counts as not given.
constexpr double kSvgUnset = 1e-10;

// A length: a value in user units (unit 0) or percent (unit 1).
struct SvgLength {
    double value = 0.0;
    int unit = 0;
    SvgLength() = default;
    constexpr SvgLength(double v, int u) : value(v), unit(u) {}
    bool IsUnset() const { return value == kSvgUnset; }
};

// One filter primitive. type 1 colour matrix (kind 1 matrix, 2 saturate, 3 hueRotate,
// 4 luminanceToAlpha), type 2 Gaussian blur (kind 1; values[0], values[1] = 2 x deviation in x, y).
struct SvgFilterPrimitive {
    int type = 0;
    int kind = 0;
    double values[20] = {};
};

// The attribute record of one element. Value semantics: copying a record copies its colour table,
// filter primitives, text and rotate list, so no record ever shares owned data with another.
struct SvgAttributes {
    int kind = SvgKind::Shape;
    int pathStart = 0;
    std::string id;                 // at most 512 characters
    std::vector<unsigned> subList;  // container: all descendants; text: starts of glyph 2..n
    uint32_t setFlags = 0;
    uint8_t display = 1;
    int compOp = kSvgCompOpSrcOver;
    // linear gradient x1 y1 x2 y2; radial cx cy fx fy; image/mask/filter/clip region x y w h;
    // text x y textLength startOffset
    SvgLength geometry[4] = {{0, 1}, {0, 1}, {100, 1}, {0, 1}};
    double bounds[4] = {0, 0, -1, -1};  // left top right bottom; right < left: no bounds yet

    uint8_t hasFilter = 0;
    int filterIndex = 0;
    uint8_t filterUnits = 1;  // 1 objectBoundingBox, 0 userSpaceOnUse
    double filterExtentX = 0;
    double filterExtentY = 0;
    std::vector<SvgFilterPrimitive> filterPrimitives;

    uint8_t hasMask = 0;
    int maskIndex = 0;
    uint8_t maskUnits = 1;
    uint8_t maskContentUnits = 0;

    uint8_t hasClip = 0;
    int clipIndex = 0;
    uint8_t clipPathUnits = 0;  // 1 objectBoundingBox
    uint8_t clipRule = 0;       // 1 evenodd

    uint8_t isGradient = 0;
    int gradientType = 0;  // 0 linear, 1 radial
    int spreadMethod = 0;  // 0 pad, 1 reflect, 2 repeat
    double hueNoise = 0;
    double lightnessNoise = 0;
    int colorCount = 0;  // 0: automatic ramp length
    int gradientFilter = 0;
    std::vector<agg::rgba8> colorTable;  // the ramp, built when the gradient ends
    SvgLength radius{50, 1};
    SvgLength focalRadius{0, 1};
    uint8_t gradientUnits = 1;  // 1 objectBoundingBox, 0 userSpaceOnUse
    uint8_t hasHref = 0;
    int hrefIndex = 0;

    uint8_t fillOn = 1;
    agg::rgba8 fillColor{0, 0, 0, 255};
    uint8_t fillEvenOdd = 0;
    uint8_t fillIsGradient = 0;
    int fillGradient = 0;

    uint8_t strokeOn = 0;
    agg::rgba8 strokeColor{0, 0, 0, 255};
    int lineJoin = 0;  // 0 miter, 2 round, 3 bevel
    int lineCap = 0;   // 0 butt, 1 square, 2 round
    double miterLimit = 4.0;
    double strokeWidth = 1.0;
    uint8_t strokeIsGradient = 0;
    int strokeGradient = 0;

    double opacity = 1.0;
    agg::trans_affine transform;  // user space, ancestors' included

    int imageIndex = -1;
    int alignX = 1;  // 0 min, 1 mid, 2 max, -1 none
    int alignY = 1;
    uint8_t slice = 0;

    std::string text;  // character data (code page bytes), laid out when the element ends
    std::string fontFamily = "Times New Roman";
    double fontSize = 16.0;
    uint8_t italic = 0;
    int fontWeight = 400;
    int textAnchor = 0;          // 0 start, 1 middle, 2 end
    int lengthAdjust = 0;        // 1 spacingAndGlyphs, 0 spacing
    std::vector<double> rotate;  // radians
    uint8_t onTextPath = 0;
    int textPathIndex = 0;
    int textPathMethod = 1;  // 0 align, 1 otherwise
};

// Hostile-input limits: reading stops with an error beyond these.
constexpr size_t kSvgMaxRecords = 100000;
constexpr size_t kSvgMaxStackDepth = 256;
constexpr size_t kSvgMaxVertices = 8000000;

class CSvgDocument {
public:
    // The drawing pipeline the renderer configures per element: converters over the path storage.
    using Curved = agg::conv_curve<agg::path_storage>;
    using CurvedTrans = agg::conv_transform<Curved>;
    using CurvedTransContour = agg::conv_contour<CurvedTrans>;
    using CurvedStroked = agg::conv_stroke<Curved>;
    using CurvedStrokedTrans = agg::conv_transform<CurvedStroked>;

    CSvgDocument();
    ~CSvgDocument();
    CSvgDocument(const CSvgDocument&) = delete;
    CSvgDocument& operator=(const CSvgDocument&) = delete;

    // size 0: data is a file name; else data holds size bytes of SVG text. Throws agg::exception.
    bool Load(const char* data, size_t size);
    void Clear();
    void ResetPathStorage();
    void SetViewport(int width, int height, const double viewBox[4]);
    int IsTextOpen() const { return m_textOpen; }

    // Read access for the renderer and the tools.
    int ViewportWidth() const { return m_viewportWidth; }
    int ViewportHeight() const { return m_viewportHeight; }
    const double* ViewBox() const { return m_viewBox; }
    double GlyphHeight() const { return m_glyphHeight; }
    bool CompOpUsed() const { return m_compOpUsed; }
    agg::path_storage& PathStorage() { return m_storage; }
    const agg::path_storage& PathStorage() const { return m_storage; }
    size_t RecordCount() const { return m_records.size(); }
    const SvgAttributes& Record(size_t index) const { return m_records[index]; }
    SvgAttributes& Record(size_t index) { return m_records[index]; }
    const std::vector<SvgAttributes>& Records() const { return m_records; }
    size_t StackDepth() const { return m_stack.size(); }
    // Name the document was loaded from (file name), empty for memory loads; linked images
    // are resolved against it.
    const std::string& SourceName() const { return m_sourceName; }
    void SetSourceName(const std::string& name) { m_sourceName = name; }

    // Images of `image` elements, owned by the document (shared_ptr so this header needs no CDib).
    size_t ImageCount() const { return m_images.size(); }
    CDib* Image(int index) const;
    int AddImage(std::shared_ptr<CDib> image);

    // The text layout's font engine and glyph cache, created by the layout on first need.
    std::shared_ptr<CSvgFontEngine>& FontEngine() { return m_fontEngine; }

    // Drawing pipeline (document transform = the renderer's current transform).
    agg::trans_affine& DocumentTransform() { return m_transform; }
    Curved& CurvedPath() { return m_curved; }
    CurvedTrans& CurvedTransPath() { return m_curvedTrans; }
    CurvedTransContour& CurvedTransContourPath() { return m_curvedTransContour; }
    Curved& StrokeCurvedPath() { return m_strokeCurved; }
    CurvedStroked& CurvedStrokedPath() { return m_curvedStroked; }
    CurvedStrokedTrans& CurvedStrokedTransPath() { return m_curvedStrokedTrans; }
    double ExpandWidth() const { return m_expandWidth; }
    void SetExpandWidth(double width) { m_expandWidth = width; }

    // Records and the attribute stack.
    void BeginPath(int kind, bool setOnly = false);
    void EndPath(int kind);
    void PushAttributes(int kind);
    void PopAttributes();
    SvgAttributes& CurrentAttributes();
    agg::trans_affine& CurrentTransform();
    int FindRecordIndex(const char* id) const;
    SvgAttributes* FindRecord(const char* id);
    void SetId(const char* id);
    void SetDisplayNone();
    static void CopyAttributes(SvgAttributes& destination, const SvgAttributes& source, int pathStart,
                               int kind, bool setOnly);

    // Attribute setters on the current record.
    void SetCompOp(int op);
    void SetOpacity(double v);
    void SetAspectRatio(int alignX, int alignY, bool slice);
    void SetFillColor(agg::rgba8 rgba);
    void SetFillUrl(const char* id);
    void SetFillNone();
    void SetFillOpacity(double v);
    void SetFillRule(bool evenOdd);
    void SetStrokeColor(agg::rgba8 rgba);
    void SetStrokeUrl(const char* id);
    void SetStrokeNone();
    void SetStrokeOpacity(double v);
    void SetStrokeWidth(double w);
    void SetLineCap(int cap);
    void SetLineJoin(int join);
    void SetMiterLimit(double m);
    void SetFilterUrl(const char* id);
    void SetMaskUrl(const char* id);
    void SetClipUrl(const char* id);
    void SetFontFamily(const char* text);
    void SetItalic(bool flag);
    void SetFontWeight(int weight);
    void SetFontSize(double size);
    void SetTextAnchor(int anchor);

    // Length conversion to user units; with a record, relative to its bounds (objectBoundingBox).
    double ToUserX(double value, int unit, const SvgAttributes* record = nullptr) const;
    double ToUserY(double value, int unit, const SvgAttributes* record = nullptr) const;
    double ToUserWidth(double value, int unit, const SvgAttributes* record = nullptr) const;
    double ToUserHeight(double value, int unit, const SvgAttributes* record = nullptr) const;
    double ToUserRadius(double value, int unit, const SvgAttributes* record = nullptr) const;
    double ToUserX(SvgLength l, const SvgAttributes* r = nullptr) const {
        return ToUserX(l.value, l.unit, r);
    }
    double ToUserY(SvgLength l, const SvgAttributes* r = nullptr) const {
        return ToUserY(l.value, l.unit, r);
    }
    double ToUserWidth(SvgLength l, const SvgAttributes* r = nullptr) const {
        return ToUserWidth(l.value, l.unit, r);
    }
    double ToUserHeight(SvgLength l, const SvgAttributes* r = nullptr) const {
        return ToUserHeight(l.value, l.unit, r);
    }
    double ToUserRadius(SvgLength l, const SvgAttributes* r = nullptr) const {
        return ToUserRadius(l.value, l.unit, r);
    }

    // `use`: copy a referenced record onto the current one, attach the use, replay a container.
    void ApplyReferenced(int index, bool setOnly, uint32_t extraFlags, bool combineTransform);
    void AttachUse(const char* id, SvgLength x, SvgLength y);
    void ReplayUseDescendants(int containerIndex);

    // Path operations (x, y in the element's user units; relative adds the current point).
    void MoveTo(double x, double y, bool relative = false);
    void LineTo(double x, double y, bool relative = false);
    void HLineTo(double x, bool relative = false);
    void VLineTo(double y, bool relative = false);
    void Curve3To(double x1, double y1, double x, double y, bool relative = false);
    void Curve4To(double x1, double y1, double x2, double y2, double x, double y, bool relative = false);
    void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y,
               bool relative = false);
    void ClosePath();
    void AddRect(double x, double y, double width, double height);
    void AddRoundedRect(double x, double y, double width, double height, double rx, double ry);
    void AddCircle(double cx, double cy, double r, bool relative = false);
    void AddEllipse(double cx, double cy, double rx, double ry, bool relative = false);
    void ReadPathData(CSvgPathTokenizer& tokenizer);
    // Current point for relative coordinates; false with an empty storage.
    bool CurrentPoint(double* x, double* y) const;

    // Gradients.
    void BeginGradient();
    void BeginStop();
    void SetStopColor(agg::rgba8 rgba, bool alphaGiven);
    void SetStopOpacity(double v);
    void SetStopOffset(double v);
    void EndStop();
    void SetLinearGradient(SvgLength x1, SvgLength y1, SvgLength x2, SvgLength y2, int units, int spread,
                           double hueNoise, double lightnessNoise, int colorCount, int gradientFilter,
                           const char* hrefId);
    void SetRadialGradient(SvgLength cx, SvgLength cy, SvgLength r, SvgLength fx, SvgLength fy, SvgLength fr,
                           int units, int spread, double hueNoise, double lightnessNoise, int colorCount,
                           int gradientFilter, const char* hrefId);
    void EndGradient();
    bool IsGradientOpen() const { return m_gradientOpen; }
    bool IsStopOpen() const { return m_stopOpen; }

    // Text records (the layout itself, TextEnd, belongs to the text engine).
    void SetTextRecord(SvgLength x, SvgLength y, SvgLength textLength, int lengthAdjust,
                       const std::vector<double>& rotate);
    void SetTextPathRecord(const char* hrefId, SvgLength textLength, int lengthAdjust, int method,
                           SvgLength startOffset);
    void AppendText(const char* bytes, size_t length);
    void TextEnd();

    // Filters, masks, clip paths, images.
    void BeginFilter();
    void SetFilterRegion(int units, SvgLength x, SvgLength y, SvgLength width, SvgLength height);
    void AddFilterPrimitive(int type, int kind, const double values[20]);
    void EndFilter();
    bool IsFilterOpen() const { return m_filterOpen; }
    void SetMaskRegion(int units, int contentUnits, SvgLength x, SvgLength y, SvgLength width,
                       SvgLength height);
    void SetClipPathRecord(int units, int rule);
    void SetImage(const char* href, SvgLength x, SvgLength y, SvgLength width, SvgLength height);

    // Index of the record that receives a shape's final state (and a text layout's path start).
    int ReceivingRecordIndex() const { return int(m_records.size()) - m_openShapes; }
    // Starts a new path in the storage (a stop vertex when the last is not one); returns its start.
    unsigned StartNewPath();
    // Throws when the storage holds more vertices than a document may.
    void CheckVertexLimit() const;

private:
    struct Stop {
        double offset;
        agg::rgba8 color;
    };

    void ComputeBounds(unsigned pathStart, const SvgAttributes& top, double out[4]);
    void BuildColorRamp(SvgAttributes& gradient);
    void AttachUseFound(SvgLength x, SvgLength y);

    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    double m_viewBox[4] = {0, 0, 0, 0};
    double m_glyphHeight = -600.0;

    std::vector<Stop> m_stops;
    bool m_gradientOpen = false;
    bool m_stopOpen = false;
    double m_stopOffset = 0.0;
    agg::rgba8 m_stopColor{0, 0, 0, 255};

    agg::path_storage m_storage;
    std::vector<SvgAttributes> m_records;
    std::vector<SvgAttributes> m_stack;
    std::vector<int> m_containers;
    int m_openShapes = 0;
    int m_textOpen = 0;
    bool m_filterOpen = false;
    bool m_compOpUsed = false;
    std::string m_sourceName;

    std::vector<std::shared_ptr<CDib>> m_images;
    std::shared_ptr<CSvgFontEngine> m_fontEngine;

    agg::trans_affine m_transform;
    Curved m_curved;
    CurvedTrans m_curvedTrans;
    CurvedTransContour m_curvedTransContour;
    Curved m_strokeCurved;
    CurvedStroked m_curvedStroked;
    CurvedStrokedTrans m_curvedStrokedTrans;
    double m_expandWidth = 0.0;
};

// Builds a colour ramp from stops (offset 0..1, colour) exactly as a gradient's end does; exposed
// for tests and for gradients built in code. colorCount 0 = 256 entries per segment.
struct SvgGradientStop {
    double offset;
    agg::rgba8 color;
};
std::vector<agg::rgba8> BuildSvgColorRamp(const std::vector<SvgGradientStop>& stops, int colorCount,
                                          double hueNoise, double lightnessNoise);

// CSvgDib: loading, caching and rendering SVG documents into the image's pixels.
#include "imaging/svg/svg_dib.h"

#include "foundation/data_archive.h"
#include "imaging/svg/svg_renderer.h"
#include "platform/file_read.h"
#include "platform/message_sink.h"

#include <agg_gamma_functions.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

// Each drawing stage is built on the one before it, buffer, pixel format, renderer, and this
// relies on the members being declared in that order.
CSvgDib::CSvgDib() : m_pixfmt(m_rbuf), m_renBase(m_pixfmt), m_document(std::make_unique<CSvgDocument>())
{
    m_renBase.clip_box(1, 1, 0, 0);
    m_renBase.reset_clipping(false);
    m_ras.gamma(agg::gamma_none());
}

CSvgDib::~CSvgDib()
{
    m_cache.clear();
    m_document.reset();
}

// Must run after every change of the pixels: the buffer holds a raw pointer, and the pixel format
// and renderer take their size from it.
void CSvgDib::AttachCanvas()
{
    if (IsValid()) {
        m_rbuf.attach(reinterpret_cast<agg::int8u*>(GetPixels()), unsigned(GetWidth()), unsigned(GetHeight()),
                      GetStride() * 4);
        m_pixfmt.attach(m_rbuf);
        m_renBase.attach(m_pixfmt);
        m_renBase.clip_box(0, 0, GetWidth() - 1, GetHeight() - 1);
    } else {
        m_rbuf.attach(nullptr, 0, 0, 0);
        m_pixfmt.attach(m_rbuf);
        m_renBase.attach(m_pixfmt);
        m_renBase.reset_clipping(false);
    }
}

bool CSvgDib::CreateCanvas(int width, int height)
{
    if (!CDib::Create(width, height, false, nullptr)) {
        // Attaching after a failure as well makes the renderer let go of the former pixels.
        AttachCanvas();
        return false;
    }
    AttachCanvas();
    // A viewport width of 0 marks a document with nothing loaded. Only that one is set up afresh;
    // a parsed picture survives the new canvas with its transform, which RenderDocument relies on
    // when it resizes.
    if (m_document->ViewportWidth() == 0) {
        m_document->Clear();
        m_transform.reset();
        if (IsValid()) {
            const double vb[4] = {0, 0, double(GetWidth()), double(GetHeight())};
            m_document->SetViewport(GetWidth(), GetHeight(), vb);
        }
    }
    return true;
}

void CSvgDib::Destroy()
{
    CDib::Destroy();
    m_rbuf.attach(nullptr, 0, 0, 0);
    m_pixfmt.attach(m_rbuf);
    m_renBase.attach(m_pixfmt);
    m_renBase.reset_clipping(false);   // (0, 0, -1, -1)
}

void CSvgDib::ResetDocument()
{
    m_document->Clear();
    m_transform.reset();
    if (IsValid()) {
        const double vb[4] = {0, 0, double(GetWidth()), double(GetHeight())};
        m_document->SetViewport(GetWidth(), GetHeight(), vb);
    }
}

CSvgDocument* CSvgDib::CachedDocument(const std::string& name)
{
    auto it = m_cache.find(name);
    return it == m_cache.end() ? nullptr : it->second.get();
}

// Clear comes before SetSourceName because it wipes the name, and the name is set before Load so
// that the parse can use it. A failed parse leaves a cleared document, whose viewport of 0 makes
// RenderDocument draw nothing.
int CSvgDib::ParseInto(CSvgDocument& doc, const char* data, size_t size, const std::string& source)
{
    doc.Clear();
    doc.SetSourceName(source);
    try {
        doc.Load(data, size);
    } catch (const agg::exception& e) {
        LogLine(std::string("SVG: ") + e.msg());
        doc.Clear();
        return 0;
    }
    return 1;
}

int CSvgDib::LoadFile(const std::string& name, const std::string& path, double width, double height,
                      double expand, double gamma)
{
    std::vector<unsigned char> bytes;
    bool read = false;
    // A bar anywhere but at the start tries the archive first; if that fails the same path is read
    // as a plain file.
    const size_t bar = path.find('|');
    if (bar != std::string::npos && bar > 0)
        read = LoadArchiveEntryBytes(path, bytes, false);
    if (!read) {
        if (ReadRegularFile(path, kMaxDocumentFileBytes, bytes) != FileReadResult::kOk)
            return 0;
    }
    if (bytes.empty())
        return 0;
    // The NUL ends the text for code that scans it but is not counted in the size passed on.
    bytes.push_back(0);
    // Hands the path to the parse through the member and clears it after, so that a later
    // LoadMemory does not take it as its source.
    m_pendingSource = path;
    const int result = LoadMemory(name, reinterpret_cast<const char*>(bytes.data()), bytes.size() - 1, true,
                                  width, height, expand, gamma);
    m_pendingSource.clear();
    return result;
}

int CSvgDib::LoadMemory(const std::string& name, const char* data, size_t size, bool resize, double width,
                        double height, double expand, double gamma)
{
    if (!data)
        return 0;
    if (size == 0)
        size = std::strlen(data);
    const std::string source = m_pendingSource;
    if (!name.empty()) {
        // Parsing again under a known name reuses the same object, so pointers from CachedDocument
        // stay valid while the content changes. The slot remains even if the parse fails.
        auto& slot = m_cache[name];
        if (!slot)
            slot = std::make_unique<CSvgDocument>();
        return ParseInto(*slot, data, size, source);
    }
    if (!ParseInto(*m_document, data, size, source))
        return 0;
    return RenderDocument(*m_document, resize, width, height, expand, gamma);
}

int CSvgDib::RenderDocument(CSvgDocument& doc, bool resize, double width, double height, double expand, double gamma)
{
    if (resize) {
        // A width of -32 means 32 pixels; 0.5 with a viewport of 101 gives 50, as fractions are
        // cut off.
        const double dw = width < 0 ? std::round(-width) : std::trunc(doc.ViewportWidth() * width);
        const double dh = height < 0 ? std::round(-height) : std::trunc(doc.ViewportHeight() * height);
        // Sizes no image can have (also NaN) are refused before they reach an integer.
        if (!(dw >= 1.0 && dw <= 1e6) || !(dh >= 1.0 && dh <= 1e6)) {
            // The image ends without pixels though the result is 1, so callers that need pixels
            // must check IsValid.
            Destroy();
            return 1;
        }
        if (!CreateCanvas(int(dw), int(dh)))
            return 1;   // nothing to draw on; not a compositing failure
    }
    m_lastRendered = RECT{};
    if (!IsValid() || doc.ViewportWidth() <= 0 || doc.ViewportHeight() <= 0)
        return 1;
    doc.SetExpandWidth(expand);
    agg::trans_affine mtx = m_transform;
    // m_transform acts first, in document units, then the picture is scaled to the pixels: a 200
    // unit viewport on a 100 pixel image gives 0.5.
    mtx *= agg::trans_affine_scaling(double(GetWidth()) / doc.ViewportWidth(),
                                     double(GetHeight()) / doc.ViewportHeight());

    if (!doc.CompOpUsed()) {
        m_ras.gamma(agg::gamma_power(gamma));
        m_lastRendered = RenderSvgDocument(doc, m_ras, m_sl, m_renBase, m_rbuf, mtx);
        return 1;
    }

    // Compositing mode: render premultiplied into a cleared temporary buffer, then bring it back.
    const int w = GetWidth(), h = GetHeight();
    std::vector<agg::int8u> temp;
    try {
        temp.assign(size_t(w) * h * 4, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    agg::rendering_buffer trb(temp.data(), unsigned(w), unsigned(h), w * 4);
    SvgPixfmtPlain tpf(trb);
    SvgRendererBase tren(tpf);
    tren.clip_box(0, 0, w - 1, h - 1);
    SvgRasterizer tras;
    tras.gamma(agg::gamma_power(gamma));
    SvgScanline tsl;
    agg::trans_affine tmtx = agg::trans_affine_scaling(double(w) / doc.ViewportWidth(), double(h) / doc.ViewportHeight());
    m_lastRendered = RenderSvgDocument(doc, tras, tsl, tren, trb, tmtx);

    for (int y = 0; y < h; ++y) {
        agg::int8u* s = trb.row_ptr(y);
        agg::int8u* d = m_rbuf.row_ptr(y);
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            // On a canvas made for this picture the colour is stored directly, with the alpha
            // divided out: 64 at alpha 128 becomes 64 * 256 / 128 = 128. Fully transparent pixels
            // leave the canvas as it was.
            if (resize) {
                if (a == 255) {
                    std::memcpy(d, s, 4);
                } else if (a > 0) {
                    for (int c = 0; c < 3; ++c)
                        d[c] = agg::int8u(std::min(255u, s[c] * 256u / a));
                    d[3] = agg::int8u(255 - ((255 - a) * (255 - d[3])) / 256);
                }
            } else {
                // Without resize the canvas may already hold a picture to blend over. Skipping
                // alpha 0 also keeps the division below from dividing by zero.
                if (a == 0)
                    continue;
                unsigned c[3] = {s[0], s[1], s[2]};
                if (a < 255)
                    for (unsigned& v : c)
                        v = std::min(255u, v * 255u / a);
                SvgBlenderPlain::blend_pix(d, c[2], c[1], c[0], a, 255);
            }
        }
    }
    return 1;
}

std::unique_ptr<CDib> CSvgDib::MakeIcon(const std::string& name, int width, int height, double expand, double gamma)
{
    CSvgDocument* doc = CachedDocument(name);
    if (!doc)
        return nullptr;
    // Negated sizes ask RenderDocument for exact pixels. The drawing uses this image's own canvas,
    // so its former content is lost.
    RenderDocument(*doc, true, -double(width), -double(height), expand, gamma);
    auto icon = std::make_unique<CDib>();
    if (!CopyTo(icon.get()))
        return nullptr;
    return icon;
}

void CSvgDib::SetGradient(const std::vector<GradientStop>& stops, double angle, double centerX, double centerY,
                          double size, double hueNoise, double lightnessNoise, int colors, const std::string& id)
{
    // Zero or negative means full size, 100; other values below 5 are raised to 5, so the scale
    // below does not fall to 0.
    if (size < 1e-5)
        size = 100.0;
    size = std::max(size, 5.0);
    const int filter = (hueNoise > 0 || lightnessNoise > 0 || (colors > 0 && colors < 256)) ? 1 : 0;

    CSvgDocument& doc = *m_document;
    doc.BeginGradient();
    doc.SetLinearGradient(SvgLength(0, 1), SvgLength(0, 1), SvgLength(0, 1), SvgLength(100, 1), 1, 0,
                          hueNoise / 100.0, lightnessNoise / 100.0, colors, filter, nullptr);
    doc.SetId(id.c_str());
    // Centre to origin, scale, rotate, centre back, and last the transform the entry already had.
    // Scaling or rotating away from the origin would move the centre.
    agg::trans_affine t = agg::trans_affine_translation(-centerX, -centerY);
    t *= agg::trans_affine_scaling(size / 100.0);
    t *= agg::trans_affine_rotation(angle * 3.141592653589793 / 180.0);
    t *= agg::trans_affine_translation(centerX, centerY);
    t *= doc.CurrentTransform();
    doc.CurrentTransform() = t;
    for (const GradientStop& s : stops) {
        doc.BeginStop();
        // Colours are packed with alpha in the top byte: 0x80FF0000 is red at alpha 128.
        doc.SetStopColor(agg::rgba8((s.colour >> 16) & 0xFF, (s.colour >> 8) & 0xFF, s.colour & 0xFF, (s.colour >> 24) & 0xFF),
                         true);
        doc.SetStopOffset(s.position);
        doc.EndStop();
    }
    doc.EndGradient();
}

void CSvgDib::RenderFilledRect(double x, double y, double width, double height, const std::string& fill)
{
    CSvgDocument& doc = *m_document;
    doc.BeginPath(SvgKind::Shape);
    if (!fill.empty())
        doc.SetFillUrl(fill.c_str());
    doc.AddRect(x, y, width, height);
    doc.EndPath(SvgKind::Shape);
    if (IsValid())
        m_lastRendered = RenderSvgDocument(doc, m_ras, m_sl, m_renBase, m_rbuf, m_transform);
    // Only after rendering, which reads the outlines. The records stay, so gradients from
    // SetGradient can fill later rectangles too.
    doc.ResetPathStorage();
}

// CSvgDib: a CDib that draws SVG pictures into its own pixels. It keeps an AGG drawing set-up attached
// to the pixels, one embedded document for programmatic gradients and rectangles, and a cache of named
// documents that are parsed once and rendered at any size (icons, splash, gradient swatches).
#pragma once

#include "imaging/dib.h"
#include "imaging/gradient_text.h"
#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_pixfmt.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CSvgDib : public CDib
{
public:
    CSvgDib();
    ~CSvgDib() override;

    static const char* GetRuntimeClassName() { return "CSvgDib"; }

    // Creates the pixels (a DIB section) and attaches the renderer; an empty embedded document gets a
    // viewport of the image size. False when the pixels cannot be created.
    virtual bool CreateCanvas(int width, int height);
    void Destroy() override;
    // Clears the embedded document, resets the transform and (with pixels) sets the document's
    // viewport to the image size.
    void ResetDocument();

    // Reads the SVG text from a plain file or from "archive|entry" and calls LoadMemory (resize on).
    // 0 when the bytes cannot be read or the text does not parse.
    int LoadFile(const std::string& name, const std::string& path, double width, double height,
                 double expand = 0.0, double gamma = 1.0);
    // Parses SVG text (size 0: NUL-terminated). With a name the document is cached under it and 1 is
    // returned without rendering; with an empty name it goes into the embedded document and is
    // rendered (RenderDocument). 0 when the text does not parse (the document is then cleared and the
    // reason logged).
    int LoadMemory(const std::string& name, const char* data, size_t size, bool resize, double width,
                   double height, double expand = 0.0, double gamma = 1.0);
    // Renders a document into this image. With resize a negative width or height is a size in pixels
    // (rounded), a positive one a factor of the document's viewport. 1 on success, 0 when the
    // temporary image of compositing mode cannot be created.
    int RenderDocument(CSvgDocument& doc, bool resize, double width, double height, double expand = 0.0,
                       double gamma = 1.0);
    // Renders the cached document `name` at exactly width x height pixels and returns a copy of the
    // result for the window layer to turn into an icon; null when no such document is cached.
    std::unique_ptr<CDib> MakeIcon(const std::string& name, int width, int height, double expand = 0.0,
                                   double gamma = 1.0);

    // Defines a linear gradient record `id` in the embedded document (angle in degrees; centre as a
    // fraction of the painted box; size, hue and lightness noise in percent; colours the ramp length).
    void SetGradient(const std::vector<GradientStop>& stops, double angle, double centerX, double centerY,
                     double size, double hueNoise, double lightnessNoise, int colors, const std::string& id);
    // Fills a rectangle (pixels) with the paint named `fill` (empty: opaque black) and renders it.
    void RenderFilledRect(double x, double y, double width, double height, const std::string& fill);

    CSvgDocument& EmbeddedDocument() { return *m_document; }
    CSvgDocument* CachedDocument(const std::string& name);
    agg::trans_affine& Transform() { return m_transform; }
    // Last rendered rectangle (right and bottom exclusive), for tests and tools.
    const RECT& LastRendered() const { return m_lastRendered; }

private:
    int ParseInto(CSvgDocument& doc, const char* data, size_t size, const std::string& source);
    void AttachCanvas();

    agg::rendering_buffer m_rbuf;
    SvgPixfmtPlain m_pixfmt;
    SvgRendererBase m_renBase;
    SvgRasterizer m_ras;
    SvgScanline m_sl;
    agg::trans_affine m_transform;
    std::unique_ptr<CSvgDocument> m_document;
    std::map<std::string, std::unique_ptr<CSvgDocument>> m_cache;
    std::string m_pendingSource;   // file name handed to the next parse (linked images)
    RECT m_lastRendered;
};

/*
 * Measures a run of glyphs from the selected font and, unless mode is 0, records one display list
 * per glyph. Sizes are multiplied by one over the font height, which g_OutlineScale shares with
 * other code. Failure returns at once, so metrics and lists of earlier codes stay written.
 */
#include "engine/text/glyph_outlines.h"

#include <vector>

#include "engine/text/glyph_geometry.h"

namespace {
constexpr std::uint32_t kInitialOutlineBuffer = 10240;
}

int UseFontOutlines(CFontDC* dc, unsigned first, unsigned count, unsigned listBase, float deviation,
                    float extrusion, int mode, GLYPHMETRICSFLOAT* metrics, int wide) {
    CFontFace* font = dc ? dc->GetFont() : nullptr;
    if (!font) return 0;
    OUTLINETEXTMETRIC otm;
    if (!font->GetOutlineTextMetrics(otm) || otm.otmTextMetrics.tmHeight <= 0) return 0;
    g_OutlineScale = 1.0f / static_cast<float>(otm.otmTextMetrics.tmHeight);
    IGlyphSink& sink = GetGlyphSink();
    // Drops an error left by earlier calls, so that the check at the end speaks for this run
    // alone.
    sink.TakeError();

    std::vector<unsigned char> buffer(kInitialOutlineBuffer);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned code = first + i;
        GLYPHMETRICS gm;
        // The null buffer asks for the size. A blank glyph such as a space gives 0: it has no
        // outline to fetch but still gets its metrics and its list.
        const std::uint32_t size = font->GetGlyphOutline(code, wide != 0, GGO_NATIVE, &gm, nullptr, 0);
        if (size == GDI_ERROR) return 0;
        if (size > buffer.size()) buffer.assign(size, 0);
        if (size > 0 &&
            font->GetGlyphOutline(code, wide != 0, GGO_NATIVE, &gm, buffer.data(), size) == GDI_ERROR)
            return 0;
        if (metrics) {
            GLYPHMETRICSFLOAT& m = metrics[i];
            m.gmfBlackBoxX = static_cast<float>(gm.gmBlackBoxX) * g_OutlineScale;
            m.gmfBlackBoxY = static_cast<float>(gm.gmBlackBoxY) * g_OutlineScale;
            m.gmfptGlyphOriginX = static_cast<float>(gm.gmptGlyphOrigin.x) * g_OutlineScale;
            m.gmfptGlyphOriginY = static_cast<float>(gm.gmptGlyphOrigin.y) * g_OutlineScale;
            m.gmfCellIncX = static_cast<float>(gm.gmCellIncX) * g_OutlineScale;
            m.gmfCellIncY = static_cast<float>(gm.gmCellIncY) * g_OutlineScale;
        }
        if (mode != 0) {
            sink.NewList(listBase + i);
            const bool ok = DrawGlyph(buffer.data(), size, g_OutlineScale + deviation, extrusion, mode);
            sink.Translate(static_cast<float>(gm.gmCellIncX) * g_OutlineScale,
                           static_cast<float>(gm.gmCellIncY) * g_OutlineScale, 0.0f);
            sink.EndList();
            // Tested after EndList, so a failed glyph does not leave the list open for recording.
            if (!ok) return 0;
        }
    }
    return sink.TakeError() == 0 ? 1 : 0;
}

#include "engine/text/text_render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/draw_cull.h"
#include "engine/gl_functions.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/text/font_3d.h"
#include "engine/text/rtf_reader.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

void ActiveTexture(GLenum unit) {
    if (g_GL.ActiveTexture) g_GL.ActiveTexture(unit);
}

// Divides the object-linear T plane of texture unit 1, and of unit 0 when its T generation is on,
// so that texture coordinates follow the text block. A zero divisor leaves its coefficient alone.
void ScaleTPlanes(double x, double y, double z, double w) {
    const double d[4] = {x, y, z, w};
    auto scale = [&] {
        GLdouble p[4];
        glGetTexGendv(GL_T, GL_OBJECT_PLANE, p);
        for (int i = 0; i < 4; ++i)
            if (d[i] != 0.0) p[i] /= d[i];
        glTexGendv(GL_T, GL_OBJECT_PLANE, p);
    };
    if (g_GL.ActiveTexture) {
        ActiveTexture(GL_TEXTURE1);
        scale();
        ActiveTexture(GL_TEXTURE0);
    }
    if (glIsEnabled(GL_TEXTURE_GEN_T)) scale();
}

// The font record that the reader's current font and style select; -1 when the style table has none.
int StyleFontIndex(const C3DObject& object, const CRtfReader& reader) {
    const int f = reader.GetFont();
    if (f < 0 || f >= static_cast<int>(object.m_styleTable.size())) return -1;
    return object.FindFontIndex(object.m_styleTable[f][reader.GetStyleBits()]);
}

float AdvanceOf(const C3DObject& object, int fontIndex, unsigned code) {
    if (fontIndex < 0) return 0.0f;
    const C3DFont& font = object.m_fonts[fontIndex];
    if (code >= static_cast<unsigned>(font.m_glyphCount)) return 0.0f;
    return font.Advance(code);
}

unsigned CodeOf(const std::string& token, int flag, int value) {
    return flag ? static_cast<unsigned>(value) & 0xFFFF : static_cast<unsigned char>(token[0]);
}

// A size of 0 or less would make the scale singular and its undo a division by zero.
int SafeSize(int size) {
    return size < 1 ? 1 : size;
}

// The measuring pass of a text: the advances of a line's letters add up in x at the running letter size
// until its line end, where `lineEnd` takes the line (and starts the next); `going` can end the pass.
template <class LineEnd, class Going>
void MeasureLines(const C3DObject& object, CRtfReader& reader, double& x, int& measureSize, LineEnd&& lineEnd,
                  Going&& going) {
    int flag = 0, value = 0;
    for (std::string t; going() && !(t = reader.NextTextToken(&flag, &value)).empty();) {
        if (t == "\\fs") {
            if (flag) measureSize = SafeSize(value);
        } else if (t == "\\fonttbl") {
            reader.SaveState();
        } else if (t.size() == 1) {
            x += measureSize * AdvanceOf(object, StyleFontIndex(object, reader), CodeOf(t, flag, value)) /
                 100.0;
        } else if (t == "\\par" || t == "\\line") {
            lineEnd();
        }
    }
}

}  // namespace

void InstallTextDrawHook() {
    g_ObjectDrawHooks.drawText = &Render3DRtfText;
}

void Render3DRtfText(C3DObject& object, int mode, GLuint texture) {
    if (!GetObjectFontDC(object, false) || object.m_fonts.empty() || object.m_text.empty()) return;
    const int baseFont = object.FindFontIndex(object.m_tallestFontId);
    if (baseFont < 0) return;
    const double L = object.m_fonts[baseFont].m_height;
    const double descentF = object.m_fonts[baseFont].m_descent;
    const double S = object.m_lineSpacing;
    const double W = object.m_textWidth;
    const double H = object.m_textHeight;
    const double sx = object.m_sizeFactorX, sy = object.m_sizeFactorY, sz = object.m_sizeFactorZ;

    glPushAttrib(GL_POLYGON_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glPushMatrix();
    glScalef(static_cast<float>(2 * sx), static_cast<float>(2 * sy), static_cast<float>(2 * sz));
    // The block stands on the floor with its last baseline; the glyphs of that line that reach
    // below it (descenders, the overshoot of round letters) lift the block by their depth, so that
    // the floor clip cuts nothing and text without them stays where it was.
    const double drop = object.m_textLines.empty() ? 0.0 : object.m_textLines.back().m_descent;
    glTranslatef(static_cast<float>(-W / 2),
                 static_cast<float>(H / 2 - L * S * (object.m_lineCount - 1) - drop), -0.5f);
    // Lines run downwards and the letters face the viewer.
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);

    GLdouble unit1Plane[4] = {0, 0, 0, 0};
    if (mode == 0) {
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
    } else if (mode == 1) {
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        ScaleTPlanes(W / 2, -H / 2, -0.5, 1.0);
    } else {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, object.m_colorTexture);
        ScaleTPlanes(W / 2, -H / 2, -0.5, 1.0);
        if (g_GL.ActiveTexture) {
            ActiveTexture(GL_TEXTURE1);
            glGetTexGendv(GL_T, GL_OBJECT_PLANE, unit1Plane);
            ActiveTexture(GL_TEXTURE0);
        }
        // Each line spans one height of the texture along T.
        const GLdouble t[4] = {0.0, L != 0 ? -1.0 / L : 0.0, 0.0, L != 0 ? -descentF / L : 0.0};
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGendv(GL_T, GL_OBJECT_PLANE, t);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }

    double rx = 0, ry = 0, rz = 0;
    object.m_transform.GetRotation(rx, ry, rz);
    const bool flagA = rx > -90.0 && rx < 90.0;
    const bool flagB = rz < 0.0;
    const bool flagC = std::fabs(rz) > 90.0;
    const bool flagD = std::fabs(rx) > 90.0;
    rx *= kDegToRad;
    rz *= kDegToRad;
    const double halfLine = L / 2;
    const double lineStep = L * S;
    const bool colours = mode >= 2;
    const std::uint32_t savedColor = object.m_color;
    // In the reflection every glyph gets its own fade plane on texture unit 1, and unit 1 stays the
    // active unit from one glyph to the next: each switch of units marks all texture state as changed,
    // and llvmpipe then stores a fresh copy of its fragment state, tens of kilobytes, with the next
    // glyph's triangles. Unit 0 is made active again before anything that works on the active unit.
    bool unit1Active = false;
    auto useUnit0 = [&] {
        if (!unit1Active) return;
        ActiveTexture(GL_TEXTURE0);
        unit1Active = false;
    };
    // The layout made a texture for every colour of the text; a text drawn without one (not laid out
    // in this context) fills the object's colour texture instead.
    auto bindColour = [&](std::uint32_t colour) {
        useUnit0();
        if (const GLuint solid = object.FindSolidColorTexture(colour)) {
            glBindTexture(GL_TEXTURE_2D, solid);
        } else {
            glBindTexture(GL_TEXTURE_2D, object.m_colorTexture);
            object.SetColor(colour);
        }
    };
    if (colours) bindColour(0xFF000000u);

    CRtfReader reader(object.m_text);
    int lineIndex = -1;
    double x = 0.0;
    int renderSize = 100;
    int measureSize = 100;
    int shiftAmount = 0;
    double y = 0.0;
    int current = 0;

    auto textPlaneX = [&](double penX) { return flagB == flagA ? penX : W - penX; };

    // Glyphs that cannot show are left out; what their lists would leave behind (the pen move, the
    // current normal) is done here instead. The pen is followed from the last frame read back from GL.
    CCullView cull;
    cull.Begin(g_ObjectDrawHooks.cull);
    bool frameStale = true;
    double penX = 0.0, penY = 0.0;
    auto drawGlyph = [&](GLuint list, const C3DGlyphExtent* extent) {
        // Only a glyph whose list is known to hold plain geometry is drawn with unit 1 active.
        if (!extent || !extent->skippable) useUnit0();
        if (!cull.Active()) {
            glCallList(list);
            return;
        }
        if (!extent || !extent->skippable) {
            glCallList(list);
            frameStale = true;
            return;
        }
        if (frameStale) {
            cull.ReadModelview();
            frameStale = false;
            penX = penY = 0.0;
        }
        const bool hidden = !extent->hasGeometry || cull.Hidden(extent->lo, extent->hi, penX, penY);
        if (extent->moves) {
            if (extent->move[2] != 0.0f) frameStale = true;
            penX += extent->move[0];
            penY += extent->move[1];
        }
        if (!hidden) {
            glCallList(list);
            return;
        }
        ++g_ObjectDrawHooks.cull.skipped;
        if (extent->setsNormal) glNormal3f(extent->normal[0], extent->normal[1], extent->normal[2]);
        if (extent->moves) glTranslatef(extent->move[0], extent->move[1], extent->move[2]);
    };

    auto drawLine = [&] {
        glPushMatrix();
        const int alignment = object.m_alignment;
        const double offset = alignment == 1 ? (W - x) / 2 : alignment == 2 ? W - x : 0.0;
        x = offset;
        glTranslatef(static_cast<float>(offset), 0.0f, 0.0f);
        glTranslatef(0.0f, static_cast<float>(y), 0.0f);
        glScalef(renderSize / 100.0f, renderSize / 100.0f, 1.0f);
        frameStale = true;
        ++lineIndex;
        reader.RestoreState(true);
        int flag = 0, value = 0;
        for (std::string t; !(t = reader.NextTextToken(&flag, &value)).empty();) {
            if (t == "\\par" || t == "\\line") break;
            if (t.size() == 1) {
                const unsigned code = CodeOf(t, flag, value);
                const double s = renderSize / 100.0;
                const double k = lineIndex * lineStep;
                if (mode == 1) {
                    double ty = k + halfLine - y;
                    if (flagC == flagD) ty = H - ty;
                    GLdouble p[4];
                    p[0] = std::sin(-rz) * s * std::cos(rx) / W;
                    p[1] = s * std::cos(rx) * std::cos(rz) / H;
                    p[2] = std::sin(-rx);
                    p[3] = (std::fabs(std::sin(rz)) * textPlaneX(x) / W + std::fabs(std::cos(rz)) * ty / H) *
                           std::fabs(std::cos(rx));
                    if (rx < 0) p[3] += -std::sin(rx);
                    glTexGendv(GL_T, GL_OBJECT_PLANE, p);
                } else if (mode == 3 && g_GL.ActiveTexture) {
                    const double ty = (flagC != flagD) ? k + halfLine - y : H - halfLine - k + y;
                    const bool block = object.m_type == C3DObject::kTextType;
                    const double P = block ? W * sx : sx;
                    const double Q = block ? sy * H : sy;
                    GLdouble p[4] = {unit1Plane[0] * s, unit1Plane[1] * s, unit1Plane[2], unit1Plane[3]};
                    p[3] += (std::fabs(std::sin(rz)) * (Q != 0 ? P / Q : 0.0) * textPlaneX(x) / W +
                             std::fabs(std::cos(rz)) * ty / H) *
                            std::fabs(std::cos(rx)) * object.m_reflectionHeightRatio;
                    if (!unit1Active) {
                        ActiveTexture(GL_TEXTURE1);
                        unit1Active = true;
                    }
                    glTexGendv(GL_T, GL_OBJECT_PLANE, p);
                }
                if (current >= 0 && current < static_cast<int>(object.m_fonts.size())) {
                    const C3DFont& font = object.m_fonts[current];
                    if (const GLuint list = font.List(code)) drawGlyph(list, font.Extent(code));
                }
                x += renderSize * AdvanceOf(object, StyleFontIndex(object, reader), code) / 100.0;
            } else if (t == "\\cf") {
                if (colours && flag) {
                    const COLORREF v = reader.GetColor(value);
                    if (IsInlinePictureColor(v)) {
                        const int i = object.FindInlineTexture(GetBValue(v));
                        if (i >= 0) {
                            useUnit0();
                            glBindTexture(GL_TEXTURE_2D, object.m_inlineTextures[i].m_texture);
                        }
                    } else {
                        bindColour(OpaqueTextColor(v));
                    }
                }
            } else if (t == "\\f" || t == "\\i" || t == "\\b" || t == "\\strike" || t == "\\ul" ||
                       t == "\\ulnone" ||
                       (t == "\\}" && StyleFontIndex(object, reader) >= 0 &&
                        StyleFontIndex(object, reader) != current)) {
                // The end of a group switches back to the font of the enclosing text, as a style word does.
                current = StyleFontIndex(object, reader);
                if (current < 0) {
                    ShowInternalError("Internal error (Render3DRtfText: Find3DFont): Wrong font", MB_ICONERROR, kProductName);
                    current = 0;
                }
                if (shiftAmount != 0) {
                    const double r = renderSize / 100.0;
                    glTranslatef(0.0f, static_cast<float>(-y / r), 0.0f);
                    y = shiftAmount * object.m_fonts[current].m_ascent / 100.0;
                    glTranslatef(0.0f, static_cast<float>(y / r), 0.0f);
                    frameStale = true;
                }
            } else if (t == "\\fs") {
                if (flag) {
                    const int p = SafeSize(value);
                    glScalef(100.0f / renderSize, 100.0f / renderSize, 1.0f);
                    renderSize = p;
                    glScalef(p / 100.0f, p / 100.0f, 1.0f);
                    frameStale = true;
                }
            } else if (t == "\\up" || t == "\\dn") {
                if (flag) {
                    shiftAmount = t == "\\up" ? value : -value;
                    const double r = renderSize / 100.0;
                    glTranslatef(0.0f, static_cast<float>(-y / r), 0.0f);
                    y = shiftAmount * object.m_fonts[current].m_ascent / 100.0;
                    glTranslatef(0.0f, static_cast<float>(y / r), 0.0f);
                    frameStale = true;
                }
            }
        }
        x = 0.0;
        reader.SaveState();
        glPopMatrix();
        glTranslatef(0.0f, static_cast<float>(-lineStep), 0.0f);
    };

    MeasureLines(object, reader, x, measureSize, drawLine, [] { return true; });

    // The colour texture ends up holding the object's colour, as it always has.
    useUnit0();
    if (colours) object.RestoreColor(savedColor);
    ActiveTexture(GL_TEXTURE0);
    glPopMatrix();
    glPopAttrib();
}

EGlyphWalk ForEachGlyphBox(const C3DObject& object, const GlyphBoxVisitor& visit) {
    if (object.m_fonts.empty() || object.m_text.empty()) return EGlyphWalk::kDone;
    if (!object.m_fontContext) return EGlyphWalk::kUnknown;
    const int baseFont = object.FindFontIndex(object.m_tallestFontId);
    if (baseFont < 0) return EGlyphWalk::kUnknown;
    // The block's frame as Render3DRtfText sets it up: a point (u, v, w) of a line's frame lies at
    // (2 sx (u - W / 2), 2 sy (top - v), 2 sz (-w - 1/2)) in the object's frame.
    const double L = object.m_fonts[baseFont].m_height;
    const double S = object.m_lineSpacing;
    const double W = object.m_textWidth;
    const double H = object.m_textHeight;
    const double sx = 2.0f * object.m_sizeFactorX, sy = 2.0f * object.m_sizeFactorY,
                 sz = 2.0f * object.m_sizeFactorZ;
    const double drop = object.m_textLines.empty() ? 0.0 : object.m_textLines.back().m_descent;
    const double top = H / 2 - L * S * (object.m_lineCount - 1) - drop;
    const double lineStep = L * S;

    CRtfReader reader(object.m_text);
    int lineIndex = -1;
    double x = 0.0;
    int renderSize = 100;
    int measureSize = 100;
    int shiftAmount = 0;
    double y = 0.0;
    int current = 0;
    bool stopped = false, unknown = false;

    // The pen of the line being drawn: where the next glyph's origin lies in the line's frame, and the
    // scale its outline units are drawn at.
    double penX = 0.0, penY = 0.0, penZ = 0.0, r = 1.0;
    auto placeGlyph = [&](const C3DGlyphExtent& extent) {
        if (extent.hasGeometry) {
            std::array<double, 3> lo{}, hi{};
            auto span = [&](int axis, double a, double b) {
                lo[axis] = std::min(a, b);
                hi[axis] = std::max(a, b);
            };
            span(0, sx * (penX + r * extent.lo[0] - W / 2), sx * (penX + r * extent.hi[0] - W / 2));
            span(1, sy * (top - (penY + r * extent.lo[1])), sy * (top - (penY + r * extent.hi[1])));
            span(2, sz * (-(penZ + extent.lo[2]) - 0.5), sz * (-(penZ + extent.hi[2]) - 0.5));
            if (visit(lo, hi)) stopped = true;
        }
        if (extent.moves) {
            penX += r * extent.move[0];
            penY += r * extent.move[1];
            penZ += extent.move[2];
        }
    };

    auto drawLine = [&] {
        const int alignment = object.m_alignment;
        const double offset = alignment == 1 ? (W - x) / 2 : alignment == 2 ? W - x : 0.0;
        x = offset;
        ++lineIndex;
        penX = offset;
        penY = y - lineIndex * lineStep;
        penZ = 0.0;
        r = renderSize / 100.0;
        reader.RestoreState(true);
        int flag = 0, value = 0;
        for (std::string t; !stopped && !unknown && !(t = reader.NextTextToken(&flag, &value)).empty();) {
            if (t == "\\par" || t == "\\line") break;
            if (t.size() == 1) {
                const unsigned code = CodeOf(t, flag, value);
                if (current >= 0 && current < static_cast<int>(object.m_fonts.size())) {
                    const C3DFont& font = object.m_fonts[current];
                    if (font.List(code)) {
                        const C3DGlyphExtent* extent = font.Extent(code);
                        // A list that does more than draw and move (a textured glyph) has no known box.
                        if (!extent || !extent->skippable)
                            unknown = true;
                        else
                            placeGlyph(*extent);
                    }
                }
                x += renderSize * AdvanceOf(object, StyleFontIndex(object, reader), code) / 100.0;
            } else if (t == "\\f" || t == "\\i" || t == "\\b" || t == "\\strike" || t == "\\ul" ||
                       t == "\\ulnone" ||
                       (t == "\\}" && StyleFontIndex(object, reader) >= 0 &&
                        StyleFontIndex(object, reader) != current)) {
                current = StyleFontIndex(object, reader);
                if (current < 0) current = 0;
                if (shiftAmount != 0) {
                    penY -= y;
                    y = shiftAmount * object.m_fonts[current].m_ascent / 100.0;
                    penY += y;
                }
            } else if (t == "\\fs") {
                if (flag) {
                    renderSize = SafeSize(value);
                    r = renderSize / 100.0;
                }
            } else if (t == "\\up" || t == "\\dn") {
                if (flag) {
                    shiftAmount = t == "\\up" ? value : -value;
                    penY -= y;
                    y = shiftAmount * object.m_fonts[current].m_ascent / 100.0;
                    penY += y;
                }
            }
        }
        x = 0.0;
        reader.SaveState();
    };

    MeasureLines(object, reader, x, measureSize, drawLine, [&] { return !stopped && !unknown; });
    if (unknown) return EGlyphWalk::kUnknown;
    return stopped ? EGlyphWalk::kStopped : EGlyphWalk::kDone;
}

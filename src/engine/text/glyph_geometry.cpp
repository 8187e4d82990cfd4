#include "engine/text/glyph_geometry.h"

#include <GL/glu.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <agg_curves.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/fonts.h"

float g_OutlineScale = 1.0f;
GLenum g_TessError = 0;

namespace {

// Immediate-mode GL: what the display lists of glyphs and cards are made of.
class CGLGlyphSink final : public IGlyphSink {
public:
    void Begin(GLenum mode) override { glBegin(mode); }
    void End() override { glEnd(); }
    void Vertex(float x, float y, float z) override { glVertex3f(x, y, z); }
    void Normal(float x, float y, float z) override { glNormal3f(x, y, z); }
    void BindTexture(GLuint texture) override { glBindTexture(GL_TEXTURE_2D, texture); }
    void NewList(GLuint list) override { glNewList(list, GL_COMPILE); }
    void EndList() override { glEndList(); }
    void Translate(float x, float y, float z) override { glTranslatef(x, y, z); }
    bool BeginPathTexturing(double hw, double hh) override {
        glPushAttrib(GL_TEXTURE_BIT);
        if (glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T)) return false;
        const GLdouble s[4] = {hw != 0.0 ? 0.5 / hw : 0.0, 0.0, 0.0, 0.5};
        const GLdouble t[4] = {0.0, hh != 0.0 ? 0.5 / hh : 0.0, 0.0, 0.5};
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGendv(GL_S, GL_OBJECT_PLANE, s);
        glTexGendv(GL_T, GL_OBJECT_PLANE, t);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        return true;
    }
    void MirrorPathTexturing(double hw) override {
        const GLdouble s[4] = {hw != 0.0 ? -0.5 / hw : 0.0, 0.0, 0.0, 0.5};
        glTexGendv(GL_S, GL_OBJECT_PLANE, s);
    }
    void EndPathTexturing() override { glPopAttrib(); }
    GLenum TakeError() override {
        GLenum first = glGetError();
        if (first != GL_NO_ERROR)
            for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
            }
        return first;
    }
};

CGLGlyphSink g_GLSink;
IGlyphSink* g_Sink = &g_GLSink;

// The combine pool: allocated once and never moved, because the tessellator keeps pointers into it.
std::unique_ptr<float[]> g_CombinePool;
int g_CombineCount = 0;

// The contour list of the glyph being built: the contour count, then per contour its point count
// and its (x, y) pairs. Reused for every glyph; it only grows.
std::vector<float> g_VertexBuffer;
std::vector<GLdouble> g_Coords;

// The polygon data handed to gluTessBeginPolygon is not a pointer: it carries the bits of the z of
// the face being tessellated.
void* ZData(float z) {
    std::uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits));
}
float ZFromData(void* data) {
    const std::uint32_t bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
    float z;
    std::memcpy(&z, &bits, sizeof z);
    return z;
}

struct Vec2 {
    double x = 0, y = 0;
};

GLUtesselator* NewTessellator(GLenum windingRule) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return nullptr;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&TessBeginCallback));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&TessVertexCallback));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&TessEndCallback));
    gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(&TessErrorCallback));
    gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(&TessCombineCallback));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, windingRule);
    return tess;
}

// One contour of points for the side wall: the closing duplicate and repeated points removed, so
// that no edge has zero length (its normal would be undefined).
std::vector<Vec2> WallPoints(const float* xy, int n) {
    std::vector<Vec2> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Vec2 p{xy[2 * i], xy[2 * i + 1]};
        if (!pts.empty() && pts.back().x == p.x && pts.back().y == p.y) continue;
        pts.push_back(p);
    }
    while (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    return pts;
}

struct Edge {
    double dx = 0, dy = 0, length = 0, angle = 0;
};

Edge MakeEdge(const Vec2& from, const Vec2& to, double sign) {
    Edge e;
    e.dx = to.x - from.x;
    e.dy = to.y - from.y;
    e.length = std::hypot(e.dx, e.dy) * sign;
    e.angle = std::atan2(e.dy, e.dx);
    return e;
}

constexpr double kPi = 3.1415927;
constexpr double kSharpTurn = 0.62831855;  // 36 degrees: sharper corners keep two normals

// The side wall of one contour as a quad strip between z0 and z1 (z0's vertex first). `sign` is the
// factor of the edge lengths that orients the normals outward. With `pathEnds` the first point of a
// sharp corner gets only the new edge's pair and the closing point only the previous edge's pair.
void DrawWall(IGlyphSink& sink, const std::vector<Vec2>& pts, double sign, float z0, float z1,
              bool pathEnds) {
    const int n = static_cast<int>(pts.size());
    if (n < 2) return;
    std::vector<Edge> edges(n);
    for (int i = 0; i < n; ++i) edges[i] = MakeEdge(pts[i], pts[(i + 1) % n], sign);
    sink.Begin(GL_QUAD_STRIP);
    for (int k = 0; k <= n; ++k) {
        const Vec2& p = pts[k % n];
        const Edge& e = edges[k % n];
        const Edge& ep = edges[(k + n - 1) % n];
        double turn = std::fabs(e.angle - ep.angle);
        if (turn >= kPi) turn = 2 * kPi - turn;
        const auto pair = [&] {
            sink.Vertex(static_cast<float>(p.x), static_cast<float>(p.y), z0);
            sink.Vertex(static_cast<float>(p.x), static_cast<float>(p.y), z1);
        };
        if (turn > kSharpTurn) {
            if (!(pathEnds && k == 0)) {
                sink.Normal(static_cast<float>(-ep.dy / ep.length), static_cast<float>(ep.dx / ep.length),
                            0.0f);
                pair();
            }
            if (!(pathEnds && k == n)) {
                sink.Normal(static_cast<float>(-e.dy / e.length), static_cast<float>(e.dx / e.length), 0.0f);
                pair();
            }
        } else {
            sink.Normal(static_cast<float>((-e.dy / e.length - ep.dy / ep.length) / 2),
                        static_cast<float>((ep.dx / ep.length + e.dx / e.length) / 2), 0.0f);
            pair();
        }
    }
    sink.End();
}

// Appends the points of the native outline to the vertex buffer and accumulates the signed area.
bool ParseOutline(const unsigned char* data, std::size_t size, float deviation, std::vector<float>& vb,
                  double& area) {
    vb.clear();
    vb.push_back(0.0f);
    area = 0.0;
    const double scale = g_OutlineScale;
    auto read = [&](std::size_t at, POINTFX& p) { std::memcpy(&p, data + at, sizeof p); };
    auto toVec = [&](const POINTFX& p) {
        return Vec2{FixedToDouble(p.x) * scale, FixedToDouble(p.y) * scale};
    };
    agg::curve3_div curve;
    curve.approximation_scale(deviation > 0.0f ? 0.4 / deviation : 0.4 / 0.001);
    curve.angle_tolerance(0.0);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < sizeof(TTPOLYGONHEADER)) return false;
        TTPOLYGONHEADER header;
        std::memcpy(&header, data + at, sizeof header);
        if (header.dwType != TT_POLYGON_TYPE) return false;
        if (header.cb < sizeof header || header.cb > size - at) return false;
        const std::size_t end = at + header.cb;
        vb[0] += 1.0f;
        const std::size_t countAt = vb.size();
        vb.push_back(0.0f);
        int count = 0;
        const Vec2 first = toVec(header.pfxStart);
        Vec2 last = first;      // the contour's last point
        Vec2 areaLast = first;  // splines count with their control points
        auto append = [&](const Vec2& q) {
            vb.push_back(static_cast<float>(q.x));
            vb.push_back(static_cast<float>(q.y));
            ++count;
        };
        auto addArea = [&](const Vec2& q) {
            area += areaLast.x * q.y - q.x * areaLast.y;
            areaLast = q;
        };
        append(first);
        std::size_t p = at + sizeof header;
        while (p < end) {
            if (end - p < 4) return false;
            std::uint16_t type, n;
            std::memcpy(&type, data + p, 2);
            std::memcpy(&n, data + p + 2, 2);
            p += 4;
            if (static_cast<std::size_t>(n) * sizeof(POINTFX) > end - p) return false;
            if (type == TT_PRIM_LINE || (type == TT_PRIM_QSPLINE && n < 2)) {
                for (int i = 0; i < n; ++i) {
                    POINTFX f;
                    read(p + i * sizeof(POINTFX), f);
                    const Vec2 q = toVec(f);
                    addArea(q);
                    append(q);
                    last = q;
                }
            } else if (type == TT_PRIM_QSPLINE) {
                for (int i = 0; i + 1 < n; ++i) {
                    POINTFX fb, fn;
                    read(p + i * sizeof(POINTFX), fb);
                    read(p + (i + 1) * sizeof(POINTFX), fn);
                    const Vec2 b = toVec(fb), bn = toVec(fn);
                    const Vec2 stop = (i + 2 == n) ? bn : Vec2{(b.x + bn.x) / 2, (b.y + bn.y) / 2};
                    curve.init(last.x, last.y, b.x, b.y, stop.x, stop.y);
                    curve.rewind(0);
                    double x, y;
                    bool firstVertex = true;
                    while (!agg::is_stop(curve.vertex(&x, &y))) {
                        if (firstVertex) {
                            firstVertex = false;
                            continue;
                        }
                        append(Vec2{x, y});
                    }
                    addArea(b);
                    last = stop;
                }
            } else {
                return false;
            }
            p += static_cast<std::size_t>(n) * sizeof(POINTFX);
        }
        // Close the area polygon from wherever it stands, so the sum does not depend on where the
        // glyph lies.
        if (areaLast.x != first.x || areaLast.y != first.y) addArea(first);
        vb[countAt] = static_cast<float>(count);
        at = end;
    }
    return true;
}

}  // namespace

IGlyphSink* SetGlyphSink(IGlyphSink* sink) {
    IGlyphSink* old = g_Sink == &g_GLSink ? nullptr : g_Sink;
    g_Sink = sink ? sink : &g_GLSink;
    return old;
}

IGlyphSink& GetGlyphSink() {
    return *g_Sink;
}

bool LoadGlu() {
    // libGLU is linked with the program: its entry points are always there.
    return true;
}

bool ResetCombineBuffer() {
    if (!g_CombinePool) {
        g_CombinePool.reset(new (std::nothrow) float[kCombinePoolSize]());
        if (!g_CombinePool) return false;
    }
    g_CombineCount = 0;
    return true;
}

int GetCombinePoolCount() {
    return g_CombineCount;
}

// The normal of the glyph face being tessellated, given after every Begin of it so that it becomes part
// of the glyph's vertices. A normal given outside a Begin is a command of its own in the display list:
// replaying the glyph would change GL's current normal twice, and with lighting off llvmpipe stores a
// fresh copy of its fragment state, tens of kilobytes, for every such change.
// Faces lie in the x-y plane, so the normal is (0, 0, z).
bool g_FaceNormalSet = false;
bool g_FaceNormalGiven = false;
float g_FaceNormalZ = 0.0f;

void TessBeginCallback(GLenum mode) {
    g_Sink->Begin(mode);
    if (g_FaceNormalSet) {
        g_Sink->Normal(0.0f, 0.0f, g_FaceNormalZ);
        g_FaceNormalGiven = true;
    }
}

void TessEndCallback() {
    g_Sink->End();
}

void TessVertexCallback(void* vertexData, void* polygonData) {
    const float* xy = static_cast<const float*>(vertexData);
    g_Sink->Vertex(xy[0], xy[1], ZFromData(polygonData));
}

void TessCombineCallback(const GLdouble coords[3], void* /*neighbours*/[4], const GLfloat /*weights*/[4],
                         void** out) {
    if (!g_CombinePool && !ResetCombineBuffer()) {
        g_TessError = GL_OUT_OF_MEMORY;
        *out = nullptr;
        return;
    }
    const int start = g_CombineCount;
    for (int i = 0; i < 3; ++i)
        if (g_CombineCount < kCombinePoolSize)
            g_CombinePool[g_CombineCount++] = static_cast<float>(coords[i]);
    if (g_CombineCount - start == 3) {
        *out = &g_CombinePool[start];
        return;
    }
    // Full: report it, and still hand the tessellator a valid vertex.
    g_TessError = GL_OUT_OF_MEMORY;
    *out = &g_CombinePool[g_CombineCount >= 3 ? g_CombineCount - 3 : 0];
}

void TessErrorCallback(GLenum error) {
    g_TessError = error;
}

bool DrawGlyph(const void* data, std::size_t size, float deviation, float extrusion, int format) {
    if (format != 0 && format != 1) return false;
    std::vector<float>& vb = g_VertexBuffer;
    double area = 0.0;
    if (!ParseOutline(static_cast<const unsigned char*>(data), data ? size : 0, deviation, vb, area))
        return false;
    IGlyphSink& sink = *g_Sink;
    const int contours = static_cast<int>(vb[0]);
    // Start of every contour's pairs and its point count.
    std::vector<std::pair<std::size_t, int>> list;
    list.reserve(contours);
    std::size_t total = 0;
    for (std::size_t at = 1; list.size() < static_cast<std::size_t>(contours);) {
        const int n = static_cast<int>(vb[at]);
        list.emplace_back(at + 1, n);
        total += n;
        at += 1 + 2 * static_cast<std::size_t>(n);
    }
    const double w = area < 0.0 ? 1.0 : -1.0;  // clockwise glyph: +1

    if (format == 0) {
        for (const auto& [at, n] : list) {
            sink.Begin(GL_LINE_LOOP);
            for (int i = 0; i < n; ++i) sink.Vertex(vb[at + 2 * i], vb[at + 2 * i + 1], 0.0f);
            sink.End();
        }
        return true;
    }

    if (!LoadGlu() || !ResetCombineBuffer()) return false;
    // TrueType and CFF outlines are filled by the non-zero rule: overlapping contours of a letter
    // must not cut holes into each other.
    GLUtesselator* tess = NewTessellator(GLU_TESS_WINDING_NONZERO);
    if (!tess) return false;
    g_TessError = 0;
    g_Coords.resize(total * 3);

    auto face = [&](float z, bool reversed) {
        gluTessBeginPolygon(tess, ZData(z));
        std::size_t c = 0;
        for (const auto& [at, n] : list) {
            gluTessBeginContour(tess);
            for (int k = 0; k < n; ++k) {
                const int i = reversed ? n - 1 - k : k;
                GLdouble* xyz = &g_Coords[3 * c++];
                xyz[0] = vb[at + 2 * i];
                xyz[1] = vb[at + 2 * i + 1];
                xyz[2] = z;
                gluTessVertex(tess, xyz, &vb[at + 2 * i]);
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
    };
    // A face given no triangle still leaves its normal current, as the glyph always has.
    auto normalFace = [&](float nz, float z, bool reversed) {
        g_FaceNormalZ = nz;
        g_FaceNormalSet = true;
        g_FaceNormalGiven = false;
        face(z, reversed);
        g_FaceNormalSet = false;
        if (!g_FaceNormalGiven) sink.Normal(0.0f, 0.0f, nz);
    };

    gluTessNormal(tess, 0.0, 0.0, 1.0);
    normalFace(1.0f, 0.0f, false);

    if (extrusion != 0.0f) {
        for (const auto& [at, n] : list) {
            const std::vector<Vec2> pts = WallPoints(&vb[at], n);
            if (w > 0)
                DrawWall(sink, pts, w, -extrusion, 0.0f, false);
            else
                DrawWall(sink, pts, w, 0.0f, -extrusion, false);
        }
        gluTessNormal(tess, 0.0, 0.0, -1.0);
        normalFace(-1.0f, -extrusion, true);
    }
    gluDeleteTess(tess);
    return g_TessError == 0;
}

void ExtrudePath(int listName, agg::path_storage& path, double halfWidth, double halfHeight, double depth,
                 GLuint frontTexture, GLuint backTexture, GLuint sideTexture, int format) {
    IGlyphSink& sink = *g_Sink;
    // The contours: each run of vertex commands; a move-to starts a new one.
    std::vector<std::vector<Vec2>> contours;
    std::size_t vertexCount = 0;
    {
        bool open = false;
        path.rewind(0);
        double x, y;
        for (unsigned cmd; !agg::is_stop(cmd = path.vertex(&x, &y));) {
            if (agg::is_vertex(cmd)) {
                if (!open || agg::is_move_to(cmd)) {
                    contours.emplace_back();
                    open = true;
                }
                contours.back().push_back(Vec2{x, y});
                ++vertexCount;
            } else {
                open = false;
            }
        }
    }
    if (listName >= 0) sink.NewList(static_cast<GLuint>(listName));

    if (format == 0) {
        for (const auto& c : contours) {
            sink.Begin(GL_LINE_LOOP);
            for (const Vec2& p : c) sink.Vertex(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
            sink.End();
        }
    } else if (format == 1 && ResetCombineBuffer() && LoadGlu()) {
        if (GLUtesselator* tess = NewTessellator(GLU_TESS_WINDING_ODD)) {
            g_TessError = 0;
            // The tessellator's vertex data: float pairs, as for glyphs.
            std::vector<float> pairs(2 * (vertexCount + 1));
            std::vector<GLdouble> coords(3 * (vertexCount + 1));
            {
                std::size_t i = 0;
                for (const auto& c : contours)
                    for (const Vec2& p : c) {
                        pairs[2 * i] = static_cast<float>(p.x);
                        pairs[2 * i + 1] = static_cast<float>(p.y);
                        ++i;
                    }
            }
            const bool ownTexGen = sink.BeginPathTexturing(halfWidth, halfHeight);
            auto face = [&](double z, bool reversed) {
                gluTessBeginPolygon(tess, ZData(static_cast<float>(z)));
                std::size_t base = 0;
                for (const auto& c : contours) {
                    const std::size_t n = c.size();
                    gluTessBeginContour(tess);
                    for (std::size_t k = 0; k < n; ++k) {
                        const std::size_t i = base + (reversed ? n - 1 - k : k);
                        GLdouble* xyz = &coords[3 * i];
                        xyz[0] = pairs[2 * i];
                        xyz[1] = pairs[2 * i + 1];
                        xyz[2] = z;
                        gluTessVertex(tess, xyz, &pairs[2 * i]);
                    }
                    gluTessEndContour(tess);
                    base += n;
                }
                gluTessEndPolygon(tess);
            };
            sink.BindTexture(frontTexture);
            sink.Normal(0.0f, 0.0f, 1.0f);
            gluTessNormal(tess, 0.0, 0.0, 1.0);
            face(depth, false);
            if (depth != 0.0) {
                sink.BindTexture(sideTexture);
                for (const auto& c : contours) {
                    std::vector<Vec2> pts;
                    for (const Vec2& p : c)
                        if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
                    while (pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y)
                        pts.pop_back();
                    DrawWall(sink, pts, -1.0, static_cast<float>(depth), static_cast<float>(-depth), true);
                }
            }
            sink.Normal(0.0f, 0.0f, -1.0f);
            if (ownTexGen) sink.MirrorPathTexturing(halfWidth);
            sink.BindTexture(backTexture);
            gluTessNormal(tess, 0.0, 0.0, -1.0);
            face(-depth, true);
            sink.EndPathTexturing();
            gluDeleteTess(tess);
        }
    }
    if (listName >= 0) sink.EndList();
}

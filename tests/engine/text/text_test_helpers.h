// A vertex sink that records what the glyph and path builders emit, with the measurements the text
// tests make on it.
#pragma once

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include "engine/text/glyph_geometry.h"

// A sink that hands every call on to another (the GL one, as a rule); tests derive from it to watch
// or change a few calls while the geometry still reaches GL.
class CForwardingSink : public IGlyphSink {
public:
    explicit CForwardingSink(IGlyphSink& next) : m_next(next) {}
    void Begin(GLenum mode) override { m_next.Begin(mode); }
    void End() override { m_next.End(); }
    void Vertex(float x, float y, float z) override { m_next.Vertex(x, y, z); }
    void Normal(float x, float y, float z) override { m_next.Normal(x, y, z); }
    void BindTexture(GLuint texture) override { m_next.BindTexture(texture); }
    void NewList(GLuint list) override { m_next.NewList(list); }
    void EndList() override { m_next.EndList(); }
    void Translate(float x, float y, float z) override { m_next.Translate(x, y, z); }
    bool BeginPathTexturing(double hw, double hh) override { return m_next.BeginPathTexturing(hw, hh); }
    void MirrorPathTexturing(double hw) override { m_next.MirrorPathTexturing(hw); }
    void EndPathTexturing() override { m_next.EndPathTexturing(); }
    GLenum TakeError() override { return m_next.TakeError(); }

protected:
    IGlyphSink& m_next;
};

class CGlyphRecorder : public IGlyphSink {
public:
    struct V {
        float x, y, z, nx, ny, nz;
    };
    struct Prim {
        GLenum mode;
        std::vector<V> v;
    };

    void Begin(GLenum mode) override { prims.push_back({mode, {}}); }
    void End() override {}
    void Vertex(float x, float y, float z) override {
        if (prims.empty()) prims.push_back({GL_POINTS, {}});
        prims.back().v.push_back({x, y, z, n[0], n[1], n[2]});
    }
    void Normal(float x, float y, float z) override {
        n[0] = x;
        n[1] = y;
        n[2] = z;
    }
    void BindTexture(GLuint texture) override { binds.push_back(texture); }
    void NewList(GLuint list) override { lists.push_back(list); }
    void EndList() override { ++listsEnded; }
    void Translate(float x, float, float) override { translates.push_back(x); }
    bool BeginPathTexturing(double, double) override {
        texturing += "begin";
        return true;
    }
    void MirrorPathTexturing(double) override { texturing += " mirror"; }
    void EndPathTexturing() override { texturing += " end"; }
    GLenum TakeError() override { return 0; }

    void Clear() { *this = CGlyphRecorder(); }

    std::vector<const Prim*> Prims(GLenum mode) const {
        std::vector<const Prim*> out;
        for (const Prim& p : prims)
            if (p.mode == mode) out.push_back(&p);
        return out;
    }

    // The triangles of the tessellated faces, in the order GL would form them.
    std::vector<std::array<V, 3>> Triangles() const;

    // Sum of the signed areas (x-y plane, counter-clockwise positive) of the triangles at depth z.
    double CapArea(float z) const {
        double a = 0;
        for (const auto& t : Triangles())
            if (t[0].z == z && t[1].z == z && t[2].z == z)
                a += ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2.0;
        return a;
    }
    bool CapNormalsAre(float z, float nz) const {
        for (const auto& t : Triangles())
            for (const V& v : t)
                if (v.z == z && v.nz != nz) return false;
        return true;
    }

    std::vector<Prim> prims;
    std::vector<GLuint> binds;
    std::vector<GLuint> lists;
    int listsEnded = 0;
    std::vector<float> translates;
    std::string texturing;
    float n[3] = {0, 0, 0};
};

inline std::vector<std::array<CGlyphRecorder::V, 3>> CGlyphRecorder::Triangles() const {
    std::vector<std::array<V, 3>> out;
    for (const Prim& p : prims) {
        const auto& v = p.v;
        if (p.mode == GL_TRIANGLES) {
            for (size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
        } else if (p.mode == GL_TRIANGLE_FAN) {
            for (size_t i = 1; i + 1 < v.size(); ++i) out.push_back({v[0], v[i], v[i + 1]});
        } else if (p.mode == GL_TRIANGLE_STRIP) {
            for (size_t i = 0; i + 2 < v.size(); ++i)
                if (i % 2 == 0)
                    out.push_back({v[i], v[i + 1], v[i + 2]});
                else
                    out.push_back({v[i + 1], v[i], v[i + 2]});
        }
    }
    return out;
}

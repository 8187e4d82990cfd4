/*
 * Fills flat vertex, normal, texture and face arrays from an ASE reader, then reshapes, reorders
 * and draws them. Both loading routes end in Finish, which discards the mesh on failure or
 * optionally normalises it and converts its axes. The reshaping steps share m_bounds: scaling
 * pivots on its minimum corner, so the box must match the vertices beforehand, and it is
 * recomputed afterwards. Sorting permutes the per-face arrays in place of the old ones, and
 * drawing walks them in that stored order, forwards or backwards.
 */
#include "engine/mesh/mesh_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

CMeshModel::~CMeshModel() {
    Free();
}

// Nulling the pointers makes a repeated call harmless, as when the destructor follows a failed
// load. The texture names in m_materialTextures are neither deleted nor cleared.
void CMeshModel::Free() {
    std::free(m_vertices);
    std::free(m_normals);
    std::free(m_textureVertices);
    std::free(m_textureFaces);
    std::free(m_faces);
    std::free(m_materialIds);
    m_vertices = m_normals = nullptr;
    m_textureVertices = nullptr;
    m_textureFaces = m_faces = m_materialIds = nullptr;
    m_numVertex = m_numFaces = 0;
    m_bounds = MeshBounds();
}

int CMeshModel::Load(const char* path, int normalMode, int flags) {
    Free();
    // Stored before Finish runs, because NormalCount derives the length of m_normals from it.
    m_normalMode = normalMode;
    // The reader gets only bit 1 of the flags; Finish acts on the others.
    const int r = LoadAseFile(path, &m_vertices, &m_normals, &m_textureVertices, &m_textureFaces, &m_numVertex,
                              &m_faces, &m_numFaces, &m_materialIds, normalMode, flags & 1);
    return Finish(r, flags);
}

int CMeshModel::LoadText(const char* text, std::size_t size, int normalMode, int flags) {
    Free();
    m_normalMode = normalMode;
    const int r = LoadAseText(text, size, &m_vertices, &m_normals, &m_textureVertices, &m_textureFaces, &m_numVertex,
                              &m_faces, &m_numFaces, &m_materialIds, normalMode, flags & 1);
    return Finish(r, flags);
}

int CMeshModel::Finish(int result, int flags) {
    if (result != kAseOk) {
        Free();
        return result;
    }
    ComputeBounds();
    if (flags & 2) {
        // The negated comparison below also catches NaN, which a plain e <= 0 test would let
        // through.
        const float e = std::fabs(m_bounds.edgeZ.z);
        // A flat or empty mesh cannot be normalised by its depth: refused rather than divided by zero.
        if (!(e > 0.0f) || !std::isfinite(e)) {
            Free();
            return kAseMalformed;
        }
        // Target for the minimum corner, chosen so that scaling by 2 / e about it centres the box
        // on zero. Extents x 4, y 2, z 8 give D = (-0.5, -0.25, -1) and factor 0.25, so x ends at
        // -0.5..0.5, y at -0.25..0.25 and z at -1..1.
        const Vec3 D{-std::fabs(m_bounds.edgeX.x) / e, -std::fabs(m_bounds.edgeY.y) / e, -1.0f};
        const Vec3 shift{D.x - m_bounds.origin.x, D.y - m_bounds.origin.y, D.z - m_bounds.origin.z};
        for (unsigned i = 0; i < m_numVertex; ++i) {
            m_vertices[i].x += shift.x;
            m_vertices[i].y += shift.y;
            m_vertices[i].z += shift.z;
        }
        // Scale pivots on this corner, so it has to follow the shifted vertices first.
        m_bounds.origin = D;
        Scale({2.0f / e, 2.0f / e, 2.0f / e}, 1);
    }
    if ((flags & 5) == 5) {
        for (unsigned i = 0; i < m_numVertex; ++i) std::swap(m_vertices[i].y, m_vertices[i].z);
        for (unsigned i = 0; i < NormalCount(); ++i) std::swap(m_normals[i].y, m_normals[i].z);
        // The swap made the box stale, and the mirroring needs the new minimum corner as its
        // pivot: y spanning 0..2 lands on -2..0. Swapping two axes and negating two reverses
        // handedness overall, which goes with the winding reversal of bit 1.
        ComputeBounds();
        Scale({1.0f, -1.0f, -1.0f}, 1);
    }
    ComputeBounds();
    return kAseOk;
}

void CMeshModel::ComputeBounds() {
    m_bounds = MeshBounds();
    if (m_numVertex == 0) return;
    Vec3 lo = m_vertices[0], hi = m_vertices[0];
    for (unsigned i = 1; i < m_numVertex; ++i) {
        const Vec3& v = m_vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    m_bounds.origin = lo;
    m_bounds.edgeX = {hi.x - lo.x, 0, 0};
    m_bounds.edgeZ = {0, 0, hi.z - lo.z};
    m_bounds.edgeY = {0, hi.y - lo.y, 0};
}

// Keeps the minimum corner fixed for positive factors. A negative factor mirrors the mesh across
// that corner, which is then no longer the minimum, hence the recomputation at the end.
void CMeshModel::Scale(Vec3 f, int withNormals) {
    const Vec3 o = m_bounds.origin;
    for (unsigned i = 0; i < m_numVertex; ++i) {
        Vec3& v = m_vertices[i];
        v = {o.x + (v.x - o.x) * f.x, o.y + (v.y - o.y) * f.y, o.z + (v.z - o.z) * f.z};
    }
    if (withNormals)
        for (unsigned i = 0; i < NormalCount(); ++i) {
            Vec3& n = m_normals[i];
            n = {n.x * f.x, n.y * f.y, n.z * f.z};
        }
    ComputeBounds();
}

// Moves the minimum corner onto the target's, then scales about it. For x 2..6 fitted to 10..12,
// the shift of 8 gives 10..14 and the factor 0.5 gives 10..12.
void CMeshModel::FitToBounds(const MeshBounds& t, int withNormals) {
    const MeshBounds c = m_bounds;
    // An axis without extent keeps factor 1 instead of dividing by zero. Absolute values mean
    // fitting never mirrors the mesh.
    auto ratio = [](float a, float b) { return b != 0.0f ? std::fabs(a) / std::fabs(b) : 1.0f; };
    const Vec3 f{ratio(t.edgeX.x, c.edgeX.x), ratio(t.edgeY.y, c.edgeY.y), ratio(t.edgeZ.z, c.edgeZ.z)};
    const Vec3 d{t.origin.x - c.origin.x, t.origin.y - c.origin.y, t.origin.z - c.origin.z};
    for (unsigned i = 0; i < m_numVertex; ++i) {
        m_vertices[i].x += d.x;
        m_vertices[i].y += d.y;
        m_vertices[i].z += d.z;
    }
    m_bounds.origin = t.origin;
    Scale(f, withNormals);
}

bool CMeshModel::SwapAxes(int type, int withNormals) {
    if (m_numVertex == 0 || type < 1 || type > 3) return false;
    auto swap = [type](Vec3& v) {
        if (type == 1) std::swap(v.x, v.y);
        else if (type == 2) std::swap(v.x, v.z);
        else std::swap(v.y, v.z);
    };
    // Face indices stay as they are, so this reflection also reverses the winding seen from
    // outside.
    for (unsigned i = 0; i < m_numVertex; ++i) swap(m_vertices[i]);
    if (withNormals)
        for (unsigned i = 0; i < NormalCount(); ++i) swap(m_normals[i]);
    ComputeBounds();
    return true;
}

// Computes one key per face, sorts face numbers by it, then rebuilds the per-face arrays in that
// order. Vertices and texture vertices stay put, so the indices remain valid. Bit 8 takes
// precedence over the axis bits.
int CMeshModel::SortFaces(int flags, float ax, float ay, float az) {
    if (flags == 0 || m_numFaces == 0) return kAseOk;
    std::vector<double> key(m_numFaces, 0.0);
    bool largerFirst = false;
    bool any = true;
    if (flags & 8) {
        if (m_viewCached && ax == m_viewAngles[0] && ay == m_viewAngles[1] && az == m_viewAngles[2]) return kAseOk;
        m_viewCached = true;
        m_viewAngles[0] = ax;
        m_viewAngles[1] = ay;
        m_viewAngles[2] = az;
        const double k = 3.14159265358979323846 / 180.0;
        const double cx = std::cos(ax * k), sx = std::sin(ax * k), cy = std::cos(ay * k), sy = std::sin(ay * k);
        const double cz = std::cos(az * k), sz = std::sin(az * k);
        for (unsigned f = 0; f < m_numFaces; ++f) {
            double sum = 0;
            for (int c = 0; c < 3; ++c) {
                const Vec3& v = m_vertices[m_faces[f * 3 + c]];
                // The corner's y coordinate after turning about y, then x, then z; with all angles
                // zero it is plain v.y. The face's key is the mean over its corners.
                sum += (cx * v.y - (sy * v.x + cy * v.z) * sx) * cz + (cy * v.x - sy * v.z) * sz;
            }
            key[f] = sum / 3;
        }
        largerFirst = true;
    } else {
        // If several axis bits are set, x wins over y and y over z. Without an axis bit or a
        // direction bit (0x40 or 0x80) the order is left unchanged.
        const int axis = (flags & 1) ? 0 : (flags & 2) ? 1 : (flags & 4) ? 2 : -1;
        any = axis >= 0 && (flags & 0xC0);
        largerFirst = (flags & 0x40) != 0;
        if (any)
            for (unsigned f = 0; f < m_numFaces; ++f) {
                // Corners at 1, 2 and 6 give key 3 for the centre, 1 for the smallest and 6 for
                // the largest; with no such bit the first corner decides.
                double c[3];
                for (int j = 0; j < 3; ++j) {
                    const Vec3& v = m_vertices[m_faces[f * 3 + j]];
                    c[j] = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
                }
                if (flags & 0x400) key[f] = (c[0] + c[1] + c[2]) / 3;
                else if (flags & 0x100) key[f] = std::min({c[0], c[1], c[2]});
                else if (flags & 0x200) key[f] = std::max({c[0], c[1], c[2]});
                else key[f] = c[0];
            }
    }
    if (!any) return kAseOk;
    std::vector<unsigned> order(m_numFaces);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so faces with equal keys keep their present relative order.
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        return largerFirst ? key[a] > key[b] : key[a] < key[b];
    });
    const unsigned per = m_normalMode == 1 ? 3 : 1;
    // All four arrays are allocated before anything is replaced, so running out of memory leaves
    // the mesh's arrays intact. They come from malloc because Free releases them with std::free.
    auto* normals = static_cast<Vec3*>(std::malloc(sizeof(Vec3) * NormalCount()));
    auto* faces = static_cast<int*>(std::malloc(sizeof(int) * 3 * m_numFaces));
    auto* tfaces = static_cast<int*>(std::malloc(sizeof(int) * 3 * m_numFaces));
    auto* mtl = static_cast<int*>(std::malloc(sizeof(int) * m_numFaces));
    if (!normals || !faces || !tfaces || !mtl) {
        std::free(normals);
        std::free(faces);
        std::free(tfaces);
        std::free(mtl);
        return kAseNoMemory;
    }
    for (unsigned i = 0; i < m_numFaces; ++i) {
        // order maps new place to old face: ascending keys 5, 1, 3 give order 1, 2, 0.
        const unsigned s = order[i];
        std::memcpy(&normals[i * per], &m_normals[s * per], sizeof(Vec3) * per);
        std::memcpy(&faces[i * 3], &m_faces[s * 3], sizeof(int) * 3);
        std::memcpy(&tfaces[i * 3], &m_textureFaces[s * 3], sizeof(int) * 3);
        mtl[i] = m_materialIds[s];
    }
    std::free(m_normals);
    std::free(m_faces);
    std::free(m_textureFaces);
    std::free(m_materialIds);
    m_normals = normals;
    m_faces = faces;
    m_textureFaces = tfaces;
    m_materialIds = mtl;
    return kAseOk;
}

void CMeshModel::Draw(int materialId, int only, int backward) const {
    // Zero matches no texture that gets bound, so the first textured face always binds its own.
    GLuint bound = 0;
    for (unsigned j = 0; j < m_numFaces; ++j) {
        const unsigned f = backward ? m_numFaces - 1 - j : j;
        const int id = m_materialIds[f];
        // Skips the face when the wanted relation and the actual one disagree: with materialId 2,
        // only = 1 keeps id 2 and only = 0 keeps every other id.
        if ((only != 0) != (id == materialId)) continue;
        // A face whose id has no entry, or whose texture is 0, is drawn with whatever texture is
        // currently bound.
        if (id >= 0 && id < static_cast<int>(m_materialTextures.size())) {
            const GLuint t = m_materialTextures[static_cast<size_t>(id)];
            if (t && t != bound) {
                glBindTexture(GL_TEXTURE_2D, t);
                bound = t;
            }
        }
        // Each face has its own begin/end pair because OpenGL does not allow glBindTexture between
        // them.
        glBegin(GL_TRIANGLES);
        if (m_normalMode != 1) glNormal3f(m_normals[f].x, m_normals[f].y, m_normals[f].z);
        for (int c = 0; c < 3; ++c) {
            if (m_normalMode == 1) {
                const Vec3& n = m_normals[f * 3 + c];
                glNormal3f(n.x, n.y, n.z);
            }
            // Texture coordinates have their own index per corner, separate from the vertex index,
            // and lie as u, v pairs.
            const int t = m_textureFaces[f * 3 + c];
            glTexCoord2f(m_textureVertices[t * 2], m_textureVertices[t * 2 + 1]);
            const Vec3& v = m_vertices[m_faces[f * 3 + c]];
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
}

// One catalogue mesh in flat arrays as the ASE reader gives them: loading with normalisation and axis
// conversion, bounds, scaling, fitting into a box, axis swaps, face reordering for drawing, and the
// drawing of the faces of one material.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "engine/mesh/ase_mesh.h"

// origin (the minimum corner), then the extents as edge vectors along x, z and y.
struct MeshBounds {
    Vec3 origin, edgeX, edgeZ, edgeY;
};

class CMeshModel {
public:
    CMeshModel() = default;
    ~CMeshModel();
    CMeshModel(const CMeshModel&) = delete;
    CMeshModel& operator=(const CMeshModel&) = delete;

    // flags: 1 reverse the winding and mirror v, 2 normalise (z spans -1..1 centred on the origin),
    // 4 with 1 convert z-up axes. Returns the reader's result code.
    int Load(const char* path, int normalMode, int flags);
    // The same from ASE text in memory.
    int LoadText(const char* text, std::size_t size, int normalMode, int flags);
    MeshBounds GetBounds() const { return m_bounds; }
    void Scale(Vec3 factors, int withNormals);
    void FitToBounds(const MeshBounds& target, int withNormals);
    // 1 swaps x-y, 2 x-z, 3 y-z; false (nothing changes) for another type or an empty mesh.
    bool SwapAxes(int type, int withNormals);
    // Axis sort (1 x, 2 y, 4 z with 0x100 smallest, 0x200 largest, 0x400 centre corner; 0x40 larger
    // first, 0x80 smaller first) or view sort (8) of the faces.
    int SortFaces(int flags, float angleX, float angleY, float angleZ);
    // Draws the faces whose material id equals (only != 0) or differs from (only == 0) materialId.
    void Draw(int materialId, int only, int backward) const;

    unsigned FaceCount() const { return m_numFaces; }
    unsigned VertexCount() const { return m_numVertex; }
    const Vec3* Vertices() const { return m_vertices; }
    const int* Faces() const { return m_faces; }
    const int* MaterialIds() const { return m_materialIds; }
    const float* TextureVertices() const { return m_textureVertices; }
    const int* TextureFaces() const { return m_textureFaces; }
    const Vec3* Normals() const { return m_normals; }
    int NormalMode() const { return m_normalMode; }

    std::vector<GLuint> m_materialTextures;

private:
    void Free();
    void ComputeBounds();
    unsigned NormalCount() const { return m_numFaces * (m_normalMode == 1 ? 3u : 1u); }
    int Finish(int result, int flags);

    Vec3* m_vertices = nullptr;
    Vec3* m_normals = nullptr;
    float* m_textureVertices = nullptr;
    int* m_textureFaces = nullptr;
    int* m_faces = nullptr;
    int* m_materialIds = nullptr;
    unsigned m_numVertex = 0;
    unsigned m_numFaces = 0;
    int m_normalMode = 0;
    MeshBounds m_bounds;
    bool m_viewCached = false;
    float m_viewAngles[3] = {0, 0, 0};
};

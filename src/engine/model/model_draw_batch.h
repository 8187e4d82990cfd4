// The vertex arrays an imported model is drawn from. The meshes are walked in the order the node tree
// draws them; a mesh that follows one of the same material and the same vertex layout joins its batch,
// so that a model of many small parts costs the calls of one batch per material run, not of every
// mesh and every face. A batch keeps what the drawing of each face one by one produced: the faces in
// their order, a face whose vertices are out of range drawn with the vertices that are in range (a
// triangle or a line short of a vertex not at all), and the vertex attributes that vertex left current.
#pragma once

#include <GL/gl.h>
#include <assimp/scene.h>

#include <cstddef>
#include <vector>

// A stretch of the batch's vertices drawn with one call.
struct CModelDrawRun {
    GLenum m_mode = GL_TRIANGLES;
    GLint m_first = 0;
    GLsizei m_count = 0;
};

struct CModelDrawBatch {
    unsigned m_material = 0;
    bool m_normals = false;
    bool m_colours = false;
    bool m_uvs = false;
    // The corners of the faces in drawing order, as glDrawArrays takes them (the faces one by one gave
    // their corners so, never indexed): the mesh's own arrays when its faces take them in order, else
    // copies.
    const aiMesh* m_mesh = nullptr;
    std::vector<aiVector3D> m_positions;
    std::vector<aiVector3D> m_normalData;
    std::vector<aiColor4D> m_colourData;
    std::vector<aiVector3D> m_uvData;
    std::vector<CModelDrawRun> m_runs;
    // The attributes of the vertex given last (whether or not it completed a face), left current.
    bool m_hasLast = false;
    aiVector3D m_lastNormal;
    aiColor4D m_lastColour;
    aiVector3D m_lastUv;

    const aiVector3D* Positions() const { return m_mesh ? m_mesh->mVertices : m_positions.data(); }
    const aiVector3D* Normals() const { return m_mesh ? m_mesh->mNormals : m_normalData.data(); }
    const aiColor4D* Colours() const { return m_mesh ? m_mesh->mColors[0] : m_colourData.data(); }
    const aiVector3D* Uvs() const { return m_mesh ? m_mesh->mTextureCoords[0] : m_uvData.data(); }
};

// The batches of the meshes reached from `root`, in drawing order. Meshes without vertices are left
// out, as the drawing leaves them out.
std::vector<CModelDrawBatch> BuildModelDrawBatches(const aiScene* scene, const aiNode* root);

// Draws one batch with the current GL state (material, lighting and colour material as its meshes
// want them), then leaves the attributes of its last vertex current. Client array state is kept.
void DrawModelBatch(const CModelDrawBatch& batch);

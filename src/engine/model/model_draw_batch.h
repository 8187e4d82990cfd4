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

#include "engine/model/import/part_materials.h"

// A stretch of the batch's vertices drawn with one call.
struct CModelDrawRun {
    GLenum m_mode = GL_TRIANGLES;
    GLint m_first = 0;
    GLsizei m_count = 0;
};

// From corner m_first of a batch on, its faces are of material m_material.
struct CModelDrawPart {
    GLint m_first = 0;
    unsigned m_material = 0;
};

struct CModelDrawBatch {
    // The material of its faces; of its first part where it has parts.
    unsigned m_material = 0;
    // A batch of one mesh whose parts have materials of their own (import/part_materials.h), in the order of
    // its corners; empty for a batch of one material. The materials, each once, in m_partMaterials.
    std::vector<CModelDrawPart> m_parts;
    std::vector<unsigned> m_partMaterials;
    // Each corner's colour of its part's material, made when the batch is first drawn as one (at the
    // alpha m_partColoursAlpha).
    mutable std::vector<aiColor4D> m_partColours;
    mutable float m_partColoursAlpha = -1.0f;
    // What the parts' materials tell of drawing them as one, looked at when the batch is first drawn
    // with parts (the materials and the textures their files name stay as the model was read): whether
    // they name one texture, have one ambient colour, and each an ambient colour of its diffuse one.
    mutable bool m_partLooksKnown = false;
    mutable bool m_partsOneOwnTexture = true;
    mutable bool m_partsOneAmbient = true;
    mutable bool m_partsAmbientIsDiffuse = true;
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
// out, as the drawing leaves them out. A mesh with parts (`parts`, by mesh index) is a batch of its own.
std::vector<CModelDrawBatch> BuildModelDrawBatches(const aiScene* scene, const aiNode* root,
                                                   const CMeshParts* parts = nullptr);

// Draws one batch with the current GL state (material, lighting and colour material as its meshes
// want them), then leaves the attributes of its last vertex current. Client array state is kept.
void DrawModelBatch(const CModelDrawBatch& batch);
// Draws the corners `from` to `to` (not included) of a batch, at face bounds, with `colours` (one per
// corner of the batch) in place of the batch's own colours where given; leaves the current attributes
// undefined.
void DrawModelBatchCorners(const CModelDrawBatch& batch, GLint from, GLint to, const aiColor4D* colours);
// Leaves the attributes of the batch's last vertex current, as drawing its faces one by one did.
void LeaveLastVertex(const CModelDrawBatch& batch);

// Parts of different materials in one mesh. Materials that draw alike but for their diffuse and ambient
// colours are drawn as one (the program gives each corner its part's colour, model_draw_batch.h), so the
// import helper joins runs of meshes of such materials into one mesh as it joins runs of one material
// (mesh_runs.h). Which faces take which material goes to the program with the scene, as a material of
// its own after the model's materials that the program takes out again as it reads the scene: the
// model keeps its materials, their numbers and names, whatever was joined.
#pragma once

#include <assimp/scene.h>

#include <cstddef>
#include <vector>

// The faces of a mesh from m_firstFace on (up to the next part's first face) are of material m_material.
struct CPartMaterial {
    unsigned m_firstFace = 0;
    unsigned m_material = 0;
};

// The meshes' parts, by mesh index; no element (or an empty one) for a mesh of one material.
using CMeshParts = std::vector<std::vector<CPartMaterial>>;

// Per material of `scene`: a class shared by the materials that draw alike but for their diffuse and
// ambient colours (no texture, and the same values for every other property the drawing reads);
// kNoColourClass for a material with a texture.
constexpr unsigned kNoColourClass = ~0u;
std::vector<unsigned> ColourClasses(const aiScene& scene);

// Gives mesh i the parts parts[i] (at least two, the first from face 0 on), by a material appended to
// the scene per such mesh, which the mesh takes as its own.
void AttachPartMaterials(aiScene& scene, const CMeshParts& parts);

// Takes the materials AttachPartMaterials appended out of `scene` again: each mesh that had one takes
// the material of its first part, and `parts` gets the parts by mesh index. False where the parts are
// not whole (a material of them not last, faces out of order or out of the mesh, a material that is
// not the scene's); `parts` is then empty and the scene may be half changed.
bool TakePartMaterials(aiScene& scene, CMeshParts& parts);

// CModel: a 3D model file (glTF/GLB and the other formats of the model importer, from a plain file or an
// archive entry) imported with Assimp, centred and scaled into -1..1, with the textures of its materials
// uploaded to OpenGL, drawn from vertex arrays (model_draw_batch.h) with its materials mapped onto
// fixed-function lighting.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "engine/model/model_draw_batch.h"
#include "engine/model/model_import.h"

class CDib;

// Calls `visit` for every mesh index referenced from `node` and its children (a mesh referenced twice
// is visited twice). Depth-first without recursion, so that a deep node chain cannot exhaust the stack.
template <typename Visit>
void ForEachNodeMesh(const aiScene* scene, const aiNode* root, Visit visit) {
    std::vector<const aiNode*> stack{root};
    while (!stack.empty()) {
        const aiNode* node = stack.back();
        stack.pop_back();
        if (!node) continue;
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes && node->mMeshes[i] < scene->mNumMeshes) visit(node->mMeshes[i]);
        for (unsigned i = node->mNumChildren; i > 0; --i)
            if (node->mChildren) stack.push_back(node->mChildren[i - 1]);
    }
}

// One texture of the model's materials.
struct CModelTexture {
    GLuint m_texture = 0;
    int m_width = 0;
    int m_height = 0;
    // "texture_diffuse" or "texture_emissive".
    std::string m_typeName;
    // The material's own text ("*0" for an embedded texture, else a file name relative to the model).
    std::string m_path;
    // The path's file name without folder and extension.
    std::string m_name;
    int m_wrapS = GL_REPEAT;
    int m_wrapT = GL_REPEAT;
    int m_magFilter = GL_LINEAR;
    int m_minFilter = GL_NEAREST;
    // Indices of the materials that use the texture.
    std::vector<unsigned> m_materials;
};

// Centres and scales a scene: with factors 0 it moves the bounding box of the mesh vertices to the
// origin, scales its largest extent to 2 and mirrors y; with factors it scales every axis by its factor.
class CScaleMoveProcess {
public:
    CScaleMoveProcess(float fx = 0.0f, float fy = 0.0f, float fz = 0.0f) : m_factors{fx, fy, fz} {}
    void Execute(aiScene* scene);

    float m_factors[3];
    // Proportions of the bounding box (largest = 1); 0 when nothing was measured.
    float m_extents[3] = {0.0f, 0.0f, 0.0f};
};

class CModel {
public:
    // Reads the model at once; `unused` is kept for callers that pass a flag.
    explicit CModel(const std::string& path, bool unused = false);
    // Reads the model the way `options` ask (tests, benchmarks and the fuzzer).
    CModel(const std::string& path, const CModelImportOptions& options);
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // True when the importer returned a scene.
    bool IsLoaded() const { return m_scene != nullptr; }
    // Deletes every texture of the model and empties the records.
    void release();
    void loadModel(const std::string& path);
    void loadModel(const std::string& path, const CModelImportOptions& options);

    // Draws the model at object size (sizeX 0: keep the current size). `materialMap` (material index ->
    // slot index, or null) binds `slotTextures` to materials; without a map slot texture b replaces the
    // textures of the materials of texture record b.
    void Draw(bool useTextures, float sizeX, float sizeY, float sizeZ, const std::map<int, int>* materialMap,
              const std::vector<GLuint>* slotTextures);
    // Sets the GL material of `material`; whether its meshes are drawn in `pass` (0 all, 1 opaque,
    // 2 transparent).
    bool readMaterial(unsigned material, float alpha, int pass);
    void drawNode(const aiScene* scene, const aiNode* node, float alpha, int pass);
    // The texture readMaterial binds for `material` while textures are used.
    GLuint MaterialTexture(unsigned material) const;
    // The texture the material's own file names (as the model was read), bound unless the caller binds
    // another to the material.
    GLuint OwnTexture(unsigned material) const;
    // The diffuse colour readMaterial sets for `material` (alpha not yet multiplied) and its ambient one.
    void MaterialColours(unsigned material, aiColor4D& diffuse, aiColor4D& ambient) const;

    // Loads a picture for the model: "*N" (or the file name of) an embedded texture, else a file named
    // relative to the model's folder or absolutely, or an entry of the model's archive; within what is
    // left of the model's texture budget. Returns the texture (a new one when `texture` is 0). A picture
    // that cannot be loaded leaves `texture` as it is, width and height 0, and is recorded in
    // m_failedTextures.
    GLuint textureFromFile(const std::string& name, int& width, int& height, GLuint texture, int wrapS, int wrapT,
                           int magFilter, int minFilter);

    const aiScene* GetScene() const { return m_scene; }
    // Whether the passes of a render should keep the model's drawing in a display list. A list holds a
    // copy of every corner the model draws; on the software GL the program renders with, making it costs
    // far more than all of a render's passes cost drawn straight from the vertex arrays, which a replay
    // of the list is no faster than. Only a model of few corners keeps one, for the state changes of its
    // materials that a replay saves.
    bool KeepsDisplayList() const;
    // Names of the materials that have a name, by index (empty string for the others).
    std::vector<std::string> GetMaterialNames() const;

    // A picture a material names that could not be loaded: the file (or "model *N"), and why.
    struct CTextureFailure {
        std::string m_subject;
        std::string m_reason;
    };

    std::map<std::string, GLuint> m_texturesByPath;
    std::vector<CModelTexture> m_textures;
    std::string m_directory;
    bool m_archiveMode = false;
    Assimp::Importer m_importer;
    // The scene, read by the import helper (or, for benchmarks and tests, in this process).
    CScenePtr m_ownedScene;
    const aiScene* m_scene = nullptr;
    float m_extents[3] = {0.0f, 0.0f, 0.0f};
    bool m_transparent = false;
    bool m_useTextures = false;
    bool m_firstDraw = true;
    std::map<unsigned, GLuint> m_texturesByMaterial;
    // The diffuse colour of the material last set, for meshes drawn without lighting.
    GLfloat m_unlitColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The vertex arrays the scene is drawn from, made at the first draw after the vertices changed.
    std::vector<CModelDrawBatch> m_drawBatches;
    bool m_drawBatchesBuilt = false;
    // The parts of meshes joined from meshes of several materials, by mesh index (import/part_materials.h).
    CMeshParts m_meshParts;
    // The colour material as the caller of Draw left it.
    bool m_callerColourMaterial = false;
    GLint m_colourMaterialFace = GL_FRONT_AND_BACK;
    GLint m_colourMaterialParameter = GL_AMBIENT_AND_DIFFUSE;
    // The corners of the faces the node tree draws (a mesh drawn twice counts twice).
    std::size_t m_corners = 0;
    // Why loading failed: a short reason in English (the importer's own error text, or what became of
    // the importer's process).
    std::string m_error;
    // The model's pictures that could not be loaded, each once; told to the load account every time an
    // object takes the (shared) model.
    std::vector<CTextureFailure> m_failedTextures;
    // What else the model names or holds that could not be used (a material library that is not there,
    // lines of the file the importer could not read), each once; told as its pictures are.
    std::vector<CTextureFailure> m_failedParts;
    // The path the model was read from.
    std::string m_path;

private:
    const aiTexture* embeddedTexture(const std::string& name) const;
    bool decodeTexture(const std::string& name, CDib& image, std::string& subject, std::string& reason);
    // Index into m_textures by the material's own text.
    std::map<std::string, std::size_t> m_textureIndex;
    // Texels the model's textures may still take.
    std::uint64_t m_texelsLeft = 0;

    void processNode(const aiNode* node);
    // Sets lighting and colour material for a batch whose material is set.
    void prepareBatch(const CModelDrawBatch& batch);
    // Draws a batch whose parts have materials of their own: at once where the parts' materials can
    // draw as one, else part by part.
    void drawParts(const CModelDrawBatch& batch, float alpha, int pass);
    std::vector<CModelTexture> loadMaterialTextures(unsigned material, aiTextureType type, const std::string& typeName);
    void normaliseTexCoords(unsigned material);
};

// sRGB encoding of a linear colour value (exponent 0.41666).
float LinearToSrgb(float value);

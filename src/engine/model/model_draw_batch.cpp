#include "engine/model/model_draw_batch.h"

#include "engine/gl_functions.h"
#include "engine/model/imported_model.h"

namespace {

GLenum FaceMode(unsigned corners) {
    return corners == 1 ? GL_POINTS : corners == 2 ? GL_LINES : corners == 3 ? GL_TRIANGLES : GL_POLYGON;
}

bool SameBatch(const CModelDrawBatch& batch, const aiMesh& mesh) {
    return batch.m_material == mesh.mMaterialIndex && batch.m_normals == (mesh.mNormals != nullptr) &&
           batch.m_colours == (mesh.mColors[0] != nullptr) &&
           batch.m_uvs == (mesh.mTextureCoords[0] != nullptr);
}

// Turns a batch that draws from its one mesh's arrays into one that owns copies of them.
void OwnArrays(CModelDrawBatch& batch) {
    const aiMesh* mesh = batch.m_mesh;
    if (!mesh) return;
    const std::size_t n = mesh->mNumVertices;
    batch.m_positions.assign(mesh->mVertices, mesh->mVertices + n);
    if (batch.m_normals) batch.m_normalData.assign(mesh->mNormals, mesh->mNormals + n);
    if (batch.m_colours) batch.m_colourData.assign(mesh->mColors[0], mesh->mColors[0] + n);
    if (batch.m_uvs) batch.m_uvData.assign(mesh->mTextureCoords[0], mesh->mTextureCoords[0] + n);
    batch.m_mesh = nullptr;
}

void AppendMesh(CModelDrawBatch& batch, const aiMesh& mesh, GLuint base) {
    const unsigned count = mesh.mNumVertices;
    if (!batch.m_mesh) {
        batch.m_positions.insert(batch.m_positions.end(), mesh.mVertices, mesh.mVertices + count);
        if (batch.m_normals)
            batch.m_normalData.insert(batch.m_normalData.end(), mesh.mNormals, mesh.mNormals + count);
        if (batch.m_colours)
            batch.m_colourData.insert(batch.m_colourData.end(), mesh.mColors[0], mesh.mColors[0] + count);
        if (batch.m_uvs)
            batch.m_uvData.insert(batch.m_uvData.end(), mesh.mTextureCoords[0],
                                  mesh.mTextureCoords[0] + count);
    }
    std::vector<GLuint> corners;
    for (unsigned f = 0; f < mesh.mNumFaces && mesh.mFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 0 || !face.mIndices) continue;
        corners.clear();
        for (unsigned k = 0; k < face.mNumIndices; ++k) {
            const unsigned v = face.mIndices[k];
            if (v >= count) continue;
            corners.push_back(base + v);
        }
        if (corners.empty()) continue;
        batch.m_last = corners.back();
        const GLenum mode = FaceMode(face.mNumIndices);
        // A polygon is drawn with the corners it has left, a smaller primitive only whole.
        if (mode == GL_POLYGON ? corners.size() < 3 : corners.size() != face.mNumIndices) continue;
        CModelDrawRun* run = batch.m_runs.empty() ? nullptr : &batch.m_runs.back();
        if (!run || mode == GL_POLYGON || run->m_mode != mode) {
            batch.m_runs.push_back({mode, batch.m_indices.size(), 0});
            run = &batch.m_runs.back();
        }
        batch.m_indices.insert(batch.m_indices.end(), corners.begin(), corners.end());
        run->m_count += static_cast<GLsizei>(corners.size());
    }
}

}  // namespace

std::vector<CModelDrawBatch> BuildModelDrawBatches(const aiScene* scene, const aiNode* root) {
    std::vector<CModelDrawBatch> batches;
    if (!scene || !scene->mMeshes) return batches;
    // The vertices already in the open batch (its arrays are copies once a second mesh joins).
    std::size_t vertices = 0;
    ForEachNodeMesh(scene, root, [&](unsigned index) {
        const aiMesh* mesh = scene->mMeshes[index];
        if (!mesh || !mesh->mVertices) return;
        if (batches.empty() || !SameBatch(batches.back(), *mesh) ||
            vertices + mesh->mNumVertices > std::size_t(0xFFFFFFFFu)) {
            CModelDrawBatch batch;
            batch.m_material = mesh->mMaterialIndex;
            batch.m_normals = mesh->mNormals != nullptr;
            batch.m_colours = mesh->mColors[0] != nullptr;
            batch.m_uvs = mesh->mTextureCoords[0] != nullptr;
            batch.m_mesh = mesh;
            batches.push_back(std::move(batch));
            vertices = 0;
        } else {
            OwnArrays(batches.back());
        }
        AppendMesh(batches.back(), *mesh, static_cast<GLuint>(vertices));
        vertices += mesh->mNumVertices;
    });
    return batches;
}

void DrawModelBatch(const CModelDrawBatch& batch) {
    if (batch.m_runs.empty() && batch.m_last < 0) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (g_GL.ClientActiveTexture) g_GL.ClientActiveTexture(GL_TEXTURE0);
    for (GLenum array : {GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY})
        glDisableClientState(array);
    auto use = [](GLenum array, bool on) {
        if (on)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    };
    const aiVector3D* positions = batch.Positions();
    const aiVector3D* normals = batch.Normals();
    const aiColor4D* colours = batch.Colours();
    const aiVector3D* uvs = batch.Uvs();
    use(GL_VERTEX_ARRAY, true);
    use(GL_NORMAL_ARRAY, batch.m_normals);
    use(GL_COLOR_ARRAY, batch.m_colours);
    use(GL_TEXTURE_COORD_ARRAY, batch.m_uvs);
    glVertexPointer(3, GL_FLOAT, sizeof(aiVector3D), positions);
    if (batch.m_normals) glNormalPointer(GL_FLOAT, sizeof(aiVector3D), normals);
    if (batch.m_colours) glColorPointer(4, GL_FLOAT, sizeof(aiColor4D), colours);
    if (batch.m_uvs) glTexCoordPointer(2, GL_FLOAT, sizeof(aiVector3D), uvs);
    for (const CModelDrawRun& run : batch.m_runs)
        glDrawElements(run.m_mode, run.m_count, GL_UNSIGNED_INT, batch.m_indices.data() + run.m_first);
    glPopClientAttrib();
    // Drawing from arrays leaves the current attributes undefined; the faces drawn one by one left
    // those of the last vertex given, which the next mesh without such an array goes on with.
    if (batch.m_last >= 0) {
        const std::size_t v = static_cast<std::size_t>(batch.m_last);
        if (batch.m_colours) glColor4f(colours[v].r, colours[v].g, colours[v].b, colours[v].a);
        if (batch.m_uvs) glTexCoord2f(uvs[v].x, uvs[v].y);
        if (batch.m_normals) glNormal3f(normals[v].x, normals[v].y, normals[v].z);
    }
}

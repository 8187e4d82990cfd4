/*
 * Flattens the meshes of a node tree into batches that glDrawArrays can draw. For each mesh
 * BuildModelDrawBatches either continues the last batch or finishes it and opens another; AddFaces
 * collects corners and runs, and Finish turns them into arrays. One CBatchCorners serves all
 * batches in turn, so a batch must be finished before the next begins. A finished batch may point
 * into its mesh's arrays, so the scene has to outlive it. Drawing goes through the runs, then sets
 * the last vertex's attributes again.
 */
#include "engine/model/model_draw_batch.h"

#include <algorithm>

#include "engine/gl_functions.h"
#include "engine/model/imported_model.h"

namespace {

// Anything but 1, 2 or 3 gives a polygon, 0 too, so AddFaces skips empty faces before asking.
GLenum FaceMode(unsigned corners) {
    return corners == 1 ? GL_POINTS : corners == 2 ? GL_LINES : corners == 3 ? GL_TRIANGLES : GL_POLYGON;
}

// A batch has one array per attribute for all its corners, so an attribute must be present in all
// its meshes or in none. Just the first colour and texture coordinate sets count.
bool SameBatch(const CModelDrawBatch& batch, const aiMesh& mesh) {
    return batch.m_material == mesh.mMaterialIndex && batch.m_normals == (mesh.mNormals != nullptr) &&
           batch.m_colours == (mesh.mColors[0] != nullptr) &&
           batch.m_uvs == (mesh.mTextureCoords[0] != nullptr);
}

// A batch while it is made: its meshes and the corners of their faces as (mesh, vertex).
struct CBatchCorners {
    std::vector<const aiMesh*> meshes;
    // Per corner: the mesh's place in `meshes` and the vertex. Left empty for as long as the corners are
    // the first mesh's vertices in order (`sequential`), as importers that give every face vertices of
    // its own make them: such a batch draws from the mesh's own arrays and needs no list of them.
    std::vector<std::pair<unsigned, unsigned>> corners;
    // Kept apart from corners.size(), which stays 0 while the batch is sequential.
    std::size_t count = 0;
    bool sequential = true;
    // The corners of one face (kept between faces and meshes).
    std::vector<unsigned> face;

    void Add(unsigned meshIndex, unsigned vertex) {
        if (sequential) {
            if (meshIndex == 0 && vertex == count) {
                ++count;
                return;
            }
            // The order breaks here, so the corners counted so far are written out first. After
            // vertices 0, 1, 2 a further 2 is not the expected 3: the list becomes (0,0), (0,1),
            // (0,2), and then (0,2) is added.
            sequential = false;
            corners.reserve(count + 1);
            for (std::size_t v = 0; v < count; ++v) corners.emplace_back(0u, static_cast<unsigned>(v));
        }
        corners.emplace_back(meshIndex, vertex);
        ++count;
    }
    std::pair<unsigned, unsigned> At(std::size_t i) const {
        return sequential ? std::pair<unsigned, unsigned>(0u, static_cast<unsigned>(i)) : corners[i];
    }
    // The vectors keep their capacity for the next batch. `face` needs no clearing here, as
    // AddFaces clears it for each face.
    void Clear() {
        meshes.clear();
        corners.clear();
        count = 0;
        sequential = true;
    }
};

void AddFaces(CModelDrawBatch& batch, CBatchCorners& work, const aiMesh& mesh,
              const std::vector<CPartMaterial>* parts) {
    const unsigned meshIndex = static_cast<unsigned>(work.meshes.size());
    work.meshes.push_back(&mesh);
    const unsigned count = mesh.mNumVertices;
    std::vector<unsigned>& corners = work.face;
    std::size_t part = 0;
    for (unsigned f = 0; f < mesh.mNumFaces && mesh.mFaces; ++f) {
        // One cursor moves through the parts, at most one step per face, so their first faces must
        // strictly rise. The test stands before the skipping of empty faces, so that a part
        // starting at such a face still begins.
        if (parts && part < parts->size() && (*parts)[part].m_firstFace == f) {
            const unsigned material = (*parts)[part++].m_material;
            batch.m_parts.push_back({static_cast<GLint>(work.count), material});
        }
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 0 || !face.mIndices) continue;
        corners.clear();
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (face.mIndices[k] < count) corners.push_back(face.mIndices[k]);
        if (corners.empty()) continue;
        // Noted before the check for completeness, because a face that is not drawn still leaves
        // its last valid vertex current.
        const unsigned last = corners.back();
        batch.m_hasLast = true;
        if (batch.m_normals) batch.m_lastNormal = mesh.mNormals[last];
        if (batch.m_colours) batch.m_lastColour = mesh.mColors[0][last];
        if (batch.m_uvs) batch.m_lastUv = mesh.mTextureCoords[0][last];
        // The mode comes from the count the face declares, not from the corners left: a triangle
        // with one bad index is dropped rather than drawn as a line, while a quad with one bad
        // index is drawn with three corners.
        const GLenum mode = FaceMode(face.mNumIndices);
        // A polygon is drawn with the corners it has left, a smaller primitive only whole.
        if (mode == GL_POLYGON ? corners.size() < 3 : corners.size() != face.mNumIndices) continue;
        CModelDrawRun* run = batch.m_runs.empty() ? nullptr : &batch.m_runs.back();
        // Each polygon needs a run of its own, since one GL_POLYGON call joins all its vertices
        // into a single polygon. Points, lines and triangles can share: two triangles in a row
        // make one run of 6 corners.
        if (!run || mode == GL_POLYGON || run->m_mode != mode) {
            batch.m_runs.push_back({mode, static_cast<GLint>(work.count), 0});
            run = &batch.m_runs.back();
        }
        // The run was opened with the count before these corners, so its first corner is the first
        // one added here.
        for (unsigned v : corners) work.Add(meshIndex, v);
        run->m_count += static_cast<GLsizei>(corners.size());
    }
}

// Gives the batch its arrays: the one mesh's own when its corners are its vertices in order, else
// copies of the corners' attributes.
void Finish(CModelDrawBatch& batch, CBatchCorners& work) {
    // The count is compared too: a mesh of 6 vertices whose faces use just 0, 1, 2 is in order so
    // far, but gets copies of those three.
    const bool inOrder =
        work.sequential && work.meshes.size() == 1 && work.count == work.meshes[0]->mNumVertices;
    // Null makes Positions, Normals, Colours and Uvs return the copies made below.
    batch.m_mesh = inOrder ? work.meshes[0] : nullptr;
    if (!inOrder) {
        const std::size_t n = work.count;
        batch.m_positions.reserve(n);
        if (batch.m_normals) batch.m_normalData.reserve(n);
        if (batch.m_colours) batch.m_colourData.reserve(n);
        if (batch.m_uvs) batch.m_uvData.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [meshIndex, v] = work.At(i);
            const aiMesh& mesh = *work.meshes[meshIndex];
            batch.m_positions.push_back(mesh.mVertices[v]);
            if (batch.m_normals) batch.m_normalData.push_back(mesh.mNormals[v]);
            if (batch.m_colours) batch.m_colourData.push_back(mesh.mColors[0][v]);
            if (batch.m_uvs) batch.m_uvData.push_back(mesh.mTextureCoords[0][v]);
        }
    }
    work.Clear();
}

}  // namespace

std::vector<CModelDrawBatch> BuildModelDrawBatches(const aiScene* scene, const aiNode* root,
                                                   const CMeshParts* parts) {
    std::vector<CModelDrawBatch> batches;
    if (!scene || !scene->mMeshes) return batches;
    CBatchCorners work;
    ForEachNodeMesh(scene, root, [&](unsigned index) {
        const aiMesh* mesh = scene->mMeshes[index];
        if (!mesh || !mesh->mVertices) return;
        const std::vector<CPartMaterial>* meshParts =
            parts && index < parts->size() && !(*parts)[index].empty() ? &(*parts)[index] : nullptr;
        // GLint counts the corners of one batch.
        if (batches.empty() || meshParts || !batches.back().m_parts.empty() || !SameBatch(batches.back(), *mesh) ||
            work.count + std::size_t(mesh->mNumFaces) * 4 + mesh->mNumVertices > 0x7FFFFFFFu) {
            // Has to run before the new batch is pushed: the working corners still belong to the
            // old one, and Finish empties them.
            if (!batches.empty()) Finish(batches.back(), work);
            CModelDrawBatch batch;
            batch.m_material = mesh->mMaterialIndex;
            batch.m_normals = mesh->mNormals != nullptr;
            batch.m_colours = mesh->mColors[0] != nullptr;
            batch.m_uvs = mesh->mTextureCoords[0] != nullptr;
            batches.push_back(std::move(batch));
        }
        AddFaces(batches.back(), work, *mesh, meshParts);
    });
    // The last batch has no following mesh to finish it.
    if (!batches.empty()) Finish(batches.back(), work);
    for (CModelDrawBatch& batch : batches) {
        for (const CModelDrawPart& part : batch.m_parts) batch.m_partMaterials.push_back(part.m_material);
        // std::unique removes equal neighbours only, hence the sort: parts of materials 2, 0, 2
        // give 0, 2.
        std::sort(batch.m_partMaterials.begin(), batch.m_partMaterials.end());
        batch.m_partMaterials.erase(std::unique(batch.m_partMaterials.begin(), batch.m_partMaterials.end()),
                                    batch.m_partMaterials.end());
    }
    return batches;
}

void DrawModelBatchCorners(const CModelDrawBatch& batch, GLint from, GLint to, const aiColor4D* colours) {
    if (batch.m_runs.empty() || from >= to) return;
    // Saves the arrays, their pointers and the active client texture unit; the pop at the end must
    // be reached to restore them.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (g_GL.ClientActiveTexture) g_GL.ClientActiveTexture(GL_TEXTURE0);
    // glDrawArrays reads every enabled array, so one left on by other code would be read from its
    // old pointer.
    for (GLenum array : {GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY})
        glDisableClientState(array);
    auto use = [](GLenum array, bool on) {
        if (on)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    };
    // Given colours go before the batch's own; with neither, the colour array is off and the
    // current colour applies.
    const aiColor4D* colourData = colours ? colours : batch.m_colours ? batch.Colours() : nullptr;
    use(GL_VERTEX_ARRAY, true);
    use(GL_NORMAL_ARRAY, batch.m_normals);
    use(GL_COLOR_ARRAY, colourData != nullptr);
    use(GL_TEXTURE_COORD_ARRAY, batch.m_uvs);
    glVertexPointer(3, GL_FLOAT, sizeof(aiVector3D), batch.Positions());
    if (batch.m_normals) glNormalPointer(GL_FLOAT, sizeof(aiVector3D), batch.Normals());
    if (colourData) glColorPointer(4, GL_FLOAT, sizeof(aiColor4D), colourData);
    // Takes two of the three floats of each vector; the stride steps over the third.
    if (batch.m_uvs) glTexCoordPointer(2, GL_FLOAT, sizeof(aiVector3D), batch.Uvs());
    // The first run that ends after `from`.
    auto run = std::upper_bound(batch.m_runs.begin(), batch.m_runs.end(), from,
                                [](GLint at, const CModelDrawRun& r) { return at < r.m_first + r.m_count; });
    // Runs follow one another without gaps, which the binary search above relies on. For runs 0-6,
    // 6-10 and 10-16 with `from` 3 and `to` 13, the calls draw 3-6, 6-10 and 10-13.
    for (; run != batch.m_runs.end() && run->m_first < to; ++run) {
        const GLint first = std::max(run->m_first, from);
        const GLint last = std::min(run->m_first + run->m_count, to);
        glDrawArrays(run->m_mode, first, last - first);
    }
    glPopClientAttrib();
}

void LeaveLastVertex(const CModelDrawBatch& batch) {
    // Drawing from arrays leaves the current attributes undefined; the faces drawn one by one left
    // those of the last vertex given, which the next mesh without such an array goes on with.
    if (batch.m_hasLast) {
        const aiColor4D& c = batch.m_lastColour;
        if (batch.m_colours) glColor4f(c.r, c.g, c.b, c.a);
        if (batch.m_uvs) glTexCoord2f(batch.m_lastUv.x, batch.m_lastUv.y);
        if (batch.m_normals) glNormal3f(batch.m_lastNormal.x, batch.m_lastNormal.y, batch.m_lastNormal.z);
    }
}

void DrawModelBatch(const CModelDrawBatch& batch) {
    // The last run's end is the batch's corner count. A batch whose faces were all incomplete has
    // no runs, yet still sets its last vertex's attributes.
    if (!batch.m_runs.empty())
        DrawModelBatchCorners(batch, 0, batch.m_runs.back().m_first + batch.m_runs.back().m_count, nullptr);
    LeaveLastVertex(batch);
}

/*
 * Loads the meshes of catalogue variations and draws a variation at a requested size.
 * InstallMeshModule puts both operations behind global function pointers. Loaded meshes stay in
 * one store and are reached through the untyped m_mesh of a variation. Drawing may refit a stored
 * mesh in place, so its size and textures carry over from one draw to the next.
 */
#include "engine/mesh/mesh_draw.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "engine/gl_functions.h"
#include "engine/mesh/mesh_model.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/shapes/shape_builders.h"
#include "engine/shapes/shape_dispatch.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

// Growing the vector moves the owning pointers, not the meshes, so raw pointers handed out earlier
// stay valid.
std::vector<std::unique_ptr<CMeshModel>>& MeshStore() {
    static std::vector<std::unique_ptr<CMeshModel>> store;
    return store;
}

// The tolerance is relative, one part in 2^23 of the larger magnitude; two zeros count as equal.
bool Differs(float a, float b) {
    return std::fabs(a - b) > std::ldexp(1.0f, -23) * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

void* LoadCatalogueMesh(CModelVariation& variation) {
    auto mesh = std::make_unique<CMeshModel>();
    const int result = mesh->Load(variation.m_meshPath.c_str(), 1, variation.m_meshLoadFlags);
    if (result != kAseOk) {
        ShowInternalError("Error: mesh '" + variation.m_meshPath + "' could not be loaded!", MB_OK | MB_ICONERROR,
                          kProductName);
        return nullptr;
    }
    // Transforms run in list order, and kinds other than 1 and 2 are skipped. Sorting comes
    // afterwards, on the transformed mesh.
    for (const CMeshTransform& t : variation.m_meshTransforms) {
        if (t.m_kind == 1) mesh->SwapAxes(t.m_swapMode, t.m_withNormals ? 1 : 0);
        else if (t.m_kind == 2) mesh->Scale({t.m_scale[0], t.m_scale[1], t.m_scale[2]}, t.m_withNormals ? 1 : 0);
    }
    if (variation.m_faceSortWord) mesh->SortFaces(variation.m_faceSortWord, 0, 0, 0);
    MeshStore().push_back(std::move(mesh));
    return MeshStore().back().get();
}

CMeshModel* GetVariationMesh(CModelType& type, int variation) {
    if (variation < 0 || variation >= type.GetVariationCount()) return nullptr;
    // The cast from void* is valid only if m_mesh was stored from a CMeshModel pointer, as
    // LoadCatalogueMesh returns.
    return static_cast<CMeshModel*>(type.m_variations[static_cast<size_t>(variation)].m_mesh);
}

void DrawImportedModel(CModelType& type, int variation, float sx, float sy, float sz,
                       const std::vector<GLuint>& textures, int listId) {
    glPushMatrix();
    ScaleTexGenPlanes(sx, sy, sz, 1.0f);
    CMeshModel* mesh = nullptr;
    if (type.m_typeId == CModelType::kImportedModelType || IsAssimpVariation(type, variation)) {
        DrawModelVariation(type, variation, sx, sy, sz, textures, listId);
    } else if ((mesh = GetVariationMesh(type, variation)) != nullptr && mesh->FaceCount() > 0) {
        const MeshBounds b = mesh->GetBounds();
        // The sizes are half extents: sx = 0.5 asks for an x edge of 1 starting at -0.5. The refit
        // is skipped while the mesh already has that size.
        if (Differs(2 * sx, b.edgeX.x) || Differs(2 * sy, b.edgeY.y) || Differs(2 * sz, b.edgeZ.z)) {
            MeshBounds t;
            t.edgeX = {2 * sx, 0, 0};
            t.edgeY = {0, 2 * sy, 0};
            t.edgeZ = {0, 0, 2 * sz};
            t.origin = {-sx, -sy, -sz};
            mesh->FitToBounds(t, 1);
        }
        const int glass = type.m_glassSlotId;
        const bool glassPass = listId == 2 && glass >= 0;
        if (glassPass) {
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                         GL_CURRENT_BIT);
            glPushAttrib(GL_STENCIL_BUFFER_BIT);
            glEnable(GL_STENCIL_TEST);
            glClearStencil(0);
            glStencilFunc(GL_ALWAYS, 0, 0);
            // Each fragment that passes the depth test raises the count, marking the pixels
            // covered by the first Draw.
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            glClear(GL_STENCIL_BUFFER_BIT);
        }
        mesh->m_materialTextures = textures;
        mesh->Draw(glass, 0, 0);
        if (glassPass) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            // Passes where 1 > stencil, so only at count 0. The increment still applies, so a
            // pixel takes one blended layer at most.
            glStencilFunc(GL_GREATER, 1, ~0u);
            glDepthMask(GL_FALSE);
            glColor4d(1, 1, 1, 0.5);
            mesh->Draw(glass, 1, 0);
            glDepthMask(GL_TRUE);
            // Pops only the stencil state; blending, lighting and colour stay changed until the
            // outer pop.
            glPopAttrib();
            glDisable(GL_STENCIL_TEST);
            // Adds the highlight to the colour and leaves destination alpha unchanged.
            if (g_GL.BlendFuncSeparate) g_GL.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            glColor4d(0, 0, 0, 1);
            const GLfloat spec[4] = {0.7f, 0.7f, 0.7f, 0.7f}, black[4] = {0, 0, 0, 1};
            glMaterialf(GL_FRONT, GL_SHININESS, 90);
            glMaterialfv(GL_FRONT, GL_SPECULAR, spec);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
            for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
                glLightfv(light, GL_AMBIENT, black);
                glLightfv(light, GL_DIFFUSE, black);
                glLightfv(light, GL_SPECULAR, spec);
            }
            mesh->Draw(glass, 1, 0);
            glPopAttrib();
        }
    }
    glPopMatrix();
}

void InstallMeshModule() {
    g_CatalogueMeshLoader = &LoadCatalogueMesh;
    g_DrawMeshVariation = &DrawImportedModel;
}

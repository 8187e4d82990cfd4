// The object pass: lights, camera and the floor clip plane, each object in its place above the floor,
// the optional shine pass, and the per-object display-list cache that lets an accumulation render
// compile each object once and replay it for every further sample (a model of many corners excepted,
// which draws faster from its vertex arrays in every sample than its list is made).
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/gl_functions.h"
#include "engine/model/model_cache.h"
#include "engine/model_type.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"
#include "platform/message_sink.h"
#include "platform/version.h"

void CPellanorView::ApplyLightLevels() {
    for (int i = 0; i < kLightCount; ++i) {
        if (m_lightEnabled[i]) {
            const float d = m_lightParams[i][3];
            const GLfloat diffuse[4] = {d, d, d, 1.0f};
            glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse);
            glEnable(GL_LIGHT0 + i);
        } else {
            glDisable(GL_LIGHT0 + i);
        }
    }
}

void CPellanorView::ApplyCameraTransform(double yShift) {
    const CTransform3D& cam = m_camera;
    glTranslated(cam.m_posX, cam.m_posY - yShift, cam.m_posZ * m_perspectiveScale);
    glScaled(cam.m_scaleX, cam.m_scaleY, cam.m_scaleZ);
    glRotated(cam.m_rotX, 1.0, 0.0, 0.0);
    glRotated(cam.m_rotY, 0.0, 1.0, 0.0);
    glRotated(cam.m_rotZ, 0.0, 0.0, 1.0);
}

void CPellanorView::RenderObjects() {
    if (!m_created) return;
    glFrontFace(GL_CCW);
    glPushMatrix();
    m_renderStage = kListObjects;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    const GLfloat ambient[4] = {m_ambientLevel, m_ambientLevel, m_ambientLevel, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    ApplyLightLevels();
    ApplyCameraTransform(0.0);
    for (int i = 0; i < kLightCount; ++i)
        if (m_lightEnabled[i]) glLightfv(GL_LIGHT0 + i, GL_POSITION, m_lightPositions[i]);

    // +y points down: the plane keeps everything above the floor level.
    const double floor = GetFloorDepth();
    const GLdouble plane[4] = {0.0, -1.0, 0.0, floor + 0.0001};
    glClipPlane(GL_CLIP_PLANE3, plane);
    glEnable(GL_CLIP_PLANE3);

    for (int i = 0; i < GetObjectCount(); ++i) {
        const C3DObject* object = m_objects[i];
        const CTransform3D& t = object->m_transform;
        glPushMatrix();
        const double h = static_cast<double>(GetObjectRealFactorY(i)) * object->m_scaleY;
        // An object standing on an edge would touch the clip plane: lift it by a hair.
        const double e = std::fabs(std::fabs(t.m_rotX) - 90.0) < 1.0 ? -0.0001 : 0.0;
        glTranslated(t.m_posX, floor - (h - object->m_floorOffset) + t.m_posY + e, t.m_posZ);
        glRotated(t.m_rotY, 0.0, 1.0, 0.0);
        glRotated(t.m_rotX, 1.0, 0.0, 0.0);
        glRotated(t.m_rotZ, 0.0, 0.0, 1.0);
        RenderObject(i);
        glPopMatrix();
    }
    glDisable(GL_CLIP_PLANE3);
    glPopMatrix();
}

void CPellanorView::RenderObject(int index) {
    RenderPrimaryImage(index, -1, -1);
    const C3DObject* object = Get3DO(index);
    if (!object || object->m_shine != 1) return;

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_CURRENT_BIT);
    const int stage = m_renderStage;
    m_renderStage = kListFlat;
    GLfloat current[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4d(0.0, 0.0, 0.0, 1.0);
    GLfloat highlight[4] = {0.7f, 0.7f, 0.7f, 0.7f};
    if (current[0] < 0.00001f && current[1] < 0.00001f && current[2] < 0.00001f)
        highlight[0] = highlight[1] = highlight[2] = 0.0f, highlight[3] = 1.0f;
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialf(GL_FRONT, GL_SHININESS, 90.0f);
    glMaterialfv(GL_FRONT, GL_SPECULAR, highlight);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        glLightfv(light, GL_AMBIENT, black);
        glLightfv(light, GL_DIFFUSE, black);
        glLightfv(light, GL_SPECULAR, highlight);
    }

    // Move the object 0.005 towards the viewer in eye space, then restore its orientation.
    const CTransform3D& t = object->m_transform;
    const CTransform3D& cam = m_camera;
    glRotated(-t.m_rotZ, 0.0, 0.0, 1.0);
    glRotated(-t.m_rotX, 1.0, 0.0, 0.0);
    glRotated(-t.m_rotY, 0.0, 1.0, 0.0);
    glRotated(-cam.m_rotZ, 0.0, 0.0, 1.0);
    glRotated(-cam.m_rotY, 0.0, 1.0, 0.0);
    glRotated(-cam.m_rotX, 1.0, 0.0, 0.0);
    // A camera scale of 0 (a scene not set up yet) has no inverse: leave that axis alone.
    auto inverse = [](double scale) { return scale != 0.0 ? 1.0 / scale : 1.0; };
    glScaled(inverse(cam.m_scaleX), inverse(cam.m_scaleY), inverse(cam.m_scaleZ));
    glTranslated(0.0, 0.0, 0.005);
    glScaled(cam.m_scaleX, cam.m_scaleY, cam.m_scaleZ);
    glRotated(cam.m_rotX, 1.0, 0.0, 0.0);
    glRotated(cam.m_rotY, 0.0, 1.0, 0.0);
    glRotated(cam.m_rotZ, 0.0, 0.0, 1.0);
    glRotated(t.m_rotY, 0.0, 1.0, 0.0);
    glRotated(t.m_rotX, 1.0, 0.0, 0.0);
    glRotated(t.m_rotZ, 0.0, 0.0, 1.0);

    const double w = GetObjectFactorX(index);
    const double h = GetObjectFactorY(index);
    const double d = GetObjectFactorZ(index);
    const double margin = std::max({w, h, d}) * object->m_shineAmount;
    // A flat side (zero extent) cannot grow by a ratio; it keeps its size.
    auto grow = [margin](double extent) { return extent != 0.0 ? 1.0 + margin / extent : 1.0; };
    glScaled(grow(w), grow(h), grow(d));
    RenderPrimaryImage(index, -1, -1);
    m_renderStage = stage;
    glPopAttrib();
}

namespace {

// A model drawn from large vertex arrays goes straight to GL in every pass instead.
bool KeepsDisplayList(const C3DObject& object, int type, int variation) {
    if (object.m_type == C3DObject::kTextType) return true;
    if (type == -1) type = object.m_type;
    if (variation < 0) variation = object.m_variation;
    const auto found = g_ModelTypes.find(type);
    return found == g_ModelTypes.end() || !found->second ||
           VariationKeepsDisplayList(*found->second, variation);
}

}  // namespace

void CPellanorView::RenderPrimaryImage(int index, int type, int variation) {
    C3DObject* object = Get3DO(index);
    if (!object) return;
    const int id = m_renderStage;
    if (id < 0 || id >= C3DObject::kListCount) {
        ShowInternalError("Internal error (RenderPrimaryImage): wrong list id", MB_OK | MB_ICONERROR, kProductName);
        return;
    }
    GLuint& list = object->m_displayLists[id];
    bool compiling = false;
    // A text's reflection is kept as a list too, for as long as its fade plane stays the same: the
    // plane is the only GL state its drawing reads, and it differs only between the pre-pass and the
    // samples.
    const bool reflection = id == kListReflection;
    std::array<GLdouble, 5> reflectionKey{};
    if (m_displayListsEnabled && reflection && object->m_type == kTextType) {
        GLint unit = GL_TEXTURE0;
        if (g_GL.ActiveTexture) {
            glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
            g_GL.ActiveTexture(GL_TEXTURE1);
        }
        glGetTexGendv(GL_T, GL_OBJECT_PLANE, reflectionKey.data());
        if (g_GL.ActiveTexture) g_GL.ActiveTexture(static_cast<GLenum>(unit));
        reflectionKey[4] = object->m_reflectionHeightRatio;
        if (list != 0 && reflectionKey != object->m_reflectionListKey) {
            glDeleteLists(list, 1);
            list = 0;
        }
    }
    if (m_displayListsEnabled && (!reflection || object->m_type == kTextType) &&
        KeepsDisplayList(*object, type, variation)) {
        if (list != 0) {
            glCallList(list);
            if (m_flushEachObject) glFlush();
            return;
        }
        list = g_GL.GenLists(1);
        if (list != 0) {
            glNewList(list, GL_COMPILE_AND_EXECUTE);
            compiling = true;
            if (reflection) object->m_reflectionListKey = reflectionKey;
        }
    } else if (list != 0) {
        glDeleteLists(list, 1);
        list = 0;
    }

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glScalef(object->m_scaleX, object->m_scaleY, object->m_scaleZ);
    if (m_useRealSizes) {
        const double reference = GetReferenceRealSize();
        if (reference > 0.0) {
            const float f = static_cast<float>(GetObjectSize(index).m_realSize / reference);
            glScalef(f, f, f);
        }
    }
    // The list is closed whatever the drawing does, so that a failed draw never leaves GL compiling
    // into it; a list that a failed draw left half-built is dropped rather than replayed.
    struct CDrawScope {
        GLuint& list;
        bool compiling;
        bool finished = false;
        ~CDrawScope() {
            glPopMatrix();
            glPopAttrib();
            if (!compiling) return;
            glEndList();
            if (!finished) {
                glDeleteLists(list, 1);
                list = 0;
            }
        }
    };
    {
        CDrawScope scope{list, compiling};
        object->Render(id, m_shadowGradientTexture, type, variation);
        scope.finished = true;
    }
    // After the list is closed: a flush is never part of one.
    if (m_flushEachObject) glFlush();
}

void C3DObject::Render(int listId, GLuint gradientTexture, int type, int variation) {
    if (type == -1) type = m_type;
    if (variation < 0) variation = m_variation;
    std::vector<GLuint> textures(11, 0);
    const auto found = g_ModelTypes.find(type);
    if (found == g_ModelTypes.end() || !found->second) return;
    CModelType& model = *found->second;

    if (listId == 0) {
        glDisable(GL_TEXTURE_2D);
    } else if (listId == 1) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        std::fill(textures.begin(), textures.end(), gradientTexture);
    } else {
        glEnable(GL_TEXTURE_2D);
        if (type == kImportedModelType) {
            textures.clear();
        } else {
            const int sides = model.GetSideCount(variation);
            for (int s = 0; s < sides; ++s) {
                const int slotId = model.GetSideSlotId(variation, s);
                if (slotId < 0) continue;
                const int k = slotId < 20 ? slotId : slotId - 20;
                if (k >= static_cast<int>(textures.size())) textures.resize(k + 10, 0);
                if (slotId == model.m_glassSlotId) {
                    textures[k] = 0;
                    continue;
                }
                const CTextureSlot* slot =
                    slotId < static_cast<int>(m_slots.size()) ? &m_slots[slotId] : nullptr;
                if (!slot || slot->m_kind == CTextureSlot::kKindNone ||
                    model.GetSideTextureName(s) == "<OBJECT_COLOR>")
                    textures[k] = m_colorTexture;
                else
                    textures[k] = slot->m_texture;
            }
        }
    }

    if (m_type == kTextType) {
        if (g_ObjectDrawHooks.drawText) g_ObjectDrawHooks.drawText(*this, listId, gradientTexture);
    } else if (g_ObjectDrawHooks.drawModel) {
        g_ObjectDrawHooks.drawModel(model, variation, *this, m_sizeFactorX, m_sizeFactorY, m_sizeFactorZ,
                                    m_params, textures, listId);
    }
}

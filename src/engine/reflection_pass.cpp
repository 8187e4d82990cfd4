// The floor reflection: the objects mirrored in the floor, clipped to the floor's far side, faded with
// their height through the reflection gradient on texture unit 1 and, for a blurred reflection,
// sheared sideways in proportion to their height, differently in each sample.
#include <algorithm>
#include <cmath>

#include "engine/engine_globals.h"
#include "engine/gl_functions.h"
#include "engine/object_3d.h"
#include "engine/pellanor_view.h"
#include "imaging/dib.h"

namespace {

// Draws each object a second time through a y-flipped matrix, and builds the gradient that fades
// this image. The sample argument selects the mode: -2 is the quick preview, -1 the pre-pass that
// lays down colour without the fade, and 0 or more a sample that RenderScene adds to its sum. For
// each object the matrix is built from the floor outwards, then the fade is set on texture unit 1
// and RenderPrimaryImage draws. The gradient depends on the intensity alone, while the opacity is
// applied through the current colour.
constexpr double kPi = 3.14159265358979323846;

}  // namespace

void CPellanorView::RenderReflection(int sample) {
    if (!m_created || !m_reflectionEnabled) return;
    const GLfloat ambient[4] = {m_ambientLevel, m_ambientLevel, m_ambientLevel, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // The y flip below reverses the winding of every triangle, so with back faces culled the front
    // face must be clockwise until the end of this method.
    glFrontFace(GL_CW);
    const double L = GetFloorDepth();
    double H = 0.0;
    // The tallest object must be known before any is drawn, because every fade is scaled to it.
    for (int i = 0; i < GetObjectCount(); ++i)
        H = std::max(H, static_cast<double>(GetObjectRealFactorY(i)) * m_objects[i]->m_scaleY);
    const double gap = H / 300.0;

    glPushMatrix();
    ApplyLightLevels();
    ApplyCameraTransform(gap);
    glScaled(1.0, -1.0, 1.0);
    glPushMatrix();
    // OpenGL transforms a light's position by the matrix current at the call, so the lights are
    // set inside the flip. Together the two steps take height y to 2L - y: with L = -1, a light at
    // 30 goes to -32.
    glTranslated(0.0, -2.0 * L, 0.0);
    for (int i = 0; i < kLightCount; ++i)
        if (m_lightEnabled[i]) glLightfv(GL_LIGHT0 + i, GL_POSITION, m_lightPositions[i]);
    glPopMatrix();

    // The preview has no sum to average random shears, so it draws four fixed ones over each
    // other.
    const int passes = (m_reflectionBlur > 0.0f && sample == -2) ? 4 : 1;
    static const double kFixedShear[4][2] = {{1.0, -1.0}, {-1.0, -0.97}, {0.97, 1.0}, {-0.97, 0.97}};
    for (int k = 0; k < passes; ++k) {
        for (int i = GetObjectCount() - 1; i >= 0; --i) {
            C3DObject* object = m_objects[i];
            const CTransform3D& t = object->m_transform;
            glPushMatrix();
            // In the mirrored space the floor plane keeps what lies below the floor's mirror line.
            const GLdouble plane[4] = {0.0, -1.0, 0.0, -L};
            // The plane is also fixed by the current matrix, so it must be given before the
            // object's own translation and rotations. It keeps y <= -L in the flipped space.
            glClipPlane(GL_CLIP_PLANE3, plane);
            glEnable(GL_CLIP_PLANE3);
            const double h = static_cast<double>(GetObjectRealFactorY(i)) * object->m_scaleY;
            // An object tilted to within 1 degree of flat is shifted by 0.0001 towards the kept
            // side of the clip plane.
            const double e = std::fabs(std::fabs(t.m_rotX) - 90.0) < 1.0 ? -0.0001 : 0.0;
            const double d = h - (object->m_floorOffset + e);
            glEnable(GL_BLEND);
            glTranslated(t.m_posX, t.m_posY - (d + L), t.m_posZ);
            glRotated(t.m_rotY, 0.0, 1.0, 0.0);
            m_renderStage = kListReflection;

            if (m_reflectionBlur > 0.0f) {
                double sx = 0.0, sz = 0.0, q = 0.0;
                // Sample 0 stays unsheared. Each later sample takes two random numbers per object,
                // and drawBands rewinds the generator so that all bands get the same shear.
                if (sample > 0) {
                    sx = RandomUniform(-1.0, 1.0, 0);
                    sz = RandomUniform(-1.0, 1.0, 0);
                } else if (sample < 0) {
                    sx = kFixedShear[k][0];
                    sz = kFixedShear[k][1];
                    // The copies meet where the shear is zero, so they are set apart slightly: q
                    // is 0, 0.0003, 0.0003 and 0.0006 for the four.
                    q = (2.0 - std::fabs(sx) - std::fabs(sz)) / 100.0;
                }
                // Blur 0.5 gives s = 1 and blur 1 gives s = 3, the largest sideways shift per unit
                // of height.
                const double s = std::pow(2.0, 2.0 * m_reflectionBlur) - 1.0;
                // Added to the translation above, this leaves exactly -L, so the shear is zero on
                // the floor plane and grows with the distance from it.
                const double base = d - t.m_posY;
                glTranslated(0.0, base, 0.0);
                // (x, y, z) -> (x + s sx y, y, z + s sz y), in column order.
                const GLdouble shear[16] = {1, 0, 0, 0, s * sx, 1, s * sz, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                glMultMatrixd(shear);
                glTranslated(0.0, -base - q, 0.0);
            }
            glPushAttrib(GL_COLOR_BUFFER_BIT);
            // A sample writes its colour and faded alpha unmixed with what the frame holds.
            if (sample >= 0 && g_GL.BlendFuncSeparate) g_GL.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
            // These tilts come after the shear in the matrix, so the shear follows height over the
            // floor, not the object's own y axis.
            glRotated(t.m_rotX, 1.0, 0.0, 0.0);
            glRotated(t.m_rotZ, 0.0, 0.0, 1.0);

            // The height tests also guard the divisions by H and h below.
            if (sample != -1 && H > 0.0 && h > 0.0) {
                object->m_reflectionHeight = static_cast<float>(H);
                object->m_reflectionHeightRatio = static_cast<float>(h / H);
                const bool text = object->m_type == kTextType;
                const double Y = object->m_sizeFactorY * (text ? object->m_textHeight : 1.0f) * object->m_scaleY;
                const double rx =
                    Y != 0.0 ? object->m_sizeFactorX * (text ? object->m_textWidth : 1.0f) * object->m_scaleX / Y : 0.0;
                const double rz = Y != 0.0 ? object->m_sizeFactorZ * (object->m_type == 5 ? object->m_sizeFactorX : 1.0f) *
                                                 object->m_scaleZ / Y
                                           : 0.0;
                // An object of height 1 beside one of height 4 uses only a quarter of the
                // gradient, so equal heights fade alike.
                const double r = h / H;
                const double az = t.m_rotZ * kPi / 180.0, ax = t.m_rotX * kPi / 180.0;
                const double c = text ? 0.0
                                      : 0.5 * (std::fabs(std::cos(ax)) * (std::fabs(std::sin(az)) * rx + std::fabs(std::cos(az))) +
                                               std::fabs(std::sin(ax)) * rz);
                // Object-linear coordinates are taken before the matrix applies, so the plane
                // itself must carry the tilts. Untilted, with posY 0 and r = 1, a non-text object
                // gets T = 0.5 - y / 2: 0 at y = 1 and 1 at y = -1.
                const GLdouble fadePlane[4] = {-0.5 * rx * std::sin(az) * std::cos(ax) * r,
                                               -0.5 * std::cos(az) * std::cos(ax) * r, 0.5 * rz * std::sin(ax) * r,
                                               (c - t.m_posY / (2.0 * h)) * r};
                if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE1);
                glEnable(GL_TEXTURE_2D);
                glEnable(GL_TEXTURE_GEN_T);
                glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
                glTexGendv(GL_T, GL_OBJECT_PLANE, fadePlane);
                glBindTexture(GL_TEXTURE_2D, m_reflectionGradientTexture);
                // The gradient's colour is zero, so this mode keeps the fragment's colour and
                // multiplies its alpha by the gradient's.
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
                if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE0);
                glColor4f(1.0f, 1.0f, 1.0f, m_reflectionOpacity);
            } else {
                glColor4f(1.0f, 1.0f, 1.0f, sample == -1 ? 1.0f : m_reflectionOpacity);
            }
            RenderPrimaryImage(i, -1, -1);
            glPopAttrib();
            // Blending was enabled before the push, so the pop turns it on again and this must
            // follow it.
            glDisable(GL_BLEND);
            glPopMatrix();
        }
    }
    if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE0);
    glDisable(GL_CLIP_PLANE3);
    glPopMatrix();
    glFrontFace(GL_CCW);
}

void CPellanorView::UpdateReflectionGradient() {
    CDib& image = *m_reflectionGradient;
    if (!image.IsValid()) return;
    const double c = m_reflectionIntensity;
    for (int i = 0; i < 256; ++i) {
        double d = 0.0;
        if (c >= 0.5) {
            // Intensity 0.5 gives a plain ramp; 0.75 lifts it by half, so step 0 has alpha 127 and
            // the upper half is opaque.
            d = (c - 0.5) * 2.0 + i / 255.0;
        } else {
            const double p = (1.0 - 2.0 * c) * 255.0;
            // Below 0.5 the ramp starts later: 0.25 keeps alpha 0 up to step 127. At intensity 0,
            // p is 255 and the test avoids dividing by zero.
            d = p >= 255.0 ? 0.0 : (i - p) / (255.0 - p);
        }
        const auto alpha = static_cast<std::uint32_t>(std::clamp(d, 0.0, 1.0) * 255.0);
        const int y = image.GetHeight() - i - 1;
        if (y < 0) continue;
        for (int x = 0; x < image.GetWidth(); ++x) image.SetPixelCopy(x, y, alpha << 24);
    }
    if (m_reflectionGradientTexture == 0) return;
    glBindTexture(GL_TEXTURE_2D, m_reflectionGradientTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetStride());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.GetWidth(), image.GetHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                    image.GetPixels());
    // The row length is global unpack state, and a later upload would be misread if it stayed set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

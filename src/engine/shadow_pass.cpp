// The floor shadow: the shadow image rendered from above (silhouettes of the objects projected onto
// the floor from the shadow light), its blur and upload, the shadow fade gradient and the textured
// floor quad drawn under the objects.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/gl_functions.h"
#include "engine/object_3d.h"
#include "engine/object_draw_hooks.h"
#include "engine/pellanor_view.h"
#include "engine/texture_slot.h"
#include "imaging/dib.h"
#include "imaging/mask8.h"
#include "platform/message_sink.h"
#include "platform/version.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Half the capture camera's field of view, in radians.
const double kHalfFov = 27.5 * kPi / 180.0;

// Doubles from 2 until v is reached or the limit stops it: 600 gives 1024 under a limit of 1024. A
// v above the limit gets the limit, so 1920 also gives 1024. The final min matters when the limit
// is no power of two: with 1000, the doubled 1024 is cut back to 1000.
int PowerOfTwoAtLeast(int v, int limit) {
    int p = 2;
    while (p < v && p < limit) p *= 2;
    return std::min(p, limit);
}

// The planar projected-shadow matrix onto plane g from the light v, in column order.
void ShadowMatrix(const float g[4], const float v[4], float m[16]) {
    // The result is dot * p - v * (g . p), so points already on the plane stay where they are
    // after the divide by w. With the plane y = 0 and a light at (0, 10, 0, 1), the point (1, 5,
    // 0) becomes (10, 0, 0, 5), which is x = 2 on the floor.
    const float dot = g[0] * v[0] + g[1] * v[1] + g[2] * v[2] + g[3] * v[3];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[c * 4 + r] = (r == c ? dot : 0.0f) - v[r] * g[c];
}

// Turns two angles in degrees into a vector of length 30; an elevation of 90 gives (0, 30, 0). The
// w passed in decides how ShadowMatrix treats it: 0 projects along parallel rays, 1 from a point.
void LightVector(double direction, double elevation, float w, float out[4]) {
    const double d = direction * kPi / 180.0, e = elevation * kPi / 180.0;
    out[0] = static_cast<float>(std::cos(d) * std::cos(e) * 30.0);
    out[1] = static_cast<float>(std::sin(e) * 30.0);
    out[2] = static_cast<float>(std::sin(d) * std::cos(e) * 30.0);
    out[3] = w;
}

// Alpha of step n of a 256-step ramp shaped by intensity q (shared by the fade gradient and the
// type-2 falloff slices).
double RampAlpha(double q, int n) {
    // Above 0.5 the ramp starts part way up: q = 0.75 and n = 64 give 0.5 + 0.25 = 0.75. At or
    // below 0.5 it stays at zero up to step p: q = 0.25 gives p = 128, so n = 192 yields 64 / 128
    // = 0.5.
    double d = 0.0;
    if (q > 0.5) {
        d = (q - 0.5) * 2.0 + n / 256.0;
    } else {
        const double p = (1.0 - 2.0 * q) * 256.0;
        // At q = 0 the start p reaches 256 and the division below would be by zero, so the whole
        // ramp is transparent.
        if (p >= 256.0) return 0.0;
        d = (n - p) / (256.0 - p);
    }
    return std::clamp(d, 0.0, 1.0);
}

}  // namespace

// Makes the mask image and an alpha texture of the same size, then optionally captures the shadow
// at once. It has to run before RenderShadowTexture, which does nothing while the handle is zero.
void CPellanorView::CreateShadowTexture(bool render) {
    if (!m_created) return;
    const int limit = std::min(GetMaxTextureSize(), 1024);
    const int w = PowerOfTwoAtLeast(std::max(m_viewportWidth, 2), limit);
    const int h = PowerOfTwoAtLeast(std::max(m_viewportHeight, 2), limit);
    if (m_shadowTexture != 0) glDeleteTextures(1, &m_shadowTexture);
    // Cleared before anything can fail, so each early return leaves a zero handle, which the
    // capture, the upload and the floor drawing read as no shadow.
    m_shadowTexture = 0;
    // Without memory for the image or the texture the scene renders without its floor shadow.
    if (!m_shadowImage->Create(w, h, true) || !m_shadowImage->IsValid()) return;
    // Errors left by earlier calls are drained, so that the out-of-memory test below speaks for
    // this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &m_shadowTexture);
    glBindTexture(GL_TEXTURE_2D, m_shadowTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows hold one byte per pixel without padding, and a width of 2 is not a multiple of GL's
    // default alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, m_shadowImage->m_data);
    if (m_shadowTexture == 0 || glGetError() == GL_OUT_OF_MEMORY) {
        if (m_shadowTexture != 0) glDeleteTextures(1, &m_shadowTexture);
        m_shadowTexture = 0;
        return;
    }
    // The new texture holds no captured shadow yet; RenderShadowTexture sets the flag once a
    // capture is kept.
    m_shadowRendered = false;
    if (render) RenderShadowTexture(0, nullptr, 0);
}

namespace {

// The alpha channel of the frame's top-left w x h pixels, read straight into the mask's rows.
bool ReadFrameAlpha(CMask8& mask) {
    if (!mask.IsValid()) return false;
    // The mask's rows follow each other without padding, so GL must not pad them to 4 bytes; the
    // default is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL returns the bottom row first, so mask row 0 is the lower edge of the capture.
    // GetShadowFloorArea and the texture coordinates of the floor quad count on that order.
    glReadPixels(0, 0, mask.m_width, mask.m_height, GL_ALPHA, GL_UNSIGNED_BYTE, mask.m_data);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return true;
}

}  // namespace

// Captures the silhouettes into the shadow target, or the full surface if there is none, reads the
// alpha back into m_shadowImage and hands it to the blur. Steps and callback go on to
// RenderShadowSilhouettes, where a callback returning true cancels. The view settings, matrices
// and GL attributes changed for the capture are restored on the cancelled path too.
void CPellanorView::RenderShadowTexture(int steps, RenderProgressCallback callback, int base) {
    if (m_shadowTexture == 0 || !m_shadowEnabled || !m_created || !GetSurfacePixels()) return;
    if (!RoomToDraw()) return;
    if (!m_shadowImage->IsValid()) return;
    const int W = m_shadowImage->m_width, H = m_shadowImage->m_height;
    const int oldMode = m_projectionMode;
    const float oldZoom = m_zoom;
    const RECT oldScissor = GetScissorRect();
    const int oldDpi = SetDpi(96);
    const double aspect =
        m_viewportHeight != 0 ? static_cast<double>(m_viewportWidth) / m_viewportHeight : 1.0;

    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    // The shadow image is drawn into a target of its own size, so the frame is left as it is.
    m_shadowTargetBound = m_shadowTarget.Ensure(W, H);
    if (m_shadowTargetBound)
        m_shadowTarget.Bind();
    else
        UseFullSurface();
    glViewport(0, 0, W, H);
    glScissor(0, 0, W, H);
    glEnable(GL_SCISSOR_TEST);
    // A plain 55-degree camera over the whole shadow image, looking straight down from the floor
    // camera distance; the floor quad maps the image back with the same frustum.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Half the height of the near plane for the half angle; the width follows from the viewport's
    // aspect, not from the power-of-two image, so image pixels need not be square on the floor.
    const double top = kNear * std::tan(kHalfFov);
    glFrustum(-top * aspect, top * aspect, -top, top, kNear, kFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // After the turn by -90 degrees, world z becomes the image's vertical axis and the depth is y
    // minus the camera distance. The shift by the camera's x is taken out again in
    // GetShadowFloorArea.
    glTranslated(m_camera.m_posX, 0.0, m_shadowCameraDistance);
    glRotated(-90.0, 1.0, 0.0, 0.0);

    bool second = false;
    // Type 2 takes two captures: first the falloff into m_shadowImage2, then the plain
    // silhouettes, which are multiplied by it. If the second image cannot be created or read, the
    // silhouettes are used without falloff.
    if (m_shadowType == 2) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenderShadowSilhouettes(1, 0, nullptr, 0);
        second = m_shadowImage2->Create(W, H, true) && ReadFrameAlpha(*m_shadowImage2);
    }
    // The capture is read from alpha, so the background must start at alpha 0 to count as
    // unshadowed.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderShadowSilhouettes(0, steps, callback, base);

    // A stepped capture is kept only when it ran to its end. With steps at 0 the result is
    // accepted regardless, since the quick grid of type 4 leaves m_shadowComplete at 0 on purpose.
    // A cancelled capture is not read back, so the previous mask and texture remain.
    bool keep = !(steps != 0 && !m_shadowComplete);
    if (keep) {
        keep = ReadFrameAlpha(*m_shadowImage);
        if (keep && second) m_shadowImage->Multiply(m_shadowImage2.get());
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The frame is bound again before the attributes are popped, because the colour-buffer group
    // includes the draw buffer, which belongs to the bound framebuffer.
    if (m_shadowTargetBound) {
        m_shadowTargetBound = false;
        RebindFrame();
    }
    glPopAttrib();
    SetDpi(oldDpi);
    SetScissorRect(oldScissor.left, oldScissor.top, oldScissor.right, oldScissor.bottom);
    m_zoom = oldZoom;
    m_projectionMode = oldMode;
    // The frame was cleared for the capture; the caller renders the scene afresh.
    if (!keep) return;
    m_shadowRendered = true;
    BlurShadowTexture();
}

// Draws each object flattened onto the floor, once for types 1 and 2, or once per light position
// for the soft types 3 and 4, whose samples are averaged. With secondImage at 1 and type 2 it
// draws the falloff slices instead. The caller sets the camera, target and clear colour
// beforehand.
void CPellanorView::RenderShadowSilhouettes(int secondImage, int steps, RenderProgressCallback callback, int base) {
    if (!m_created || !m_shadowEnabled) return;
    RandomUniform(-1.0, -1.0, m_randomSeed);
    const auto& args = GetEngineArguments();
    const bool timed = std::find(args.begin(), args.end(), "--shadowrendertime") != args.end();
    const auto started = std::chrono::steady_clock::now();

    m_shadowComplete = 0;
    int type = m_shadowType;
    const bool quickGrid = steps == 0 && type == 4;
    const bool multi = quickGrid || type == 3 || type == 4;
    int N = 1;
    bool switchedCache = false;
    const float F = GetFloorDepth();
    // The plane y = F + 0.003, a hair off the floor depth itself.
    const float ground[4] = {0.0f, 1.0f, 0.0f, -F - 0.003f};
    float S[16];
    std::optional<CSampleSum> sum;
    {
        // The lock covers only this set-up. It is taken again for each object and each sample, so
        // the progress callback runs while this method does not hold it.
        std::lock_guard lock(g_GLLock);
        if (multi) {
            sum.emplace(m_shadowTargetBound ? &m_shadowTarget : nullptr);
            // Sample counts: a 3 x 3 grid for the quick preview of type 4, the requested steps for
            // its full version, and 4 for type 3. Type 4 is then drawn like type 3; only the local
            // copy of the type changes.
            N = quickGrid ? 9 : type == 4 ? steps : 4;
            if (type == 4) type = 3;
        }
        // Several samples or up to 256 slices repeat the same geometry, so display lists are
        // switched on for the capture and off again at the end if they were off before.
        if (!m_displayListsEnabled && (N > 1 || (type == 2 && secondImage == 1))) {
            m_displayListsEnabled = 1;
            switchedCache = true;
        }
        const GLfloat ambient[4] = {m_ambientLevel, m_ambientLevel, m_ambientLevel, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glDisable(GL_DEPTH_TEST);
        if (type == 1 || type == 3) {
            m_renderStage = kListShadowFade;
            glEnable(GL_TEXTURE_GEN_T);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glCullFace(GL_FRONT);
        } else {
            m_renderStage = kListFlat;
        }
        ShadowMatrix(ground, m_shadowLight, S);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With GL_MAX, overlapping silhouettes keep the stronger alpha instead of building up: 0.8
        // over 0.5 stays 0.8. Where the blend equation function is not available, ordinary
        // blending remains.
        if (g_GL.BlendEquation) g_GL.BlendEquation(GL_MAX);
        glDisable(GL_LIGHTING);
        // The silhouette colours must not become the objects' material.
        glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
        glDisable(GL_COLOR_MATERIAL);
    }
    const bool heightFade = type == 1 || type == 3;
    // A glyph whose shadow falls wholly outside the shadow image is left out, as in the scene's
    // samples, but only while every draw goes straight to GL: a list compiled here is replayed under
    // the next light position, where other glyphs may fall inside.
    const CCullAllowance cull(g_ObjectDrawHooks.cull, m_drawCulling && !m_displayListsEnabled);
    // A capture of one sample is drawn once; the samples of a soft shadow are paced by their sum.
    std::optional<CFlushEachObject> flushEach;
    if (!multi) flushEach.emplace(*this);

    bool cancelled = false;
    for (int s = 0; s < N; ++s) {
        if (!quickGrid && callback && callback(s, base)) {
            cancelled = true;
            break;
        }
        if (multi) {
            double u = 0.0, v = 0.0;
            if (quickGrid) {
                // The grid visits the nine pairs of -1, 0 and 1: s = 0 gives (-1, -1) and s = 5
                // gives (1, 0).
                u = (s % 3) - 1;
                v = (s / 3) - 1;
            } else if (N <= 4) {
                // Up to four samples take the corners of the spread in turn: (1, -1), (-1, -1),
                // (1, 1), (-1, 1).
                u = s % 2 == 0 ? 1.0 : -1.0;
                v = s < 2 ? -1.0 : 1.0;
            } else {
                u = RandomUniform(-1.0, 1.0, 0);
                v = RandomUniform(-1.0, 1.0, 0);
            }
            float light[4];
            // The spread is the full angle, so half of it goes to either side: direction 220 with
            // spread 45 covers 197.5 to 242.5, and elevation 45 with spread 30 covers 30 to 60.
            LightVector(m_shadowDirection + u * m_shadowSpread[0] * 0.5, m_shadowElevation + v * m_shadowSpread[1] * 0.5,
                        m_shadowLight[3], light);
            ShadowMatrix(ground, light, S);
        }
        for (int i = 0; i < GetObjectCount(); ++i) {
            std::lock_guard lock(g_GLLock);
            const C3DObject* object = Get3DO(i);
            if (!object) {
                ShowInternalError("Error: Get3DO return 0!", MB_OK | MB_ICONERROR, kProductName);
                continue;
            }
            const CTransform3D& t = object->m_transform;
            const double lift = GetObjectRealFactorY(i) * object->m_scaleY;
            glPushMatrix();
            if (secondImage == 1 && type == 2) {
                // The falloff image: the shadow cut into 256 slices across the light's horizontal
                // direction, each slice darker the farther it lies from the object.
                const float* V = m_shadowLight;
                glEnable(GL_CLIP_PLANE1);
                glDisable(GL_CLIP_PLANE2);
                const double p = V[2] * t.m_posZ + V[0] * t.m_posX;
                const double th = GetObjectRealFactorY(i);
                const double Y = GetObjectFactorY(i);
                const double l = std::sqrt(V[0] * V[0] + V[2] * V[2]);
                // Scales the slice bounds along the light's horizontal direction; a zero
                // denominator falls back to 0 rather than dividing by it.
                const double k = (V[1] - 2.0 * Y) != 0.0 ? 40.0 * Y * l / (V[1] - 2.0 * Y) : 0.0;
                int previous = 0;
                for (int j = 0; j < 256; ++j) {
                    const double a = RampAlpha(m_shadowIntensity, j);
                    // Of a run of steps with equal alpha only the last is drawn, and its slice
                    // covers the whole run. At intensity 0.75 the ramp is full from step 128, so
                    // steps 128 to 254 are skipped and 255 draws them all. Step 255 itself is
                    // exempt, so the ramp is always finished.
                    if (a == RampAlpha(m_shadowIntensity, j + 1) && j < 255) continue;
                    glPushMatrix();
                    // The first slice has no second plane and the last has no first plane, so both
                    // ends of the shadow stay open.
                    if (previous > 0) glEnable(GL_CLIP_PLANE2);
                    if (j == 255) glDisable(GL_CLIP_PLANE1);
                    // Measured from the object's own position p, a slice reaches from (256 - j) /
                    // 256 to (257 - previous) / 256 of th * k. The 257 makes neighbours overlap by
                    // one step, which leaves no gap, and GL_MAX hides the overlap.
                    const double w1 = th * (j - 256) / 256.0 * k - p;
                    const double w2 = th * (257 - previous) / 256.0 * k + p;
                    previous = j;
                    if (a > 0.0) {
                        glColor4f(0.0f, 0.0f, 0.0f, static_cast<float>(a));
                        const GLdouble plane1[4] = {V[0], 0.0, V[2], w1};
                        const GLdouble plane2[4] = {-V[0], 0.0, -V[2], w2};
                        // GL fixes a clip plane with the modelview matrix current at the call. Set
                        // before S and the object's transform are multiplied in, the planes cut
                        // the flattened shadow in floor space, not the object.
                        glClipPlane(GL_CLIP_PLANE1, plane1);
                        glClipPlane(GL_CLIP_PLANE2, plane2);
                        glMultMatrixf(S);
                        glTranslated(t.m_posX, t.m_posY + object->m_floorOffset + F - lift, t.m_posZ);
                        glRotated(t.m_rotY, 0.0, 1.0, 0.0);
                        glRotated(t.m_rotX, 1.0, 0.0, 0.0);
                        glRotated(t.m_rotZ, 0.0, 0.0, 1.0);
                        RenderPrimaryImage(i, 0, 0);
                    }
                    glPopMatrix();
                }
                glDisable(GL_CLIP_PLANE1);
                glDisable(GL_CLIP_PLANE2);
            } else {
                // An object lifted off the floor casts a fainter shadow; a metre up, none.
                glColor4d(1.0, 1.0, 1.0, std::clamp(1.0 + t.m_posY, 0.0, 1.0));
                // Calls nearest the drawing act first: the object is rotated, then moved to its
                // place, and S flattens the result. Reordering them would project the object
                // before it is placed.
                glMultMatrixf(S);
                glTranslated(t.m_posX, object->m_floorOffset + t.m_posY + F - lift, t.m_posZ);
                glRotated(t.m_rotY, 0.0, 1.0, 0.0);
                glRotated(t.m_rotX, 1.0, 0.0, 0.0);
                glRotated(t.m_rotZ, 0.0, 0.0, 1.0);
                if (heightFade) {
                    // T follows the height of the rotated object. For a body spanning -1 to 1,
                    // denom is its greatest vertical reach, so T runs over 0 to 1 at any tilt.
                    // Unrotated, denom is 1 and T = 0.5 - 0.5 * y, so y = 1 gives 0 and y = -1
                    // gives 1. The turn about y does not change heights and is left out.
                    const double az = t.m_rotZ * kPi / 180.0, ax = t.m_rotX * kPi / 180.0;
                    const double denom =
                        (std::fabs(std::cos(az)) + std::fabs(std::sin(az))) * std::fabs(std::cos(ax)) +
                        std::fabs(std::sin(ax));
                    const double c = denom != 0.0 ? -0.5 / denom : 0.0;
                    const GLdouble plane[4] = {std::cos(ax) * c * std::sin(az), std::cos(ax) * c * std::cos(az),
                                               -std::sin(ax) * c, 0.5};
                    glTexGendv(GL_T, GL_OBJECT_PLANE, plane);
                }
                RenderPrimaryImage(i, -1, -1);
            }
            glPopMatrix();
        }
        if (N > 1) {
            std::lock_guard lock(g_GLLock);
            // Each sample counts for 1 / N, a quarter each for four. The colour buffer is then
            // cleared, since GL_MAX would otherwise carry one sample's silhouettes into the next.
            sum->Add(1.0f / static_cast<float>(N));
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }

    std::lock_guard lock(g_GLLock);
    // Lighting was already off when the attributes were pushed, so the pop does not bring it back;
    // it is enabled by hand below.
    glPopAttrib();
    if (timed) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        ShowMessage("Render time " + std::to_string(ms), MB_OK, "");
    }
    // The averaged samples go back to the target only after a full run; a cancelled sum would be
    // too faint.
    if (N > 1 && !cancelled) sum->Return();
    if (heightFade) {
        glCullFace(GL_BACK);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glDisable(GL_CLIP_PLANE3);
    if (g_GL.BlendEquation) g_GL.BlendEquation(GL_FUNC_ADD);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    if (switchedCache) SetDisplayListsEnabled(0);
    // The quick grid is a preview and leaves the flag at 0, so the shadow still counts as
    // incomplete.
    if (!quickGrid) m_shadowComplete = cancelled ? 0 : 1;
}

// Blurs the mask into a temporary copy and uploads that. m_shadowImage itself stays sharp, so the
// blur can be run again with another setting without a new capture.
void CPellanorView::BlurShadowTexture() {
    if (!m_shadowImage || !m_shadowImage->IsValid()) return;
    CMask8& mask = *m_shadowImage;
    // The setting refers to an image 322 pixels high, so the softness keeps its proportion at
    // other sizes: a blur of 3 on 512 rows gives about 4.77 pixels.
    double r = mask.m_height / 322.0 * m_shadowBlur;
    // A blur wider than the image blurs no further; a stored value that is huge, negative or not a number
    // must not reach the integer arithmetic below.
    if (!(r > 0.0)) r = 0.0;
    r = std::min(r, static_cast<double>(std::max(mask.m_width, mask.m_height)));
    RECT content = mask.GetBoundingBox(0);
    // The content box is widened by the blur's reach, rounded up, and clipped to the image: 4.77
    // gives 5 pixels on each side.
    const int grow = static_cast<int>(r + 1.0);
    content.left = std::max(0, content.left - grow);
    content.top = std::max(0, content.top - grow);
    content.right = std::min(mask.m_width, content.right + grow);
    content.bottom = std::min(mask.m_height, content.bottom + grow);
    // Later users rely on this box: the floor quad covers just this part, and AnyShadowPatch
    // searches within it.
    m_shadowContentRect = content;
    CMask8 blurred(mask.m_width, mask.m_height);
    if (!blurred.IsValid()) return;
    if (r > 0.0) {
        mask.ScaleTo(&blurred, r, content, content);
    } else {
        for (int y = content.top; y < content.bottom; ++y)
            std::copy_n(mask.m_data + static_cast<std::size_t>(y) * mask.m_width + content.left,
                        content.right - content.left,
                        blurred.m_data + static_cast<std::size_t>(y) * mask.m_width + content.left);
    }
    if (m_shadowTexture == 0) return;
    if (g_GL.ActiveTexture) g_GL.ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_shadowTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // This replaces the texture's whole content, so the mask must still have the size
    // CreateShadowTexture gave both.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mask.m_width, mask.m_height, GL_ALPHA, GL_UNSIGNED_BYTE,
                    blurred.m_data);
}

void CPellanorView::UpdateShadowGradient() {
    CDib& image = *m_shadowGradient;
    if (!image.IsValid()) return;
    // Image rows per ramp step, 1 for the 256-row image. Steps are written upside down: step 255
    // fills row 0 and step 0 the last row.
    const int k = image.GetHeight() / 256;
    const double c = m_shadowIntensity;
    for (int i = 0; i < 256; ++i) {
        double d = 0.0;
        if (c > 0.5) {
            d = (c - 0.5) * 2.0 + i / 256.0;
        } else {
            // The same ramp as RampAlpha, worked out here in place; a change to one has to be made
            // in the other to keep the falloff and the fade alike.
            const double p = (1.0 - 2.0 * c) * 256.0;
            d = p >= 256.0 ? 0.0 : (i - p) / (256.0 - p);
        }
        const auto alpha = static_cast<std::uint32_t>(std::clamp(d, 0.0, 1.0) * 255.0);
        for (int y = k * (255 - i); y < k * (256 - i); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) image.SetPixelCopy(x, y, alpha << 24);
    }
    if (m_shadowGradientTexture == 0) return;
    glBindTexture(GL_TEXTURE_2D, m_shadowGradientTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetStride());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.GetWidth(), image.GetHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                    image.GetPixels());
    // Row length is global GL state, so it is reset lest later uploads read their rows with this
    // stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Converts the content box from mask pixels to floor coordinates by undoing the capture camera.
// Returns false, leaving the outputs untouched, when there is no texture or valid mask.
bool CPellanorView::GetShadowFloorArea(double& x1, double& x2, double& z1, double& z2) const {
    if (m_shadowTexture == 0 || !m_shadowImage || !m_shadowImage->IsValid()) return false;
    const double aspect =
        m_viewportHeight != 0 ? static_cast<double>(m_viewportWidth) / m_viewportHeight : 1.0;
    // Where the capture camera saw the image: its distance to the floor and the half extents of its
    // frustum there.
    const double dz = GetFloorDepth() - m_shadowCameraDistance;
    // Half the floor depth seen by the frustum: at a distance of 5 it is 5 * tan(27.5 degrees),
    // about 2.6. A box edge a quarter of the way across then lies at minus half the half width,
    // before the camera's x is taken off.
    const double h = dz * std::tan(kHalfFov);
    const double w = h * aspect;
    const double W = m_shadowImage->m_width, H = m_shadowImage->m_height;
    const RECT& c = m_shadowContentRect;
    x1 = -w + 2.0 * w * c.left / W - m_camera.m_posX;
    x2 = -w + 2.0 * w * c.right / W - m_camera.m_posX;
    z1 = -h + 2.0 * h * c.top / H;
    z2 = -h + 2.0 * h * c.bottom / H;
    return true;
}

// Offers the visitor the floor rectangle of each 16 x 16 block that holds shadow, widened by the
// blur, and stops with true at the first one it accepts. An empty content box or no accepted block
// gives false.
bool CPellanorView::AnyShadowPatch(
    const std::function<bool(double x1, double x2, double z1, double z2)>& visit) const {
    double x1 = 0.0, x2 = 0.0, z1 = 0.0, z2 = 0.0;
    if (!GetShadowFloorArea(x1, x2, z1, z2)) return false;
    const CMask8& mask = *m_shadowImage;
    const RECT& c = m_shadowContentRect;
    if (c.right <= c.left || c.bottom <= c.top) return false;
    // The floor position of a point of the image, and the blur's reach, as BlurShadowTexture spreads it.
    const double fx = (x2 - x1) / (c.right - c.left), fz = (z2 - z1) / (c.bottom - c.top);
    // This radius must be worked out as in BlurShadowTexture, because the mask read here is the
    // unblurred one and its reach has to be added by hand.
    double r = mask.m_height / 322.0 * m_shadowBlur;
    if (!(r > 0.0)) r = 0.0;
    r = std::min(r, static_cast<double>(std::max(mask.m_width, mask.m_height)));
    const int grow = static_cast<int>(r + 1.0);
    constexpr int kBlock = 16;
    for (int by = std::max(0, static_cast<int>(c.top)); by < std::min(mask.m_height, static_cast<int>(c.bottom));
         by += kBlock)
        for (int bx = std::max(0, static_cast<int>(c.left)); bx < std::min(mask.m_width, static_cast<int>(c.right));
             bx += kBlock) {
            const int ex = std::min(bx + kBlock, mask.m_width), ey = std::min(by + kBlock, mask.m_height);
            bool any = false;
            for (int y = by; y < ey && !any; ++y) {
                const BYTE* row = mask.m_data + static_cast<std::size_t>(y) * mask.m_width;
                for (int x = bx; x < ex && !any; ++x) any = row[x] != 0;
            }
            if (!any) continue;
            // With a reach of 5, a block from 116 to 132 is reported as 111 to 137, cut to the
            // content box so that it does not extend past the drawn quad.
            const double l = std::max<double>(bx - grow, c.left), rt = std::min<double>(ex + grow, c.right);
            const double t = std::max<double>(by - grow, c.top), b = std::min<double>(ey + grow, c.bottom);
            if (visit(x1 + (l - c.left) * fx, x1 + (rt - c.left) * fx, z1 + (t - c.top) * fz, z1 + (b - c.top) * fz))
                return true;
        }
    return false;
}

void CPellanorView::DrawShadowFloor() {
    if (!m_created) return;
    glFrontFace(GL_CCW);
    glPushMatrix();
    ApplyCameraTransform(0.0);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    double x1 = 0.0, x2 = 0.0, z1 = 0.0, z2 = 0.0;
    if (m_shadowEnabled && GetShadowFloorArea(x1, x2, z1, z2)) {
        const double F = GetFloorDepth();
        const double W = m_shadowImage->m_width, H = m_shadowImage->m_height;
        const RECT& c = m_shadowContentRect;
        // The floor's colour must not become the objects' material.
        glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_CULL_FACE);
        // Generated coordinates would replace the explicit ones given for the quad below.
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_shadowTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The texture supplies alpha alone, so modulating keeps the black and multiplies the
        // opacities: 0.5 times a mask value of 0.8 darkens the floor by 0.4.
        glColor4f(0.0f, 0.0f, 0.0f, m_shadowOpacity);
        glBegin(GL_QUADS);
        glNormal3f(0.0f, -1.0f, 0.0f);
        // The same content box gives both the texture coordinates and the corners, so the shadow
        // lands where the capture saw it; the box's top goes with z1 because mask row 0 lies at
        // the smallest z.
        glTexCoord2d(c.left / W, c.top / H);
        glVertex3d(x1, F, z1);
        glTexCoord2d(c.left / W, c.bottom / H);
        glVertex3d(x1, F, z2);
        glTexCoord2d(c.right / W, c.bottom / H);
        glVertex3d(x2, F, z2);
        glTexCoord2d(c.right / W, c.top / H);
        glVertex3d(x2, F, z1);
        glEnd();
        glPopAttrib();
    }
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

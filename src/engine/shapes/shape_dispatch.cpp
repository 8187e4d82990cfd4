/*
 * Draws a catalogue model by matching its code string to a shape builder. The object pass enters
 * through DrawModelHook, and RenderModelType sends codes without a leading brace, and imported
 * models, to the mesh callback. For the other codes it resolves the arguments and side textures
 * and calls one builder, while the two case-and-disc composites look up their parts by code and
 * render the case through RenderModelType again. InstallModelDrawHook has to run before the object
 * pass can reach this code. Two helpers serve the builders as well: one rescales
 * texture-generation planes, the other flattens SVG paths into polylines.
 */
#include "engine/shapes/shape_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <agg_conv_curve.h>
#include <agg_trans_affine.h>
#pragma GCC diagnostic pop

#include "engine/gl_functions.h"
#include "engine/mesh/mesh_draw.h"
#include "engine/model_type.h"
#include "engine/object_draw_hooks.h"
#include "engine/shapes/shape_builders.h"
#include "imaging/svg/svg_document.h"

// While this is null, RenderModelType draws nothing for mesh models.
DrawMeshVariationFn g_DrawMeshVariation = nullptr;

namespace {

// Slot ids from 20 up are shifted down by 20, so 3 and 23 both select textures[3]. A negative id
// or one past the list gives 0, which the builders take as no texture.
GLuint TextureOfSlot(const std::vector<GLuint>& textures, int slotId) {
    if (slotId < 0) return 0;
    const int k = slotId < 20 ? slotId : slotId - 20;
    return k < static_cast<int>(textures.size()) ? textures[k] : 0;
}

// Resolves the slot of each side once, so the builders can index by side number. The list has at
// least six entries, the number of box sides, and those without a slot stay 0.
CShapeTextures SideTextures(const CModelType& type, const std::vector<GLuint>& textures) {
    CShapeTextures out;
    const int sides = static_cast<int>(type.m_sideSlotIds.size());
    out.m_side.resize(std::max(sides, 6), 0);
    for (int s = 0; s < sides; ++s) out.m_side[s] = TextureOfSlot(textures, type.m_sideSlotIds[s]);
    return out;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The search starts at index 1, behind the opening brace, so a match at the very start does not
// count.
bool ContainsAfterFirst(const std::string& text, const char* what) {
    return text.size() > 1 && text.find(what, 1) != std::string::npos;
}

// Lighting brightened for the disc of a case: the ambient colour is lifted when it has red in it.
void BrightenAmbient() {
    GLfloat ambient[4];
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    // A material with no red in its ambient colour is left alone. The change covers both faces and
    // is not undone here; the callers wrap it in glPushAttrib with GL_LIGHTING_BIT.
    if (ambient[0] > 0) {
        for (int i = 0; i < 3; ++i) ambient[i] += 0.2f;
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    }
}

// Returns 0 when there is no variation or preset, which the caller treats as a reason not to draw.
float FirstPresetRealSize(const CModelType& type) {
    if (type.m_variations.empty() || type.m_variations[0].m_sizePresets.empty()) return 0.0f;
    return static_cast<float>(type.m_variations[0].m_sizePresets[0].m_realSize);
}

// The pointer refers into the type's own preset list, so it must not be kept across changes to
// that list.
const CModelSize* FirstPreset(const CModelType& type) {
    if (type.m_variations.empty() || type.m_variations[0].m_sizePresets.empty()) return nullptr;
    return &type.m_variations[0].m_sizePresets[0];
}

constexpr float kHole = 0.109890103f;

// Draws a case with a disc beside it. Both types must be in the catalogue and both sizes known,
// otherwise nothing is drawn, not even the case.
void DrawCaseWithDisc(CModelType& type, const std::string& code, float sx, float sy, float sz,
                      const std::vector<float>& params, const std::vector<GLuint>& textures, int mode) {
    const size_t bar = code.find('_');
    // The case code is the text between the brace and the first underscore: "{ABC_R_DISC}" has it
    // at index 4, so three characters are taken and "ABC" is looked up. A case code that itself
    // contains an underscore would be cut short.
    CModelType* caseType = FindModelTypeByCode(code.substr(1, bar == std::string::npos ? 0 : bar - 1));
    CModelType* discType = FindModelTypeByCode("cd");
    if (!caseType || !discType) return;
    const CModelSize* discPreset = FirstPreset(*discType);
    const float own = FirstPresetRealSize(type);
    if (!discPreset || own <= 0) return;
    // Keeps the real proportion between disc and case. With real sizes 12 and 18 and sy = 0.9, the
    // radius is 0.6.
    const float r = sy * static_cast<float>(discPreset->m_realSize) / own;
    const float thickness = r * static_cast<float>(discPreset->m_factorZ);
    const GLuint discTexture = type.m_sideSlotIds.empty() ? 0 : TextureOfSlot(textures, type.m_sideSlotIds.back());
    const bool right = ContainsAfterFirst(code, "_R_DISC}");
    for (int step = 0; step < 2; ++step) {
        // Mode 3 draws the disc before the case, the other modes the case first. The disc itself
        // appears only in modes 2 and 3.
        const bool discStep = (mode == 3) ? step == 0 : step == 1;
        if (!discStep) {
            RenderModelType(*caseType, 0, sx, sy, sz, params, textures, mode);
            continue;
        }
        if (mode != 2 && mode != 3) continue;
        // Saves the material and the texture state, since both the ambient colour and the
        // generation planes are changed for the disc alone.
        glPushAttrib(GL_LIGHTING_BIT | GL_TEXTURE_BIT);
        BrightenAmbient();
        // The planes were set for the case, so they are rescaled to the disc: with sy = 0.9 and r
        // = 0.6 the divisor is 1.5. The test on r avoids a division by zero.
        if (mode == 3 && r != 0) ScaleTexGenPlanesT(sy / r, sy / r, 1.0f, sy / r);
        // The disc is centred on the left or right edge of the case, its top level with the case's
        // top at y = sy, and it sits sy / 6 in front of the face at z = sz.
        const float centre[3] = {right ? sx : -sx, sy - r, sy / 6 + sz};
        DrawDisc(centre, r, r, thickness, kHole, discTexture, discTexture);
        glPopAttrib();
    }
}

void DrawCdBoxWithDisc(CModelType& type, float sx, float sy, float sz, const std::vector<float>& params,
                       const std::vector<GLuint>& textures, int mode) {
    CModelType* caseType = FindModelTypeByCode("cdbox");
    CModelType* discType = FindModelTypeByCode("cd");
    if (!caseType || !discType) return;
    // The case is drawn before the presets are checked, so a missing size costs only the disc.
    RenderModelType(*caseType, 0, sx, sy, sz, params, textures, mode);
    if (mode != 2 && mode != 3) return;
    const CModelSize* discPreset = FirstPreset(*discType);
    const CModelSize* ownPreset = FirstPreset(type);
    if (!discPreset || !ownPreset || ownPreset->m_realSize * ownPreset->m_factorY <= 0) return;
    // Here the height is the real size times m_factorY. With a disc of 12, an own size of 20, a
    // factor of 0.5 and sy = 0.5, the radius is 0.5 * 12 / 10 = 0.6.
    const float r = static_cast<float>(sy * discPreset->m_realSize / (ownPreset->m_realSize * ownPreset->m_factorY));
    const float thickness = r * static_cast<float>(discPreset->m_factorZ);
    const GLuint discTexture = type.m_sideSlotIds.empty() ? 0 : TextureOfSlot(textures, type.m_sideSlotIds.back());
    glPushAttrib(GL_LIGHTING_BIT);
    BrightenAmbient();
    const float centre[3] = {sx, 0, sz / 2};
    DrawDisc(centre, r, r, thickness, kHole, discTexture, discTexture);
    glPopAttrib();
}

}  // namespace

// Replaces placeholders in the file's arguments with the object's parameters. Values from -20010
// to -20001 stand for parameters 0 to 9, so -20008 becomes params[2], or 0 if the object has no
// such parameter. Other values pass through unchanged.
std::vector<float> ResolveShapeArguments(const std::vector<float>& fileArgs, const std::vector<float>& params) {
    std::vector<float> out = fileArgs;
    for (float& v : out) {
        if (v >= -20010.0f && v <= -20001.0f) {
            const long n = std::lround(v + 20010.0f);
            v = n >= 0 && n < static_cast<long>(params.size()) ? params[static_cast<size_t>(n)] : 0.0f;
        }
    }
    return out;
}

void RenderModelType(CModelType& type, int variation, float sx, float sy, float sz, const std::vector<float>& params,
                     const std::vector<GLuint>& textures, int mode) {
    if (variation < 0 || variation >= type.GetVariationCount()) return;
    // A case entry may itself be a composite; a catalogue whose composites refer to each other must
    // not recurse without end.
    static thread_local int depth = 0;
    // The counter is per thread and allows five nested calls. This return comes before the guard
    // exists, so it does not disturb the count, and the guard lowers it again on every later exit.
    if (depth > 4) return;
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& v) : d(v) { ++d; }
        ~DepthGuard() { --d; }
    } guard(depth);
    CModelVariation& var = type.m_variations[static_cast<size_t>(variation)];
    const std::string& code = var.m_code;
    if (type.m_typeId == CModelType::kImportedModelType || code.empty() || code[0] != '{') {
        if (g_DrawMeshVariation) g_DrawMeshVariation(type, variation, sx, sy, sz, textures, mode);
        return;
    }
    // Composites get the unresolved params, because the nested call resolves them against the
    // case's own file arguments.
    if (ContainsAfterFirst(code, "_R_DISC}") || ContainsAfterFirst(code, "_L_DISC}")) {
        DrawCaseWithDisc(type, code, sx, sy, sz, params, textures, mode);
        return;
    }
    if (code == "{CDBOX_DISC}") {
        DrawCdBoxWithDisc(type, sx, sy, sz, params, textures, mode);
        return;
    }
    const std::vector<float> args = ResolveShapeArguments(var.m_params, params);
    const CShapeTextures T = SideTextures(type, textures);
    if (code == "{BOX}") {
        DrawBox(sx, sy, sz, T);
    } else if (code == "{ROUNDED_BOX}") {
        // Quality 5 gives 3 + 20 * r segments per half rounding, cut to a whole number, so r =
        // 0.25 gives 8.
        DrawRoundedBox(sx, sy, sz, args, 5, T);
    } else if (code == "{DISC}") {
        const float centre[3] = {0, 0, 0};
        const GLuint front = type.m_sideSlotIds.size() > 0 ? TextureOfSlot(textures, type.m_sideSlotIds[0]) : 0;
        const GLuint back = type.m_sideSlotIds.size() > 1 ? TextureOfSlot(textures, type.m_sideSlotIds[1]) : 0;
        DrawDisc(centre, sx, sy, sz, kHole, front, back);
    } else if (code == "{SCREENSHOT}") {
        DrawScreenshot(sx, sy, sz, 0, 0, 0, 0, 1.0f, 1.0f, T);
    } else if (code == "{CURVED_SCREENSHOT_INSIDE}") {
        DrawCurvedScreenshot(sx, sy, sz, 0, T, &type);
    } else if (code == "{CURVED_SCREENSHOT_OUTSIDE}") {
        DrawCurvedScreenshot(sx, sy, sz, 1, T, &type);
    } else if (code == "{SPHERE}") {
        glPushMatrix();
        // A unit sphere is stretched to the three half extents by the matrix, which must be
        // restored for whatever is drawn next.
        glScalef(sx, sy, sz);
        const float centre[3] = {0, 0, 0};
        DrawSphere(centre, 1, 1, 1, 0, 2 * M_PI, 0, M_PI, false, 1, 0, 1, 0, T(0), 0, 0);
        glPopMatrix();
    } else if (code == "{CYLINDER}") {
        DrawCylinder(sx, sy, sz, 1, 1, T);
    } else if (code == "{CONE}") {
        DrawCylinder(sx, sy, sz, 0, 1, T);
    } else if (code == "{PYRAMID}") {
        DrawPyramid(sx, sy, sz, T);
    } else if (code == "{PRISM}") {
        DrawPrism(sx, sy, sz, args, T, &type);
    } else if (StartsWith(code, "{BOOKLET_Z")) {
        // The page count is the single digit at index 11, as in "{BOOKLET_Z_4}". If it is absent
        // or 0, the second argument supplies the count.
        int pages = code.size() > 11 && code[11] >= '0' && code[11] <= '9' ? code[11] - '0' : 0;
        if (pages == 0 && args.size() >= 2) pages = static_cast<int>(args[1]);
        const bool mirrored = ContainsAfterFirst(code, "_MIRRORED}");
        const float thickness = args.empty() ? 0.001f : args[0];
        DrawBooklet(sx, sy, sz, mirrored ? 1 : 0, pages, thickness, T);
    } else if (StartsWith(code, "{CARD}")) {
        // DrawCard expects the hole kind first and the radius second, so a lone argument is taken
        // as the radius and kind 0 is put in front of it.
        std::vector<float> list = args;
        if (list.empty()) list = {0.0f, 0.039f};
        else if (list.size() == 1) list = {0.0f, list[0]};
        DrawCard(sx, sy, sz, list, T);
    } else if (StartsWith(code, "{CARD_HOLE}")) {
        if (!args.empty()) DrawCard(sx, sy, sz, args, T);
    } else if (StartsWith(code, "{BUSINESS_CARD}")) {
        // With fewer than eight arguments every factor stays 0 and the corners are square. A ninth
        // argument of 0 or less lets the two radii of a corner shrink independently.
        float factors[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int flag = 1;
        if (args.size() >= 8) {
            for (int i = 0; i < 8; ++i) factors[i] = args[static_cast<size_t>(i)];
            if (args.size() > 8) flag = args[8] > 0 ? 1 : 0;
        }
        DrawBusinessCard(sx, sy, sz, factors, flag, T);
    }
}

// Divides the current T planes component by component, leaving a component alone where its divisor
// is 0. Calls add up because each starts from the planes it finds, so a temporary change needs the
// texture state saved around it.
void ScaleTexGenPlanesT(float a, float b, float c, float d) {
    if (!g_GL.ActiveTexture) return;
    const float div[4] = {a, b, c, d};
    auto scale = [&]() {
        GLfloat plane[4];
        glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
        for (int i = 0; i < 4; ++i)
            if (div[i] != 0.0f) plane[i] /= div[i];
        glTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
    };
    g_GL.ActiveTexture(GL_TEXTURE0);
    // Unit 0 is scaled only while it generates T, unit 1 regardless. Unit 0 is the active one
    // afterwards.
    if (glIsEnabled(GL_TEXTURE_GEN_T)) scale();
    g_GL.ActiveTexture(GL_TEXTURE1);
    scale();
    g_GL.ActiveTexture(GL_TEXTURE0);
}

// Appends the filled shapes of the document to out, which is not cleared, as straight segments. A
// negative size keeps the document's units; otherwise the longer side of the view box is scaled to
// size, so a 200 by 100 box with size 2 is scaled by 0.01.
void FlattenSvgPath(CSvgDocument& document, agg::path_storage& out, double size, double scale) {
    const double* box = document.ViewBox();
    double width = box[2], height = box[3];
    if (width <= 0) width = document.ViewportWidth();
    if (height <= 0) height = document.ViewportHeight();
    const double extent = std::max(width, height);
    const double fitScale = size < 0 || extent <= 0 ? 1.0 : size / extent;
    agg::trans_affine fit = agg::trans_affine_translation(-box[0], -box[1]);
    fit *= agg::trans_affine_scaling(fitScale);
    agg::path_storage& storage = document.PathStorage();
    for (size_t i = 0; i < document.RecordCount(); ++i) {
        const SvgAttributes& r = document.Record(i);
        if (r.kind != SvgKind::Shape || !r.fillOn) continue;
        agg::trans_affine T = r.transform;
        // The shape's own transform applies first, then the shift and scale of the view box.
        T *= fit;
        agg::conv_curve<agg::path_storage> curve(storage);
        // Curves are split before they are transformed, so the final scale has to enter here; a
        // larger value gives finer segments.
        curve.approximation_scale(T.scale() * scale * 200.0);
        std::vector<unsigned> starts{static_cast<unsigned>(r.pathStart)};
        for (unsigned s : r.subList) starts.push_back(s);
        for (unsigned start : starts) {
            if (start >= storage.total_vertices()) continue;
            curve.rewind(start);
            double x, y;
            unsigned cmd;
            while (!agg::is_stop(cmd = curve.vertex(&x, &y))) {
                // Only real vertices carry coordinates to transform; end and close commands are
                // copied as they are.
                if (agg::is_vertex(cmd)) {
                    T.transform(&x, &y);
                    out.vertices().add_vertex(x, y, cmd);
                } else {
                    out.vertices().add_vertex(x, y, cmd);
                }
            }
            // The loop consumes the stop command without copying it, so one is added to keep this
            // path apart from the next.
            out.vertices().add_vertex(0, 0, agg::path_cmd_stop);
        }
    }
}

namespace {

// The list id becomes the mode, so the modes 2 and 3 tested by the composites are list ids. The
// object itself is not used.
void DrawModelHook(CModelType& type, int variation, C3DObject&, float sx, float sy, float sz,
                   const std::vector<float>& params, const std::vector<GLuint>& textures, int listId) {
    RenderModelType(type, variation, sx, sy, sz, params, textures, listId);
}

}  // namespace

void InstallModelDrawHook() {
    g_ObjectDrawHooks.drawModel = &DrawModelHook;
    InstallMeshModule();
}

// Drawing of imported models: slot textures bound to materials, resizing to the object, opaque and
// transparent materials in separate passes, materials mapped onto fixed-function lighting.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "engine/model/imported_model.h"

namespace {

// While GL_COLOR_MATERIAL is on, the parameters it tracks follow the current colour instead of
// what is set here.
void SetMaterialColor(GLenum name, float r, float g, float b, float a) {
    const GLfloat colour[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, name, colour);
}

// When the material lacks the key, `colour` keeps what the caller put in it. The callers therefore
// fill in a default first, and some ignore the result.
bool GetColor(const aiMaterial* material, const char* key, aiColor4D& colour) {
    return material->Get(key, 0, 0, colour) == AI_SUCCESS;
}

// A list of this many corners is made in a few milliseconds.
constexpr std::size_t kListedCornerLimit = std::size_t(1) << 16;

}  // namespace

// The limit itself still counts as few: 65536 corners give true, 65537 give false.
bool CModel::KeepsDisplayList() const {
    return m_corners <= kListedCornerLimit;
}

// Stretches the first texture coordinates of the first mesh that uses `material` over 0..1 and
// then stops. The coordinates are changed in place, so the caller has to have the draw batches
// rebuilt. A first mesh without coordinates or vertices ends the search with nothing changed.
void CModel::normaliseTexCoords(unsigned material) {
    for (unsigned m = 0; m < m_scene->mNumMeshes; ++m) {
        aiMesh* mesh = m_scene->mMeshes[m];
        if (!mesh || mesh->mMaterialIndex != material) continue;
        if (!mesh->mTextureCoords[0] || mesh->mNumVertices == 0) return;
        float loU = FLT_MAX, loV = FLT_MAX, hiU = -FLT_MAX, hiV = -FLT_MAX;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& t = mesh->mTextureCoords[0][v];
            loU = std::min(loU, t.x), hiU = std::max(hiU, t.x);
            loV = std::min(loV, t.y), hiV = std::max(hiV, t.y);
        }
        const float du = hiU - loU, dv = hiV - loV;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            aiVector3D& t = mesh->mTextureCoords[0][v];
            // With u running from 2 to 6, a u of 3 becomes (3 - 2) / 4 = 0.25. An axis on which
            // all coordinates are equal has a range of 0 and is left alone, which avoids a
            // division by zero.
            if (du > 0.0f) t.x = (t.x - loU) / du;
            if (dv > 0.0f) t.y = (t.y - loV) / dv;
        }
        return;
    }
}

// Works in a fixed order: choose the textures, resize the vertices, save the GL state, draw,
// restore. m_useTextures and m_texturesByMaterial are set here for readMaterial, MaterialTexture
// and drawParts, so they describe the current draw and the map starts empty each time.
void CModel::Draw(bool useTextures, float sizeX, float sizeY, float sizeZ, const std::map<int, int>* materialMap,
                  const std::vector<GLuint>* slotTextures) {
    if (!m_scene || !m_scene->mRootNode) return;
    m_useTextures = useTextures;
    m_texturesByMaterial.clear();
    if (slotTextures && materialMap && !materialMap->empty()) {
        for (const auto& [material, slot] : *materialMap) {
            if (material < 0) continue;
            // A slot outside the list is stored as texture 0, not skipped. MaterialTexture returns
            // a stored 0 as it is, so such a material is drawn without a texture instead of with
            // its own.
            const GLuint texture =
                slot >= 0 && slot < static_cast<int>(slotTextures->size()) ? (*slotTextures)[slot] : 0;
            m_texturesByMaterial[static_cast<unsigned>(material)] = texture;
            // m_firstDraw falls at the first material mapped to one of these slots, not at the
            // first call of Draw. The coordinates are therefore normalised at most once while the
            // flag stays down, for the lowest such material index, as the map is sorted.
            if (m_firstDraw && slot >= 6 && slot <= 9) {
                m_firstDraw = false;
                normaliseTexCoords(static_cast<unsigned>(material));
                m_drawBatchesBuilt = false;
            }
        }
    } else if (slotTextures) {
        for (std::size_t b = 0; b < slotTextures->size() && b < m_textures.size(); ++b) {
            const GLuint texture = (*slotTextures)[b];
            // Here, unlike with a map, an empty slot adds no entry, and the materials of that
            // record keep their own texture.
            if (texture == 0) continue;
            for (unsigned material : m_textures[b].m_materials) m_texturesByMaterial[material] = texture;
        }
    }

    // The vertices are rescaled in place and relative to their present size: extents 1, 0.5, 0.25
    // and a wanted size of 2, 2, 2 give the factors 2, 4, 8. A draw at the size already held skips
    // this, while changing sizes between draws costs a rescale and new batches each time.
    if (sizeX != 0.0f && (sizeX != m_extents[0] || sizeY != m_extents[1] || sizeZ != m_extents[2])) {
        // An axis without extent has all its vertices at 0: any factor keeps them there.
        auto factor = [](float size, float extent) { return extent != 0.0f ? size / extent : 1.0f; };
        CScaleMoveProcess process(factor(sizeX, m_extents[0]), factor(sizeY, m_extents[1]), factor(sizeZ, m_extents[2]));
        process.Execute(const_cast<aiScene*>(m_scene));
        // The batches hold copies of the vertices they merged.
        m_drawBatchesBuilt = false;
        // The next resize divides by these values, so they must match what the vertices now
        // measure.
        m_extents[0] = sizeX, m_extents[1] = sizeY, m_extents[2] = sizeZ;
    }

    // Covers what readMaterial, prepareBatch and drawParts change: material and colour material,
    // current colour, culling, polygon mode and texture binding. They can leave their last state
    // behind because glPopAttrib below brings the caller's back.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT |
                 GL_POLYGON_BIT | GL_TEXTURE_BIT);
    GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The alpha of the caller's current colour fades the whole model: it is passed down and
    // multiplied into the diffuse alpha of each material.
    glGetFloatv(GL_CURRENT_COLOR, current);
    GLint front = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &front);
    // The y mirror of the centring turned every face around.
    glFrontFace(front == GL_CCW ? GL_CW : GL_CCW);
    // Read before the colour material is switched off below, since drawParts needs the caller's
    // setting to tell which colours will show.
    m_callerColourMaterial = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &m_colourMaterialFace);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &m_colourMaterialParameter);
    // With the colour material on, the current colour would replace the colours readMaterial sets.
    // Without textures it stays as the caller left it, so a caller can paint the model in one
    // colour.
    if (useTextures) glDisable(GL_COLOR_MATERIAL);
    // The opaque materials go first so that the transparent ones blend over them. Both passes use
    // the same batches, and readMaterial sorts out which belong to each.
    if (m_transparent) {
        drawNode(m_scene, m_scene->mRootNode, current[3], 1);
        drawNode(m_scene, m_scene->mRootNode, current[3], 2);
    } else {
        drawNode(m_scene, m_scene->mRootNode, current[3], 0);
    }
    glFrontFace(front);
    glPopAttrib();
}

// The checks that return false come before the first GL call, so a material that is skipped leaves
// the GL state untouched.
bool CModel::readMaterial(unsigned index, float alpha, int pass) {
    if (!m_scene || index >= m_scene->mNumMaterials || !m_scene->mMaterials[index]) return false;
    const aiMaterial* material = m_scene->mMaterials[index];

    float opacity = 1.0f;
    if (material->Get("$mat.opacity", 0, 0, opacity) != AI_SUCCESS) opacity = 1.0f;
    aiString mode;
    const bool blend = material->Get("$mat.gltf.alphaMode", 0, 0, mode) == AI_SUCCESS &&
                       std::strcmp(mode.C_Str(), "BLEND") == 0;
    if (opacity < 0.001f) return false;
    // An opacity of 0.5, or the mode BLEND at opacity 1, is refused in pass 1 and accepted in pass
    // 2. Opacity 1 without BLEND goes the other way. Pass 0 accepts both.
    if (pass == 1 && (opacity < 1.0f || blend)) return false;
    if (pass == 2 && !(opacity != 1.0f || blend)) return false;

    // A material without a texture must not show the texture of the material drawn before it.
    if (m_useTextures) glBindTexture(GL_TEXTURE_2D, MaterialTexture(index));

    float metal = 0.0f;
    const bool pbr = material->Get("$mat.metallicFactor", 0, 0, metal) == AI_SUCCESS;
    float roughness = 0.0f;
    // A smooth surface shines even when it is not metal: metal 0 with roughness 0.2 gives (1 -
    // 0.2) * 0.5 = 0.4, hence a specular grey of 0.4 and a shininess of 0.4 * 128 = 51.2 below.
    if (pbr && material->Get("$mat.roughnessFactor", 0, 0, roughness) == AI_SUCCESS)
        metal = std::max(metal, (1.0f - roughness) * 0.5f);

    aiColor4D diffuse, ambient;
    MaterialColours(index, diffuse, ambient);
    SetMaterialColor(GL_DIFFUSE, diffuse.r, diffuse.g, diffuse.b, diffuse.a * alpha);
    // Kept for prepareBatch and drawParts, which make it the current colour where lighting is off
    // and GL ignores the material.
    m_unlitColour[0] = diffuse.r, m_unlitColour[1] = diffuse.g, m_unlitColour[2] = diffuse.b;
    m_unlitColour[3] = diffuse.a * alpha;

    aiColor4D specular(0.0f, 0.0f, 0.0f, 1.0f);
    GetColor(material, "$clr.specular", specular);
    aiColor4D emission(0.0f, 0.0f, 0.0f, 1.0f);
    GetColor(material, "$clr.emissive", emission);

    float shininess = 0.0f;
    if (pbr) {
        shininess = metal * 128.0f;
        specular = aiColor4D(metal, metal, metal, 1.0f);
    } else {
        float exponent = 0.0f, strength = 0.0f;
        const bool hasExponent = material->Get("$mat.shininess", 0, 0, exponent) == AI_SUCCESS;
        const bool hasStrength = material->Get("$mat.shinpercent", 0, 0, strength) == AI_SUCCESS;
        // Exponent 40 with strength 0.5 gives 20. An exponent alone is used as it is, and a
        // strength alone leaves shininess 0 but keeps the specular colour. With neither, the
        // highlight is removed by a black specular colour.
        if (hasExponent && hasStrength) {
            shininess = exponent * strength;
        } else if (hasExponent) {
            shininess = exponent;
        } else if (!hasStrength) {
            specular = aiColor4D(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    // GL accepts 0 to 128 only.
    if (!(shininess >= 0.0f)) shininess = 0.0f;
    shininess = std::min(shininess, 128.0f);
    SetMaterialColor(GL_SPECULAR, specular.r, specular.g, specular.b, specular.a);
    SetMaterialColor(GL_AMBIENT, ambient.r, ambient.g, ambient.b, ambient.a);
    SetMaterialColor(GL_EMISSION, emission.r, emission.g, emission.b, emission.a);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);

    int wireframe = 0;
    const bool lines = material->Get("$mat.wireframe", 0, 0, wireframe) == AI_SUCCESS && wireframe != 0;
    // Both cases are set explicitly, here and for culling below, because the state of the material
    // drawn before would otherwise carry over.
    glPolygonMode(GL_FRONT_AND_BACK, lines ? GL_LINE : GL_FILL);
    int twoSided = 0;
    if (material->Get("$mat.twosided", 0, 0, twoSided) == AI_SUCCESS && twoSided != 0)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    return true;
}

GLuint CModel::MaterialTexture(unsigned index) const {
    const auto mapped = m_texturesByMaterial.find(index);
    if (mapped != m_texturesByMaterial.end()) return mapped->second;
    return OwnTexture(index);
}

// The diffuse texture comes before the emissive one. If the material names a diffuse texture that
// is not in m_texturesByPath, the result is 0 and the emissive one is not tried.
GLuint CModel::OwnTexture(unsigned index) const {
    if (!m_scene || index >= m_scene->mNumMaterials || !m_scene->mMaterials[index]) return 0;
    aiString path;
    const aiMaterial* material = m_scene->mMaterials[index];
    if (material->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        material->GetTexture(aiTextureType_EMISSIVE, 0, &path) == AI_SUCCESS) {
        const auto found = m_texturesByPath.find(path.C_Str());
        return found != m_texturesByPath.end() ? found->second : 0;
    }
    return 0;
}

void CModel::MaterialColours(unsigned index, aiColor4D& diffuse, aiColor4D& ambient) const {
    diffuse = aiColor4D(0.8f, 0.8f, 0.8f, 1.0f);
    ambient = aiColor4D(1.0f, 1.0f, 1.0f, 1.0f);
    if (!m_scene || index >= m_scene->mNumMaterials || !m_scene->mMaterials[index]) return;
    const aiMaterial* material = m_scene->mMaterials[index];
    float metal = 0.0f;
    const bool pbr = material->Get("$mat.metallicFactor", 0, 0, metal) == AI_SUCCESS;
    const bool hasDiffuse = GetColor(material, "$clr.diffuse", diffuse);
    if (pbr) {
        diffuse.r = LinearToSrgb(diffuse.r);
        diffuse.g = LinearToSrgb(diffuse.g);
        diffuse.b = LinearToSrgb(diffuse.b);
    }
    // Runs after the sRGB encoding, so a missing ambient colour takes the encoded diffuse one.
    // drawParts relies on such equal pairs to track both with one colour. With neither colour in
    // the file, diffuse stays 0.8 grey and ambient white.
    if (!GetColor(material, "$clr.ambient", ambient) && hasDiffuse) ambient = diffuse;
}

// Must follow a successful readMaterial for the same batch, which fills m_unlitColour.
void CModel::prepareBatch(const CModelDrawBatch& batch) {
    if (batch.m_normals) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
        // Without lighting GL draws the current colour, not the material: a mesh that still has no
        // normals (points, lines) shows its material's colour instead of white.
        if (m_useTextures && !batch.m_colours) glColor4fv(m_unlitColour);
    }
    if (m_useTextures) {
        // Lighting ignores the colours of the vertices unless the colour material feeds them into
        // the material.
        if (batch.m_colours)
            glEnable(GL_COLOR_MATERIAL);
        else
            glDisable(GL_COLOR_MATERIAL);
    }
}

namespace {

// Alpha is left out because GL takes the alpha of a lit vertex from the diffuse material alone, so
// a different ambient alpha does not show.
bool SameRgb(const aiColor4D& a, const aiColor4D& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

// Picks the cheapest way that looks the same as drawing the parts one by one. kPlain draws the
// batch with one material, kColours and kTracked add an array with each part's colour per corner,
// the latter feeding it through the colour material, and kEach sets every part's material in turn.
void CModel::drawParts(const CModelDrawBatch& batch, float alpha, int pass) {
    const GLint end = batch.m_runs.empty() ? 0 : batch.m_runs.back().m_first + batch.m_runs.back().m_count;
    // How the parts can be drawn as one. Their materials differ in nothing but their diffuse and ambient
    // colours (the import helper joined them so); they may still be bound to different textures, and
    // the colours must be ones the colour material can give.
    enum { kEach, kPlain, kColours, kTracked } way = kEach;
    GLenum tracked = GL_DIFFUSE;
    // The answers depend on the materials and not on the draw, so they are worked out once and
    // kept in the batch. The flags are only lowered here and so have to start out true.
    if (!batch.m_partLooksKnown) {
        aiColor4D firstAmbient;
        for (std::size_t i = 0; i < batch.m_partMaterials.size(); ++i) {
            const unsigned material = batch.m_partMaterials[i];
            if (OwnTexture(material) != OwnTexture(batch.m_partMaterials[0])) batch.m_partsOneOwnTexture = false;
            aiColor4D diffuse, ambient;
            MaterialColours(material, diffuse, ambient);
            if (i == 0) firstAmbient = ambient;
            if (!(ambient == firstAmbient)) batch.m_partsOneAmbient = false;
            if (!SameRgb(ambient, diffuse)) batch.m_partsAmbientIsDiffuse = false;
        }
        batch.m_partLooksKnown = true;
    }
    const bool sameAmbient = batch.m_partsOneAmbient, ambientIsDiffuse = batch.m_partsAmbientIsDiffuse;
    // The textures the caller binds to materials (m_texturesByMaterial) may change from draw to draw.
    bool sameTexture = true;
    if (m_useTextures && !m_texturesByMaterial.empty()) {
        for (const unsigned material : batch.m_partMaterials)
            if (MaterialTexture(material) != MaterialTexture(batch.m_partMaterials[0])) {
                sameTexture = false;
                break;
            }
    } else if (m_useTextures) {
        sameTexture = batch.m_partsOneOwnTexture;
    }
    // Whether a colour material (face, parameter) takes over every colour in which the parts differ.
    auto covers = [&](GLint face, GLint parameter) {
        // Tracking diffuse alone leaves the ambient colour of whichever material was set, which is
        // right just when the parts share it.
        return face == GL_FRONT_AND_BACK &&
               (parameter == GL_AMBIENT_AND_DIFFUSE || (parameter == GL_DIFFUSE && sameAmbient));
    };
    if (!sameTexture) {
        way = kEach;
    } else if (batch.m_colours) {
        // The corners' own colours: shown without lighting; with it, where the colour material is on.
        const bool colourMaterial = m_useTextures || m_callerColourMaterial;
        // prepareBatch turns the colour material on for a textured batch with colours but keeps
        // the caller's face and parameter, so those decide whether the corner colours hide the
        // differences between the parts.
        way = !batch.m_normals || (colourMaterial && covers(m_colourMaterialFace, m_colourMaterialParameter))
                  ? kPlain
                  : kEach;
    } else if (!batch.m_normals) {
        // Without lighting: the material's colour while textures are used, else the current colour.
        way = m_useTextures ? kColours : kPlain;
    } else if (!m_useTextures && m_callerColourMaterial) {
        way = covers(m_colourMaterialFace, m_colourMaterialParameter) ? kPlain : kEach;
    } else if (sameAmbient || ambientIsDiffuse) {
        way = kTracked;
        // A red and a blue part that both have white ambient need diffuse tracked alone. If each
        // part's ambient equals its diffuse, one colour per corner serves both. Parts that fit
        // neither case stay with kEach.
        tracked = sameAmbient ? GL_DIFFUSE : GL_AMBIENT_AND_DIFFUSE;
    }

    if (way == kEach) {
        bool drawn = false;
        for (std::size_t p = 0; p < batch.m_parts.size(); ++p) {
            if (!readMaterial(batch.m_parts[p].m_material, alpha, pass)) continue;
            prepareBatch(batch);
            // A part reaches to the start of the next one, and the last to the end of the runs:
            // starts 0 and 300 with end 450 give 0..299 and 300..449.
            const GLint to = p + 1 < batch.m_parts.size() ? batch.m_parts[p + 1].m_first : end;
            DrawModelBatchCorners(batch, batch.m_parts[p].m_first, to, nullptr);
            drawn = true;
        }
        if (drawn) LeaveLastVertex(batch);
        return;
    }

    // The parts' materials share their pass.
    if (!readMaterial(batch.m_parts[0].m_material, alpha, pass)) return;
    prepareBatch(batch);
    if (way == kPlain) {
        DrawModelBatch(batch);
    } else {
        // The array is kept between draws and refilled when the alpha or the number of corners
        // changes, since the alpha is multiplied into each entry.
        if (batch.m_partColoursAlpha != alpha || batch.m_partColours.size() != static_cast<std::size_t>(end)) {
            batch.m_partColours.assign(static_cast<std::size_t>(end), aiColor4D());
            for (std::size_t p = 0; p < batch.m_parts.size(); ++p) {
                aiColor4D diffuse, ambient;
                MaterialColours(batch.m_parts[p].m_material, diffuse, ambient);
                diffuse.a *= alpha;
                const GLint to = p + 1 < batch.m_parts.size() ? batch.m_parts[p + 1].m_first : end;
                std::fill(batch.m_partColours.begin() + batch.m_parts[p].m_first, batch.m_partColours.begin() + to,
                          diffuse);
            }
            batch.m_partColoursAlpha = alpha;
        }
        GLfloat current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        if (way == kTracked) {
            // The parameter is chosen before the colour material goes on; the other way round, the
            // current colour would first be written into whatever was tracked before.
            glColorMaterial(GL_FRONT_AND_BACK, tracked);
            glEnable(GL_COLOR_MATERIAL);
        }
        DrawModelBatchCorners(batch, 0, end, batch.m_partColours.data());
        if (way == kTracked) {
            // Switched off before the caller's face and parameter return, for the same reason. The
            // tracked parameters keep the last colour they were given, which the readMaterial at
            // the end replaces.
            glDisable(GL_COLOR_MATERIAL);
            glColorMaterial(static_cast<GLenum>(m_colourMaterialFace), static_cast<GLenum>(m_colourMaterialParameter));
        }
        // The corner colours may have changed the current colour, which later batches drawn
        // without lighting or with the caller's colour material still depend on.
        glColor4fv(current);
        LeaveLastVertex(batch);
    }
    // What drawing the parts one by one left: the last part's material (and, without lighting, its colour).
    readMaterial(batch.m_parts.back().m_material, alpha, pass);
    if (way == kColours) glColor4fv(m_unlitColour);
}

// Drawing the model's whole tree uses the kept batches, built on first need and again after Draw
// clears m_drawBatchesBuilt. Any other node or scene gets batches built for this call alone. The
// joined parts are looked up by mesh index, so they are passed on just for the model's own scene.
void CModel::drawNode(const aiScene* scene, const aiNode* root, float alpha, int pass) {
    const bool whole = scene == m_scene && root == m_scene->mRootNode;
    const CMeshParts* parts = scene == m_scene ? &m_meshParts : nullptr;
    if (whole && !m_drawBatchesBuilt) {
        m_drawBatches = BuildModelDrawBatches(scene, root, parts);
        m_drawBatchesBuilt = true;
    }
    std::vector<CModelDrawBatch> other;
    if (!whole) other = BuildModelDrawBatches(scene, root, parts);
    // Both choices are lvalues of one type, so the loop runs over the kept vector itself and not a
    // copy. What drawParts stores in a batch thus lasts until the next draw.
    for (const CModelDrawBatch& batch : whole ? m_drawBatches : other) {
        if (!batch.m_parts.empty()) {
            drawParts(batch, alpha, pass);
            continue;
        }
        if (!readMaterial(batch.m_material, alpha, pass)) continue;
        prepareBatch(batch);
        DrawModelBatch(batch);
    }
}

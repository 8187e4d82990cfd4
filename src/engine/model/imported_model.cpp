#include "engine/model/imported_model.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "engine/engine_globals.h"
#include "engine/model/gltf_check.h"
#include "engine/model/model_import.h"
#include "engine/model/model_io_system.h"
#include "platform/file_read.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "platform/message_sink.h"

namespace {

const char* const kAlphaModeKey = "$mat.gltf.alphaMode";
const char* const kOpacityKey = "$mat.opacity";

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Why the model's own file could not be read.
std::string UnreadableReason(const std::string& path, bool archive, const std::string& archivePath) {
    std::error_code error;
    const std::string file = archive ? archivePath : path;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return archive ? "the archive was not found" : "the file was not found";
    if (!std::filesystem::is_regular_file(status)) return "the path is not a regular file";
    if (archive) return "the archive entry could not be read";
    if (std::filesystem::file_size(file, error) > kMaxDocumentFileBytes) return "the file is larger than 256 MiB";
    return "the file could not be read";
}

bool IsBlend(const aiMaterial* material) {
    aiString mode;
    return material->Get(kAlphaModeKey, 0, 0, mode) == AI_SUCCESS && std::strcmp(mode.C_Str(), "BLEND") == 0;
}

float Opacity(const aiMaterial* material) {
    float opacity = 1.0f;
    if (material->Get(kOpacityKey, 0, 0, opacity) != AI_SUCCESS) opacity = 1.0f;
    return opacity;
}

}  // namespace

float LinearToSrgb(float value) {
    if (value < 0.0031308f) return value * 12.92f;
    return 1.055f * std::pow(value, 0.41666f) - 0.055f;
}

bool IsSafeModelTextureName(const std::string& name) {
    if (name.empty() || name.find('|') != std::string::npos || name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// ---- centring and scaling -------------------------------------------------------------------------

void CScaleMoveProcess::Execute(aiScene* scene) {
    if (!scene || !scene->mRootNode) return;
    aiVector3D centre(0.0f, 0.0f, 0.0f);
    aiVector3D scale(m_factors[0], m_factors[1], m_factors[2]);
    bool mirrorY = false;
    if (m_factors[0] == 0.0f && m_factors[1] == 0.0f && m_factors[2] == 0.0f) {
        aiVector3D lo(FLT_MAX, FLT_MAX, FLT_MAX);
        aiVector3D hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        ForEachNodeMesh(scene, scene->mRootNode, [&](unsigned index) {
            const aiMesh* mesh = scene->mMeshes[index];
            if (!mesh || !mesh->mVertices) return;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D& p = mesh->mVertices[v];
                lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
                hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
            }
        });
        if (lo.x == FLT_MAX && lo.y == FLT_MAX && lo.z == FLT_MAX) return;
        centre = (lo + hi) * 0.5f;
        const aiVector3D size = hi - lo;
        const float c = std::max({size.x, size.y, size.z});
        // A model without extent (one point) has no proportions and is left as it is.
        if (!(c > 0.0f) || !std::isfinite(c)) return;
        m_extents[0] = size.x / c, m_extents[1] = size.y / c, m_extents[2] = size.z / c;
        const float g = 2.0f / c;
        scale = aiVector3D(g, g, g);
        mirrorY = true;
    }
    const float sy = mirrorY ? -scale.y : scale.y;
    auto point = [&](aiVector3D& p) {
        p.x = (p.x - centre.x) * scale.x;
        p.y = (p.y - centre.y) * sy;
        p.z = (p.z - centre.z) * scale.z;
    };
    auto normal = [&](aiVector3D& n) {
        if (mirrorY) n.y = -n.y;
    };

    for (unsigned a = 0; a < scene->mNumAnimations && scene->mAnimations; ++a) {
        const aiAnimation* animation = scene->mAnimations[a];
        if (!animation) continue;
        for (unsigned c = 0; c < animation->mNumChannels && animation->mChannels; ++c) {
            aiNodeAnim* channel = animation->mChannels[c];
            if (!channel || !channel->mPositionKeys) continue;
            for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) point(channel->mPositionKeys[k].mValue);
        }
    }
    for (unsigned m = 0; m < scene->mNumMeshes && scene->mMeshes; ++m) {
        aiMesh* mesh = scene->mMeshes[m];
        if (!mesh) continue;
        if (mesh->mVertices)
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) point(mesh->mVertices[v]);
        if (mesh->mNormals)
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) normal(mesh->mNormals[v]);
        for (unsigned b = 0; b < mesh->mNumBones && mesh->mBones; ++b) {
            aiBone* bone = mesh->mBones[b];
            if (!bone) continue;
            aiVector3D scaling, position;
            aiQuaternion rotation;
            bone->mOffsetMatrix.Decompose(scaling, rotation, position);
            if (bone->mOffsetMatrix.Determinant() < 0.0f) scaling = -scaling;
            point(position);
            bone->mOffsetMatrix = aiMatrix4x4(scaling, rotation, position);
        }
        for (unsigned k = 0; k < mesh->mNumAnimMeshes && mesh->mAnimMeshes; ++k) {
            aiAnimMesh* anim = mesh->mAnimMeshes[k];
            if (!anim) continue;
            if (anim->mVertices)
                for (unsigned v = 0; v < anim->mNumVertices; ++v) point(anim->mVertices[v]);
            if (anim->mNormals)
                for (unsigned v = 0; v < anim->mNumVertices; ++v) normal(anim->mNormals[v]);
        }
    }
}

// ---- loading -------------------------------------------------------------------------------------

CModel::CModel(const std::string& path, bool /*unused*/) { loadModel(path); }

CModel::CModel(const std::string& path, const CModelImportOptions& options) { loadModel(path, options); }

CModel::~CModel() { release(); }

void CModel::release() {
    for (CModelTexture& texture : m_textures)
        if (texture.m_texture != 0) glDeleteTextures(1, &texture.m_texture);
    m_textures.clear();
    m_texturesByPath.clear();
}

void CModel::loadModel(const std::string& path) { loadModel(path, CModelImportOptions{}); }

void CModel::loadModel(const std::string& path, const CModelImportOptions& options) {
    release();
    m_importer.FreeScene();
    m_ownedScene.reset();
    m_scene = nullptr;
    m_error.clear();
    m_extents[0] = m_extents[1] = m_extents[2] = 0.0f;
    m_transparent = false;
    m_firstDraw = true;
    m_drawBatches.clear();
    m_drawBatchesBuilt = false;
    const long long start = NowMs();

    const std::size_t bar = path.find('|');
    if (bar != std::string::npos && bar > 0) {
        m_archiveMode = true;
        m_directory = path.substr(0, bar);
    } else {
        m_archiveMode = false;
        const std::size_t cut = path.find_last_of("/\\");
        m_directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    }
    // The importer only sees the model's own archive or folder.
    auto* files = new CModelIOSystem(path);
    m_importer.SetIOHandler(files);

    // The model's own bytes: only a regular file (or archive entry) is read, so a FIFO or a device
    // never blocks, and neither does the importer's process.
    const std::vector<unsigned char>* bytes = files->Contents(path);
    if (!bytes) {
        m_error = UnreadableReason(path, m_archiveMode, m_directory);
        LogLine("ERROR::ASSIMP:: " + m_error);
        return;
    }
    // glTF whose nodes the importer would recurse through without end, or copy exponentially, is
    // refused before it is read (whatever the file's extension: the importer recognises glTF by its
    // content too).
    const CGltfCheck check = CheckGltfFile(bytes->data(), bytes->size());
    if (check.Refused()) {
        m_error = check.m_message;
        LogLine("ERROR::GLTF:: " + m_error);
        return;
    }

    std::string error;
    m_ownedScene = ImportModel(m_importer, path, bytes->size(), error, options);
    const long long read = NowMs();
    if (!m_ownedScene) {
        m_error = error.empty() ? std::string("incomplete scene") : error;
        LogLine("ERROR::ASSIMP:: " + m_error);
        return;
    }
    aiScene* scene = m_ownedScene.get();
    m_scene = scene;

    CScaleMoveProcess process;
    process.Execute(const_cast<aiScene*>(scene));
    std::copy(process.m_extents, process.m_extents + 3, m_extents);
    const long long scaled = NowMs();
    processNode(scene->mRootNode);
    const long long walked = NowMs();

    const auto& args = GetEngineArguments();
    if (!args.empty() && args[0] == "--modelinfo") {
        std::string report = std::to_string(read - start) + " " + std::to_string(scaled - read) + " " +
                             std::to_string(walked - scaled) + " = " + std::to_string(walked - start) + "\r\n";
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            aiString name;
            if (scene->mMaterials[i] && scene->mMaterials[i]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
                report += "\r\n" + std::to_string(i) + "\t" + name.C_Str();
        }
        ShowMessage(report, MB_OK | MB_ICONINFORMATION, "Model info");
    }
}

std::vector<std::string> CModel::GetMaterialNames() const {
    std::vector<std::string> names;
    if (!m_scene) return names;
    for (unsigned i = 0; i < m_scene->mNumMaterials; ++i) {
        aiString name;
        const aiMaterial* material = m_scene->mMaterials[i];
        names.push_back(material && material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? name.C_Str() : "");
    }
    return names;
}

void CModel::processNode(const aiNode* root) {
    ForEachNodeMesh(m_scene, root, [&](unsigned meshIndex) {
        const aiMesh* mesh = m_scene->mMeshes[meshIndex];
        if (!mesh || mesh->mMaterialIndex >= m_scene->mNumMaterials) return;
        const unsigned index = mesh->mMaterialIndex;
        const aiMaterial* material = m_scene->mMaterials[index];
        if (!material) return;
        if (!m_transparent && (Opacity(material) < 1.0f || IsBlend(material))) m_transparent = true;
        if (loadMaterialTextures(index, aiTextureType_DIFFUSE, "texture_diffuse").empty())
            loadMaterialTextures(index, aiTextureType_EMISSIVE, "texture_emissive");
    });
}

std::vector<CModelTexture> CModel::loadMaterialTextures(unsigned index, aiTextureType type,
                                                        const std::string& typeName) {
    std::vector<CModelTexture> result;
    const aiMaterial* material = m_scene->mMaterials[index];
    const unsigned count = material->GetTextureCount(type);
    for (unsigned i = 0; i < count; ++i) {
        int mapU = 0, mapV = 0, mag = GL_LINEAR, min = GL_NEAREST;
        material->Get(AI_MATKEY_MAPPINGMODE_U(type, i), mapU);
        material->Get(AI_MATKEY_MAPPINGMODE_V(type, i), mapV);
        material->Get("$tex.mappingfiltermag", type, i, mag);
        material->Get("$tex.mappingfiltermin", type, i, min);
        aiString text;
        if (material->GetTexture(type, i, &text) != AI_SUCCESS) continue;
        const std::string path = text.C_Str();

        auto existing = std::find_if(m_textures.begin(), m_textures.end(),
                                     [&](const CModelTexture& t) { return t.m_path == path; });
        if (existing != m_textures.end()) {
            if (std::find(existing->m_materials.begin(), existing->m_materials.end(), index) ==
                existing->m_materials.end())
                existing->m_materials.push_back(index);
            result.push_back(*existing);
            continue;
        }
        auto wrap = [](int mode) {
            return mode == aiTextureMapMode_Wrap ? GL_REPEAT
                                                 : mode == aiTextureMapMode_Mirror ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
        };
        CModelTexture record;
        record.m_typeName = typeName;
        record.m_path = path;
        record.m_name = CPathParts(path).GetName();
        record.m_wrapS = wrap(mapU);
        record.m_wrapT = wrap(mapV);
        // Only the two plain filters reach GL: a file cannot leave an invalid enum in the error state.
        record.m_magFilter = mag == GL_NEAREST ? GL_NEAREST : GL_LINEAR;
        record.m_minFilter = (min == GL_NEAREST || min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR)
                                 ? GL_NEAREST
                                 : GL_LINEAR;
        record.m_materials.push_back(index);
        record.m_texture = textureFromFile(path, record.m_width, record.m_height, 0, record.m_wrapS, record.m_wrapT,
                                           record.m_magFilter, record.m_minFilter);
        result.push_back(record);
        m_texturesByPath[path] = record.m_texture;
        m_textures.push_back(std::move(record));
    }
    return result;
}

GLuint CModel::textureFromFile(const std::string& name, int& width, int& height, GLuint texture, int wrapS,
                               int wrapT, int magFilter, int minFilter) {
    width = height = 0;
    if (!m_scene) return 0;
    if (texture == 0) glGenTextures(1, &texture);

    CDib image;
    bool decoded = false;
    const aiTexture* embedded = nullptr;
    if (m_scene->mTextures && m_scene->mNumTextures > 0) {
        if (name.size() > 1 && name[0] == '*' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
            name.size() < 11) {
            const long long n = std::stoll(name.substr(1));
            if (n >= 0 && n < m_scene->mNumTextures) embedded = m_scene->mTextures[n];
        } else {
            const std::string file = FileNameOf(name);
            for (unsigned i = 0; i < m_scene->mNumTextures && !embedded; ++i)
                if (m_scene->mTextures[i] && FileNameOf(m_scene->mTextures[i]->mFilename.C_Str()) == file)
                    embedded = m_scene->mTextures[i];
        }
    }
    if (embedded && embedded->pcData) {
        if (embedded->mHeight != 0) {
            ShowMessage("Internal image not packed!", MB_OK, "textureFromFile");
            const int w = static_cast<int>(std::min<unsigned>(embedded->mWidth, 16384));
            const int h = static_cast<int>(std::min<unsigned>(embedded->mHeight, 16384));
            if (image.Create(w, h, true)) {
                // aiTexel is stored B, G, R, A, like the image.
                for (int y = 0; y < h; ++y)
                    std::memcpy(image.GetPixels() + static_cast<std::size_t>(y) * image.GetStride(),
                                embedded->pcData + static_cast<std::size_t>(y) * embedded->mWidth, w * 4u);
                decoded = true;
            }
        } else {
            decoded = image.LoadFromMemory(embedded->pcData, embedded->mWidth, true) != 0;
        }
    } else if (IsSafeModelTextureName(name)) {
        decoded = image.Load(m_directory + (m_archiveMode ? "|" : "/") + name, true) != 0;
    }
    if (decoded && image.IsValid()) {
        image.FlipVertical();
        width = image.GetWidth();
        height = image.GetHeight();
    } else {
        decoded = false;
    }

    glBindTexture(GL_TEXTURE_2D, texture);
    if (decoded) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetStride());
        glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.GetPixels());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        LogLine("Texture failed to load at path: " + name);
        const std::vector<unsigned char> white(4 * 4 * 4, 255);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    return texture;
}

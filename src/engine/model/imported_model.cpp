/*
 * Loads a model file into a scene ready for drawing, together with its GL textures. loadModel
 * fixes the order: check the file's size, import it, take out the part materials, centre and
 * scale, then walk the nodes. The walk adds up the corners, notes transparency and has the
 * textures of the materials it meets decoded and uploaded, all drawing on one texel budget. A
 * failure before the walk leaves m_error set and no scene; a texture that fails is noted and the
 * load goes on. release frees the textures, both at destruction and at the start of each load.
 */
#include "engine/model/imported_model.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/engine_globals.h"
#include "engine/model/import/model_import_answer.h"
#include "engine/model/import/model_io_system.h"
#include "engine/model/model_import.h"
#include "engine/model/model_texture_file.h"
#include "foundation/data_archive.h"
#include "foundation/path_parts.h"
#include "imaging/dib.h"
#include "platform/file_read.h"
#include "platform/message_sink.h"

namespace {

const char* const kAlphaModeKey = "$mat.gltf.alphaMode";
const char* const kOpacityKey = "$mat.opacity";

// The largest texture the current GL takes (none current: the largest the readers take).
int MaxTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 16384;
}

// Good for differences alone: the steady clock is not the time of day, but it does not jump when
// that is set.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Cuts at either separator, so "tex\a.png" and "maps/a.png" both give "a.png" and embeddedTexture
// can match names written on different systems.
std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The size of the model's own file (or of the archive that holds it), checked on the open descriptor so
// that a file swapped for a FIFO or a folder meanwhile is told as what it is; empty, or why it cannot
// be read.
std::string RegularFileSize(const std::string& path, bool archive, std::uint64_t& size) {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return archive ? "the archive was not found" : "the file was not found";
        return std::strerror(errno);
    }
    struct stat file {};
    std::string why;
    // The size limit is for a plain model file. An archive may be larger, since ModelSize checks
    // the entry instead. `size` is written on success alone, and the error text is taken before
    // close can change errno.
    if (::fstat(fd, &file) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(file.st_mode))
        why = "the path is not a regular file";
    else if (!archive && static_cast<std::uint64_t>(file.st_size) > kMaxDocumentFileBytes)
        why = "the file is larger than 256 MiB";
    else
        size = static_cast<std::uint64_t>(file.st_size);
    ::close(fd);
    return why;
}

// The size of the model's own bytes (a file, or an entry of the archive `archivePath`); empty, or why
// they cannot be read. Nothing of them is read here: the import helper reads them.
std::string ModelSize(const std::string& path, bool archive, const std::string& archivePath,
                      std::uint64_t& size) {
    // For an archive this checks the container and puts its size in `size`, which the entry's own
    // size replaces below.
    std::string why = RegularFileSize(archive ? archivePath : path, archive, size);
    if (!why.empty() || !archive) return why;
    std::string entryName;
    std::string unused;
    SplitArchivePath(path, unused, entryName);
    const CDataArchive file(archivePath, 0);
    const CArchiveEntry* entry = file.IsOpen() ? file.FindEntry(entryName) : nullptr;
    // An archive that does not open and an entry that is not in it get the same answer.
    if (!entry) return "the archive entry could not be read";
    if (entry->m_size > kMaxDocumentFileBytes) return "the file is larger than 256 MiB";
    size = entry->m_size;
    return {};
}

// A material without the key, or with another mode, does not count as blended.
bool IsBlend(const aiMaterial* material) {
    aiString mode;
    return material->Get(kAlphaModeKey, 0, 0, mode) == AI_SUCCESS && std::strcmp(mode.C_Str(), "BLEND") == 0;
}

float Opacity(const aiMaterial* material) {
    float opacity = 1.0f;
    // Set again so that a failed read counts as opaque, whatever it may have left in the variable.
    if (material->Get(kOpacityKey, 0, 0, opacity) != AI_SUCCESS) opacity = 1.0f;
    return opacity;
}

}  // namespace

// The sRGB curve: a straight line near black, a power above it. 0.001 gives 0.01292 and 0.5 gives
// about 0.735. Nothing is clamped; negative values take the straight branch, so pow gets no
// negative base.
float LinearToSrgb(float value) {
    if (value < 0.0031308f) return value * 12.92f;
    return 1.055f * std::pow(value, 0.41666f) - 0.055f;
}

// ---- centring and scaling -------------------------------------------------------------------------

void CScaleMoveProcess::Execute(aiScene* scene) {
    if (!scene || !scene->mRootNode) return;
    aiVector3D centre(0.0f, 0.0f, 0.0f);
    aiVector3D scale(m_factors[0], m_factors[1], m_factors[2]);
    bool mirrorY = false;
    // Three zero factors ask for the automatic fit: the middle of the box goes to the origin, its
    // longest side becomes 2 and y is mirrored. Other factors scale about the origin and leave the
    // normals alone.
    if (m_factors[0] == 0.0f && m_factors[1] == 0.0f && m_factors[2] == 0.0f) {
        // The box starts inside out, so the first vertex sets both corners.
        aiVector3D lo(FLT_MAX, FLT_MAX, FLT_MAX);
        aiVector3D hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        // Walking the tree leaves out meshes no node uses, so they cannot stretch the box. The
        // vertices are measured in mesh coordinates, without node transforms.
        ForEachNodeMesh(scene, scene->mRootNode, [&](unsigned index) {
            const aiMesh* mesh = scene->mMeshes[index];
            if (!mesh || !mesh->mVertices) return;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D& p = mesh->mVertices[v];
                lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
                hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
            }
        });
        // Corners still at their starting values mean that no vertex was met; the scene stays as
        // it is.
        if (lo.x == FLT_MAX && lo.y == FLT_MAX && lo.z == FLT_MAX) return;
        centre = (lo + hi) * 0.5f;
        const aiVector3D size = hi - lo;
        // The test below is written as a negation so that a NaN fails it too; an infinite size
        // would give a scale of zero.
        const float c = std::max({size.x, size.y, size.z});
        // A model without extent (one point) has no proportions and is left as it is.
        if (!(c > 0.0f) || !std::isfinite(c)) return;
        // A box of 4 x 2 x 1 gives extents 1, 0.5 and 0.25 and a scale of 2 / 4 = 0.5, so x then
        // runs from -1 to 1, y from -0.5 to 0.5 and z from -0.25 to 0.25.
        m_extents[0] = size.x / c, m_extents[1] = size.y / c, m_extents[2] = size.z / c;
        const float g = 2.0f / c;
        scale = aiVector3D(g, g, g);
        mirrorY = true;
    }
    // The mirroring sits in the sign of the y scale: with centre 1 and scale 0.5, y = 2 becomes (2
    // - 1) * -0.5 = -0.5.
    const float sy = mirrorY ? -scale.y : scale.y;
    auto point = [&](aiVector3D& p) {
        p.x = (p.x - centre.x) * scale.x;
        p.y = (p.y - centre.y) * sy;
        p.z = (p.z - centre.z) * scale.z;
    };
    // The fit scales all axes alike, which does not turn a normal, so mirroring is all it needs
    // and its length stays.
    auto normal = [&](aiVector3D& n) {
        if (mirrorY) n.y = -n.y;
    };

    // Position keys go through the same mapping as the vertices; rotation and scaling keys are not
    // touched.
    for (unsigned a = 0; a < scene->mNumAnimations && scene->mAnimations; ++a) {
        const aiAnimation* animation = scene->mAnimations[a];
        if (!animation) continue;
        for (unsigned c = 0; c < animation->mNumChannels && animation->mChannels; ++c) {
            aiNodeAnim* channel = animation->mChannels[c];
            if (!channel || !channel->mPositionKeys) continue;
            for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) point(channel->mPositionKeys[k].mValue);
        }
    }
    // This goes over the mesh array and not the node tree: a mesh used by several nodes must be
    // moved once, whereas the tree would bring it up once per use.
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
            // The matrix is taken apart so that its translation alone goes through the point
            // mapping, and is then built anew from the pieces.
            bone->mOffsetMatrix.Decompose(scaling, rotation, position);
            if (bone->mOffsetMatrix.Determinant() < 0.0f) scaling = -scaling;
            point(position);
            bone->mOffsetMatrix = aiMatrix4x4(scaling, rotation, position);
        }
        // Morph targets hold positions and normals of their own, so they must move with the mesh
        // or a morph would pull it back to the old place and size.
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

// Frees the GL names and empties the lists that go with them. They must be cleared together, since
// m_textureIndex holds positions in m_textures. The GL context the textures belong to has to be
// current. Texture 0 marks a picture that failed to load.
void CModel::release() {
    for (CModelTexture& texture : m_textures)
        if (texture.m_texture != 0) glDeleteTextures(1, &texture.m_texture);
    m_textures.clear();
    m_texturesByPath.clear();
    m_textureIndex.clear();
    m_failedTextures.clear();
    m_failedParts.clear();
    // The budget is read anew for each load and shared by all textures of the model.
    m_texelsLeft = GetModelTextureBudget();
}

void CModel::loadModel(const std::string& path) { loadModel(path, CModelImportOptions{}); }

void CModel::loadModel(const std::string& path, const CModelImportOptions& options) {
    // Everything of the previous model goes first, so a load that fails leaves an empty model with
    // an error and not the old one.
    release();
    m_importer.FreeScene();
    m_ownedScene.reset();
    m_scene = nullptr;
    m_error.clear();
    m_path = path;
    m_extents[0] = m_extents[1] = m_extents[2] = 0.0f;
    m_transparent = false;
    m_firstDraw = true;
    m_drawBatches.clear();
    m_drawBatchesBuilt = false;
    m_meshParts.clear();
    m_corners = 0;
    const long long start = NowMs();

    // For an archive m_directory takes the archive's path, which ModelSize and the texture lookup
    // then use; otherwise it is the model's folder, "." for a bare file name.
    m_archiveMode = IsModelArchivePath(path, &m_directory);
    if (!m_archiveMode) {
        const std::size_t cut = path.find_last_of("/\\");
        m_directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    }
    // Only a regular file (or archive entry) is handed on, so a FIFO or a device never blocks the
    // importer's process. The file's bytes are read and looked at there (the glTF check as well), under
    // its limits; this process only learns their size.
    std::uint64_t bytes = 0;
    m_error = ModelSize(path, m_archiveMode, m_directory, bytes);
    if (!m_error.empty()) {
        LogLine("ERROR::ASSIMP:: " + m_error);
        return;
    }

    std::string error;
    std::vector<model_import::CModelNote> notes;
    m_ownedScene = ImportModel(m_importer, path, bytes, error, options, &notes);
    // Copied before the scene is checked, so the notes are kept even when the import failed.
    for (const model_import::CModelNote& note : notes) m_failedParts.push_back({note.subject, note.reason});
    // What an in-process import read of the file (kept by the I/O system) goes now; the scene is all
    // that is kept.
    m_importer.SetIOHandler(new Assimp::DefaultIOSystem());
    const long long read = NowMs();
    if (!m_ownedScene) {
        m_error = error.empty() ? std::string("incomplete scene") : error;
        LogLine("ERROR::ASSIMP:: " + m_error);
        return;
    }
    // This has to come before anything else reads the materials: afterwards the count and each
    // mesh's index mean the model's own materials again. A refused scene may be half changed, so
    // it is dropped whole.
    if (!TakePartMaterials(*m_ownedScene, m_meshParts)) {
        m_ownedScene.reset();
        m_error = "the importer's answer is damaged";
        LogLine("ERROR::ASSIMP:: " + m_error);
        return;
    }
    aiScene* scene = m_ownedScene.get();
    // processNode and the texture methods read m_scene, so it must be set before the walk.
    m_scene = scene;

    CScaleMoveProcess process;
    process.Execute(const_cast<aiScene*>(scene));
    std::copy(process.m_extents, process.m_extents + 3, m_extents);
    const long long scaled = NowMs();
    processNode(scene->mRootNode);
    const long long walked = NowMs();

    const auto& args = GetEngineArguments();
    if (!args.empty() && args[0] == "--modelinfo") {
        // Milliseconds for the import with its size check, for parts and scaling, and for the walk
        // with its textures, then the sum, as in "120 3 40 = 163".
        std::string report = std::to_string(read - start) + " " + std::to_string(scaled - read) + " " +
                             std::to_string(walked - scaled) + " = " + std::to_string(walked - start) + "\r\n";
        // Unnamed materials are left out of the list, but the others keep their true numbers.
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
        // An unnamed or null material gives an empty string, so that a name's place in the list
        // stays the material's number.
        names.push_back(material && material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? name.C_Str() : "");
    }
    return names;
}

void CModel::processNode(const aiNode* root) {
    // Per mesh, so that a mesh the tree draws many times is counted once.
    std::vector<std::size_t> meshCorners(m_scene->mNumMeshes, SIZE_MAX);
    // The lambda runs once for each use of a mesh by a node. SIZE_MAX in meshCorners means that
    // the mesh's faces have not been added up yet.
    ForEachNodeMesh(m_scene, root, [&](unsigned meshIndex) {
        const aiMesh* mesh = m_scene->mMeshes[meshIndex];
        if (mesh && mesh->mVertices && mesh->mFaces) {
            std::size_t& corners = meshCorners[meshIndex];
            if (corners == SIZE_MAX) {
                corners = 0;
                for (unsigned f = 0; f < mesh->mNumFaces; ++f) corners += mesh->mFaces[f].mNumIndices;
            }
            // The total counts each drawing: 100 triangles used by three nodes are summed once to
            // 300 and add 900.
            m_corners += corners;
        }
        if (!mesh || mesh->mMaterialIndex >= m_scene->mNumMaterials) return;
        // For a joined mesh this is its first part's material. It can speak for the others, as
        // ColourClasses groups materials of equal opacity and alpha mode without diffuse or
        // emissive textures.
        const unsigned index = mesh->mMaterialIndex;
        const aiMaterial* material = m_scene->mMaterials[index];
        if (!material) return;
        // One see-through material marks the whole model, and the flag stays set until the next
        // load.
        if (!m_transparent && (Opacity(material) < 1.0f || IsBlend(material))) m_transparent = true;
        // The emissive textures are a fallback for a material without diffuse ones. A diffuse
        // picture that could not be read still returns a record, so it does not lead to the
        // emissive one.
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
        // These hold where the material says nothing: mapping mode 0 is wrap, so the picture
        // repeats.
        int mapU = 0, mapV = 0, mag = GL_LINEAR, min = GL_NEAREST;
        material->Get(AI_MATKEY_MAPPINGMODE_U(type, i), mapU);
        material->Get(AI_MATKEY_MAPPINGMODE_V(type, i), mapV);
        material->Get("$tex.mappingfiltermag", type, i, mag);
        material->Get("$tex.mappingfiltermin", type, i, min);
        aiString text;
        if (material->GetTexture(type, i, &text) != AI_SUCCESS) continue;
        const std::string path = text.C_Str();

        // Many materials naming one picture share one record (and one attempt to read it).
        const auto existing = m_textureIndex.find(path);
        // The lookup goes by the path as the material writes it. A shared record keeps the type
        // name, wrapping and filters of its first use; a later material is just added to its list,
        // once.
        if (existing != m_textureIndex.end()) {
            CModelTexture& known = m_textures[existing->second];
            if (std::find(known.m_materials.begin(), known.m_materials.end(), index) == known.m_materials.end())
                known.m_materials.push_back(index);
            result.push_back(known);
            continue;
        }
        // Clamp and decal both end as GL_CLAMP_TO_EDGE, as does an unknown mode.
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
        // Mipmap filters are reduced to their plain kind, GL_LINEAR_MIPMAP_LINEAR to GL_LINEAR for
        // example, because textureFromFile uploads level 0 alone and GL treats a texture with
        // missing levels as incomplete.
        record.m_minFilter = (min == GL_NEAREST || min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR)
                                 ? GL_NEAREST
                                 : GL_LINEAR;
        record.m_materials.push_back(index);
        // A failed load gives 0 here, with width and height 0, and the record is kept all the
        // same, which spares further attempts.
        record.m_texture = textureFromFile(path, record.m_width, record.m_height, 0, record.m_wrapS, record.m_wrapT,
                                           record.m_magFilter, record.m_minFilter);
        result.push_back(record);
        m_texturesByPath[path] = record.m_texture;
        // Taken before the push_back, so the size is the new record's position. A position stays
        // good when the vector grows; a pointer would not.
        m_textureIndex[path] = m_textures.size();
        m_textures.push_back(std::move(record));
    }
    return result;
}

const aiTexture* CModel::embeddedTexture(const std::string& name) const {
    if (!m_scene->mTextures || m_scene->mNumTextures == 0) return nullptr;
    // "*3" names the fourth embedded texture. At most nine digits are accepted, which stoll can
    // hold; a number past the end gives null without a search by name.
    if (name.size() > 1 && name[0] == '*' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
        name.size() < 11) {
        const long long n = std::stoll(name.substr(1));
        return n >= 0 && n < m_scene->mNumTextures ? m_scene->mTextures[n] : nullptr;
    }
    // Folders are ignored on both sides and the first match wins, so "C:\art\wood.png" finds an
    // embedded "wood.png".
    const std::string file = FileNameOf(name);
    for (unsigned i = 0; i < m_scene->mNumTextures; ++i)
        if (m_scene->mTextures[i] && FileNameOf(m_scene->mTextures[i]->mFilename.C_Str()) == file)
            return m_scene->mTextures[i];
    return nullptr;
}

// Tries an embedded texture first and a file or archive entry after it. `subject` is set on each
// path, so that textureFromFile can say which picture a failure concerns.
bool CModel::decodeTexture(const std::string& name, CDib& image, std::string& subject, std::string& reason) {
    // The smaller of what GL takes and what the settings allow.
    const int side = std::min(MaxTextureSide(), GetModelTextureMaxSide());
    const aiTexture* embedded = embeddedTexture(name);
    if (embedded && embedded->pcData) {
        subject = m_path + " " + name;
        // Height 0 is assimp's mark for a compressed picture held whole in memory; its width is
        // then the number of bytes.
        if (embedded->mHeight == 0)
            return DecodeModelTexture(reinterpret_cast<const std::uint8_t*>(embedded->pcData), embedded->mWidth, side,
                                      m_texelsLeft, image, reason);
        ShowMessage("Internal image not packed!", MB_OK, "textureFromFile");
        // Raw texels (B, G, R, A, like the image), taken as they are when they fit.
        const std::uint64_t texels = std::uint64_t(embedded->mWidth) * embedded->mHeight;
        if (embedded->mWidth > unsigned(side) || embedded->mHeight > unsigned(side) || texels > m_texelsLeft) {
            reason = "too large";
            return false;
        }
        const int w = static_cast<int>(embedded->mWidth), h = static_cast<int>(embedded->mHeight);
        if (!image.Create(w, h, true)) {
            reason = "too large";
            return false;
        }
        // Copied row by row, since the image's stride may differ from its width while the source
        // rows follow each other without gaps, four bytes to a texel.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.GetPixels() + static_cast<std::size_t>(y) * image.GetStride(),
                        embedded->pcData + static_cast<std::size_t>(y) * embedded->mWidth, w * 4u);
        return true;
    }
    subject = ResolveModelTexturePath(m_directory, m_archiveMode, name);
    std::vector<std::uint8_t> bytes;
    if (!ReadModelTextureBytes(subject, m_archiveMode, bytes, reason)) {
        // A name written with Windows separators ("..\tex\a.png") names the same file here.
        if (m_archiveMode || name.find('\\') == std::string::npos) return false;
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const std::string other = ResolveModelTexturePath(m_directory, false, slashed);
        std::string otherReason;
        // If this fails as well, `subject` and `reason` still tell of the name as the model wrote
        // it.
        if (!ReadModelTextureBytes(other, false, bytes, otherReason)) return false;
        subject = other;
    }
    return DecodeModelTexture(bytes.data(), bytes.size(), side, m_texelsLeft, image, reason);
}

// Uploads into `texture`, or into a new name when it is 0. On failure it returns `texture` as it
// came, so a caller that passed 0 gets 0.
GLuint CModel::textureFromFile(const std::string& name, int& width, int& height, GLuint texture, int wrapS,
                               int wrapT, int magFilter, int minFilter) {
    width = height = 0;
    if (!m_scene) return texture;

    CDib image;
    std::string subject, reason;
    if (!decodeTexture(name, image, subject, reason) || !image.IsValid()) {
        // No stand-in texture: a material whose picture is missing is drawn in its own colour, and the
        // failure is told through the load account whenever a project uses the model.
        LogLine("Texture failed to load at path: " + name + " (" + reason + ")");
        m_failedTextures.push_back({subject, reason.empty() ? std::string("damaged") : reason});
        return texture;
    }
    // GL takes the first row in memory as the one at t = 0, so the rows are turned over before the
    // upload.
    image.FlipVertical();
    width = image.GetWidth();
    height = image.GetHeight();
    // The subtraction is capped because the count is unsigned: with 1000 texels left, a picture of
    // 1600 leaves 0 and does not wrap to a huge budget.
    m_texelsLeft -= std::min<std::uint64_t>(m_texelsLeft, std::uint64_t(width) * std::uint64_t(height));

    if (texture == 0) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counted in pixels, so GL steps over any padding at the end of a row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetStride());
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.GetPixels());
    // This state outlives the call; left set, it would make later uploads step through their rows
    // with this picture's stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    // GL's default minifying filter wants mipmaps, and none are uploaded here, so the filter has
    // to be set. The texture is still bound on return.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    return texture;
}

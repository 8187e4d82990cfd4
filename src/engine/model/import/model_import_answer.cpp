#include "engine/model/import/model_import_answer.h"

#include <assimp/BaseImporter.h>
#include <assimp/postprocess.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "engine/model/import/gltf_check.h"
#include "engine/model/import/import_losses.h"
#include "engine/model/import/mesh_instances.h"
#include "engine/model/import/mesh_normals.h"
#include "engine/model/import/model_file_checks.h"
#include "engine/model/import/model_dump.h"
#include "engine/model/import/model_io_system.h"
#include "engine/model/import/obj_object_lines.h"
#include "engine/model/import/obj_pieces.h"
#include "engine/model/import/obj_statements.h"

namespace model_import {

namespace {

void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, std::min<std::size_t>(size, std::size_t(1) << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool IsOutOfMemoryText(const std::string& error) {
    return error.find("bad_alloc") != std::string::npos || error.find("out of memory") != std::string::npos;
}

namespace {

// Whether any mesh of the scene has a face with an area: points and lines alone draw nothing, and a
// file that is no model at all (a picture under a model's name, zeros) often reads as an empty scene.
bool HoldsSurfaces(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || !mesh->mVertices || !mesh->mFaces) continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices >= 3 && mesh->mFaces[f].mIndices) return true;
    }
    return false;
}

// Whether every vertex position of every mesh is a number: a NaN or an infinite one leaves nothing
// where it should be drawn, and spoils the box the model is centred and scaled by.
bool HoldsFinitePositions(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || !mesh->mVertices) continue;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        }
    }
    return true;
}

// ImporterTimes, in nanoseconds.
std::atomic<long long> g_importerReadNs{0};
std::atomic<long long> g_importerPostProcessNs{0};

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The file read and post-processed as every model is, or null (the importer may then hold what it read).
const aiScene* ReadAndProcess(Assimp::Importer& importer, const std::string& path) {
    // The file is read first and post-processed apart, so that meshes drawn by several nodes are copied
    // in between (mesh_instances.h) and normals without a direction are made anew (mesh_normals.h): the
    // steps run in the importer's own order all the same.
    const long long start = NowNs();
    const aiScene* scene = importer.ReadFile(path, 0);
    g_importerReadNs += NowNs() - start;
    // Some readers leave corners that name no vertex of their mesh, which every later step would read
    // past the mesh's arrays: such a scene goes no further.
    if (scene) {
        std::string fault = FaceCornerFault(*scene);
        if (!fault.empty()) {
            NoteImportLoss(std::move(fault));
            importer.FreeScene();
            return nullptr;
        }
    }
    if (scene && scene->mRootNode && !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        DropZeroNormals(const_cast<aiScene*>(scene));
        SplitMeshInstances(const_cast<aiScene*>(scene));
        const long long steps = NowNs();
        scene = importer.ApplyPostProcessing(kModelPostProcessing);
        g_importerPostProcessNs += NowNs() - steps;
    }
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) return nullptr;
    return scene;
}

// The importer's reader of glTF 1.0, or null.
Assimp::BaseImporter* Gltf1Reader(const Assimp::Importer& importer) {
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc* info = importer.GetImporterInfo(i);
        if (info && info->mName && std::strcmp(info->mName, "glTF Importer") == 0) return importer.GetImporter(i);
    }
    return nullptr;
}

// Whether the root alone draws the scene's meshes, each once, in their order: a scene its runs were
// joined in.
bool DrawnFromRoot(const aiScene& scene) {
    const aiNode& root = *scene.mRootNode;
    if (root.mNumChildren != 0 || root.mNumMeshes != scene.mNumMeshes) return false;
    for (unsigned m = 0; m < root.mNumMeshes; ++m)
        if (root.mMeshes[m] != m) return false;
    return true;
}

// Whether the scene's materials have the names `names` holds as far as both go; the names beyond are
// added.
bool SameMaterialNames(const aiScene& scene, std::vector<std::string>& names) {
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        aiString name;
        if (scene.mMaterials[m]) scene.mMaterials[m]->Get(AI_MATKEY_NAME, name);
        if (m == names.size()) names.emplace_back(name.C_Str());
        else if (names[m] != name.C_Str()) return false;
    }
    return true;
}

// Reads the OBJ file `path` piece by piece (obj_pieces.h), each piece's runs of meshes joined before
// the next is read, then joins the runs across the pieces: the scene the whole file gives, joined as
// JoinMeshRuns joins it. The pieces are served in place of `bytes`, which are given back after. Null,
// with nothing held, where a piece does not read or does not join, or the pieces' meshes could be
// joined otherwise than the whole file's: the file is then to be read whole.
const aiScene* ReadObjPieces(Assimp::Importer& importer, const std::string& path,
                             std::vector<unsigned char>& bytes, const CObjPieces& pieces,
                             EJoinedParts joined) {
    std::vector<unsigned char> file = std::move(bytes);
    std::vector<aiMesh*> meshes;  // of the pieces read before the current one
    std::vector<std::string> materials;
    std::size_t partMeshes = 0, runSize = 0;
    aiScene* scene = nullptr;
    bool same = true;
    for (std::size_t i = 0; i < pieces.Count(); ++i) {
        pieces.Build(i, bytes);
        scene = const_cast<aiScene*>(ReadAndProcess(importer, path));
        if (!scene) {
            same = false;
            break;
        }
        partMeshes += scene->mNumMeshes;
        // Materials a piece names first come after those named before it, as in the whole file.
        // Runs across materials are joined once the pieces are together.
        same = JoinMeshRuns(scene, 0, EJoinedParts::kFreed, false) > 0 && DrawnFromRoot(*scene) && SameMaterialNames(*scene, materials) &&
               materials.size() <= kObjPieceMaxMaterials + 1;  // with the reader's default material
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            runSize += scene->mMeshes[m]->mNumVertices + std::size_t(4) * scene->mMeshes[m]->mNumFaces;
        if (!same || i + 1 == pieces.Count()) break;
        // The meshes go on with the last piece's scene; the rest of this one is freed for the next
        // piece to reuse.
        aiScene* orphan = importer.GetOrphanedScene();
        meshes.insert(meshes.end(), orphan->mMeshes, orphan->mMeshes + orphan->mNumMeshes);
        delete[] orphan->mMeshes;
        orphan->mMeshes = nullptr;
        orphan->mNumMeshes = 0;
        delete orphan;
        scene = nullptr;
    }
    bytes = std::move(file);
    // The whole file's join takes files of this many meshes only, and splits no run below this size;
    // the last piece names every material.
    if (!same || partMeshes < kMeshRunsMinMeshes || runSize > kMaxRunVertices ||
        scene->mNumMaterials != materials.size()) {
        for (aiMesh* mesh : meshes) delete mesh;
        importer.FreeScene();
        return nullptr;
    }

    meshes.insert(meshes.end(), scene->mMeshes, scene->mMeshes + scene->mNumMeshes);
    delete[] scene->mMeshes;
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    aiNode* root = scene->mRootNode;
    delete[] root->mMeshes;
    root->mNumMeshes = scene->mNumMeshes;
    root->mMeshes = new unsigned[scene->mNumMeshes];
    std::iota(root->mMeshes, root->mMeshes + root->mNumMeshes, 0u);
    JoinMeshRuns(scene, 0, joined);
    return scene;
}

}  // namespace

const aiScene* ReadModelFile(Assimp::Importer& importer, const std::string& path, std::string& error,
                             EJoinedParts joined, std::size_t objPieceObjects, bool* readInPieces) {
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    // What the importer drops or makes good as it reads refuses the file as well as what it cannot read.
    CImportLossCapture losses;
    // The importer only sees the model's own archive or folder (an I/O system of this model that the
    // importer already has keeps what it has read).
    auto* files = dynamic_cast<CModelIOSystem*>(importer.GetIOHandler());
    if (!files) {
        files = new CModelIOSystem(path);
        importer.SetIOHandler(files);
    }
    const aiScene* scene = nullptr;
    bool gltf2 = false;
    // glTF whose nodes the importer would recurse through without end, or copy exponentially, is
    // refused before it is read (whatever the file's extension: the importer recognises glTF by its
    // content too). The importer is then served the very bytes that were looked at.
    if (std::vector<unsigned char>* bytes = files->Contents(path)) {
        const CGltfCheck check = CheckGltfFile(bytes->data(), bytes->size());
        if (check.Refused()) {
            error = check.m_message;
            return nullptr;
        }
        gltf2 = check.m_outcome == CGltfCheck::kPassed && !check.m_version.empty() && check.m_version[0] == '2';
        // Counts and references the importer would make good silently.
        std::string fault = IsObjFileName(path) ? CheckObjReferences(bytes->data(), bytes->size())
                                                : CheckPlyElements(bytes->data(), bytes->size());
        if (!fault.empty()) {
            error = std::move(fault);
            return nullptr;
        }
        // The importer takes a file by its extension first: an OBJ of many objects is read in linear
        // time, and one of very many in pieces.
        if (IsObjFileName(path)) {
            const std::size_t objects = RewriteObjObjectLines(*bytes);
            const CObjPieces pieces = CObjPieces::Plan(bytes->data(), bytes->size(), objects, objPieceObjects);
            if (pieces.Count()) {
                // What the importer says of a piece counts only where the pieces make the scene: where
                // they do not, the file is read whole, and heard again.
                CImportLossCapture pieceLosses;
                scene = ReadObjPieces(importer, path, *bytes, pieces, joined);
                if (scene && pieceLosses.Count() > 0) losses.Note(pieceLosses.Reason());
            }
        }
    }
    const bool joinedInPieces = scene != nullptr;
    if (readInPieces) *readInPieces = joinedInPieces;
    if (!scene) {
        // The importer asks each of its readers whether it takes the file, and its reader of glTF 1.0
        // answers by reading the whole JSON text (0.4 s of a 23 MB file): it is left out for a file
        // whose asset says it is of version 2, which it would decline.
        Assimp::BaseImporter* gltf1 = gltf2 ? Gltf1Reader(importer) : nullptr;
        if (gltf1) importer.UnregisterLoader(gltf1);
        scene = ReadAndProcess(importer, path);
        if (gltf1) importer.RegisterLoader(gltf1);
    }
    if (!scene) {
        error = importer.GetErrorString();
        if (error.empty()) error = losses.Reason();
        if (error.empty()) error = "incomplete scene";
        importer.FreeScene();
        return nullptr;
    }
    if (!losses.Reason().empty()) {
        error = losses.Reason();
        importer.FreeScene();
        return nullptr;
    }
    if (!HoldsSurfaces(*scene)) {
        error = kNoModelText;
        importer.FreeScene();
        return nullptr;
    }
    if (!HoldsFinitePositions(*scene)) {
        error = kNotFiniteText;
        importer.FreeScene();
        return nullptr;
    }
    if (!joinedInPieces) JoinMeshRuns(const_cast<aiScene*>(scene), kMeshRunsMinMeshes, joined);
    return scene;
}

CImporterTimes ImporterTimes() {
    return {g_importerReadNs.load() / 1e6, g_importerPostProcessNs.load() / 1e6};
}

std::string ObjLinesReason(std::size_t firstLine, std::size_t count) {
    if (count <= 1) return "line " + std::to_string(firstLine) + " is no OBJ statement the reader can use";
    return "line " + std::to_string(firstLine) + " and " + std::to_string(count - 1) +
           " more are no OBJ statements the reader can use";
}

std::vector<CModelNote> ModelNotes(Assimp::Importer& importer, const std::string& path) {
    std::vector<CModelNote> notes;
    auto* files = dynamic_cast<CModelIOSystem*>(importer.GetIOHandler());
    if (!files || !IsObjFileName(path)) return notes;
    const std::vector<unsigned char>* bytes = files->Contents(path);
    if (!bytes) return notes;
    const CObjStatements statements = ScanObjStatements(bytes->data(), bytes->size());
    // A material library is looked for where the reader looks: beside the model, in its folder or its
    // archive.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string archive;
    const bool archived = IsModelArchivePath(path, &archive);
    for (const std::string& name : statements.materialLibraries) {
        if (files->Contents(folder + name)) continue;
        notes.push_back({archived ? archive + "|" + name : folder + name, "not found"});
    }
    if (statements.unusableLines > 0)
        notes.push_back({path, ObjLinesReason(statements.firstUnusableLine, statements.unusableLines)});
    return notes;
}

const aiScene* ReadAnswerScene(const std::string& path, CAnswer& answer, EJoinedParts joined) {
    answer.status = kErrorStatus;
    const aiScene* scene = ReadModelFile(answer.importer, path, answer.error, joined);
    if (!scene) return nullptr;
    answer.notes = ModelNotes(answer.importer, path);
    for (unsigned i = 0; i < scene->mNumTextures && scene->mTextures; ++i)
        answer.textureNames.emplace_back(scene->mTextures[i] ? scene->mTextures[i]->mFilename.C_Str() : "");
    return scene;
}

void DumpAnswerScene(const aiScene& scene, CAnswer& answer) {
    answer.status = kErrorStatus;
    answer.dump.clear();
    if (!model_dump::WriteSceneDump(scene, answer.dump, answer.error)) {
        answer.dump.clear();
        return;
    }
    answer.status = kSceneStatus;
    answer.error.clear();
}

void ReadAndDump(const std::string& path, CAnswer& answer, EJoinedParts joined) {
    if (const aiScene* scene = ReadAnswerScene(path, answer, joined)) DumpAnswerScene(*scene, answer);
}

namespace {

bool PWriteAll(int fd, const char* bytes, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, std::min<std::size_t>(size, std::size_t(1) << 30), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The dump written into a file from `start` on as it is made.
class CFileSink : public model_dump::CDumpSink {
public:
    CFileSink(int fd, std::uint64_t start) : m_fd(fd), m_start(start) {}
    bool Append(const char* bytes, std::size_t size) override {
        if (!PWriteAll(m_fd, bytes, size, m_start + m_size)) return false;
        m_size += size;
        return true;
    }
    bool Patch(std::uint64_t offset, const char* bytes, std::size_t size) override {
        return offset + size <= m_size && PWriteAll(m_fd, bytes, size, m_start + offset);
    }

private:
    int m_fd;
    std::uint64_t m_start;
    std::uint64_t m_size = 0;
};

}  // namespace

EShared DumpIntoSharedFile(int fd, int shared, const aiScene& scene, CAnswer& answer, std::size_t minBytes) {
    answer.status = kSceneStatus;
    answer.dump.clear();
    // The head with the payload's length alone (the dump is not there yet), the dump after it.
    std::string head = answer.Head();
    CFileSink sink(shared, head.size());
    std::uint64_t size = 0;
    std::string error;
    if (model_dump::WriteSceneDump(scene, sink, size, error) && size >= minBytes) {
        std::string length;
        PutU64(length, head.size() - kHeaderBytes + size);
        head.replace(5, 8, length);
        std::string frame(kMagic, sizeof kMagic);
        frame.push_back(kSharedStatus);
        PutU64(frame, head.size() + size);
        if (PWriteAll(shared, head.data(), head.size(), 0))
            return WriteAll(fd, frame.data(), frame.size()) ? EShared::kWritten : EShared::kWriteFailed;
    }
    // A short dump (or one the file did not take, or none) goes the other way, as ReadAndDump makes it;
    // the program looks at the file only when the header sends it there.
    (void)!::ftruncate(shared, 0);
    DumpAnswerScene(scene, answer);
    return EShared::kInMemory;
}

std::string CAnswer::Head() const {
    std::string payload;
    if (status == kSceneStatus) {
        PutU32(payload, static_cast<std::uint32_t>(textureNames.size()));
        for (const std::string& name : textureNames) {
            PutU32(payload, static_cast<std::uint32_t>(name.size()));
            payload += name;
        }
        PutU32(payload, static_cast<std::uint32_t>(notes.size()));
        for (const CModelNote& note : notes)
            for (const std::string* text : {&note.subject, &note.reason}) {
                PutU32(payload, static_cast<std::uint32_t>(text->size()));
                payload += *text;
            }
    } else {
        payload = error;
    }
    std::string head(kMagic, sizeof kMagic);
    head.push_back(status);
    PutU64(head, payload.size() + DumpSize());
    return head + payload;
}

bool WriteAnswer(int fd, const CAnswer& answer) {
    const std::string head = answer.Head();
    if (!WriteAll(fd, head.data(), head.size())) return false;
    return WriteAll(fd, answer.dump.data(), answer.dump.size());
}

bool WriteSharedAnswer(int fd, int shared, const CAnswer& answer) {
    if (!WriteAnswer(shared, answer)) return false;
    const std::uint64_t length = answer.Head().size() + answer.dump.size();
    std::string head(kMagic, sizeof kMagic);
    head.push_back(kSharedStatus);
    PutU64(head, length);
    return WriteAll(fd, head.data(), head.size());
}

std::vector<char> AnswerBytes(const CAnswer& answer) {
    const std::string head = answer.Head();
    std::vector<char> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), answer.dump.begin(), answer.dump.end());
    return bytes;
}

CScenePtr SceneFromPayload(const char* bytes, std::size_t size, std::string& error,
                           std::vector<CModelNote>* notes) {
    error = "the importer's answer is damaged";
    std::size_t at = 0;
    auto count = [&](std::uint32_t& value) {
        if (size - at < 4) return false;
        value = GetU32(bytes + at);
        at += 4;
        return true;
    };
    auto text = [&](std::string& value) {
        std::uint32_t length = 0;
        if (!count(length) || size - at < length) return false;
        value.assign(bytes + at, length);
        at += length;
        return true;
    };
    std::uint32_t textures = 0;
    if (!count(textures)) return nullptr;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < textures; ++i)
        if (!text(names.emplace_back())) return nullptr;
    std::uint32_t noteCount = 0;
    if (!count(noteCount)) return nullptr;
    std::vector<CModelNote> read;
    for (std::uint32_t i = 0; i < noteCount; ++i) {
        CModelNote& note = read.emplace_back();
        if (!text(note.subject) || !text(note.reason)) return nullptr;
    }
    CScenePtr scene = model_dump::ReadSceneDump(bytes + at, size - at, error);
    if (!scene) return nullptr;
    if (!scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        error = "the importer's answer is damaged";
        return nullptr;
    }
    for (unsigned i = 0; i < scene->mNumTextures && i < names.size(); ++i)
        if (scene->mTextures[i]) scene->mTextures[i]->mFilename.Set(names[i]);
    if (notes) *notes = std::move(read);
    return scene;
}

}  // namespace model_import

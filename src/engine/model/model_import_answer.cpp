/*
 * Reads a model with the importer, packs the result into one run of bytes and turns such bytes
 * back into a scene. ReadAndDump fills a CAnswer with either a scene dump and its texture names or
 * an error text. WriteAnswer sends that answer to a descriptor and AnswerBytes builds the same
 * bytes in memory. SceneFromPayload takes the payload of a scene answer, without the magic, status
 * and length in front, so its parsing must stay in step with CAnswer::Head.
 */
#include "engine/model/model_import_answer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <assimp/postprocess.h>

#include "engine/model/model_io_system.h"

namespace model_import {

namespace {

// The dump format is read back node by node, one nested call per level: a deeper tree could exhaust the
// reader's stack in the program.
constexpr unsigned kMaxNodeDepth = 1000;

// Walks the tree with a stack of its own, so a very deep tree cannot exhaust the call stack here.
// The root counts as level 1 and a null root gives 0. The walk stops at the first node past the
// limit, so a deeper tree yields 1001, not its true depth.
unsigned NodeDepth(const aiNode* root) {
    unsigned deepest = 0;
    std::vector<std::pair<const aiNode*, unsigned>> stack{{root, 1}};
    while (!stack.empty()) {
        // Copied, not referenced: pop_back destroys the element.
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node) continue;
        deepest = std::max(deepest, depth);
        if (deepest > kMaxNodeDepth) break;
        for (unsigned i = 0; i < node->mNumChildren && node->mChildren; ++i)
            stack.emplace_back(node->mChildren[i], depth + 1);
    }
    return deepest;
}

// Lowest byte first whatever the machine's byte order: 300 becomes 2C 01 00 00.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const char* bytes) {
    std::uint32_t value = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bits.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// A single write may take only part of the bytes, so it goes on from where the last one ended. On
// false, some bytes may already have been written.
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

const aiScene* ReadModelFile(Assimp::Importer& importer, const std::string& path, std::string& error) {
    // Without this, aiProcess_PreTransformVertices would collapse the node tree while it bakes in
    // the transforms.
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    // The importer only sees the model's own archive or folder (an I/O system of this model that the
    // importer already has keeps what it has read).
    if (!dynamic_cast<CModelIOSystem*>(importer.GetIOHandler())) importer.SetIOHandler(new CModelIOSystem(path));
    const aiScene* scene = importer.ReadFile(path, aiProcess_CalcTangentSpace | aiProcess_PreTransformVertices);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        // Copied before FreeScene, which clears the importer's error text.
        error = importer.GetErrorString();
        if (error.empty()) error = "incomplete scene";
        importer.FreeScene();
        return nullptr;
    }
    return scene;
}

void ReadAndDump(const std::string& path, CAnswer& answer) {
    // Set first so that each early return leaves an error answer; only the end of the function
    // turns it into a scene.
    answer.status = kErrorStatus;
    Assimp::Importer importer;
    const aiScene* scene = ReadModelFile(importer, path, answer.error);
    if (!scene) return;
    if (NodeDepth(scene->mRootNode) > kMaxNodeDepth) {
        answer.error = "the model's node tree is more than " + std::to_string(kMaxNodeDepth) + " levels deep";
        return;
    }
    for (unsigned i = 0; i < scene->mNumTextures && scene->mTextures; ++i)
        answer.textureNames.emplace_back(scene->mTextures[i] ? scene->mTextures[i]->mFilename.C_Str() : "");
    // The blob belongs to the exporter, which is why the exporter lives in the answer while the
    // scene's importer may end with this function.
    answer.dump = answer.exporter.ExportToBlob(scene, "assbin");
    // A chained second blob counts as failure, since the answer carries just one.
    if (!answer.dump || answer.dump->next) {
        answer.error = answer.exporter.GetErrorString();
        if (answer.error.empty()) answer.error = "the scene could not be passed on";
        answer.dump = nullptr;
        return;
    }
    answer.status = kSceneStatus;
    answer.error.clear();
}

std::string CAnswer::Head() const {
    std::string payload;
    if (status == kSceneStatus) {
        PutU32(payload, static_cast<std::uint32_t>(textureNames.size()));
        for (const std::string& name : textureNames) {
            PutU32(payload, static_cast<std::uint32_t>(name.size()));
            payload += name;
        }
    } else {
        payload = error;
    }
    std::string head(kMagic, sizeof kMagic);
    head.push_back(status);
    // The length covers names and dump: one texture "a.png" (4 + 4 + 5 bytes) and a dump of 100
    // give 113.
    PutU64(head, payload.size() + DumpSize());
    return head + payload;
}

bool WriteAnswer(int fd, const CAnswer& answer) {
    const std::string head = answer.Head();
    if (!WriteAll(fd, head.data(), head.size())) return false;
    return answer.DumpSize() == 0 || WriteAll(fd, static_cast<const char*>(answer.dump->data), answer.DumpSize());
}

std::vector<char> AnswerBytes(const CAnswer& answer) {
    const std::string head = answer.Head();
    std::vector<char> bytes(head.begin(), head.end());
    if (answer.DumpSize() > 0) {
        const char* dump = static_cast<const char*>(answer.dump->data);
        bytes.insert(bytes.end(), dump, dump + answer.DumpSize());
    }
    return bytes;
}

const aiScene* SceneFromPayload(Assimp::Importer& importer, const char* bytes, std::size_t size,
                                std::string& error) {
    // Set in advance for all the early returns; cleared only on success.
    error = "the importer's answer is damaged";
    if (size < 4) return nullptr;
    const std::uint32_t count = GetU32(bytes);
    std::size_t at = 4;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return nullptr;
        const std::uint32_t length = GetU32(bytes + at);
        at += 4;
        // `at` never passes `size`, so the subtraction cannot wrap, whereas `at + length` might
        // overflow.
        if (size - at < length) return nullptr;
        names.emplace_back(bytes + at, length);
        at += length;
    }
    // No post-processing flags: ReadModelFile applied them before the dump was made.
    const aiScene* scene = importer.ReadFileFromMemory(bytes + at, size - at, 0, "assbin");
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        if (scene) importer.FreeScene();
        return nullptr;
    }
    aiScene* own = const_cast<aiScene*>(scene);
    // Names go back by index; the lower of the two counts bounds the loop.
    for (unsigned i = 0; i < own->mNumTextures && i < names.size(); ++i)
        if (own->mTextures && own->mTextures[i]) own->mTextures[i]->mFilename.Set(names[i]);
    error.clear();
    return scene;
}

}  // namespace model_import

/*
 * Writes an aiScene as one binary dump and builds the scene anew from such bytes. Both directions
 * walk the same nested chunks in the same order, so a change to a Write function needs its twin in
 * the matching Read function. CWriter gathers bytes in a string, or passes them to a sink, and
 * fills in chunk sizes afterwards; CReader checks lengths before it copies and throws CDamaged,
 * which ReadSceneDump turns into an error text. A scene read here shares equal materials and keeps
 * its face corners in blocks outside the meshes, so it has to be freed through CSceneDelete and
 * not by a plain delete.
 */
#include "engine/model/import/model_dump.h"

#include <assimp/material.h>
#include <assimp/metadata.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <unordered_map>
#include <new>
#include <vector>

namespace model_dump {

namespace {

// A chunk starts with one of these and then the size of its content, 4 bytes each. The reader
// knows which id must come next and refuses another.
enum : std::uint32_t {
    kCamera = 0x1234,
    kLight = 0x1235,
    kTexture = 0x1236,
    kMesh = 0x1237,
    kNodeAnim = 0x1238,
    kScene = 0x1239,
    kBone = 0x123a,
    kAnimation = 0x123b,
    kNode = 0x123c,
    kMaterial = 0x123d,
    kMaterialProperty = 0x123e,
};
// Bits of a mesh's word that says which arrays follow. The two bases are shifted by the number of
// the set: texture coordinate set 2 is 0x400, and the eighth set, 0x8000, still lies below the
// first colour bit.
enum : std::uint32_t {
    kHasPositions = 0x1,
    kHasNormals = 0x2,
    kHasTangents = 0x4,
    kHasTexCoordBase = 0x100,
    kHasColorBase = 0x10000,
};
// The signature field fills bytes 0 to 43, four 32-bit version numbers follow at 44 and two 16-bit
// flags at 60; the scene chunk begins at 512.
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kSignatureBytes = 44;
constexpr char kSignature[] = "ASSIMP.binary-dump.";
// One byte less than the array: the closing zero is not stored, and ReadTexture puts it back.
constexpr unsigned kHintBytes = HINTMAXTEXTURELEN - 1;

// A build with double-precision reals stops here, since its arrays would have another layout.
static_assert(sizeof(aiVector3D) == 12 && sizeof(aiColor4D) == 16 && sizeof(aiMatrix4x4) == 64 &&
                  sizeof(aiVertexWeight) == 8,
              "the dump holds these arrays as they lie in memory");

// ---- writing -------------------------------------------------------------------------------------

class CWriter {
public:
    // Without a sink nothing is handed on and the whole dump stays in `out`. Offsets count from
    // the start of the string, so bytes already in it are kept and do not disturb the chunk sizes.
    explicit CWriter(std::string& out) : m_out(out) {}
    // Hands the bytes on to `sink` whenever `buffer` bytes have gathered (and a block of at least as
    // many at once); `out` holds the bytes not handed on yet.
    CWriter(std::string& out, model_dump::CDumpSink& sink, std::size_t buffer)
        : m_out(out), m_sink(&sink), m_buffer(std::max<std::size_t>(buffer, 1)) {}

    // Writes the value as it lies in memory, so its type fixes the width in the dump. That is why
    // the callers cast their counts to 32 or 16 bits.
    template <typename T>
    void Put(const T& value) {
        Bytes(&value, sizeof value);
    }
    // Keeps the order of the bytes whichever way they go. With a buffer of 100 and 90 gathered, a
    // block of 20 first sends the 90 on and then starts the buffer again; a block of 100 or more
    // follows the 90 straight to the sink. Size 0 returns at once, so a null pointer may come with
    // it.
    void Bytes(const void* data, std::size_t size) {
        if (!size) return;
        if (m_sink && m_out.size() + size > m_buffer) {
            Flush();
            if (size >= m_buffer) {
                // After a failure the sink gets no more calls, but the bytes are still counted, so
                // that the offsets held by open chunks stay right.
                m_failed = m_failed || !m_sink->Append(static_cast<const char*>(data), size);
                m_handed += size;
                return;
            }
        }
        m_out.append(static_cast<const char*>(data), size);
    }
    void String(const aiString& text) {
        // The reader refuses lengths of MAXLEN and more, as it needs a byte for the closing zero,
        // which is not written.
        const std::uint32_t length = std::min<std::uint32_t>(text.length, MAXLEN - 1);
        Put(length);
        Bytes(text.data, length);
    }
    // A chunk: its id and content size, the size filled in by End.
    std::size_t Begin(std::uint32_t id) {
        Put(id);
        Put(std::uint32_t(0));
        // The offset of the content. End needs it back to find the size field, which lies in the 4
        // bytes before it.
        return Size();
    }
    // Chunks are closed from the inside out, and an outer size includes the inner chunks with
    // their heads. For the scene chunk right after the header the content starts at 520; if it
    // ends at 620, the value 100 goes to offset 516. Content of more than 32 bits can count gives
    // false.
    bool End(std::size_t start) {
        const std::size_t size = Size() - start;
        if (size > std::numeric_limits<std::uint32_t>::max()) return false;
        const std::uint32_t size32 = static_cast<std::uint32_t>(size);
        // The size field went out whole or not at all (a buffer of bytes is handed on at once).
        if (start - 4 >= m_handed)
            std::memcpy(&m_out[start - 4 - m_handed], &size32, 4);
        else
            m_failed = m_failed || !m_sink->Patch(start - 4, reinterpret_cast<const char*>(&size32), 4);
        return true;
    }
    // The bytes written so far.
    std::size_t Size() const { return m_handed + m_out.size(); }
    // Hands what is gathered on; false when the sink failed at any time.
    bool Finish() {
        // Needed once after the last chunk is closed: without it the bytes still in the buffer
        // would not reach the sink.
        Flush();
        return !m_failed;
    }

private:
    // What leaves m_out is added to m_handed, so Size() is the same before and after.
    void Flush() {
        if (!m_sink || m_out.empty()) return;
        m_failed = m_failed || !m_sink->Append(m_out.data(), m_out.size());
        m_handed += m_out.size();
        m_out.clear();
    }

    // Belongs to the caller and must outlive the writer.
    std::string& m_out;
    model_dump::CDumpSink* m_sink = nullptr;
    std::size_t m_buffer = 0;
    // The bytes handed on to the sink.
    std::size_t m_handed = 0;
    bool m_failed = false;
};

// Writes a node with its whole subtree inside its chunk, by recursion. The root has depth 1, and
// the limit is the one ReadNode uses, so a tree too deep to be read back is refused here. After
// false the chunk's size is still 0 and the bytes are of no use.
bool WriteNode(CWriter& w, const aiNode& node, unsigned depth) {
    if (depth > kMaxNodeDepth) return false;
    const std::size_t chunk = w.Begin(kNode);
    // Picked out beforehand, because their number is written before the children and the entries
    // themselves after them. Entries without data, or of a type beyond those handled below, are
    // left out.
    std::vector<unsigned> metadata;
    if (node.mMetaData)
        for (unsigned i = 0; i < node.mMetaData->mNumProperties; ++i) {
            const aiMetadataEntry& entry = node.mMetaData->mValues[i];
            if (entry.mData && entry.mType <= AI_AIVECTOR3D) metadata.push_back(i);
        }
    w.String(node.mName);
    w.Put(node.mTransformation);
    // A count without its array is written as 0, so the number in the dump is that of the elements
    // that follow.
    const unsigned children = node.mChildren ? node.mNumChildren : 0;
    const unsigned meshes = node.mMeshes ? node.mNumMeshes : 0;
    w.Put(std::uint32_t(children));
    w.Put(std::uint32_t(meshes));
    w.Put(std::uint32_t(metadata.size()));
    w.Bytes(node.mMeshes, meshes * sizeof(unsigned));
    for (unsigned i = 0; i < children; ++i) {
        // The number of children is already written, so a null one cannot be passed over.
        if (!node.mChildren[i]) return false;
        if (!WriteNode(w, *node.mChildren[i], depth + 1)) return false;
    }
    for (unsigned i : metadata) {
        const aiMetadataEntry& entry = node.mMetaData->mValues[i];
        w.String(node.mMetaData->mKeys[i]);
        w.Put(std::uint16_t(entry.mType));
        // The type alone tells the reader how many bytes follow: 1 for a bool, 4 for an int32 or
        // float, 8 for a uint64 or double, 12 for a vector.
        switch (entry.mType) {
            case AI_BOOL:
                w.Put(*static_cast<const bool*>(entry.mData));
                break;
            case AI_INT32:
                w.Put(*static_cast<const std::int32_t*>(entry.mData));
                break;
            case AI_UINT64:
                w.Put(*static_cast<const std::uint64_t*>(entry.mData));
                break;
            case AI_FLOAT:
                w.Put(*static_cast<const float*>(entry.mData));
                break;
            case AI_DOUBLE:
                w.Put(*static_cast<const double*>(entry.mData));
                break;
            case AI_AISTRING:
                w.String(*static_cast<const aiString*>(entry.mData));
                break;
            case AI_AIVECTOR3D:
                w.Put(*static_cast<const aiVector3D*>(entry.mData));
                break;
            default:
                break;
        }
    }
    return w.End(chunk);
}

// Five counts and numbers come first, then the word of parts, then the arrays in a fixed order:
// positions, normals, tangents with bitangents, colours, texture coordinates, faces, bones.
// ReadMesh has no other way to tell them apart.
bool WriteMesh(CWriter& w, const aiMesh& mesh) {
    const std::size_t chunk = w.Begin(kMesh);
    const unsigned n = mesh.mNumVertices;
    const unsigned faces = mesh.mFaces ? mesh.mNumFaces : 0;
    const unsigned bones = mesh.mBones ? mesh.mNumBones : 0;
    w.Put(std::uint32_t(mesh.mPrimitiveTypes));
    w.Put(std::uint32_t(n));
    w.Put(std::uint32_t(faces));
    w.Put(std::uint32_t(bones));
    w.Put(std::uint32_t(mesh.mMaterialIndex));
    std::uint32_t parts = 0;
    if (mesh.mVertices) parts |= kHasPositions;
    if (mesh.mNormals) parts |= kHasNormals;
    // One bit stands for both arrays, so they are written as a pair or not at all.
    if (mesh.mTangents && mesh.mBitangents) parts |= kHasTangents;
    unsigned uvSets = 0, colorSets = 0;
    // Sets are taken as numbered from 0 without a gap; the reader likewise stops at the first bit
    // that is not set.
    while (uvSets < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[uvSets])
        parts |= kHasTexCoordBase << uvSets++;
    while (colorSets < AI_MAX_NUMBER_OF_COLOR_SETS && mesh.mColors[colorSets])
        parts |= kHasColorBase << colorSets++;
    w.Put(parts);
    if (mesh.mVertices) w.Bytes(mesh.mVertices, n * sizeof(aiVector3D));
    if (mesh.mNormals) w.Bytes(mesh.mNormals, n * sizeof(aiVector3D));
    if (parts & kHasTangents) {
        w.Bytes(mesh.mTangents, n * sizeof(aiVector3D));
        w.Bytes(mesh.mBitangents, n * sizeof(aiVector3D));
    }
    for (unsigned s = 0; s < colorSets; ++s) w.Bytes(mesh.mColors[s], n * sizeof(aiColor4D));
    for (unsigned s = 0; s < uvSets; ++s) {
        w.Put(std::uint32_t(mesh.mNumUVComponents[s]));
        w.Bytes(mesh.mTextureCoords[s], n * sizeof(aiVector3D));
    }
    // Below 65,536 vertices an index fits 16 bits, so a quad takes 2 + 4 * 2 = 10 bytes instead of
    // 18. The reader makes the same test on the vertex count; no flag in the dump says which form
    // was used.
    const bool small = n < (1u << 16);
    for (unsigned f = 0; f < faces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // The corner count is stored in 16 bits, hence the bound of 65,535.
        const unsigned count = face.mIndices ? std::min<unsigned>(face.mNumIndices, 0xFFFF) : 0;
        w.Put(std::uint16_t(count));
        if (small)
            for (unsigned k = 0; k < count; ++k) w.Put(std::uint16_t(face.mIndices[k]));
        else
            w.Bytes(face.mIndices, count * sizeof(unsigned));
    }
    for (unsigned b = 0; b < bones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (!bone) return false;
        const std::size_t boneChunk = w.Begin(kBone);
        const unsigned weights = bone->mWeights ? bone->mNumWeights : 0;
        w.String(bone->mName);
        w.Put(std::uint32_t(weights));
        w.Put(bone->mOffsetMatrix);
        w.Bytes(bone->mWeights, weights * sizeof(aiVertexWeight));
        if (!w.End(boneChunk)) return false;
    }
    return w.End(chunk);
}

// A chunk holds the number of properties and then a chunk for each. Nothing in it depends on where
// the material stands in the scene, so equal materials give equal bytes, which ReadMaterials
// relies on to share them.
bool WriteMaterial(CWriter& w, const aiMaterial& material) {
    const std::size_t chunk = w.Begin(kMaterial);
    const unsigned count = material.mProperties ? material.mNumProperties : 0;
    w.Put(std::uint32_t(count));
    for (unsigned i = 0; i < count; ++i) {
        const aiMaterialProperty* p = material.mProperties[i];
        if (!p) return false;
        const std::size_t property = w.Begin(kMaterialProperty);
        w.String(p->mKey);
        w.Put(std::uint32_t(p->mSemantic));
        w.Put(std::uint32_t(p->mIndex));
        const unsigned length = p->mData ? p->mDataLength : 0;
        w.Put(std::uint32_t(length));
        w.Put(std::uint32_t(p->mType));
        w.Bytes(p->mData, length);
        if (!w.End(property)) return false;
    }
    return w.End(chunk);
}

// Field by field and not as an array, because the struct may be padded in memory: in the dump a
// key is 8 bytes of time and 12 of vector, 20 in all.
void PutVectorKeys(CWriter& w, const aiVectorKey* keys, unsigned count) {
    for (unsigned i = 0; i < count; ++i) w.Put(keys[i].mTime), w.Put(keys[i].mValue);
}

// The channels are nested chunks. In a channel the three key counts come before both behaviours
// and before the first key, so the reader has them when it reaches the arrays.
bool WriteAnimation(CWriter& w, const aiAnimation& animation) {
    const std::size_t chunk = w.Begin(kAnimation);
    const unsigned channels = animation.mChannels ? animation.mNumChannels : 0;
    w.String(animation.mName);
    w.Put(animation.mDuration);
    w.Put(animation.mTicksPerSecond);
    w.Put(std::uint32_t(channels));
    for (unsigned c = 0; c < channels; ++c) {
        const aiNodeAnim* a = animation.mChannels[c];
        if (!a) return false;
        const std::size_t channel = w.Begin(kNodeAnim);
        const unsigned positions = a->mPositionKeys ? a->mNumPositionKeys : 0;
        const unsigned rotations = a->mRotationKeys ? a->mNumRotationKeys : 0;
        const unsigned scalings = a->mScalingKeys ? a->mNumScalingKeys : 0;
        w.String(a->mNodeName);
        w.Put(std::uint32_t(positions));
        w.Put(std::uint32_t(rotations));
        w.Put(std::uint32_t(scalings));
        w.Put(std::uint32_t(a->mPreState));
        w.Put(std::uint32_t(a->mPostState));
        PutVectorKeys(w, a->mPositionKeys, positions);
        for (unsigned i = 0; i < rotations; ++i) {
            const aiQuatKey& key = a->mRotationKeys[i];
            w.Put(key.mTime);
            // The part w goes first; ReadAnimation assigns the four in this order.
            w.Put(key.mValue.w), w.Put(key.mValue.x), w.Put(key.mValue.y), w.Put(key.mValue.z);
        }
        PutVectorKeys(w, a->mScalingKeys, scalings);
        if (!w.End(channel)) return false;
    }
    return w.End(chunk);
}

bool WriteTexture(CWriter& w, const aiTexture& texture) {
    const std::size_t chunk = w.Begin(kTexture);
    // Height 0 marks compressed data of mWidth bytes; otherwise there are 4 bytes per texel. The
    // product is made in 64 bits: 65,536 by 65,536 texels would come out as 0 in 32 bits and slip
    // through the test below.
    const std::uint64_t bytes =
        texture.pcData
            ? (texture.mHeight ? std::uint64_t(texture.mWidth) * texture.mHeight * 4 : texture.mWidth)
            : 0;
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return false;
    // A texture without data is written as an empty compressed one.
    w.Put(std::uint32_t(texture.pcData ? texture.mWidth : 0));
    w.Put(std::uint32_t(texture.pcData ? texture.mHeight : 0));
    w.Bytes(texture.achFormatHint, kHintBytes);
    w.Bytes(texture.pcData, static_cast<std::size_t>(bytes));
    return w.End(chunk);
}

// The type is written before the fields that depend on it: attenuation is left out for directional
// lights, and the cone angles are there for spot lights alone. ReadLight makes the same two tests.
bool WriteLight(CWriter& w, const aiLight& light) {
    const std::size_t chunk = w.Begin(kLight);
    w.String(light.mName);
    w.Put(std::uint32_t(light.mType));
    w.Put(light.mPosition), w.Put(light.mDirection), w.Put(light.mUp);
    if (light.mType != aiLightSource_DIRECTIONAL)
        w.Put(light.mAttenuationConstant), w.Put(light.mAttenuationLinear),
            w.Put(light.mAttenuationQuadratic);
    w.Put(light.mColorDiffuse), w.Put(light.mColorSpecular), w.Put(light.mColorAmbient);
    if (light.mType == aiLightSource_SPOT) w.Put(light.mAngleInnerCone), w.Put(light.mAngleOuterCone);
    return w.End(chunk);
}

bool WriteCamera(CWriter& w, const aiCamera& camera) {
    const std::size_t chunk = w.Begin(kCamera);
    w.String(camera.mName);
    w.Put(camera.mPosition), w.Put(camera.mLookAt), w.Put(camera.mUp);
    w.Put(camera.mHorizontalFOV), w.Put(camera.mClipPlaneNear), w.Put(camera.mClipPlaneFar),
        w.Put(camera.mAspect);
    return w.End(chunk);
}

// Just a guess for reserving memory; if it is too low the string grows, and the dump is the same.
// Nodes, animations, lights, cameras and bones have no term of their own.
std::size_t EstimatedSize(const aiScene& scene) {
    // 64 KiB to start with, for the header and what is not counted below.
    std::size_t size = 1 << 16;
    for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes; ++m)
        if (const aiMesh* mesh = scene.mMeshes[m])
            size += std::size_t(mesh->mNumVertices) * 100 + std::size_t(mesh->mNumFaces) * 16;
    // A material's chunk and count, and per property its chunk, key, four numbers and data.
    for (unsigned m = 0; m < scene.mNumMaterials && scene.mMaterials; ++m)
        if (const aiMaterial* material = scene.mMaterials[m]) {
            // The 12 here are a chunk head of 8 and the count of 4. The 28 per property are its
            // head of 8, the length of the key (4) and four numbers of 4 bytes.
            size += 12;
            for (unsigned p = 0; p < material->mNumProperties && material->mProperties; ++p)
                if (const aiMaterialProperty* property = material->mProperties[p])
                    size += 28 + property->mKey.length + (property->mData ? property->mDataLength : 0);
        }
    for (unsigned t = 0; t < scene.mNumTextures && scene.mTextures; ++t)
        if (const aiTexture* texture = scene.mTextures[t])
            size += texture->mHeight ? std::size_t(texture->mWidth) * texture->mHeight * 4 : texture->mWidth;
    return size;
}

// ---- reading -------------------------------------------------------------------------------------

struct CDamaged {};

// Reads through bytes it does not own, which must outlive it. Lengths are tested before the
// position moves, and inside a chunk the end is that of the chunk, so a wrong count cannot lead
// into the data after it. A copy reads on from the same place without moving the original.
class CReader {
public:
    CReader(const char* bytes, std::size_t size) : m_at(bytes), m_end(bytes + size) {}

    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_at); }
    // Takes 64 bits, so that callers can multiply a 32-bit count by an element size without
    // wrapping.
    void Need(std::uint64_t bytes) const {
        if (bytes > Left()) throw CDamaged();
    }
    // Copies the bytes out, since values in the dump are not aligned: a string of odd length
    // shifts what comes after it.
    template <typename T>
    T Get() {
        Need(sizeof(T));
        T value;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    // A colour as the writer stores it: its three components in order.
    aiColor3D Color() {
        // Declared one after another because that fixes the order of the reads; as arguments of
        // the constructor they could be evaluated in another order and swap the components.
        const ai_real red = Get<ai_real>(), green = Get<ai_real>(), blue = Get<ai_real>();
        return aiColor3D(red, green, blue);
    }
    void Bytes(void* into, std::size_t size) {
        Need(size);
        if (size) std::memcpy(into, m_at, size);
        m_at += size;
    }
    void Skip(std::size_t size) {
        Need(size);
        m_at += size;
    }
    // A length of MAXLEN or more is refused before the copy, which leaves room for the closing
    // zero.
    void String(aiString& text) {
        const std::uint32_t length = Get<std::uint32_t>();
        if (length >= MAXLEN) throw CDamaged();
        Bytes(text.data, length);
        text.data[length] = '\0';
        text.length = length;
    }
    // A count of elements each at least `bytes` long, checked against what is left.
    unsigned Count(std::size_t bytes) {
        // Keeps a damaged count from asking for a huge array: a million chunks of at least 8 bytes
        // need 8 MB still to come.
        const std::uint32_t count = Get<std::uint32_t>();
        Need(std::uint64_t(count) * bytes);
        return count;
    }
    // The whole chunk of the id that starts here, its head included, without reading it.
    std::string_view Chunk(std::uint32_t id) const {
        constexpr std::size_t kHead = 8;
        // The head must be there before it can be looked at, and its size is then tested as well.
        // The view points into the dump, and the position does not move.
        Need(kHead);
        std::uint32_t head[2];
        std::memcpy(head, m_at, kHead);
        if (head[0] != id) throw CDamaged();
        Need(kHead + std::uint64_t(head[1]));
        return std::string_view(m_at, kHead + head[1]);
    }
    // Enters a chunk of the id: reading stays inside it until Leave.
    const char* Enter(std::uint32_t id) {
        if (Get<std::uint32_t>() != id) throw CDamaged();
        const std::uint32_t size = Get<std::uint32_t>();
        Need(size);
        // The end of the enclosing chunk goes back to the caller, who hands it to Leave. Nested
        // chunks thus need no stack here: the callers' local variables hold the ends.
        const char* end = m_end;
        m_end = m_at + size;
        return end;
    }
    void Leave(const char* outer) {
        // The writer of these chunks writes exactly their content.
        if (m_at != m_end) throw CDamaged();
        m_end = outer;
    }
    // Returns an array the caller owns. The length is tested before the allocation, so the copy
    // after it cannot throw and lose the memory. A count of 0 gives an empty array, not null.
    template <typename T>
    T* Array(unsigned count) {
        Need(std::uint64_t(count) * sizeof(T));
        T* out = new T[count];
        Bytes(out, count * sizeof(T));
        return out;
    }

private:
    const char* m_at;
    const char* m_end;
};

// An enumeration's value, which must lie within its named values.
template <typename E>
E Enumerated(CReader& r, E last) {
    // The value is unsigned, so one upper bound is enough for enumerations that start at 0.
    const std::uint32_t value = r.Get<std::uint32_t>();
    if (value > static_cast<std::uint32_t>(last)) throw CDamaged();
    return static_cast<E>(value);
}

// Reads what WriteNode wrote, children by recursion. The depth is tested first, so nested chunks
// in a damaged dump cannot use up the stack. Until the end the node belongs to `node`, and an
// exception frees it with the children counted so far.
aiNode* ReadNode(CReader& r, aiNode* parent, unsigned depth) {
    if (depth > kMaxNodeDepth) throw CDamaged();
    const char* outer = r.Enter(kNode);
    std::unique_ptr<aiNode> node(new aiNode());
    node->mParent = parent;
    r.String(node->mName);
    node->mTransformation = r.Get<aiMatrix4x4>();
    const unsigned children = r.Count(8);
    const std::uint32_t meshes = r.Get<std::uint32_t>();
    const std::uint32_t metadata = r.Get<std::uint32_t>();
    if (meshes) {
        node->mMeshes = r.Array<unsigned>(meshes);
        node->mNumMeshes = meshes;
    }
    if (children) {
        // Starts out as null pointers, and mNumChildren goes up after a child is complete. If
        // reading child 3 throws, the count is 3 and children 0 to 2 are freed with the node.
        node->mChildren = new aiNode*[children]();
        for (unsigned i = 0; i < children; ++i) {
            node->mChildren[i] = ReadNode(r, node.get(), depth + 1);
            node->mNumChildren = i + 1;
        }
    }
    if (metadata) {
        // An entry takes at least 6 bytes, 4 for the length of its key and 2 for its type; tested
        // before Alloc makes room for them.
        r.Need(std::uint64_t(metadata) * 6);
        node->mMetaData = aiMetadata::Alloc(metadata);
        for (unsigned i = 0; i < metadata; ++i) {
            r.String(node->mMetaData->mKeys[i]);
            const std::uint16_t type = r.Get<std::uint16_t>();
            if (type > AI_AIVECTOR3D) throw CDamaged();
            aiMetadataEntry& entry = node->mMetaData->mValues[i];
            // The type first: an entry is freed by its type.
            entry.mType = static_cast<aiMetadataType>(type);
            switch (type) {
                case AI_BOOL:
                    // Read as a byte and compared, because a bool must not be given a bit pattern
                    // other than 0 or 1.
                    entry.mData = new bool(r.Get<std::uint8_t>() != 0);
                    break;
                case AI_INT32:
                    entry.mData = new std::int32_t(r.Get<std::int32_t>());
                    break;
                case AI_UINT64:
                    entry.mData = new std::uint64_t(r.Get<std::uint64_t>());
                    break;
                case AI_FLOAT:
                    entry.mData = new float(r.Get<float>());
                    break;
                case AI_DOUBLE:
                    entry.mData = new double(r.Get<double>());
                    break;
                case AI_AISTRING: {
                    // Hung on the entry before it is filled, so that it is freed with the node if
                    // String throws.
                    auto* text = new aiString();
                    entry.mData = text;
                    r.String(*text);
                    break;
                }
                case AI_AIVECTOR3D:
                    entry.mData = new aiVector3D(r.Get<aiVector3D>());
                    break;
                default:
                    throw CDamaged();
            }
        }
    }
    r.Leave(outer);
    // Given away only after Leave has found the chunk read to its exact end.
    return node.release();
}

// The blocks of face corners of the meshes read from dumps, by mesh.
std::mutex g_cornerBlocksMutex;
// Filled by PoolFaceCorners and emptied by CSceneDelete, under the mutex, as scenes may be read
// and freed on different threads. The key is the mesh's address, so a mesh must keep its place and
// must not be deleted while its entry is here: its faces would try to free addresses inside the
// block.
std::unordered_map<const aiMesh*, std::unique_ptr<unsigned[]>> g_cornerBlocks;

// Allocates before taking the lock, to hold it briefly. The address returned stays good when the
// block moves into the table, as just its owner changes. At least one corner is allocated even for
// faces without corners.
unsigned* PoolFaceCorners(const aiMesh& mesh, std::uint64_t corners) {
    auto block = std::make_unique<unsigned[]>(std::max<std::uint64_t>(corners, 1));
    unsigned* at = block.get();
    std::lock_guard<std::mutex> lock(g_cornerBlocksMutex);
    g_cornerBlocks[&mesh] = std::move(block);
    return at;
}

// Fills a mesh that ReadList has already put in the scene, so whatever has been read when an
// exception comes is freed with it. Array tests the length of each vertex array against what is
// left in the chunk.
void ReadMesh(CReader& r, aiMesh& mesh) {
    const char* outer = r.Enter(kMesh);
    mesh.mPrimitiveTypes = r.Get<std::uint32_t>();
    const std::uint32_t n = r.Get<std::uint32_t>();
    const std::uint32_t faces = r.Get<std::uint32_t>();
    const std::uint32_t bones = r.Get<std::uint32_t>();
    mesh.mMaterialIndex = r.Get<std::uint32_t>();
    const std::uint32_t parts = r.Get<std::uint32_t>();
    mesh.mNumVertices = n;
    if (parts & kHasPositions) mesh.mVertices = r.Array<aiVector3D>(n);
    if (parts & kHasNormals) mesh.mNormals = r.Array<aiVector3D>(n);
    if (parts & kHasTangents) {
        mesh.mTangents = r.Array<aiVector3D>(n);
        mesh.mBitangents = r.Array<aiVector3D>(n);
    }
    // Ends at the first bit that is not set, as the writer numbers the sets without gaps.
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_COLOR_SETS && (parts & (kHasColorBase << s)); ++s)
        mesh.mColors[s] = r.Array<aiColor4D>(n);
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_TEXTURECOORDS && (parts & (kHasTexCoordBase << s)); ++s) {
        mesh.mNumUVComponents[s] = r.Get<std::uint32_t>();
        mesh.mTextureCoords[s] = r.Array<aiVector3D>(n);
    }
    const bool small = n < (1u << 16);
    if (faces) {
        // A face has at least its 2 bytes of corner count, so this bounds the allocation of faces.
        r.Need(std::uint64_t(faces) * 2);
        // The corners of all faces in one block: a first pass over the face records counts them (and
        // checks that every record is there).
        const std::size_t width = small ? 2 : 4;
        std::uint64_t corners = 0;
        {
            // A copy runs ahead, so `r` still stands at the first face when the second pass
            // begins.
            CReader scan = r;
            for (unsigned f = 0; f < faces; ++f) {
                const std::uint16_t count = scan.Get<std::uint16_t>();
                scan.Skip(count * width);
                corners += count;
            }
        }
        mesh.mFaces = new aiFace[faces];
        mesh.mNumFaces = faces;
        // One allocation in place of one per face. The scan has shown that all records are there,
        // so the loop below does not run out of data.
        unsigned* block = PoolFaceCorners(mesh, corners);
        for (unsigned f = 0; f < faces; ++f) {
            aiFace& face = mesh.mFaces[f];
            const std::uint16_t count = r.Get<std::uint16_t>();
            face.mIndices = block;
            face.mNumIndices = count;
            if (small)
                for (unsigned k = 0; k < count; ++k) face.mIndices[k] = r.Get<std::uint16_t>();
            else
                r.Bytes(face.mIndices, count * sizeof(unsigned));
            // The next face starts where this one ends: three triangles begin at corners 0, 3 and
            // 6 of the block.
            block += count;
        }
    }
    if (bones) {
        // A bone is a chunk, and a chunk has a head of 8 bytes at least.
        r.Need(std::uint64_t(bones) * 8);
        mesh.mBones = new aiBone*[bones]();
        for (unsigned b = 0; b < bones; ++b) {
            aiBone* bone = mesh.mBones[b] = new aiBone();
            // Raised before the bone is read, so a bone left half-read is freed with the mesh.
            mesh.mNumBones = b + 1;
            const char* boneOuter = r.Enter(kBone);
            r.String(bone->mName);
            const std::uint32_t weights = r.Get<std::uint32_t>();
            bone->mOffsetMatrix = r.Get<aiMatrix4x4>();
            if (weights) {
                bone->mWeights = r.Array<aiVertexWeight>(weights);
                bone->mNumWeights = weights;
            }
            r.Leave(boneOuter);
        }
    }
    r.Leave(outer);
}

// A material without properties keeps the array its constructor made; otherwise that array is
// replaced by one of the exact size.
void ReadMaterial(CReader& r, aiMaterial& material) {
    const char* outer = r.Enter(kMaterial);
    const unsigned count = r.Count(8);
    if (count) {
        // The constructor of aiMaterial allocates an array of its own, which would leak if it were
        // just overwritten.
        delete[] material.mProperties;
        material.mProperties = new aiMaterialProperty*[count]();
        material.mNumAllocated = count;
        material.mNumProperties = 0;
        for (unsigned i = 0; i < count; ++i) {
            auto* p = material.mProperties[i] = new aiMaterialProperty();
            // The property is in the list and counted before it is read, so an exception below
            // leaves nothing without an owner.
            material.mNumProperties = i + 1;
            const char* propertyOuter = r.Enter(kMaterialProperty);
            r.String(p->mKey);
            p->mSemantic = r.Get<std::uint32_t>();
            p->mIndex = r.Get<std::uint32_t>();
            const std::uint32_t length = r.Get<std::uint32_t>();
            const std::uint32_t type = r.Get<std::uint32_t>();
            // The named types start at 1, so 0 has to be refused too, which Enumerated would let
            // pass.
            if (type < aiPTI_Float || type > aiPTI_Buffer) throw CDamaged();
            p->mType = static_cast<aiPropertyTypeInfo>(type);
            p->mData = r.Array<char>(length);
            p->mDataLength = length;
            r.Leave(propertyOuter);
        }
    }
    r.Leave(outer);
}

// Returns an array the caller owns. The test for 20 bytes a key covers the reads of the loop, so
// none of them can throw while `keys` is held by a bare pointer.
aiVectorKey* VectorKeys(CReader& r, unsigned count) {
    r.Need(std::uint64_t(count) * 20);
    auto* keys = new aiVectorKey[count];
    for (unsigned i = 0; i < count; ++i) {
        keys[i].mTime = r.Get<double>();
        keys[i].mValue = r.Get<aiVector3D>();
    }
    return keys;
}

// Channels are stored and counted before they are read, as bones are in ReadMesh. Where a count of
// keys is 0 the array stays null.
void ReadAnimation(CReader& r, aiAnimation& animation) {
    const char* outer = r.Enter(kAnimation);
    r.String(animation.mName);
    animation.mDuration = r.Get<double>();
    animation.mTicksPerSecond = r.Get<double>();
    const unsigned channels = r.Count(8);
    if (channels) {
        animation.mChannels = new aiNodeAnim*[channels]();
        for (unsigned c = 0; c < channels; ++c) {
            aiNodeAnim* a = animation.mChannels[c] = new aiNodeAnim();
            animation.mNumChannels = c + 1;
            const char* channelOuter = r.Enter(kNodeAnim);
            r.String(a->mNodeName);
            const std::uint32_t positions = r.Get<std::uint32_t>();
            const std::uint32_t rotations = r.Get<std::uint32_t>();
            const std::uint32_t scalings = r.Get<std::uint32_t>();
            a->mPreState = Enumerated<aiAnimBehaviour>(r, aiAnimBehaviour_REPEAT);
            a->mPostState = Enumerated<aiAnimBehaviour>(r, aiAnimBehaviour_REPEAT);
            if (positions) {
                a->mPositionKeys = VectorKeys(r, positions);
                a->mNumPositionKeys = positions;
            }
            if (rotations) {
                // A key has 24 bytes in the dump: 8 of time and four floats.
                r.Need(std::uint64_t(rotations) * 24);
                a->mRotationKeys = new aiQuatKey[rotations];
                a->mNumRotationKeys = rotations;
                for (unsigned i = 0; i < rotations; ++i) {
                    aiQuatKey& key = a->mRotationKeys[i];
                    key.mTime = r.Get<double>();
                    key.mValue.w = r.Get<float>(), key.mValue.x = r.Get<float>();
                    key.mValue.y = r.Get<float>(), key.mValue.z = r.Get<float>();
                }
            }
            if (scalings) {
                a->mScalingKeys = VectorKeys(r, scalings);
                a->mNumScalingKeys = scalings;
            }
            r.Leave(channelOuter);
        }
    }
    r.Leave(outer);
}

void ReadTexture(CReader& r, aiTexture& texture) {
    const char* outer = r.Enter(kTexture);
    const std::uint32_t width = r.Get<std::uint32_t>();
    const std::uint32_t height = r.Get<std::uint32_t>();
    r.Bytes(texture.achFormatHint, kHintBytes);
    texture.achFormatHint[kHintBytes] = '\0';
    // The writer's rule again: height 0 means `width` bytes of compressed data. Ten such bytes
    // need (10 + 3) / 4 = 3 texels, which hold 12.
    const std::uint64_t bytes = height ? std::uint64_t(width) * height * 4 : width;
    r.Need(bytes);
    // Whole texels, at least the bytes there are.
    texture.pcData = new aiTexel[static_cast<std::size_t>((bytes + 3) / 4)];
    texture.mWidth = width;
    texture.mHeight = height;
    r.Bytes(texture.pcData, static_cast<std::size_t>(bytes));
    r.Leave(outer);
}

// The type comes early because it decides which of the later fields are in the dump; a test that
// differed from WriteLight's would shift the reads after it.
void ReadLight(CReader& r, aiLight& light) {
    const char* outer = r.Enter(kLight);
    r.String(light.mName);
    light.mType = Enumerated<aiLightSourceType>(r, aiLightSource_AREA);
    light.mPosition = r.Get<aiVector3D>();
    light.mDirection = r.Get<aiVector3D>();
    light.mUp = r.Get<aiVector3D>();
    if (light.mType != aiLightSource_DIRECTIONAL) {
        light.mAttenuationConstant = r.Get<float>();
        light.mAttenuationLinear = r.Get<float>();
        light.mAttenuationQuadratic = r.Get<float>();
    }
    light.mColorDiffuse = r.Color();
    light.mColorSpecular = r.Color();
    light.mColorAmbient = r.Color();
    if (light.mType == aiLightSource_SPOT) {
        light.mAngleInnerCone = r.Get<float>();
        light.mAngleOuterCone = r.Get<float>();
    }
    r.Leave(outer);
}

// A fixed list of fields in WriteCamera's order; one too many or too few makes Leave throw.
void ReadCamera(CReader& r, aiCamera& camera) {
    const char* outer = r.Enter(kCamera);
    r.String(camera.mName);
    camera.mPosition = r.Get<aiVector3D>();
    camera.mLookAt = r.Get<aiVector3D>();
    camera.mUp = r.Get<aiVector3D>();
    camera.mHorizontalFOV = r.Get<float>();
    camera.mClipPlaneNear = r.Get<float>();
    camera.mClipPlaneFar = r.Get<float>();
    camera.mAspect = r.Get<float>();
    r.Leave(outer);
}

// Fills `array` (count entries, each a new T read by `read`), keeping `number` equal to the entries made
// so far, so that a scene left half-read is freed whole.
template <typename T, typename Read>
void ReadList(CReader& r, unsigned count, T**& array, unsigned& number, Read read) {
    number = 0;
    if (!count) return;
    // The elements are chunks with a head of 8 bytes, so a count that cannot be true is refused
    // before the array is allocated.
    r.Need(std::uint64_t(count) * 8);
    array = new T*[count]();
    for (unsigned i = 0; i < count; ++i) {
        // Stored and counted first, read afterwards: if `read` throws at element 2, `number` is 3
        // and the element belongs to the scene.
        array[i] = new T();
        number = i + 1;
        read(r, *array[i]);
    }
}

// The materials, an equal one read before shared: importers that give every part a copy of its
// material (AC3D) would otherwise cost a material of some kilobytes per part. Materials are equal when
// their chunks are: the same properties, in the same order, with the same keys, numbers and data. A
// chunk seen before is skipped unread.
void ReadMaterials(CReader& r, unsigned count, aiScene& scene) {
    scene.mNumMaterials = 0;
    if (!count) return;
    r.Need(std::uint64_t(count) * 8);
    scene.mMaterials = new aiMaterial*[count]();
    // By the chunk's bytes, which stay where they are while the dump is read.
    std::unordered_map<std::string_view, aiMaterial*> seen;
    for (unsigned i = 0; i < count; ++i) {
        const std::string_view chunk = r.Chunk(kMaterial);
        if (const auto found = seen.find(chunk); found != seen.end()) {
            r.Skip(chunk.size());
            // The entry points to the material read before, so the numbers the meshes use stay
            // valid: chunks A, B, A give three entries and two objects. A change to one is seen
            // through both entries, and it must be freed once.
            scene.mMaterials[i] = found->second;
        } else {
            // Kept out of the scene until it is complete; an exception frees it here.
            auto owned = std::make_unique<aiMaterial>();
            ReadMaterial(r, *owned);
            seen.emplace(chunk, owned.get());
            scene.mMaterials[i] = owned.release();
        }
        scene.mNumMaterials = i + 1;
    }
}

}  // namespace

namespace {

// Writes the header and then one chunk with the counts, the node tree and the six lists. On false
// `error` is set and the bytes written so far are no usable dump.
bool WriteScene(const aiScene& scene, CWriter& w, std::string& error) {
    char header[kHeaderBytes] = {};
    std::memcpy(header, kSignature, sizeof kSignature - 1);
    const std::uint32_t version[4] = {1, 0, 0, 0};  // major, minor, revision, compile flags
    std::memcpy(header + kSignatureBytes, version, sizeof version);
    // Then "shortened" and "compressed" (both 0), the file name, the command and padding.
    w.Bytes(header, sizeof header);

    const std::size_t chunk = w.Begin(kScene);
    const unsigned meshes = scene.mMeshes ? scene.mNumMeshes : 0;
    const unsigned materials = scene.mMaterials ? scene.mNumMaterials : 0;
    const unsigned animations = scene.mAnimations ? scene.mNumAnimations : 0;
    const unsigned textures = scene.mTextures ? scene.mNumTextures : 0;
    const unsigned lights = scene.mLights ? scene.mNumLights : 0;
    const unsigned cameras = scene.mCameras ? scene.mNumCameras : 0;
    // ReadSceneDump takes these by position: the flags, then six counts whose order must match the
    // indices 0 to 5 it uses.
    for (unsigned v : {scene.mFlags, meshes, materials, animations, textures, lights, cameras})
        w.Put(std::uint32_t(v));
    bool ok = scene.mRootNode && WriteNode(w, *scene.mRootNode, 1);
    if (!ok && scene.mRootNode) {
        error = "the model's node tree is more than " + std::to_string(kMaxNodeDepth) + " levels deep";
        return false;
    }
    // From here on the first failure clears `ok`, which ends its loop and skips the ones after it.
    for (unsigned i = 0; ok && i < meshes; ++i) ok = scene.mMeshes[i] && WriteMesh(w, *scene.mMeshes[i]);
    for (unsigned i = 0; ok && i < materials; ++i)
        ok = scene.mMaterials[i] && WriteMaterial(w, *scene.mMaterials[i]);
    for (unsigned i = 0; ok && i < animations; ++i)
        ok = scene.mAnimations[i] && WriteAnimation(w, *scene.mAnimations[i]);
    for (unsigned i = 0; ok && i < textures; ++i)
        ok = scene.mTextures[i] && WriteTexture(w, *scene.mTextures[i]);
    for (unsigned i = 0; ok && i < lights; ++i) ok = scene.mLights[i] && WriteLight(w, *scene.mLights[i]);
    for (unsigned i = 0; ok && i < cameras; ++i) ok = scene.mCameras[i] && WriteCamera(w, *scene.mCameras[i]);
    // Closing the scene chunk fills in its size, and fails if the content is longer than 32 bits
    // can count.
    if (!ok || !w.End(chunk)) {
        error = "the scene could not be passed on";
        return false;
    }
    return true;
}

}  // namespace

bool WriteSceneDump(const aiScene& scene, std::string& out, std::string& error) {
    // The dump is appended, so the room is asked for on top of what `out` already holds.
    out.reserve(out.size() + EstimatedSize(scene));
    CWriter w(out);
    return WriteScene(scene, w, error);
}

bool WriteSceneDump(const aiScene& scene, CDumpSink& sink, std::uint64_t& size, std::string& error,
                    std::size_t bufferBytes) {
    std::string buffer;
    // The buffer is sent on when full, so there is no use in reserving more than its size.
    buffer.reserve(std::min(EstimatedSize(scene), bufferBytes));
    CWriter w(buffer, sink, bufferBytes);
    if (!WriteScene(scene, w, error)) return false;
    // The total does not change when Finish sends the rest, so it can be taken before.
    size = w.Size();
    // A failure of the sink shows here and not earlier: while writing, CWriter just remembers it,
    // and WriteScene can return true in spite of it.
    if (!w.Finish()) {
        error = "the scene could not be passed on";
        return false;
    }
    return true;
}

// Returns null with `error` set when the bytes are not a dump of the form written here or memory
// runs out; neither exception leaves this function. The dump is used in place and must stay
// unchanged during the call, not after it.
CScenePtr ReadSceneDump(const char* bytes, std::size_t size, std::string& error) {
    error.clear();
    CScenePtr scene;
    try {
        CReader r(bytes, size);
        // The signature, version and flags are then read straight from `bytes`, so the full header
        // must be there first.
        r.Need(kHeaderBytes);
        if (std::memcmp(bytes, kSignature, sizeof kSignature - 1) != 0) throw CDamaged();
        std::uint32_t version[2];
        std::memcpy(version, bytes + kSignatureBytes, sizeof version);
        std::uint16_t flavour[2];
        std::memcpy(flavour, bytes + kSignatureBytes + 16, sizeof flavour);
        // Version 1.0, neither shortened nor compressed.
        if (version[0] != 1 || version[1] != 0 || flavour[0] != 0 || flavour[1] != 0) throw CDamaged();
        r.Skip(kHeaderBytes);
        scene.reset(new aiScene());
        const char* outer = r.Enter(kScene);
        scene->mFlags = r.Get<std::uint32_t>();
        unsigned counts[6];
        // Taken as they are, because ReadList and ReadMaterials test their count before
        // allocating.
        for (unsigned& count : counts) count = r.Get<std::uint32_t>();
        scene->mRootNode = ReadNode(r, nullptr, 1);
        // The order of WriteScene. The counts carry no names, so each index belongs to one list.
        ReadList(r, counts[0], scene->mMeshes, scene->mNumMeshes, ReadMesh);
        ReadMaterials(r, counts[1], *scene);
        ReadList(r, counts[2], scene->mAnimations, scene->mNumAnimations, ReadAnimation);
        ReadList(r, counts[3], scene->mTextures, scene->mNumTextures, ReadTexture);
        ReadList(r, counts[4], scene->mLights, scene->mNumLights, ReadLight);
        ReadList(r, counts[5], scene->mCameras, scene->mNumCameras, ReadCamera);
        r.Leave(outer);
        // The scene chunk must reach the end of the bytes; anything after it counts as damage.
        if (r.Left() != 0) throw CDamaged();
    } catch (const CDamaged&) {
        error = "the importer's answer is damaged";
        return nullptr;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the model";
        return nullptr;
    }
    return scene;
}

}  // namespace model_dump

// Frees scenes from ReadSceneDump and others alike: a mesh without an entry in the table frees its
// faces itself. The order matters: first the faces let go of their blocks, then repeated materials
// are struck out, and then the scene is deleted.
void CSceneDelete::operator()(aiScene* scene) const {
    if (!scene) return;
    // Takes over the blocks, so that their memory is given back when the function ends and not
    // while the lock is held.
    std::vector<std::unique_ptr<unsigned[]>> blocks;
    {
        std::lock_guard<std::mutex> lock(model_dump::g_cornerBlocksMutex);
        for (unsigned m = 0; m < scene->mNumMeshes && scene->mMeshes; ++m) {
            aiMesh* mesh = scene->mMeshes[m];
            if (!mesh) continue;
            const auto found = model_dump::g_cornerBlocks.find(mesh);
            if (found == model_dump::g_cornerBlocks.end()) continue;
            // The faces point into the block: they must not free their corners one by one.
            for (unsigned f = 0; f < mesh->mNumFaces && mesh->mFaces; ++f) mesh->mFaces[f].mIndices = nullptr;
            blocks.push_back(std::move(found->second));
            // The entry must go, as a later mesh may be allocated at the same address.
            model_dump::g_cornerBlocks.erase(found);
        }
    }
    // Equal materials of a scene read from a dump are one (ReadMaterials): each is freed once.
    std::unordered_set<const aiMaterial*> materials;
    // The second and later pointers to a material become null, which delete ignores: A, B, A turns
    // into A, B, null.
    for (unsigned m = 0; m < scene->mNumMaterials && scene->mMaterials; ++m)
        if (!materials.insert(scene->mMaterials[m]).second) scene->mMaterials[m] = nullptr;
    delete scene;
}

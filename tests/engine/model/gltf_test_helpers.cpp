/*
 * Builds a small glTF 2.0 box model in memory and, on request, writes it to disk for tests that
 * load real files. MakeGltfBox first packs the vertex data, indices and, for a textured .glb, the
 * picture into one binary buffer, noting where each part starts. It then writes JSON whose buffer
 * views repeat those offsets, so the packing order and the JSON have to change together.
 * WriteGltfBox saves the resulting files into a folder the caller provides. Temporary folders,
 * including those used to encode pictures, last until the test program exits.
 */
#include "engine/model/gltf_test_helpers.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "imaging/dib.h"
#include "support/unit_cube.h"

namespace model_test {

namespace {

// Takes three bytes at a time as a 24-bit number and emits four 6-bit digits, with '=' for each
// missing input byte. The single byte 0x4D gives n = 0x4D0000, digits 19 and 16, hence "TQ==".
std::string Base64(const std::vector<std::uint8_t>& data) {
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t n = (data[i] << 16) | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                                (i + 2 < data.size() ? data[i + 2] : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Copies the values' memory as it stands, in the host's byte order. glTF data is little-endian, so
// the output is valid only when the host is too.
template <typename T>
void Append(std::vector<std::uint8_t>& out, const T* values, std::size_t count) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

void Pad(std::vector<std::uint8_t>& out, std::uint8_t fill) {
    while (out.size() % 4) out.push_back(fill);
}

// The PNG goes through a file because SavePng takes a path. Each call gets its own folder, so
// pictures never overwrite each other.
std::vector<std::uint8_t> PngOf(std::uint32_t color) {
    CDib image;
    image.Create(8, 8, true);
    image.Fill(color);
    const std::string path = MakeTempFolder("png") + "/t.png";
    image.SavePng(path, 32, 96);
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

namespace {

// The folders made by this test program, removed with their contents when it ends.
struct CTempFolders {
    std::vector<std::filesystem::path> paths;
    ~CTempFolders() {
        // The error_code overload keeps a failed removal from throwing out of a destructor at
        // exit.
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove_all(p, ec);
    }
};

}  // namespace

std::string MakeTempFolder(const std::string& tag) {
    static int counter = 0;
    // Destroyed on normal exit only. A forked child that leaves through _exit skips it and so
    // leaves its parent's folders alone.
    static CTempFolders made;
    // The process id separates test programs running at once, and the counter separates calls
    // within one: tag "png" in process 41 gives "lumivex_model_png_41_0" on the first call.
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumivex_model_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A past process with the same id may have left a folder of this name, and its files would
    // break the promise of an empty one.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    made.paths.push_back(path);
    return path.string();
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MakeGltfBox(const CGltfBox& box, const std::string& name) {
    const auto& faces = kUnitCubeFaces;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const CCubeFace& f : faces) {
        // Index of the face's first vertex, taken before its four are added. Faces share no
        // vertices, since each needs its own normal and uvs; the second face has base 12 / 3 = 4
        // and indices 4, 5, 6, 4, 6, 7.
        const auto base = static_cast<std::uint16_t>(positions.size() / 3);
        for (int k = 0; k < 4; ++k) {
            // The box spans 0..4, 0..2, 0..1.
            positions.push_back((f.v[k][0] + 1.0f) * 2.0f);
            positions.push_back(f.v[k][1] + 1.0f);
            positions.push_back((f.v[k][2] + 1.0f) * 0.5f);
            normals.insert(normals.end(), f.n, f.n + 3);
            uvs.insert(uvs.end(), uv[k], uv[k] + 2);
        }
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
    }
    std::vector<std::uint8_t> bin;
    Append(bin, positions.data(), positions.size());
    const std::size_t normalOffset = bin.size();
    Append(bin, normals.data(), normals.size());
    const std::size_t uvOffset = bin.size();
    Append(bin, uvs.data(), uvs.size());
    const std::size_t indexOffset = bin.size();
    Append(bin, indices.data(), indices.size());
    Pad(bin, 0);
    const std::size_t imageOffset = bin.size();
    std::vector<std::uint8_t> png;
    // Only a .glb carries the picture in its buffer; the embedded form still refers to a picture
    // file.
    const bool imageInBuffer = box.textured && box.form == CGltfForm::kGlb;
    if (box.textured) png = PngOf(box.textureColor);
    if (imageInBuffer) {
        bin.insert(bin.end(), png.begin(), png.end());
        Pad(bin, 0);
    }

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    // Stays empty for a .glb: a buffer without a uri is how glTF refers to the binary chunk.
    std::string bufferUri;
    if (box.form == CGltfForm::kSeparate) {
        bufferUri = box.bufferUri.empty() ? name + ".bin" : box.bufferUri;
    } else if (box.form == CGltfForm::kEmbedded) {
        bufferUri = "data:application/octet-stream;base64," + Base64(bin);
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                       "\"nodes\":[{\"mesh\":0,\"name\":\"box\"}],";
    json += "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1";
    // The uv view and accessor are written even without a texture, so the indices stay accessor 3
    // in both cases.
    if (box.textured) json += ",\"TEXCOORD_0\":2";
    json += "},\"indices\":3,\"material\":0}]}],";
    json += "\"materials\":[{\"name\":\"paint\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + Num(box.color[0]) +
            "," + Num(box.color[1]) + "," + Num(box.color[2]) + "," + Num(box.color[3]) +
            "],\"metallicFactor\":0,\"roughnessFactor\":1";
    if (box.textured) json += ",\"baseColorTexture\":{\"index\":0}";
    json += "}}],";
    if (box.textured) {
        json += "\"textures\":[{\"source\":0}],\"images\":[";
        if (imageInBuffer)
            json += "{\"bufferView\":4,\"mimeType\":\"image/png\"" +
                    (box.imageName.empty() ? std::string() : ",\"name\":\"" + box.imageName + "\"") + "}";
        else
            json += "{\"uri\":\"" + (box.imageUri.empty() ? name + "_tex.png" : box.imageUri) + "\"}";
        json += "],";
    }
    json += "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size());
    if (!bufferUri.empty()) json += ",\"uri\":\"" + bufferUri + "\"";
    json += "}],\"bufferViews\":[";
    // View order is fixed: positions, normals, uvs, indices, then the picture as view 4. The
    // accessors and the image entry refer to these numbers.
    json += "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(normalOffset) + "},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(normalOffset) +
            ",\"byteLength\":" + std::to_string(uvOffset - normalOffset) + "},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(uvOffset) +
            ",\"byteLength\":" + std::to_string(indexOffset - uvOffset) + "},";
    json += "{\"buffer\":0,\"byteOffset\":" + std::to_string(indexOffset) +
            ",\"byteLength\":" + std::to_string(indices.size() * 2) + "}";
    if (imageInBuffer)
        json += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(imageOffset) +
                ",\"byteLength\":" + std::to_string(png.size()) + "}";
    json += "],\"accessors\":[";
    const std::size_t n = positions.size() / 3;
    // glTF requires min and max for positions, so they must follow any change to the box's span
    // above.
    json += "{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(n) +
            ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[4,2,1]},";
    json += "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(n) + ",\"type\":\"VEC3\"},";
    json += "{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(n) + ",\"type\":\"VEC2\"},";
    json += "{\"bufferView\":3,\"componentType\":5123,\"count\":" + std::to_string(indices.size()) +
            ",\"type\":\"SCALAR\"}]}";

    if (box.form == CGltfForm::kGlb) {
        std::vector<std::uint8_t> chunk(json.begin(), json.end());
        // Spaces are legal JSON whitespace, so padding the chunk to 4 bytes leaves the text valid.
        // The chunk length written below includes them.
        Pad(chunk, ' ');
        std::vector<std::uint8_t> glb;
        auto u32 = [&glb](std::uint32_t v) { Append(glb, &v, 1); };
        u32(0x46546C67u);
        u32(2);
        // Total size: 12 bytes of file header plus an 8-byte header before each of the two chunks.
        // With 600 bytes of JSON and 840 of buffer it is 1468.
        u32(static_cast<std::uint32_t>(12 + 8 + chunk.size() + 8 + bin.size()));
        u32(static_cast<std::uint32_t>(chunk.size()));
        u32(0x4E4F534Au);
        glb.insert(glb.end(), chunk.begin(), chunk.end());
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942u);
        glb.insert(glb.end(), bin.begin(), bin.end());
        files.emplace_back(name + ".glb", glb);
    } else {
        files.emplace_back(name + ".gltf", std::vector<std::uint8_t>(json.begin(), json.end()));
        // A caller who sets bufferUri or imageUri gets only the reference; the file it points to
        // is not produced here.
        if (box.form == CGltfForm::kSeparate && box.bufferUri.empty()) files.emplace_back(name + ".bin", bin);
        if (box.textured && box.imageUri.empty()) files.emplace_back(name + "_tex.png", png);
    }
    return files;
}

// The folder must already exist, as ofstream creates no directories. The returned path relies on
// MakeGltfBox putting the model first.
std::string WriteGltfBox(const CGltfBox& box, const std::string& folder, const std::string& name) {
    const auto files = MakeGltfBox(box, name);
    for (const auto& [file, bytes] : files) {
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return folder + "/" + files.front().first;
}

}  // namespace model_test

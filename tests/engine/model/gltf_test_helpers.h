// Writes small glTF models for the model tests: a box of 4 x 2 x 1 units standing on the origin, as a
// .gltf with a separate .bin, as a .gltf with the buffer embedded in base64, or as a .glb; optionally
// textured (a picture beside the file, or inside the .glb).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model_test {

enum class CGltfForm { kSeparate, kEmbedded, kGlb };

struct CGltfBox {
    CGltfForm form = CGltfForm::kSeparate;
    // Base colour factor (linear RGBA).
    float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // With a base colour texture: an 8 x 8 picture of `textureColor` (0xAARRGGBB).
    bool textured = false;
    std::uint32_t textureColor = 0xFF00FF00u;
    // The buffer's file name of the separate form ("box.bin"), may point anywhere.
    std::string bufferUri;
    std::string imageUri;
    // The picture's own name in the file (none when empty).
    std::string imageName;
};

// Writes the model's files into `folder` under `name` (+ ".gltf" or ".glb") and returns every file
// written (the model first), each as (file name, bytes).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MakeGltfBox(const CGltfBox& box, const std::string& name);
// Writes the files into `folder`; returns the model's path.
std::string WriteGltfBox(const CGltfBox& box, const std::string& folder, const std::string& name);

// A fresh empty folder under the temporary directory.
std::string MakeTempFolder(const std::string& tag);

}  // namespace model_test

// The pictures a model's materials name: where a name leads (the model's folder, an absolute path, or
// the model's archive), reading the file without ever blocking on a FIFO or device, and decoding it
// within the model's texture budget: the picture's size is read from its header first, a picture larger
// than a texture may be is reduced while it is decoded, and what the budget cannot hold is refused with
// a reason instead of filling the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture_header.h"

class CDib;

// The texels (32-bit pixels) all textures of one model may take together. The default holds sixteen
// textures of 4096 x 4096 (1 GiB); a picture that no longer fits is reduced until it does.
constexpr std::uint64_t kDefaultModelTextureBudget = std::uint64_t(256) << 20;
// The largest side of a model texture; larger pictures are reduced (by halves) while they are decoded.
constexpr int kDefaultModelTextureSide = 8192;

// Budget and side limit for models loaded from now on (tests make them small); 0 restores the default.
void SetModelTextureBudget(std::uint64_t texels);
std::uint64_t GetModelTextureBudget();
void SetModelTextureMaxSide(int side);
int GetModelTextureMaxSide();

// Where texture `name` of a model leads: in an archive ("a.dat|box.gltf") an entry of that archive
// ("a.dat|tex.png"), else the name itself when absolute, else the name in the model's folder. The result
// is lexically normalised ("models/../tex/a.png" is "tex/a.png"), as the user would name the file.
std::string ResolveModelTexturePath(const std::string& modelDirectory, bool archive, const std::string& name);

// Reads the picture at a path from ResolveModelTexturePath. False with a short reason ("not found",
// "Permission denied", "not a regular file", "too large", ...) when it cannot be read.
bool ReadModelTextureBytes(const std::string& resolved, bool archive, std::vector<std::uint8_t>& bytes,
                           std::string& reason);

// Decodes a picture for a texture: at most `maxSide` per side and `texels` pixels, halving its size as
// often as needed (the texture keeps its proportions). False with a reason ("damaged", "too large") when
// it cannot be decoded within these bounds. `image` is a heap image, rows top-down.
bool DecodeModelTexture(const std::uint8_t* data, std::size_t size, int maxSide, std::uint64_t texels,
                        CDib& image, std::string& reason);

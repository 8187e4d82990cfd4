// The scene in the model importer's binary dump layout ("assbin", uncompressed), written and read by the
// program's own code: the import helper writes it, the program reads it. The importer's own writer
// copies the whole scene first and writes value by value, its reader reads float by float and trusts
// every count; these write and read arrays whole, and the reader checks every count and length against
// the bytes there are before it allocates, so damaged bytes are refused, never read past their end.
// The importer's own reader reads what WriteSceneDump writes, and ReadSceneDump reads what the
// importer's own writer writes.
#pragma once

#include <assimp/scene.h>

#include <cstddef>
#include <memory>
#include <string>

// Frees a scene the program holds: one read from a dump keeps the corner indices of a mesh's faces in
// one block (the importer's own scene frees them face by face), which this gives back before the rest.
struct CSceneDelete {
    void operator()(aiScene* scene) const;
};
using CScenePtr = std::unique_ptr<aiScene, CSceneDelete>;

namespace model_dump {

// Node trees deeper than this are refused by both sides (the layout nests every level).
constexpr unsigned kMaxNodeDepth = 1000;

// Appends the dump of `scene` to `out`. False (with `error`) for a node tree deeper than kMaxNodeDepth or
// a part larger than the layout can hold.
bool WriteSceneDump(const aiScene& scene, std::string& out, std::string& error);

// The scene of a dump; null with `error` set when the bytes are not a whole dump.
CScenePtr ReadSceneDump(const char* bytes, std::size_t size, std::string& error);

}  // namespace model_dump

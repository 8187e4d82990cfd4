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
#include <cstdint>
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

// Where a dump goes as it is written, a piece at a time: Append takes the next bytes, Patch overwrites
// bytes it took before, `offset` bytes from the dump's start. False when the bytes could not be written.
class CDumpSink {
public:
    virtual ~CDumpSink() = default;
    virtual bool Append(const char* bytes, std::size_t size) = 0;
    virtual bool Patch(std::uint64_t offset, const char* bytes, std::size_t size) = 0;
};

// Writes the dump of `scene` (the bytes the other WriteSceneDump appends) to `sink`, holding no more
// than about `bufferBytes` of it at a time; `size` gets its length. False (with `error`) as the other,
// and when the sink failed.
bool WriteSceneDump(const aiScene& scene, CDumpSink& sink, std::uint64_t& size, std::string& error,
                    std::size_t bufferBytes = std::size_t(4) << 20);

// The scene of a dump; null with `error` set when the bytes are not a whole dump.
CScenePtr ReadSceneDump(const char* bytes, std::size_t size, std::string& error);

}  // namespace model_dump

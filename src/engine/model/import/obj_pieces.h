// OBJ files of very many objects, read in pieces. The importer keeps a record of every object of an OBJ
// file (its reader's own, then a mesh and a node of over a kilobyte each) until the whole file is read;
// at 200,000 objects that is some 700 MB of fresh memory, and the clearing of those pages costs more
// than all the reading. Read as a few self-contained pieces, each joined into a few meshes before the
// next is read (mesh_runs.h), the same file reuses one piece's memory for the next.
//
// A piece is made only where it gives the importer's own result for those objects, mesh for mesh:
// the material library and the materials named before it stand at its top, followed by the vertices
// and normals its faces use, numbered from one, and then its objects. Files that anything else could
// change (group lines, curves, texture coordinates on faces, vertex colours, faces before the first
// object or on vertices defined after them, lines the reader takes in ways the pieces could not
// reproduce) are read whole.
//
// What it buys, measured with the importer 5.2.5 (an OBJ file of 100,000 objects of one quad each, as
// the helper reads it, one run each): 4.3 s and 349 MB of peak memory read whole, 2.1 s and 87 MB in
// eight pieces. It gives up where the plan refuses the file (the cases above, fewer than two pieces'
// worth of objects, more than kObjPieceMaxMaterials materials or kObjPieceMaxLibraries libraries,
// pieces whose faces reach far back) and, after reading, where a piece does not read or join or the
// joined pieces could differ from the whole file's scene: the file is then read whole, and the pieces
// read so far are time lost. An importer that frees or reuses its per-object records while it reads
// makes it needless: then the two figures come out alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Objects in a piece at least (the last piece takes the objects left over beyond whole pieces too);
// files of fewer than two pieces' worth are read whole.
constexpr std::size_t kObjPieceObjects = 12500;
// Pieces of one file at most: each reads the material libraries again.
constexpr std::size_t kObjMaxPieces = 16;
// Files of more materials, or more library lines, are read whole: every piece names every material
// named before it again, and the reader looks each name up among all it has.
constexpr std::size_t kObjPieceMaxMaterials = 1000;
constexpr std::size_t kObjPieceMaxLibraries = 16;

class CObjPieces {
public:
    // Plans the pieces of `bytes`, an OBJ file of `objects` objects whose object lines
    // RewriteObjObjectLines has rewritten, at `pieceObjects` objects a piece or more. The bytes must
    // stay where they are, unchanged, while the pieces are built. No pieces (Count() == 0) where the
    // file is not one that pieces give the same scene of, or would not make two pieces.
    static CObjPieces Plan(const unsigned char* bytes, std::size_t size, std::size_t objects,
                           std::size_t pieceObjects = kObjPieceObjects);

    std::size_t Count() const { return m_pieces.size(); }

    // Writes piece `index` (in file order) to `out`, replacing what it held.
    void Build(std::size_t index, std::vector<unsigned char>& out) const;

private:
    struct CPiece {
        std::size_t begin = 0, end = 0;  // its objects' lines
        // The vertices and normals its faces use (numbered from one; no normals: 0 and 0), and those
        // defined before its first line.
        std::uint32_t firstVertex = 0, lastVertex = 0, firstNormal = 0, lastNormal = 0;
        std::uint32_t verticesBefore = 0, normalsBefore = 0;
        // The materials named before it (the first `namesBefore` names) and the one in force at its
        // start (-1: none yet).
        std::uint32_t namesBefore = 0;
        std::int64_t material = -1;
    };

    const unsigned char* m_bytes = nullptr;
    std::size_t m_size = 0;
    std::vector<std::uint32_t> m_libraryLines;
    std::vector<std::uint32_t> m_vertexLines;
    std::vector<std::uint32_t> m_normalLines;
    std::vector<std::string_view> m_materials;  // in the order first named
    bool m_faceNormals = false;
    std::vector<CPiece> m_pieces;
};

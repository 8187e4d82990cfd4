// The plan of OBJ pieces reads any bytes within bounds, and every piece it builds stands on its own:
// its faces name, counting from one, only vertices and normals defined above them in the piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/model/import/obj_object_lines.h"
#include "engine/model/import/obj_pieces.h"

namespace {

void CheckPiece(const std::vector<unsigned char>& piece) {
    std::size_t vertices = 0, normals = 0;
    for (std::size_t at = 0; at < piece.size();) {
        std::size_t end = at;
        while (end < piece.size() && piece[end] != '\n') ++end;
        if (end == piece.size()) std::abort();  // every line of a piece ends
        if (end - at > 1 && piece[at] == 'v' && (piece[at + 1] == ' ' || piece[at + 1] == '\t')) ++vertices;
        if (end - at > 1 && piece[at] == 'v' && piece[at + 1] == 'n') ++normals;
        if (end - at > 1 && piece[at] == 'f') {
            std::size_t field = 0, value = 0, corners = 0;
            for (std::size_t i = at + 1; i <= end; ++i) {
                const unsigned char c = i < end ? piece[i] : ' ';
                if (c >= '0' && c <= '9') {
                    value = value * 10 + (c - '0');
                    if (value > vertices + normals) std::abort();
                    continue;
                }
                if (c == '/' || c == ' ') {
                    if (value) {
                        if (value > (field == 0 ? vertices : normals)) std::abort();
                        corners += field == 0;
                    }
                    field = c == '/' ? field + 1 : 0;
                    value = 0;
                    continue;
                }
                std::abort();  // faces are rewritten as plain numbers
            }
            if (corners < 3) std::abort();
        }
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    const std::size_t objects = RewriteObjObjectLines(bytes, 1);
    const CObjPieces pieces = CObjPieces::Plan(bytes.data(), bytes.size(), objects, 1);
    std::vector<unsigned char> piece;
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieces.Count(); ++i) {
        pieces.Build(i, piece);
        CheckPiece(piece);
        total += piece.size();
    }
    // What the pieces copy is bounded by the file (its vertex lines at most twice and a little more;
    // material names once a piece).
    if (total > 64 * (size + 4096)) std::abort();
    return 0;
}

#include "engine/model/import/obj_pieces.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "foundation/flat_index.h"

namespace {

bool IsLineBreak(unsigned char c) {
    return c == '\r' || c == '\n';
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

const unsigned char* LineEnd(const unsigned char* at, const unsigned char* end) {
    while (at < end && !IsLineBreak(*at)) ++at;
    return at;
}

const unsigned char* SkipSpaces(const unsigned char* at, const unsigned char* end) {
    while (at < end && IsBlank(*at)) ++at;
    return at;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Whether [at, end) is a number in the plain form the reader counts and reads as one:
// -12.5e-3 and its shorter forms.
bool IsPlainNumber(const unsigned char* at, const unsigned char* end) {
    if (at < end && *at == '-') ++at;
    if (at == end || !IsDigit(*at)) return false;
    while (at < end && IsDigit(*at)) ++at;
    if (at < end && *at == '.')
        for (++at; at < end && IsDigit(*at);) ++at;
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '-' || *at == '+')) ++at;
        if (at == end || !IsDigit(*at)) return false;
        while (at < end && IsDigit(*at)) ++at;
    }
    return at == end;
}

// The numbers after a line's keyword (of `keyword` characters, followed by a blank); 0 where anything
// else stands there.
std::size_t CountNumbers(const unsigned char* line, const unsigned char* end, std::size_t keyword) {
    if (static_cast<std::size_t>(end - line) <= keyword || !IsBlank(line[keyword])) return 0;
    std::size_t numbers = 0;
    for (const unsigned char* at = SkipSpaces(line + keyword, end); at < end; at = SkipSpaces(at, end)) {
        const unsigned char* word = at;
        while (at < end && !IsBlank(*at)) ++at;
        if (!IsPlainNumber(word, at)) return 0;
        ++numbers;
    }
    return numbers;
}

bool StartsWithWord(const unsigned char* at, const unsigned char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - at) <= word.size()) return false;
    return std::equal(word.begin(), word.end(), at) && IsBlank(at[word.size()]);
}

// The material a "usemtl" line names: one word, nothing after it (the reader would take what follows,
// trimmed, as part of the name). Empty where the line is anything else.
std::string_view MaterialName(const unsigned char* line, const unsigned char* end) {
    if (!StartsWithWord(line, end, "usemtl")) return {};
    const unsigned char* name = SkipSpaces(line + 6, end);
    const unsigned char* at = name;
    while (at < end && !IsBlank(*at)) ++at;
    if (at != end) return {};
    return {reinterpret_cast<const char*>(name), static_cast<std::size_t>(at - name)};
}

// One index of a face corner as the reader takes it: a number of at most nine digits without leading
// zeros, negative counting back from the last one defined. Resolved to the index from one, which must
// be defined already. False for anything else.
bool ReadIndex(const unsigned char*& at, const unsigned char* end, std::uint32_t defined,
               std::uint32_t& index) {
    const bool negative = at < end && *at == '-';
    const unsigned char* digits = negative ? at + 1 : at;
    if (digits == end || *digits < '1' || *digits > '9') return false;
    std::uint32_t value = 0;
    const auto [stop, error] = std::from_chars(reinterpret_cast<const char*>(digits),
                                               reinterpret_cast<const char*>(end), value);
    if (error != std::errc() || reinterpret_cast<const unsigned char*>(stop) - digits > 9) return false;
    at = reinterpret_cast<const unsigned char*>(stop);
    if (value > defined) return false;
    index = negative ? defined - value + 1 : value;
    return true;
}

enum class EFaceForm { kUnknown, kVertices, kVerticesAndNormals };

// Reads the corners of the face line [line, end) (after its "f "): `corner(vertex, normal)` for each,
// normal 0 in files whose faces name none. Every face of a file must have the same form, three corners
// at least, and nothing else on its line.
template <class Corner>
bool ReadFace(const unsigned char* line, const unsigned char* end, EFaceForm& form, std::uint32_t vertices,
              std::uint32_t normals, Corner&& corner) {
    std::size_t corners = 0;
    for (const unsigned char* at = SkipSpaces(line + 1, end); at < end; at = SkipSpaces(at, end)) {
        std::uint32_t vertex = 0, normal = 0;
        if (!ReadIndex(at, end, vertices, vertex)) return false;
        EFaceForm cornerForm = EFaceForm::kVertices;
        if (at < end && *at == '/') {
            if (end - at < 2 || at[1] != '/') return false;
            at += 2;
            if (!ReadIndex(at, end, normals, normal)) return false;
            cornerForm = EFaceForm::kVerticesAndNormals;
        }
        if (at < end && !IsBlank(*at)) return false;
        if (form == EFaceForm::kUnknown) form = cornerForm;
        if (form != cornerForm) return false;
        corner(vertex, normal);
        ++corners;
    }
    return corners >= 3;
}

void Append(std::vector<unsigned char>& out, const unsigned char* from, const unsigned char* to) {
    out.insert(out.end(), from, to);
    out.push_back('\n');
}

void Append(std::vector<unsigned char>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void AppendNumber(std::vector<unsigned char>& out, std::uint32_t value) {
    char digits[16];
    const auto [stop, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out.insert(out.end(), digits, stop);
}

// Appends the lines of `lines` numbered [first, last] (from one).
void AppendLines(std::vector<unsigned char>& out, const unsigned char* bytes, const unsigned char* end,
                 const std::vector<std::uint32_t>& lines, std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t i = first; i != 0 && i <= last; ++i) {
        const unsigned char* line = bytes + lines[i - 1];
        Append(out, line, LineEnd(line, end));
    }
}

}  // namespace

CObjPieces CObjPieces::Plan(const unsigned char* bytes, std::size_t size, std::size_t objects,
                            std::size_t pieceObjects) {
    CObjPieces plan;
    if (pieceObjects == 0 || objects < 2 * pieceObjects) return plan;
    if (size >= std::numeric_limits<std::uint32_t>::max()) return plan;
    // NUL and form feed end lines for the reader too, but files that hold them are not worth the risk.
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] == '\0' || bytes[i] == '\f') return plan;
    const std::size_t perPiece = std::max(pieceObjects, (objects + kObjMaxPieces - 1) / kObjMaxPieces);
    plan.m_bytes = bytes;
    plan.m_size = size;
    const unsigned char* const end = bytes + size;

    EFaceForm form = EFaceForm::kUnknown;
    CFlatIndex<std::string_view> names;
    std::int64_t material = -1;
    std::size_t objectsInPiece = 0;
    CPiece piece;
    bool inObjects = false, named = false;
    std::vector<CPiece> pieces;
    auto fail = [] { return CObjPieces(); };
    for (const unsigned char* line = bytes; line < end;) {
        const unsigned char* lineEnd = LineEnd(line, end);
        const std::size_t length = static_cast<std::size_t>(lineEnd - line);
        const unsigned char c = length ? line[0] : '\n';
        if (c == '\n' || c == '#') {
            // Nothing the reader keeps.
        } else if (c == 'v' && length > 1 && IsBlank(line[1])) {
            // Three numbers exactly: one more, or six, would make it another kind of vertex. Lines the
            // pieces leave out must read too, as they do in the whole file.
            if (CountNumbers(line, lineEnd, 1) != 3) return fail();
            plan.m_vertexLines.push_back(static_cast<std::uint32_t>(line - bytes));
        } else if (c == 'v' && length > 1 && line[1] == 'n') {
            if (CountNumbers(line, lineEnd, 2) != 3) return fail();
            plan.m_normalLines.push_back(static_cast<std::uint32_t>(line - bytes));
        } else if (c == 'v' && length > 1 && line[1] == 't') {
            // Texture coordinates no face uses: left out of the pieces.
            const std::size_t numbers = CountNumbers(line, lineEnd, 2);
            if (numbers != 2 && numbers != 3) return fail();
        } else if (c == 'f' && length > 1 && IsBlank(line[1])) {
            if (!inObjects) return fail();
            const auto vertices = static_cast<std::uint32_t>(plan.m_vertexLines.size());
            const auto normals = static_cast<std::uint32_t>(plan.m_normalLines.size());
            const bool read = ReadFace(line, lineEnd, form, vertices, normals, [&](std::uint32_t v, std::uint32_t n) {
                piece.firstVertex = piece.firstVertex ? std::min(piece.firstVertex, v) : v;
                piece.lastVertex = std::max(piece.lastVertex, v);
                if (n) {
                    piece.firstNormal = piece.firstNormal ? std::min(piece.firstNormal, n) : n;
                    piece.lastNormal = std::max(piece.lastNormal, n);
                }
            });
            if (!read) return fail();
        } else if (c == 'g' && length > 1 && IsBlank(line[1])) {
            const auto at = static_cast<std::size_t>(line - bytes);
            if (!inObjects || objectsInPiece == perPiece) {
                if (inObjects) {
                    piece.end = at;
                    pieces.push_back(piece);
                }
                piece = CPiece();
                piece.begin = at;
                piece.verticesBefore = static_cast<std::uint32_t>(plan.m_vertexLines.size());
                piece.normalsBefore = static_cast<std::uint32_t>(plan.m_normalLines.size());
                piece.namesBefore = static_cast<std::uint32_t>(names.Size());
                piece.material = material;
                objectsInPiece = 0;
                inObjects = true;
            }
            ++objectsInPiece;
        } else if (c == 's' && length > 1 && IsBlank(line[1])) {
            // Smoothing groups: the reader passes over them.
        } else if (c == 'u') {
            const std::string_view name = MaterialName(line, lineEnd);
            if (name.empty()) return fail();
            const auto [number, isNew] = names.Insert(name);
            if (isNew) plan.m_materials.push_back(name);
            if (plan.m_materials.size() > kObjPieceMaxMaterials) return fail();
            material = static_cast<std::int64_t>(number);
            named = true;
        } else if (c == 'm' && StartsWithWord(line, lineEnd, "mtllib")) {
            // Every piece loads the libraries before it names a material, as the whole file does.
            if (inObjects || named || plan.m_libraryLines.size() == kObjPieceMaxLibraries) return fail();
            plan.m_libraryLines.push_back(static_cast<std::uint32_t>(line - bytes));
        } else {
            return fail();
        }
        line = lineEnd < end ? lineEnd + 1 : end;
    }
    if (!inObjects) return fail();
    piece.end = size;
    if (objectsInPiece < perPiece && !pieces.empty()) {
        // A remainder goes into the piece before it: a piece of a few objects leaves too few meshes
        // to join, and the whole file would be read again.
        CPiece& last = pieces.back();
        last.end = size;
        if (piece.lastVertex) {
            last.firstVertex = last.firstVertex ? std::min(last.firstVertex, piece.firstVertex) : piece.firstVertex;
            last.lastVertex = std::max(last.lastVertex, piece.lastVertex);
        }
        if (piece.lastNormal) {
            last.firstNormal = last.firstNormal ? std::min(last.firstNormal, piece.firstNormal) : piece.firstNormal;
            last.lastNormal = std::max(last.lastNormal, piece.lastNormal);
        }
    } else {
        pieces.push_back(piece);
    }
    if (pieces.size() < 2) return fail();

    // Pieces whose faces reach far back copy most of the file's vertices each: then the whole file is
    // read faster.
    std::uint64_t copied = 0;
    for (const CPiece& p : pieces) {
        if (p.lastVertex) copied += p.lastVertex - p.firstVertex + 1;
        if (p.lastNormal) copied += p.lastNormal - p.firstNormal + 1;
    }
    const std::uint64_t defined = plan.m_vertexLines.size() + plan.m_normalLines.size();
    if (copied > 2 * defined + 65536) return fail();

    plan.m_faceNormals = form == EFaceForm::kVerticesAndNormals;
    plan.m_pieces = std::move(pieces);
    return plan;
}

void CObjPieces::Build(std::size_t index, std::vector<unsigned char>& out) const {
    out.clear();
    if (index >= m_pieces.size()) return;
    const CPiece& piece = m_pieces[index];
    const unsigned char* const end = m_bytes + m_size;
    out.reserve((piece.end - piece.begin) * 5 / 4 + 4096);

    for (const std::uint32_t at : m_libraryLines) Append(out, m_bytes + at, LineEnd(m_bytes + at, end));
    // The materials named so far, in the order the whole file first named them, then the one in force.
    if (piece.material >= 0) {
        const auto use = [&](std::string_view name) {
            Append(out, "usemtl ");
            Append(out, name);
            Append(out, "\n");
        };
        for (std::uint32_t i = 0; i < piece.namesBefore; ++i) use(m_materials[i]);
        use(m_materials[static_cast<std::size_t>(piece.material)]);
    }
    AppendLines(out, m_bytes, end, m_vertexLines, piece.firstVertex, piece.lastVertex);
    AppendLines(out, m_bytes, end, m_normalLines, piece.firstNormal, piece.lastNormal);

    std::uint32_t vertices = piece.verticesBefore, normals = piece.normalsBefore;
    EFaceForm form = m_faceNormals ? EFaceForm::kVerticesAndNormals : EFaceForm::kVertices;
    for (const unsigned char* line = m_bytes + piece.begin; line < m_bytes + piece.end;) {
        const unsigned char* lineEnd = LineEnd(line, end);
        if (line < lineEnd) {
            if (line[0] == 'v') {
                if (IsBlank(line[1])) ++vertices;
                if (line[1] == 'n') ++normals;
            } else if (line[0] == 'f') {
                Append(out, "f");
                ReadFace(line, lineEnd, form, vertices, normals, [&](std::uint32_t v, std::uint32_t n) {
                    Append(out, " ");
                    AppendNumber(out, v - piece.firstVertex + 1);
                    if (n) {
                        Append(out, "//");
                        AppendNumber(out, n - piece.firstNormal + 1);
                    }
                });
                Append(out, "\n");
            } else if (line[0] != '#') {
                Append(out, line, lineEnd);
            }
        }
        line = lineEnd < end ? lineEnd + 1 : end;
    }
}

#include "engine/mesh/ase_mesh.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/data_archive.h"
#include "platform/file_read.h"

namespace {

// Lines of the text, each cut to 1023 characters as the exporter's readers expect.
class CLineReader {
public:
    CLineReader(const char* text, std::size_t size) : m_text(text), m_size(size) {}
    // Reads lines until one begins with `prefix`; false at the end of the text.
    bool SkipTo(const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        while (Next())
            if (m_line.compare(0, n, prefix) == 0) return true;
        return false;
    }
    const char* Line() const { return m_line.c_str(); }

private:
    bool Next() {
        if (m_pos >= m_size) return false;
        const char* start = m_text + m_pos;
        const void* nl = std::memchr(start, '\n', m_size - m_pos);
        const std::size_t len = nl ? static_cast<const char*>(nl) - start : m_size - m_pos;
        m_line.assign(start, std::min<std::size_t>(len, 1023));
        if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        // An embedded zero would end the C string early; keep what precedes it.
        m_line.resize(std::strlen(m_line.c_str()));
        m_pos += len + 1;
        return true;
    }
    const char* m_text;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_line;
};

struct Arrays {
    Vec3* vertices = nullptr;
    Vec3* normals = nullptr;
    float* tverts = nullptr;
    int* tfaces = nullptr;
    int* faces = nullptr;
    int* mtl = nullptr;
    void Free() {
        std::free(vertices);
        std::free(normals);
        std::free(tverts);
        std::free(tfaces);
        std::free(faces);
        std::free(mtl);
        *this = Arrays();
    }
};

// The lines that carry an index and three numbers ("*MESH_VERTEX    12\t-0.5000\t1.25\t0.0000"), in the
// plain form exporters write, read without sscanf, which spent most of a catalogue load interpreting
// its format. A line in any other form (signs or exponents aside: no hex, no infinities, no number
// glued to the next) goes to sscanf, so what a file reads as stays exactly what it read as.
bool IsScanSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits from `p` on: the end of them.
const char* SkipDigits(const char* p) {
    while (IsDigit(*p)) ++p;
    return p;
}

// The plain number at `p` (after its spaces) ending at the end of the plain form that `end` finds from
// the first digit, then a space or the end of the line; `p` moves past it.
template <typename T, typename FindEnd>
bool ScanPlain(const char*& p, T& out, FindEnd end) {
    while (IsScanSpace(*p)) ++p;
    const char* start = p + (*p == '+');  // from_chars takes no plus sign
    const char* digits = p + (*p == '-' || *p == '+');
    const char* q = end(digits);
    if (!q || (*q && !IsScanSpace(*q))) return false;
    const std::from_chars_result r = std::from_chars(start, q, out);
    if (r.ec != std::errc() || r.ptr != q) return false;
    p = q;
    return true;
}

// A decimal integer of at most nine digits.
bool ScanPlainInt(const char*& p, int& out) {
    return ScanPlain(p, out, [](const char* digits) -> const char* {
        const char* q = SkipDigits(digits);
        return q == digits || q - digits > 9 ? nullptr : q;
    });
}

// A decimal number "-12.5e-3" (sign, digits, optional fraction and exponent) whose value is a finite
// float that is not rounded to zero or infinity.
bool ScanPlainFloat(const char*& p, float& out) {
    return ScanPlain(p, out, [](const char* digits) -> const char* {
        const char* q = SkipDigits(digits);
        if (q == digits) return nullptr;
        if (*q == '.') q = SkipDigits(q + 1);
        if (*q == 'e' || *q == 'E') {
            const char* exponent = q + 1 + (q[1] == '-' || q[1] == '+');
            q = SkipDigits(exponent);
            if (q == exponent) return nullptr;
        }
        return q;
    });
}

// The line after its prefix as " %d %f %f %f" reads it, when it is in the plain form.
bool ScanIndexAndThree(const char* p, int& index, float& a, float& b, float& c) {
    int i;
    float x, y, z;
    if (!ScanPlainInt(p, i) || !ScanPlainFloat(p, x) || !ScanPlainFloat(p, y) || !ScanPlainFloat(p, z)) return false;
    index = i;
    a = x;
    b = y;
    c = z;
    return true;
}

// The index and three numbers of a line that begins with `prefix` (which is what sscanf's `pattern`
// begins with); the count sscanf would give.
int ReadIndexAndThree(const char* line, const char* prefix, const char* pattern, int& index, float& a, float& b,
                      float& c) {
    if (ScanIndexAndThree(line + std::strlen(prefix), index, a, b, c)) return 4;
    return std::sscanf(line, pattern, &index, &a, &b, &c);
}

bool ReadCount(CLineReader& in, const char* prefix, const char* pattern, unsigned& out) {
    int value = -1;
    if (!in.SkipTo(prefix) || std::sscanf(in.Line(), pattern, &value) != 1) return false;
    if (value < 0 || static_cast<unsigned>(value) > kAseMaxCount) return false;
    out = static_cast<unsigned>(value);
    return true;
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int Parse(const char* text, std::size_t size, Arrays& a, unsigned& nv, unsigned& nf, int normalMode, int flip) {
    CLineReader in(text, size);
    if (!ReadCount(in, "\t\t*MESH_NUMVERTEX", "\t\t*MESH_NUMVERTEX %d", nv)) return kAseMalformed;
    if (!ReadCount(in, "\t\t*MESH_NUMFACES", "\t\t*MESH_NUMFACES %d", nf)) return kAseMalformed;
    if (nv == 0 || nf == 0) return kAseMalformed;
    const std::size_t perFace = normalMode == 1 ? 3 : 1;
    a.vertices = static_cast<Vec3*>(std::calloc(nv, sizeof(Vec3)));
    a.normals = static_cast<Vec3*>(std::calloc(static_cast<std::size_t>(nf) * perFace, sizeof(Vec3)));
    a.faces = static_cast<int*>(std::calloc(static_cast<std::size_t>(nf) * 3, sizeof(int)));
    a.mtl = static_cast<int*>(std::calloc(nf, sizeof(int)));
    if (!a.vertices || !a.normals || !a.faces || !a.mtl) return kAseNoMemory;
    for (unsigned i = 0; i < nv; ++i) {
        int index;
        Vec3& v = a.vertices[i];
        if (!in.SkipTo("\t\t\t*MESH_VERTEX") ||
            ReadIndexAndThree(in.Line(), "\t\t\t*MESH_VERTEX", "\t\t\t*MESH_VERTEX %d %f %f %f", index, v.x, v.y,
                              v.z) != 4)
            return kAseMalformed;
    }
    for (unsigned i = 0; i < nf; ++i) {
        a.mtl[i] = 1;
        int index, A, B, C;
        if (!in.SkipTo("\t\t\t*MESH_FACE") ||
            std::sscanf(in.Line(), "\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d", &index, &A, &B, &C) != 4)
            return kAseMalformed;
        for (int k : {A, B, C})
            if (k < 0 || static_cast<unsigned>(k) >= nv) return kAseMalformed;
        int* f = &a.faces[i * 3];
        f[0] = flip ? C : A;
        f[1] = B;
        f[2] = flip ? A : C;
        if (const char* m = std::strstr(in.Line(), "*MESH_MTLID")) {
            if (const char* sp = std::strchr(m, ' ')) {
                int id = 1;
                if (std::sscanf(sp, " %d", &id) == 1 && id >= 0 && id < 1000) a.mtl[i] = id;
            }
        }
    }
    unsigned nt = 0;
    if (!ReadCount(in, "\t\t*MESH_NUMTVERTEX", "\t\t*MESH_NUMTVERTEX %d", nt) || nt == 0) return kAseMalformed;
    a.tverts = static_cast<float*>(std::calloc(static_cast<std::size_t>(nt) * 2, sizeof(float)));
    if (!a.tverts) return kAseNoMemory;
    for (unsigned i = 0; i < nt; ++i) {
        int index;
        float u, v, w;
        if (!in.SkipTo("\t\t\t*MESH_TVERT") ||
            ReadIndexAndThree(in.Line(), "\t\t\t*MESH_TVERT", "\t\t\t*MESH_TVERT %d %f %f %f", index, u, v, w) < 3)
            return kAseMalformed;
        a.tverts[i * 2] = Clamp01(u);
        a.tverts[i * 2 + 1] = Clamp01(flip ? 1.0f - v : v);
    }
    unsigned ntf = 0;
    if (!ReadCount(in, "\t\t*MESH_NUMTVFACES", "\t\t*MESH_NUMTVFACES %d", ntf)) return kAseMalformed;
    a.tfaces = static_cast<int*>(std::calloc(static_cast<std::size_t>(nf) * 3, sizeof(int)));
    if (!a.tfaces) return kAseNoMemory;
    for (unsigned i = 0; i < nf; ++i) {
        int index, A, B, C;
        if (!in.SkipTo("\t\t\t*MESH_TFACE") ||
            std::sscanf(in.Line(), "\t\t\t*MESH_TFACE %d\t%d\t%d\t%d", &index, &A, &B, &C) != 4)
            return kAseMalformed;
        for (int k : {A, B, C})
            if (k < 0 || static_cast<unsigned>(k) >= nt) return kAseMalformed;
        int* f = &a.tfaces[i * 3];
        f[0] = flip ? C : A;
        f[1] = B;
        f[2] = flip ? A : C;
    }
    for (unsigned i = 0; i < nf; ++i) {
        int index;
        Vec3 n;
        if (!in.SkipTo("\t\t\t*MESH_FACENORMAL") ||
            ReadIndexAndThree(in.Line(), "\t\t\t*MESH_FACENORMAL", "\t\t\t*MESH_FACENORMAL %d %f %f %f", index, n.x,
                              n.y, n.z) != 4)
            return kAseMalformed;
        if (normalMode == 0) {
            a.normals[i] = n;
            continue;
        }
        Vec3 sum;
        for (int k = 0; k < 3; ++k) {
            Vec3 c;
            if (!in.SkipTo("\t\t\t\t*MESH_VERTEXNORMAL") ||
                ReadIndexAndThree(in.Line(), "\t\t\t\t*MESH_VERTEXNORMAL", "\t\t\t\t*MESH_VERTEXNORMAL %d %f %f %f",
                                  index, c.x, c.y, c.z) != 4)
                return kAseMalformed;
            if (normalMode == 1) {
                a.normals[i * 3 + (flip ? 2 - k : k)] = c;
            } else {
                sum.x += c.x;
                sum.y += c.y;
                sum.z += c.z;
            }
        }
        if (normalMode != 1) a.normals[i] = {sum.x / 3, sum.y / 3, sum.z / 3};
    }
    return kAseOk;
}

}  // namespace

int LoadAseText(const char* text, std::size_t size, Vec3** vertices, Vec3** normals, float** textureVertices,
                int** textureFaces, unsigned* numVertex, int** faces, unsigned* numFaces, int** materialIds,
                int normalMode, int flip) {
    if (!vertices || !normals || !textureVertices || !textureFaces || !numVertex || !faces || !numFaces ||
        !materialIds)
        return kAseNullOutput;
    Arrays a;
    unsigned nv = 0, nf = 0;
    const int result = text ? Parse(text, size, a, nv, nf, normalMode, flip) : kAseCannotOpen;
    if (result != kAseOk) {
        a.Free();
        nv = nf = 0;
    }
    *vertices = a.vertices;
    *normals = a.normals;
    *textureVertices = a.tverts;
    *textureFaces = a.tfaces;
    *faces = a.faces;
    *materialIds = a.mtl;
    *numVertex = nv;
    *numFaces = nf;
    return result;
}

int LoadAseFile(const char* path, Vec3** vertices, Vec3** normals, float** textureVertices, int** textureFaces,
                unsigned* numVertex, int** faces, unsigned* numFaces, int** materialIds, int normalMode, int flip) {
    if (!path) return kAseCannotOpen;
    std::vector<unsigned char> bytes;
    const std::string name(path);
    const std::size_t bar = name.find('|');
    if (bar != std::string::npos && bar > 0) {
        if (!LoadArchiveEntryBytes(name, bytes, false, kMaxDocumentFileBytes)) bytes.clear();
        if (bytes.empty())
            return LoadAseText(nullptr, 0, vertices, normals, textureVertices, textureFaces, numVertex, faces,
                               numFaces, materialIds, normalMode, flip);
    } else {
        if (ReadRegularFile(name, kMaxDocumentFileBytes, bytes) != FileReadResult::kOk)
            return LoadAseText(nullptr, 0, vertices, normals, textureVertices, textureFaces, numVertex, faces,
                               numFaces, materialIds, normalMode, flip);
    }
    return LoadAseText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), vertices, normals, textureVertices,
                       textureFaces, numVertex, faces, numFaces, materialIds, normalMode, flip);
}

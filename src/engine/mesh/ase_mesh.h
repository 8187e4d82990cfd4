// Reader of the mesh block of ASCII scene export (ASE) files: the first mesh of the text becomes flat
// arrays of vertices, faces, texture vertices, texture faces, material ids and normals. Records are
// found by their tab-indented line prefixes, so indentation is part of the format.
#pragma once

#include <cstddef>

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline constexpr int kAseOk = 0x20000;
inline constexpr int kAseCannotOpen = 0x20001;
// A record is missing, a count is out of range or an index points past its array.
inline constexpr int kAseMalformed = 0x20002;
inline constexpr int kAseNoMemory = 0x20004;
inline constexpr int kAseNullOutput = 0x20020;

// Largest vertex, face or texture vertex count accepted (guards the allocations against hostile counts).
inline constexpr unsigned kAseMaxCount = 4000000;

// Reads a mesh from a file, or from an archive entry when `path` is "archive|entry". The arrays are
// malloc blocks owned by the caller (freed with free, also after a failure they are null). normalMode:
// 0 face normals, 1 three corner normals per face, 2 the mean of the corner normals per face. flip
// reverses the winding and mirrors v. A mesh whose records are missing, whose counts are out of range
// or whose indices point past their arrays is refused with kAseMalformed.
int LoadAseFile(const char* path, Vec3** vertices, Vec3** normals, float** textureVertices, int** textureFaces,
                unsigned* numVertex, int** faces, unsigned* numFaces, int** materialIds, int normalMode, int flip);

// The same from ASE text in memory.
int LoadAseText(const char* text, std::size_t size, Vec3** vertices, Vec3** normals, float** textureVertices,
                int** textureFaces, unsigned* numVertex, int** faces, unsigned* numFaces, int** materialIds,
                int normalMode, int flip);

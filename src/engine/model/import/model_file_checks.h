// Checks of a model file's own counts and references that the importer does not make: where it would
// fill in what is missing or drop what does not resolve and still answer with a scene, the file is
// refused with the fault instead.
#pragma once

#include <cstddef>
#include <string>

// A PLY file whose data ends before every element its header declares is complete (the importer makes
// the missing ones up): the fault, or empty. Only a header this check reads through is judged; any other
// file is left to the importer.
std::string CheckPlyElements(const unsigned char* data, std::size_t size);

// An OBJ file whose face, line or point lines name a texture coordinate or a normal the file does not
// have (the importer drops the mesh's coordinates or normals then): the fault, or empty.
std::string CheckObjReferences(const unsigned char* data, std::size_t size);

// Whether the bytes start as a PLY file does ("ply" on a line of its own).
bool LooksLikePly(const unsigned char* data, std::size_t size);

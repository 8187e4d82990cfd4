// OBJ files of many objects, read in linear time. The importer's OBJ reader looks the name of every
// "o" line up among all objects read before it, so a file of N objects costs of the order of N² name
// comparisons (100,000 objects: minutes). Where no name of a file repeats, every one of those lookups
// fails and the line makes a new object; a "g" line of that name makes the same object, with its own
// mesh and the material in force, without the lookup. Such files get their "o" lines rewritten so
// before the importer reads them; the scene they give is the same, mesh for mesh and face for face.
//
// What it buys, measured with the importer 5.2.5 (files of N objects of one quad each, read and
// post-processed as every model is, one run each): N = 10,000: 0.91 s read as they are, 0.34 s
// rewritten; 50,000: 7.2 s and 1.4 s; 100,000: 52 s and 3.9 s. It gives up, and the file is read as it
// is, below kObjRewriteMinObjects objects, where an object name repeats, or where the file has "g"
// lines, curve sections or lines continued with a backslash. An importer whose object lookup no longer
// grows with the objects read makes it needless: then the first two figures come out alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The OBJ reader's own classes of characters.
inline bool IsObjLineEnd(unsigned char c) {
    return c == '\r' || c == '\n' || c == '\0' || c == '\f';
}
inline bool IsObjSpace(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Files with fewer objects than this are read as they are: the lookups cost nothing worth a change.
constexpr std::size_t kObjRewriteMinObjects = 1000;

// Rewrites, in place, the "o" lines of the OBJ file `bytes` to "g" lines when that gives the same
// scene: every object name is new, and nothing else in the file depends on which groups are open (no
// "g" lines, no curve sections, no lines continued with a backslash). `minObjects` objects at least.
// Returns how many lines were rewritten (0: the file is left as it was).
std::size_t RewriteObjObjectLines(std::vector<unsigned char>& bytes,
                                  std::size_t minObjects = kObjRewriteMinObjects);

// Whether the importer takes `path` (a file or "archive|entry") for an OBJ file by its name.
bool IsObjFileName(const std::string& path);

// What an OBJ file names and holds that the importer's OBJ reader passes over without a word: the
// material libraries of its "mtllib" lines (a missing one leaves the model in the reader's default
// material), and lines that are no OBJ statement, or vertex lines whose numbers are not numbers (the
// reader skips the one and reads the other as zeros). Statements the program simply does not draw
// (groups, smoothing groups, free-form geometry, ...) are good lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CObjStatements {
    // The names of the "mtllib" lines, in file order, each once.
    std::vector<std::string> materialLibraries;
    // How many lines cannot be used, and the number (from 1) of the first.
    std::size_t unusableLines = 0;
    std::size_t firstUnusableLine = 0;
};

// Looks through the OBJ file `data`, `size` bytes, in one pass.
CObjStatements ScanObjStatements(const unsigned char* data, std::size_t size);

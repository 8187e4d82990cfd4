#pragma once
// SVG transform lists ("translate(10) rotate(45 5 5) ...") and the argument lists of one function.

#include <cstddef>

class CSvgDocument;

// Numbers of one transform function: between the first "(" and the next ")" when parenthesised,
// else over the whole text. Returns the characters read up to the ")" (or the text's length).
size_t ReadTransformArguments(const char* text, double* output, unsigned capacity, unsigned& count,
                              bool parenthesised);

// Multiplies the list into the document's current transform (points pass the last function first)
// and marks the current record's transform as set.
void ReadTransformList(CSvgDocument& document, const char* text);

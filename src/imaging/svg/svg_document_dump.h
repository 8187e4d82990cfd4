#pragma once
// A plain-text listing of a parsed SVG document: viewport, every record with the attributes that
// differ from a fresh record, gradient ramps and the outline vertices after each record's transform.
// Used by lumivex-svg's dump command and by the reader's golden tests.

#include <string>

class CSvgDocument;

std::string DumpSvgDocument(const CSvgDocument& document);

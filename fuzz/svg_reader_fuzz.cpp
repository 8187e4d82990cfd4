// Reads arbitrary bytes as an SVG picture and lists the document: the reader may refuse the text
// with its error, but nothing may crash, hang, leak or read out of bounds, and a refused picture
// leaves a document that can be cleared and read again.
#include <cstddef>
#include <cstdint>

#include "imaging/svg/svg_document.h"
#include "imaging/svg/svg_document_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    CSvgDocument doc;
    try {
        doc.Load(reinterpret_cast<const char*>(data), size);
        (void)DumpSvgDocument(doc);
    } catch (const agg::exception&) {
    }
    doc.Clear();
    try {
        doc.Load("<svg width='4' height='4'><rect width='1' height='1'/></svg>", 60);
    } catch (const agg::exception&) {
        __builtin_trap();  // a cleared document must read a plain picture
    }
    return 0;
}

// Feeds arbitrary bytes to the text model as the RTF of a text object (project files and the editor
// hand it over): read, write, read again must give the same text, and the edits the editor and the
// batch run make must hold on whatever was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/rich_text_model.h"
#include "engine/text/textured_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    CTexturedText text;
    CRichTextDocument& doc = text.Document();
    doc.SetRtf(rtf);
    const std::string first = doc.GetRtf();
    CRichTextDocument again;
    again.SetRtf(first);
    if (again.GetRtf() != first) __builtin_trap();

    const int length = doc.GetLength();
    const int a = size > 0 ? data[0] % (length + 1) : 0;
    const int b = size > 1 ? data[1] % (length + 1) : length;
    CRichTextFormat format;
    (void)doc.GetRangeFormat(a, b, format);
    format.bold = !format.bold;
    format.size += 3;
    doc.ApplyFormat(a, b, format, kRtfBold | kRtfSize);
    (void)text.ApplyTexture(a, b, "texture.png");
    (void)text.ApplyTexture(0, length / 2, "0:ff0000;100:0000ff");
    (void)text.RemoveTexture(1);
    doc.FindReplace("e", "\xE2\x82\xAC\r\n", 0, -1, kFindDown | kFindMatchCase);
    doc.Replace(b, a, "x\ny");
    doc.SetAlignment(a, b, 2);
    const std::string edited = doc.GetRtf();
    again.SetRtf(edited);
    if (again.GetRtf() != edited) __builtin_trap();
    return 0;
}

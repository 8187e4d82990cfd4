/*
 * Both edits load the RTF into a local rich text document, change it there and return the document
 * written out again as RTF, so the string passed in stays as it was.
 */
#include "app/batch/batch_text.h"

#include "engine/text/rich_text_model.h"

std::string ReplaceRtfText(const std::string& rtf, const std::string& text) {
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    doc.Replace(0, doc.GetLength(), text);
    return doc.GetRtf();
}

std::string FindReplaceRtfText(const std::string& rtf, const std::string& find,
                               const std::string& replacement, int* count) {
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    const bool found = doc.FindReplace(find, replacement, 0, -1, kFindDown | kFindMatchCase);
    if (count) *count = found ? 1 : 0;
    return doc.GetRtf();
}

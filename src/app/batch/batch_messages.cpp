/*
 * Builds the lines that batch stages write to the log. Each text is looked up by key first and has
 * its values filled in afterwards, so a translation must keep the "%s" marks in the same order.
 * BatchMessage is also passed to WriteErrorReason as the lookup for its texts.
 */
#include "app/batch/batch_messages.h"

#include <cstdio>

#include "app/batch/batch_options.h"
#include "document/static_gl_view.h"
#include "foundation/ini_file.h"
#include "foundation/language.h"
#include "output/write_error_reason.h"
#include "platform/atomic_file.h"

std::string BatchMessage(const char* key, const char* text) {
    return g_Language.Translate("Messages", key, text);
}

std::string BatchMessageWith(const char* key, const char* text, std::initializer_list<std::string> values) {
    return FillValues(BatchMessage(key, text), values);
}

// Six digits and the final zero need 7 of the 8 bytes. The mask drops alpha, which could otherwise
// add digits: 0xFF1A2B3C gives "1A2B3C".
std::string ColourHex(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

// Reads the last save error, so call it before another save can replace that.
std::string ImageNotSavedLine(const std::string& path) {
    const std::string why = WriteErrorReason(LastSaveError(), BatchMessage);
    return why.empty() ? BatchMessageWith("batchimagenotsavedbare", "Could not save image: %s", {path})
                       : BatchMessageWith("batchimagenotsaved", "Could not save image: %s: %s", {path, why});
}

// The codes with a meaning of their own are tested first; the rest go to WriteErrorReason, with a
// fixed text when it has no answer.
std::string CollectionProblem(int error) {
    if (error == kIniUpdateNotMergeable)
        return BatchMessage(
            "batchcollectionunclosed",
            "it ends inside a value block (\">>>endline\") that is never closed: it is left as it is");
    if (error == kIniUpdateNotIniText)
        return BatchMessage("batchtargetnotini", "it is no settings (INI) text file");
    if (error == kTemplateTargetIsProject) return BatchMessage("batchtargetproject", "it is a project");
    if (error == kTemplateSectionsTaken)
        return BatchMessage("batchtemplatesectionstaken",
                            "another template of the collection has sections of the same names (a template's "
                            "name and an object's number join alike): nothing is written");
    const std::string why = WriteErrorReason(error, BatchMessage);
    return why.empty() ? BatchMessage("batchunknownreason", "the reason is unknown") : why;
}

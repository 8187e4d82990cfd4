/*
 * Turns the error number of a failed write into text by a single switch: known numbers go through
 * the caller's translator, the others through strerror_r.
 */
#include "output/write_error_reason.h"

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"

std::string WriteErrorReason(int error, MessageTranslator translate) {
    switch (error) {
        case 0:
            return {};
        case EACCES:
        case EPERM:
            return translate("errpermission", "Permission denied.");
        case ENOSPC:
            return translate("errdiskfull", "No space left on the disk.");
        case EDQUOT:
            return translate("errquota", "The disk quota is exceeded.");
        case EROFS:
            return translate("errreadonly", "The disk is read-only.");
        case ENOENT:
        case ENOTDIR:
            return translate("errnofolder", "The folder does not exist.");
        case EFBIG:
            return translate("errfiletoolarge", "The file is too large.");
        case EISDIR:
            return translate("errisfolder", "It is a folder.");
        // Sits among the errno cases, so its value must differ from each of them, or the switch
        // does not compile.
        case kNotRegularFileError:
            return translate("errnotregular",
                             "It is no regular file (a FIFO, a device or a socket is there).");
        default: {
            char buffer[256];
            // GNU strerror_r returns the text, which need not be in the buffer.
            const char* text = strerror_r(error, buffer, sizeof buffer);
            // The number is appended so that an untranslated reason can still be identified: on
            // Linux, error 5 gives "Input/output error (5)".
            return std::string(text ? text : "") + " (" + std::to_string(error) + ")";
        }
    }
}

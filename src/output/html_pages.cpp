/*
 * Builds the HTML page of a PNG animation by replacing macros in a template read from the data
 * archive. The numbers are filled in first and the encoded image names after them, and the
 * finished text is written in one step at the end. A missing template therefore returns before
 * pagePath is touched.
 */
#include "output/html_pages.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/data_archive.h"
#include "foundation/data_folder.h"
#include "foundation/string_conversions.h"
#include "platform/atomic_file.h"

namespace {

std::string Number(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return buffer;
}

}  // namespace

std::string EncodePageFileName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        // The ranges are spelled out so that the locale has no say. A space becomes %20 and a
        // slash %2F, so the name passed in must not include a folder.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool FillAnimationPageTemplate(const std::string& templateName, const std::string& pagePath, bool multi,
                               const std::string& baseName, int width, int height, int frames, int delay) {
    std::string text;
    {
        CDataArchive archive(g_DataFolder + "models.dat", 0);
        std::unique_ptr<unsigned char[]> entry(archive.ReadEntry(templateName, false));
        if (!entry) return false;
        text.assign(reinterpret_cast<const char*>(entry.get()));  // up to the first zero byte
    }

    // Products in 64 bits: a long strip or a long loop must not wrap around.
    const long long n = frames, w = width, h = height, d = delay;
    // The closing brace is part of each macro, so "{ANIM_FRAMES}" does not match inside
    // "{ANIM_FRAMES-1}".
    ReplaceAll(text, "{ANIM_FRAMES}", Number(n));
    ReplaceAll(text, "{ANIM_FRAMES-1}", Number(n - 1));
    ReplaceAll(text, "{ANIM_WID}", Number(w));
    ReplaceAll(text, "{ANIM_HEI}", Number(h));
    ReplaceAll(text, "{ANIM_DELAY}", Number(d));
    // For 36 frames of 100 pixels and a delay of 50, the strip is 3600 wide, its last frame starts
    // at 3500 and the loop lasts 1800.
    ReplaceAll(text, "{ANIM_WID_ALL}", Number(w * n));
    ReplaceAll(text, "{ANIM_WID_ALL-1}", Number((n - 1) * w));
    ReplaceAll(text, "{ANIM_LENGTH}", Number(n * d));

    // File names come last, so a name can never bring a macro of its own into the page.
    if (multi) {
        std::string list;
        for (int i = 1; i <= frames; ++i) {
            // Sixteen bytes hold the longest case: underscore, ten digits, ".png" and the
            // terminating zero.
            char number[16];
            std::snprintf(number, sizeof number, "_%03d.png", i);
            if (i > 1) list += "\n";
            list += "<img src = \"" + EncodePageFileName(baseName + number) + "\" />";
        }
        ReplaceAll(text, "{ANIM_MULTI_PNG}", list);
    } else {
        ReplaceAll(text, "{ANIM_ONE_PNG}", EncodePageFileName(baseName + ".png"));
    }

    return WriteFileAtomically(pagePath, text);
}

// Feeds arbitrary bytes to the RTF reader the way the text object and the preview's text setter use
// it: a full token pass with rewinds, the simplified markup and the plain text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/text/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    {
        CRtfReader r(rtf.c_str());
        int flag = 0, value = 0;
        int lines = 0;
        r.SaveState();
        // Measure a line, rewind, read it again: as the text renderer does.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::string t; !(t = r.NextToken(&flag, &value)).empty();) {
                if (t == "\\par" && pass == 0 && lines++ < 4) {
                    r.RestoreState(true);
                    r.SaveState();
                    r.NextToken(nullptr, nullptr);
                }
                (void)r.GetFontCharset(r.GetFont());
                (void)r.GetFontName(r.GetFont());
                (void)r.GetColor(r.GetColorIndex());
            }
            r.RestoreState(true);
        }
    }
    {
        CRtfReader r(rtf.c_str());
        (void)r.GetSimplifiedText();
    }
    (void)RtfToPlainText(rtf);
    return 0;
}

// Feeds arbitrary bytes to the batch run's text edits, whose RTF comes from project files: the input is
// split into the RTF, a find text and a replacement; the results are read back by the RTF reader. The
// same bytes, split at line breaks, are also parsed as a batch argument list (with the values the
// parser must refuse) and checked as a whole command line (the start-up switches before "-b").
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/batch/batch_options.h"
#include "app/batch/command_line_usage.h"
#include "app/batch/batch_text.h"
#include "engine/text/rich_text_model.h"
#include "engine/text/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\x01');
    const size_t b = a == std::string::npos ? std::string::npos : input.find('\x01', a + 1);
    const std::string rtf = input.substr(0, a);
    const std::string find = a == std::string::npos ? "e" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string replacement = b == std::string::npos ? "\xC3\xA9{x}\r\n" : input.substr(b + 1);

    int count = 0;
    const std::string replaced = FindReplaceRtfText(rtf, find, replacement, &count);
    (void)RtfToPlainText(replaced);
    const std::string whole = ReplaceRtfText(rtf, replacement);
    (void)RtfToPlainText(whole);
    // Replacing a text by itself changes nothing but the form the model writes.
    CRichTextDocument doc;
    doc.SetRtf(rtf);
    if (FindReplaceRtfText(rtf, find, find) != doc.GetRtf()) __builtin_trap();

    std::vector<std::string> args;
    size_t start = 0;
    for (size_t pos = input.find('\n'); pos != std::string::npos && args.size() < 64; pos = input.find('\n', start)) {
        args.push_back(input.substr(start, pos - start));
        start = pos + 1;
    }
    args.push_back(input.substr(start));
    const BatchOptions options = ParseBatchOptions(BatchArgsFromCommandLine(args));
    (void)options.SideImage(options.wildcardSlot, options.wildcardObject);
    // Whatever is refused names itself (an empty argument as two double quotes); a refused number is
    // never taken, nor a colour that is no RRGGBB or a switch word that is neither on nor off.
    for (const std::string& element : options.unknownOptions)
        if (element != "\"\"" && (element.empty() || element[0] != '-')) __builtin_trap();
    if (options.width < 0 || options.height < 0 || options.quality < 0 || options.quality > 100 || options.zoom > 10000)
        __builtin_trap();
    for (int i = 0; i < options.objectCount; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (options.colorModes[at] == 1 && (options.colors[at] >> 24) != 0xFFu) __builtin_trap();
        if (options.colorModes[at] != 1 && options.colors[at] != 0) __builtin_trap();
    }
    if (options.backgroundGiven && options.background != 0 && (options.background >> 24) != 0xFFu)
        __builtin_trap();
    for (int value : {options.shadow, options.reflection, options.keepProportion, options.centerScene})
        if (value < -1 || value > 1) __builtin_trap();
    // A format is one the program writes, or none.
    if (options.formatId < 0 && !options.formatExtension.empty() && options.refusals.empty() &&
        options.resultPath.empty())
        __builtin_trap();

    std::vector<std::string> line = {"lumivex"};
    line.insert(line.end(), args.begin(), args.end());
    (void)CheckCommandLine(line);
    const size_t batch = BatchSwitchPosition(line);
    if (batch != 0 && (batch >= line.size() || line[batch] != "-b")) __builtin_trap();
    return 0;
}

/*
 * Makes the main window's decisions from plain values and hands back plain values, so the window
 * only has to act on them. Start-up arguments become one kind with its path or batch list, and
 * wheel and profile input become numbers. Loader results and write errors become finished message
 * text through the translator passed in, where an empty text means that no box is due.
 */
#include "app/logic/main_window_rules.h"

#include "app/batch/batch_options.h"
#include "app/batch/command_line_usage.h"
#include "foundation/string_conversions.h"
#include "platform/version.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

CStartupDispatch DispatchStartupArguments(const std::vector<std::string>& args) {
    CStartupDispatch d;
    if (args.size() < 2 || args[1].empty()) return d;
    const std::string& first = args[1];
    // The batch switch is looked for before the first argument is judged, because it may stand
    // behind other switches. Position 0 is the program itself and so can mean "none"; with
    // {"prog", "-b", "x"} the position is 1 and the batch list starts at index 2.
    if (const std::size_t b = BatchSwitchPosition(args); b != 0) {
        // "-b" first, or after start-up switches.
        d.kind = CStartupDispatch::kBatch;
        d.batchArgs = BatchArgsFromCommandLine(
            std::vector<std::string>(args.begin() + static_cast<long>(b) + 1, args.end()));
    } else if (first == "-test") {
        d.kind = CStartupDispatch::kTest;
    } else if (first.size() >= 2 && first[0] == '-' && first[1] == '-') {
        d.kind = CStartupDispatch::kIgnored;
    } else {
        d.kind = CStartupDispatch::kOpen;
        d.path = first;
    }
    return d;
}

int WheelZoomStep(int wheelDelta) {
    // A delta of 120 gives 6 and -50 gives -2; a rotation of less than 20 either way gives 0, and
    // its remainder is not carried over.
    return static_cast<int>(std::trunc(wheelDelta / 20.0));
}

float ParseFrameRate(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Trailing text is accepted, so "25 fps" gives 25. The finite test turns "inf", "nan" and
    // numbers too large for a double into 0 as well.
    if (end == begin || !std::isfinite(value)) return 0.0f;
    return static_cast<float>(value);
}

bool IsJapaneseEdition(const std::string& version, const std::vector<std::string>& languageNames) {
    if (version.size() >= 2 && version.compare(version.size() - 2, 2, "JE") == 0) return true;
    // With several languages installed the names decide nothing, even if one of them is Japanese.
    if (languageNames.size() != 1) return false;
    std::string name = languageNames[0];
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name.find("japanese") != std::string::npos;
}

std::string FillProductPlaceholders(std::string text) {
    ReplaceAll(text, "{PRODUCT_NAME}", kProductName);
    ReplaceAll(text, "{VERSION}", kProgramVersion);
    return text;
}

std::string ProjectNotOpenedText(int result, const std::string& path, MessageTranslator translate) {
    std::string why;
    switch (result) {
        case 1:
        case 2:
        case 6:
            return {};
        case 3:
            why = translate("projectnewertype", "This project uses a model type of a newer version:");
            break;
        case 4:
            why = translate("projectoldsize", "This project uses an old model size that names no catalogue model:");
            break;
        case 5:
            why = translate("projectmissingtype", "This project uses a model type missing from the catalogue:");
            break;
        case 7:
            why = translate("projectnoglmemory", "The texts of this project need more graphics memory than there is:");
            break;
        default:
            why = FormatNumberInText(translate("cantopenproject", "There's something wrong with this file (err %d)."),
                                     result);
            break;
    }
    return why + "\n\n" + path;
}

std::string ProjectNotSavedText(const std::string& fileName, int error, MessageTranslator translate) {
    std::string text = translate("cantsaveproject", "Sorry, can't save your project '%s'!");
    // The name is put in by plain replacement, not by a printf call, so a '%' in it stays as it
    // is. A translation without "%s" is shown without the name.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, fileName);
    const std::string reason = WriteErrorReason(error, translate);
    return reason.empty() ? text : text + "\n\n" + reason;
}

/*
 * Builds the command-line help text and decides, from the arguments alone, whether a start asks
 * for help, names an unknown option or begins a batch. CheckCommandLine and BatchSwitchPosition
 * share one scan that steps over the leading start-up switches, so both judge the same argument:
 * the first one the scan does not step over. The switch table feeds that scan and is also handed
 * out to callers. The usage text is built on first use and kept, and PrintCommandLineUsage puts an
 * optional problem line before it.
 */
#include "app/batch/command_line_usage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/batch/batch_options.h"
#include "document/static_gl_view.h"
#include "foundation/string_conversions.h"

namespace {

// The size, margin, resolution and zoom limits are taken from the constants, so the text follows
// when one of them changes. The other ranges, such as 1 to 1000 for objects, 0 to 19 for side
// images and 1 to 100 for quality, are typed into the strings and have to be edited by hand.
std::string BuildUsage() {
    const std::string size = std::to_string(kMaxInnerImageSide);
    const std::string margin = std::to_string(CStaticGLView::kMaxImageMargin);
    const std::string dpi = std::to_string(CStaticGLView::kMaxImageDpi);
    const std::string zoom = std::to_string(kMaxBatchZoom);
    std::string u;
    u += "Usage:\n";
    u += "  lumivex [PROJECT.lvp | FOLDER]               open the main window (with a project)\n";
    u += "  lumivex -b [--] PROJECT-OR-MASK [OPTION...]  render projects without a window, then end\n";
    u += "                                               (-- before a project whose name begins with -)\n";
    u += "  lumivex --finddiffs REFERENCE TARGET         compare a language file with the reference\n";
    u += "  lumivex --help                               show this text\n";
    u += "Start-up switches (--wire, --rendertime and others): see lumivex(1), section START-UP SWITCHES.\n";
    u += "\n";
    u += "Batch options (after -b; the letter case of option names does not matter, values are taken as\n";
    u += "typed). An option for object N of a project takes the suffix _N (-t_2 TEXT is the text of object\n";
    u += "2, N from 1 to 1000); without it, object 1. A number N is a whole decimal number within its\n";
    u += "range; RRGGBB is six hexadecimal digits; on|off also takes 0 for off (and 1 for on where shown).\n";
    u += "Any other value, an unknown option, a missing or empty value, or an empty argument with more\n";
    u += "after it is refused and nothing is written.\n";
    u += "  -t, -text TEXT             the text of a text object ({_LUMIVEX_BR_} starts a new line)\n";
    u += "  -f, -find TEXT             replace only this part of the text by the -t text\n";
    u += "  -c, -color RRGGBB|auto|auto2  the object's colour\n";
    u += "  -prmK N%                   model parameter K (from 1) in percent\n";
    u += "  -front, -top, -left, -right, -back, -bottom, -screen, -disc IMAGE\n";
    u += "  -sK IMAGE                  side image K (0 to 19); an IMAGE with * renders once per image\n";
    u += "  -isi, -ignoresideimages    open the projects without their side images\n";
    u += "  -ssi, -samesideimages      every object takes the values of object 1\n";
    u += "  -fsi, -fittosideimages     an object's size follows its side images\n";
    u += "  -res, -result PATH         the result picture (its extension chooses the format, unless -if);\n";
    u += "                             a folder takes each project's own picture name; a path that one run\n";
    u += "                             would write twice fails the later file (name results with the macros)\n";
    u += "  -if, -imageformat png|jpg|jpeg|gif|bmp|webp  the picture format, before the extension of -res\n";
    u += "  -iw, -imagewidth N         width in pixels, 0 to " + size + " (with -is: " + size +
         " and the margins)\n";
    u += "  -ih, -imageheight N        height in pixels, 0 to " + size + " (with -is: " + size +
         " and the margins)\n";
    u += "  -im, -imagemargin N        all four margins in pixels, 0 to " + margin + "\n";
    u += "  -imx, -imagemarginx N      left and right margins, 0 to " + margin + "\n";
    u += "  -imy, -imagemarginy N      top and bottom margins, 0 to " + margin + "\n";
    u += "  -imx1, -imagemarginx1 N    the left margin alone, 0 to " + margin + "; likewise the top\n";
    u += "                             (-imy1, -imagemarginy1), right (-imx2, -imagemarginx2) and\n";
    u += "                             bottom (-imy2, -imagemarginy2) margin\n";
    u += "  -is, -imagesizeincludemargin, -sizeincludemargin  the size includes the margins\n";
    u += "  -ikp, -imagekeepprop on|1|off|0  keep the proportion of the picture\n";
    u += "  -ikpfms                    keep the proportion of the content\n";
    u += "  -iksmp, -imagekeepsizemarginprop  keep the proportion of size and margins\n";
    u += "  -id, -imagedpi N           resolution stored in the picture, 0 to " + dpi + " (0 keeps the project's)\n";
    u += "  -iq, -imagequality N       JPEG and WebP quality, 1 to 100 (GIF: 50 or more dithers)\n";
    u += "  -ics, -imagecenterscene on|1|off|0  centre the scene in the picture\n";
    u += "  -z, -zoom X                camera zoom, a decimal number from 0 to " + zoom + " (0 keeps the project's)\n";
    u += "  -previewsize               the picture takes the size of the preview\n";
    u += "  -sh, -shadow on|off        the floor shadow\n";
    u += "  -rf, -reflection on|off    the floor reflection\n";
    u += "  -bg, -background RRGGBB|transp  the background colour, or transparent (transp in lower\n";
    u += "                             case only)\n";
    u += "  -r                         search the folders below the mask's folder too\n";
    u += "  -nrp, -notrenderpreview    do not render a preview before the picture\n";
    u += "  -savetemplates INI         write the projects into a template file: a settings (INI) text\n";
    u += "                             file or a new one; a project, picture, other binary file, folder or\n";
    u += "                             input of the run is refused\n";
    u += "  -savetemplatesimage        also make the template preview strips\n";
    u += "  -savetemplatesonly         write templates, no pictures\n";
    u += "  -savetemplatesimagetoini INI KEY  store each strip, as Base64 PNG data, in INI under KEY\n";
    u += "\n";
    u += "A file fails when a value of its project cannot be used (no number, out of range or no colour;\n";
    u += "the log names the section, the key and the value), when a change is aimed at an object,\n";
    u += "parameter, side, texture or text its project does not have (also a -f text it does not hold),\n";
    u += "when something it names cannot be loaded whole\n";
    u += "(a picture of any side or texture slot, a text texture, the background, a model or a model\n";
    u += "texture; the log names each file and why), when its text has characters no installed font can\n";
    u += "draw, when the margins leave no picture, when no font can be made for its letters or another\n";
    u += "internal error arises while it is drawn, when -savetemplatesonly saves no template of it, or\n";
    u += "when its picture or template cannot be made or written. A font that is not installed is drawn\n";
    u += "in another face, which the log says.\n";
    u += "Exit status: 0 when every file was rendered; 1 when a file failed, nothing matched, a value was\n";
    u += "refused, --finddiffs found no such language file or no window could be shown; 2 for an unknown\n";
    u += "option or an empty argument with more after it. See lumivex(1).\n";
    return u;
}

// The switches start-up and the layers below read from the first argument (or from any argument).
constexpr std::string_view kSwitches[] = {
    "--finddiffs",  "--nocrashreport", "--loadtime", "--updateprojectfile", "--savetemplate", "--rendertime",
    "--shadowrendertime", "--wire", "--modelinfo", "--shine", "--sact", "--help"};

}  // namespace

// The span points into a constant array with static lifetime, so callers may keep it for the whole
// program run.
std::span<const std::string_view> CommandLineSwitches() {
    return kSwitches;
}

// The text is put together on the first call only; later calls return a reference to the same
// string, which stays valid until the program ends.
const std::string& CommandLineUsage() {
    static const std::string usage = BuildUsage();
    return usage;
}

namespace {

bool IsSwitch(const std::string& argument) {
    // A switch in other letters is no typing mistake to refuse: "--finddiffs" is compared without regard
    // to case anyway, and the others, which are case-sensitive, then just have no effect.
    const std::string lower = LowerAscii(argument);
    // Only the argument is lowered, so each entry of the table must be written in lower case or it
    // would never match. "--Wire" becomes "--wire" and is found.
    return std::find(std::begin(kSwitches), std::end(kSwitches), lower) != std::end(kSwitches);
}

// True when strtod consumes the whole text: "0.5" passes, while "0.5x" fails because the parse
// stops before the x. The empty text needs its own test, since there the start and the end are the
// same place and the comparison would succeed. Other forms strtod knows, such as an exponent or
// leading blanks, pass as well.
bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// The end of the leading start-up switches: the first argument that is none, after "--shine" and its
// number. "--finddiffs" ends the scan, its file names follow it.
size_t EndOfLeadingSwitches(const std::vector<std::string>& args) {
    // Element 0 is the program name, so the scan starts at 1. The result can equal or exceed
    // args.size() when nothing follows the switches, so callers must compare it with the size
    // before they index.
    size_t i = 1;
    while (i < args.size() && IsSwitch(args[i])) {
        const std::string lower = LowerAscii(args[i]);
        // Stopping before the increment leaves the result on the switch itself, so what follows
        // "--finddiffs" or "--help" is never taken for a switch or for "-b".
        if (lower == "--finddiffs" || lower == "--help") break;
        ++i;
        // The number is stepped over only when it is there. In "lumivex --shine 0.5 -b a.lvp" the
        // index goes from 1 to 2 and then to 3, where "-b" stands; in "lumivex --shine -b a.lvp"
        // the "-b" is no number and the scan stops on it at 2.
        if (lower == "--shine" && i < args.size() && IsNumber(args[i])) ++i;
    }
    return i;
}

}  // namespace

// Zero can mean "no batch" because the scan never returns less than 1. "lumivex --wire -b a.lvp"
// gives 2, whereas "lumivex a.lvp -b" gives 0, as the scan already stops at the project name.
size_t BatchSwitchPosition(const std::vector<std::string>& args) {
    const size_t at = EndOfLeadingSwitches(args);
    return at < args.size() && args[at] == "-b" ? at : 0;
}

CommandLineCheck CheckCommandLine(const std::vector<std::string>& args) {
    CommandLineCheck check;
    // Without a first argument there is nothing to check, and args[1] below would be out of range.
    if (args.size() < 2) return check;
    const std::string& first = args[1];
    if (first == "--help") {
        check.kind = CommandLineCheck::kHelp;
        return check;
    }
    // The leading switches, the first argument's and those before a "-b".
    const size_t end = EndOfLeadingSwitches(args);
    // The scan stops at "-b", so a "--" that follows it is not looked at here. IsSwitch is asked
    // again because the scan also stops on "--finddiffs" and "--help", which are known switches
    // and must not be reported.
    if (end < args.size() && args[end].size() >= 2 && args[end].compare(0, 2, "--") == 0 &&
        !IsSwitch(args[end])) {
        check.kind = CommandLineCheck::kUnknownOption;
        // This message already carries the "lumivex: " prefix. PrintCommandLineUsage adds that
        // prefix itself, so handing it this text would print the prefix twice.
        check.error = "lumivex: unknown option '" + args[end] + "' (lumivex --help lists the options)";
    }
    return check;
}

// With an empty problem the usage stands alone. Both parts are joined first and go out in a single
// call, so the problem line directly precedes the usage.
void PrintCommandLineUsage(const std::string& problem) {
    std::string text;
    if (!problem.empty()) text = "lumivex: " + problem + "\n";
    text += CommandLineUsage();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

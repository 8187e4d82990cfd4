#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/command_line_usage.h"
#include "app/batch/pellanor_app.h"

namespace {

// Every name the batch parser accepts (the numbered forms as they are written in the texts).
const char* const kBatchOptionNames[] = {
    "-r", "-notrenderpreview", "-nrp", "-ignoresideimages", "-isi", "-samesideimages", "-ssi",
    "-fittosideimages", "-fsi", "-text", "-t", "-find", "-f", "-prm", "-color", "-c", "-result", "-res",
    "-zoom", "-z", "-previewsize", "-shadow", "-sh", "-reflection", "-rf", "-background", "-bg",
    "-imagekeepprop", "-ikp", "-ikpfms", "-imagekeepsizemarginprop", "-iksmp", "-imagesizeincludemargin",
    "-sizeincludemargin", "-is", "-imagewidth", "-iw", "-imageheight", "-ih", "-imagemargin", "-im",
    "-imagemarginx", "-imx", "-imagemarginy", "-imy", "-imagemarginx1", "-imx1", "-imagemarginy1", "-imy1",
    "-imagemarginx2", "-imx2", "-imagemarginy2", "-imy2", "-imagedpi", "-id", "-imageformat", "-if",
    "-imagequality", "-iq", "-imagecenterscene", "-ics", "-savetemplates", "-savetemplatesimage",
    "-savetemplatesonly", "-savetemplatesimagetoini", "-front", "-top", "-left", "-right", "-back", "-bottom",
    "-screen", "-disc", "-s"};

// Whether `name` stands in `text` as a whole word (not as the start of a longer option).
bool HasOption(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const char before = at == 0 ? ' ' : text[at - 1];
        const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
        const bool wordBefore = before == ' ' || before == '\n' || before == '(' || before == '"';
        const bool numbered = name == "-prm" || name == "-s";  // written "-prmK", "-sK"
        const bool wordAfter =
            numbered ? (after == 'K' || after == ' ' || std::isdigit(static_cast<unsigned char>(after)))
                     : !(std::isalnum(static_cast<unsigned char>(after)) || after == '_');
        if (wordBefore && wordAfter) return true;
    }
    return false;
}

std::string ReadManualSource() {
    std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/data/man/lumivex.1");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ReadManualPage() {
    std::string text = ReadManualSource();
    // roff writes a minus as "\-" and fonts as "\fB...\fR"; the option names are what is left.
    for (const char* escape : {"\\-", "\\fB", "\\fR", "\\fI", "\\fP"}) {
        const std::string e = escape;
        const std::string plain = e == "\\-" ? "-" : " ";
        for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + plain.size()))
            text.replace(at, e.size(), plain);
    }
    for (char& c : text)
        if (c == ',' || c == '"') c = ' ';
    return text;
}

}  // namespace

TEST(CommandLineUsage, FirstArgumentDecidesBetweenRunHelpAndUnknownOption) {
    struct Case {
        std::vector<std::string> args;
        CommandLineCheck::Kind kind;
    };
    const Case cases[] = {
        {{"lumivex"}, CommandLineCheck::kRun},
        {{"lumivex", "--help"}, CommandLineCheck::kHelp},
        {{"lumivex", "--help", "-b"}, CommandLineCheck::kHelp},
        {{"lumivex", "card.lvp"}, CommandLineCheck::kRun},
        {{"lumivex", "-b", "card.lvp", "--bogus"}, CommandLineCheck::kRun},  // the batch's own business
        {{"lumivex", "-b"}, CommandLineCheck::kRun},
        {{"lumivex", "-B"}, CommandLineCheck::kRun},     // a project named "-B"
        {{"lumivex", "-test"}, CommandLineCheck::kRun},
        {{"lumivex", "-x"}, CommandLineCheck::kRun},     // a single dash is an ordinary argument
        {{"lumivex", "--FindDiffs", "a", "b"}, CommandLineCheck::kRun},
        {{"lumivex", "--finddiffs"}, CommandLineCheck::kRun},  // without its files: a normal start
        {{"lumivex", "--nocrashreport"}, CommandLineCheck::kRun},
        {{"lumivex", "--loadtime"}, CommandLineCheck::kRun},
        {{"lumivex", "--updateprojectfile", "a.lvp"}, CommandLineCheck::kRun},
        {{"lumivex", "--savetemplate"}, CommandLineCheck::kRun},
        {{"lumivex", "--rendertime"}, CommandLineCheck::kRun},
        {{"lumivex", "--shadowrendertime"}, CommandLineCheck::kRun},
        {{"lumivex", "--wire"}, CommandLineCheck::kRun},
        {{"lumivex", "--modelinfo"}, CommandLineCheck::kRun},
        {{"lumivex", "--shine", "0.5"}, CommandLineCheck::kRun},
        {{"lumivex", "--sact"}, CommandLineCheck::kRun},
        {{"lumivex", "--bogus"}, CommandLineCheck::kUnknownOption},
        // A switch in other letters is no switch (they are case-sensitive) but no typing mistake either.
        {{"lumivex", "--HELP"}, CommandLineCheck::kRun},
        {{"lumivex", "--NOCRASHREPORT", "--loadtime"}, CommandLineCheck::kRun},
        {{"lumivex", "--helpme"}, CommandLineCheck::kUnknownOption},
        {{"lumivex", "--wires"}, CommandLineCheck::kUnknownOption},
        {{"lumivex", "--"}, CommandLineCheck::kUnknownOption},
        {{"lumivex", "--b", "card.lvp"}, CommandLineCheck::kUnknownOption},
        // Start-up switches before "-b", and a switch that is none among them.
        {{"lumivex", "--shadowrendertime", "-b", "nothing.lvp"}, CommandLineCheck::kRun},
        {{"lumivex", "--wire", "--bogus", "-b", "card.lvp"}, CommandLineCheck::kUnknownOption},
        {{"lumivex", "--shine", "0.5", "--bogus"}, CommandLineCheck::kUnknownOption},
        {{"lumivex", "--loadtime", "card.lvp", "--bogus"}, CommandLineCheck::kRun},  // after the switches
    };
    for (const Case& c : cases) {
        const CommandLineCheck check = CheckCommandLine(c.args);
        EXPECT_EQ(check.kind, c.kind) << (c.args.size() > 1 ? c.args[1] : "(none)");
        if (check.kind == CommandLineCheck::kUnknownOption) {
            // It names the argument that is none of the switches.
            const std::string named = check.error.substr(check.error.find('\'') + 1);
            EXPECT_NE(std::find(c.args.begin(), c.args.end(), named.substr(0, named.find('\''))), c.args.end())
                << check.error;
            EXPECT_EQ(named.substr(0, 2), "--") << check.error;
            EXPECT_EQ(check.error.find('\n'), std::string::npos) << "one line";
        } else {
            EXPECT_TRUE(check.error.empty());
        }
    }
}

// "-b" starts a batch as the first argument or after start-up switches (with "--shine"'s number);
// anywhere else it is an ordinary argument.
TEST(CommandLineUsage, BatchSwitchAfterStartUpSwitches) {
    struct Case {
        std::vector<std::string> args;
        size_t position;
    };
    const Case cases[] = {
        {{"lumivex", "-b", "a.lvp"}, 1},
        {{"lumivex", "--shadowrendertime", "-b", "a.lvp"}, 2},
        {{"lumivex", "--nocrashreport", "--RENDERTIME", "-b"}, 3},
        {{"lumivex", "--shine", "0.5", "-b", "a.lvp"}, 3},
        {{"lumivex", "--shine", "-b", "a.lvp"}, 2},
        {{"lumivex", "a.lvp", "-b"}, 0},
        {{"lumivex", "--bogus", "-b", "a.lvp"}, 0},
        {{"lumivex", "--finddiffs", "-b", "x"}, 0},
        {{"lumivex", "-B", "a.lvp"}, 0},
        {{"lumivex"}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(BatchSwitchPosition(c.args), c.position) << c.args.back();
}

TEST(CommandLineUsage, UsageAndManualPageNameEveryBatchOptionWithItsRange) {
    const std::string& usage = CommandLineUsage();
    const std::string manual = ReadManualPage();
    ASSERT_FALSE(manual.empty()) << "data/man/lumivex.1 not found";
    for (const char* name : kBatchOptionNames) {
        EXPECT_TRUE(HasOption(usage, name)) << name << " is missing from the usage text";
        EXPECT_TRUE(HasOption(manual, name)) << name << " is missing from the manual page";
    }
    for (const char* start : {"--finddiffs", "--help"}) {
        EXPECT_TRUE(HasOption(usage, start)) << start;
        EXPECT_TRUE(HasOption(manual, start)) << start;
    }
    // The ranges the parser enforces, as whole numbers (not the start of a larger one).
    const auto hasRange = [](const std::string& text, const std::string& range) {
        for (size_t at = text.find(range); at != std::string::npos; at = text.find(range, at + 1))
            if (at + range.size() == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + range.size()])))
                return true;
        return false;
    };
    for (const char* range : {"0 to 4000", "0 to 65535", "1 to 1000", "1 to 100", "0 to 10000"}) {
        EXPECT_TRUE(hasRange(usage, range)) << range;
        EXPECT_TRUE(hasRange(manual, range)) << range;
    }
    // A width or height beyond the renderer's is no range of any option.
    EXPECT_EQ(usage.find("100000"), std::string::npos);
    EXPECT_EQ(manual.find("100000"), std::string::npos);
    // Short enough for a terminal.
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
}

// Every switch the program accepts has its entry in the manual page's section START-UP SWITCHES, which
// says where on the command line it acts; "--help" points there.
TEST(CommandLineUsage, ManualPageDescribesEveryStartUpSwitch) {
    const std::string manual = ReadManualSource();
    ASSERT_FALSE(manual.empty()) << "data/man/lumivex.1 not found";
    const size_t begin = manual.find("\n.SH START-UP SWITCHES\n");
    ASSERT_NE(begin, std::string::npos) << "no section START-UP SWITCHES";
    const size_t end = manual.find("\n.SH ", begin + 1);
    std::istringstream section(manual.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    // The entries: a ".TP" line, the switch in bold (".B" or ".BI", its minus signs escaped), then the
    // line that says where it acts.
    std::vector<std::pair<std::string, std::string>> entries;
    std::string before, previous, line;
    while (std::getline(section, line)) {
        if (before == ".TP") {
            std::string name = previous.substr(previous.find(' ') + 1);
            name = name.substr(0, name.find(' '));
            for (size_t at = name.find("\\-"); at != std::string::npos; at = name.find("\\-")) name.erase(at, 1);
            entries.emplace_back(name, line);
        }
        before = previous;
        previous = line;
    }
    EXPECT_EQ(entries.size(), CommandLineSwitches().size());
    for (const std::string_view sw : CommandLineSwitches()) {
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == sw; });
        ASSERT_NE(entry, entries.end()) << sw << " has no entry in START-UP SWITCHES";
        EXPECT_TRUE(entry->second.rfind("(first argument", 0) == 0 || entry->second == "(anywhere)")
            << sw << ": " << entry->second;
    }
    EXPECT_NE(CommandLineUsage().find("see lumivex(1), section START-UP SWITCHES"), std::string::npos);
}

// "--help" and an unknown option end the program before start-up touches anything: no toolkit, no
// window, no settings store, whether a display is there or not.
TEST(CommandLineUsage, HelpAndUnknownOptionEndBeforeStartUp) {
    int toolkitStarts = 0;
    int windows = 0;
    g_WindowToolkitStart = [&](CPellanorApp&) {
        ++toolkitStarts;
        return 0;
    };
    g_MainWindowEntry = [&](CPellanorApp&) {
        ++windows;
        return 0;
    };
    for (const char* display : {":lumivex-test", ""}) {
        setenv("DISPLAY", display, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int helpStatus = CPellanorApp({"lumivex", "--help"}).Run();
        const std::string helpOut = testing::internal::GetCapturedStdout();
        const std::string helpErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(helpStatus, 0);
        EXPECT_EQ(helpOut, CommandLineUsage());
        EXPECT_EQ(helpErr, "");

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int unknownStatus = CPellanorApp({"lumivex", "--frobnicate", "x.lvp"}).Run();
        const std::string unknownOut = testing::internal::GetCapturedStdout();
        const std::string unknownErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(unknownStatus, kExitUsage);
        EXPECT_EQ(unknownOut, "");
        EXPECT_EQ(unknownErr, CheckCommandLine({"lumivex", "--frobnicate"}).error + "\n");
    }
    EXPECT_EQ(toolkitStarts, 0);
    EXPECT_EQ(windows, 0);
    g_WindowToolkitStart = nullptr;
    g_MainWindowEntry = nullptr;
    unsetenv("DISPLAY");
}

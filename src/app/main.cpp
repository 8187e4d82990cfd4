// lumivex: the program's entry point.
#include <clocale>
#include <string>
#include <vector>

#include "app/batch/batch_options.h"
#include "app/batch/batch_run.h"
#include "app/batch/pellanor_app.h"
#include "app/window_app.h"
#include "platform/launch_environment.h"
#include "platform/xdg_dirs.h"

int main(int argc, char** argv) {
    // Before anything reads the environment or starts a thread.
    RestoreLaunchEnvironment();
    // A relative base folder would put Mesa's shader cache (and the toolkit's files) under whatever
    // folder the program was started in.
    DropRelativeXdgVariables();
    // Numbers in files are written and read in the C locale whatever the desktop's locale is.
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> args(argv, argv + argc);
    // Set here, not by a static initializer in the batch library, which the linker would drop.
    g_BatchEntry = [](CPellanorApp& app) {
        return RunBatchFromCommandLine(BatchArgsFromCommandLine(app.GetBatchArgs()));
    };
    InstallWindowEntries();
    CPellanorApp app(std::move(args));
    return app.Run();
}

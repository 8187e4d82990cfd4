// lumivex: the program's entry point.
#include <clocale>
#include <string>
#include <vector>

#include "app/batch/pellanor_app.h"

int main(int argc, char** argv) {
    // Numbers in files are written and read in the C locale whatever the desktop's locale is.
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> args(argv, argv + argc);
    CPellanorApp app(std::move(args));
    return app.Run();
}

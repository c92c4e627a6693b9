// The `velmora` program: the stand-in host. Its commands are listed here, once
// (apps/commands.h); without a subcommand it opens the host's window.
#include <unistd.h>

#include <filesystem>

#include "apps/commands.h"
#include "apps/german_command_line.h"

namespace {

// Follows the /proc/self/exe link, so the folder is right even when the program was found through
// PATH and argv[0] is a bare name; if the link cannot be read, argv[0] is resolved against the
// working directory.
std::filesystem::path executableFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::apps;
    CommandContext context;
    context.exeDir = executableFolder(argv[0]);

    CLI::App app{"Velmora – Host für das PlugIn \"Umsatzlisten nach PLZ / Kundengruppen\"",
                 "velmora"};
    app.require_subcommand(0, 1);
    addDemoDbCommand(app, context);
    addExportCommand(app, context);
    addPluginsCommand(app, context);
    addWindowOptions(app);
    useGermanTexts(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the German message; CLI11's own code for each kind of
        // error (105, 109, ...) is not what the callers expect.
        const int code = app.exit(error);
        return code == static_cast<int>(CLI::ExitCodes::Success) ? code : kWrongCall;
    }
    if (app.get_subcommands().empty()) return runWindow(context);
    return context.exitCode;
}

// The `velmora` program: the stand-in host. Its subcommands register themselves
// (apps/command_registry.h); without one it runs the registered default command.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "apps/command_registry.h"
#include "apps/german_command_line.h"

namespace {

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
    for (const CommandInstaller& install : registeredCommands()) install(app, context);
    useGermanTexts(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the German message; CLI11's own code for each kind of
        // error (105, 109, ...) is not what the callers expect.
        const int code = app.exit(error);
        return code == static_cast<int>(CLI::ExitCodes::Success) ? code : kWrongCall;
    }
    if (app.get_subcommands().empty()) {
        DefaultCommand command = registeredDefaultCommand();
        if (!command) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
        return command(context);
    }
    return context.exitCode;
}

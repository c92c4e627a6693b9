#pragma once
// The commands of the `velmora` program. main.cpp adds them to the command line, all in one
// list; each is defined in its own file:
//
//   demo_db_command.cpp  `velmora demo-db`
//   export_command.cpp   `velmora export`
//   plugins_command.cpp  `velmora plugins` and `velmora --version`
//   window_command.cpp   `velmora [--db LOCATION]`: the host's window, run without a subcommand
//
// A subcommand's callback leaves what the program returns in the context.

#include <filesystem>

#include <CLI/CLI.hpp>

namespace velmora::apps {

// The exit code of a call that cannot be read (unknown flag, missing or unreadable value, flags
// that exclude each other), for every command: schedulers tell a wrong call from a failed run.
constexpr int kWrongCall = 2;

struct CommandContext {
    std::filesystem::path exeDir;  // the folder of the running executable
    int exitCode = 0;              // what the program returns
};

void addDemoDbCommand(CLI::App& app, CommandContext& context);
void addExportCommand(CLI::App& app, CommandContext& context);
void addPluginsCommand(CLI::App& app, CommandContext& context);

// The window's option (--db) on the program itself, and the window.
void addWindowOptions(CLI::App& app);
int runWindow(CommandContext& context);

}  // namespace velmora::apps

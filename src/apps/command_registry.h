#pragma once
// Subcommands of the `velmora` program register themselves: a .cpp file in src/apps defines
//
//   static velmora::apps::CommandRegistration registration([](CLI::App& app,
//   velmora::apps::CommandContext& context) {
//       CLI::App* command = app.add_subcommand("export", "...");
//       command->callback([&context] { context.exitCode = ...; });
//   });
//
// and main.cpp adds every registered subcommand before it parses the command line. A file can
// also register what runs when no subcommand is given (the highest priority wins; the plug-in
// listing has priority 0).

#include <filesystem>
#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

namespace velmora::apps {

// The exit code of a call that cannot be read (unknown flag, missing or unreadable value, flags
// that exclude each other), for every command: schedulers tell a wrong call from a failed run.
constexpr int kWrongCall = 2;

struct CommandContext {
    std::filesystem::path exeDir;  // the folder of the running executable
    int exitCode = 0;              // what the program returns
};

using CommandInstaller = std::function<void(CLI::App& app, CommandContext& context)>;
using DefaultCommand = std::function<int(CommandContext& context)>;

class CommandRegistration {
public:
    explicit CommandRegistration(CommandInstaller installer);
};

class DefaultCommandRegistration {
public:
    DefaultCommandRegistration(int priority, DefaultCommand command);
};

// Everything registered so far.
const std::vector<CommandInstaller>& registeredCommands();
// The default command of the highest priority (empty when none is registered).
DefaultCommand registeredDefaultCommand();

}  // namespace velmora::apps

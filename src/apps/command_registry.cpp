/*
 * Holds the registered subcommands and the single default command in function-local statics, which
 * are built on first use, so static registration objects in other source files can run in any
 * order.
 */
#include "apps/command_registry.h"

namespace velmora::apps {
namespace {

std::vector<CommandInstaller>& installers() {
    static std::vector<CommandInstaller> list;
    return list;
}

struct DefaultSlot {
    int priority = 0;
    DefaultCommand command;
};

DefaultSlot& defaultSlot() {
    static DefaultSlot slot;
    return slot;
}

}  // namespace

CommandRegistration::CommandRegistration(CommandInstaller installer) {
    installers().push_back(std::move(installer));
}

DefaultCommandRegistration::DefaultCommandRegistration(int priority, DefaultCommand command) {
    DefaultSlot& slot = defaultSlot();
    // On equal priority the command registered first stays.
    if (!slot.command || priority > slot.priority) slot = DefaultSlot{priority, std::move(command)};
}

const std::vector<CommandInstaller>& registeredCommands() { return installers(); }

DefaultCommand registeredDefaultCommand() { return defaultSlot().command; }

}  // namespace velmora::apps

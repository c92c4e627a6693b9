/*
 * Turns CLI11's English help and parse errors into German. useGermanTexts relabels the formatter
 * once, then germanGroups walks the tree of commands and gives each one German group names, a
 * German help text and a handler for failures. When a call cannot be parsed, that handler passes
 * CLI11's message to germanParseMessage, which looks it up in a table of patterns. useGermanTexts
 * has to run after the last option or command is added and before parsing, since the walk reaches
 * just what exists by then.
 */
#include "apps/german_command_line.h"

#include <regex>
#include <utility>
#include <vector>

namespace velmora::apps {
namespace {

constexpr const char* kHelpText = "diese Hilfe zeigen und beenden";
constexpr const char* kOptionsGroup = "Optionen";
constexpr const char* kCommandsGroup = "Unterbefehle";

// CLI11's messages (version 2.x) and their German forms; $n are the parts in parentheses.
const std::vector<std::pair<std::regex, std::string>>& translations() {
    // Built on the first call and kept, so the patterns are compiled once. The order counts,
    // because germanParseMessage takes the first rule that fits.
    static const std::vector<std::pair<std::regex, std::string>> table = [] {
        std::vector<std::pair<std::regex, std::string>> t;
        auto add = [&t](const char* english, const char* german) {
            t.emplace_back(std::regex(english), german);
        };
        // The command's own checks of a value say what is wrong in German; the flag goes inside.
        add("^(-[^:]*): Der Wert '(.*)' ist (.*)$", "Der Wert '$2' bei $1 ist $3");
        add("^The following argument was not expected: (.*)$", "Unbekanntes Argument: $1");
        add("^The following arguments were not expected: (.*)$", "Unbekannte Argumente: $1");
        // "--db: 1 required TEXT missing" gives "Bei --db fehlt der Wert."; the count and the type
        // name are matched but dropped.
        add("^(.*): \\d+ required .* missing$", "Bei $1 fehlt der Wert.");
        add("^Could not convert: (.*) = (.*)$", "Der Wert '$2' bei $1 ist nicht lesbar.");
        add("^The value (.*) is not an allowed value for (.*)$",
            "Der Wert '$1' ist bei $2 nicht erlaubt.");
        add("^(.*): (.*) not in \\{(.*)\\}$",
            "Der Wert '$2' ist bei $1 nicht erlaubt; möglich sind: $3.");
        add("^(.*): too many inputs for a flag$", "$1 ist ein Schalter und nimmt keinen Wert.");
        add("^(.*) was given a disallowed flag override$",
            "$1 ist ein Schalter und nimmt keinen Wert.");
        add("^(.*): Should be true/false or a number$", "$1 nimmt nur true, false oder eine Zahl.");
        // The German sentence starts with the option, so the parts change places: "Expected
        // exactly 2 arguments to --x, got 1" becomes "--x braucht genau 2 Werte, angegeben sind
        // 1."
        add("^Expected exactly (\\d+) arguments to (.*), got (\\d+)$",
            "$2 braucht genau $1 Werte, angegeben sind $3.");
        add("^Expected at least (\\d+) arguments to (.*), got (\\d+)$",
            "$2 braucht mindestens $1 Werte, angegeben sind $3.");
        add("^(.*): At least (\\d+) required but received (\\d+)$",
            "$1 braucht mindestens $2 Werte, angegeben sind $3.");
        add("^(.*): At Most (\\d+) required but received (\\d+)$",
            "$1 nimmt höchstens $2 Werte, angegeben sind $3.");
        // This rule and the two after it hang on a single English phrase with free text around it,
        // so they stand last, behind the more specific ones.
        add("^(.*) excludes (.*)$", "$1 und $2 schließen einander aus.");
        add("^(.*) requires (.*)$", "$1 geht nur zusammen mit $2.");
        add("^(.*) is required$", "$1 muss angegeben werden.");
        return t;
    }();
    return table;
}

void germanGroups(CLI::App& app) {
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        std::string text = germanParseMessage(error.what()) + "\n";
        // An app without a help flag has a null pointer here and gets the message without the
        // hint.
        if (const CLI::Option* help = failed->get_help_ptr())
            text += "Weitere Informationen mit " + help->get_name() + ".\n";
        return text;
    });
    if (CLI::Option* help = app.get_help_ptr()) help->description(kHelpText);
    for (CLI::Option* option : app.get_options()) {
        // Only the default group is renamed; an option that was given a group of its own keeps it.
        if (option->get_group() == "Options") option->group(kOptionsGroup);
    }
    // The empty filter asks for all subcommands. Without an argument CLI11 returns only those
    // found by parsing, which are none at this point.
    for (CLI::App* command : app.get_subcommands({})) {
        if (command->get_group() == "Subcommands") command->group(kCommandsGroup);
        germanGroups(*command);
    }
}

}  // namespace

std::string germanParseMessage(const std::string& message) {
    for (const auto& [english, german] : translations()) {
        // regex_match needs the whole message to fit, not just a part, so regex_replace then swaps
        // the entire text for the German one.
        if (std::regex_match(message, english)) return std::regex_replace(message, english, german);
    }
    return "Der Aufruf ist ungültig: " + message;
}

void useGermanTexts(CLI::App& app) {
    const std::shared_ptr<CLI::FormatterBase> formatter =
        app.get_formatter();  // shared with the subcommands
    for (const auto& [key, text] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Usage", "Aufruf"},
                                                                    {"OPTIONS", "OPTIONEN"},
                                                                    {"SUBCOMMAND", "UNTERBEFEHL"},
                                                                    {"SUBCOMMANDS", "UNTERBEFEHLE"},
                                                                    {"Positionals", "Argumente"},
                                                                    {"REQUIRED", "(Pflicht)"},
                                                                    {"Env", "Umgebung"},
                                                                    {"Needs", "braucht"},
                                                                    {"Excludes", "schließt aus"},
                                                                    {"INT", "ZAHL"},
                                                                    {"UINT", "ZAHL"},
                                                                    {"FLOAT", "ZAHL"}}) {
        // One call per label is enough for the whole tree, as the subcommands use the same
        // formatter object; groups and descriptions belong to each app and need the walk below.
        formatter->label(key, text);
    }
    germanGroups(app);
}

}  // namespace velmora::apps

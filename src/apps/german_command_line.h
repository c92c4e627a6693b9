#pragma once
// The command line's own texts in German: the help's headings and labels, the help flag, and
// the messages CLI11 gives when it cannot read a call. Applied to a CLI::App once all its
// options and subcommands are added.

#include <string>

#include <CLI/CLI.hpp>

namespace velmora::apps {

// Makes app's help and parse errors German, for app and all its subcommands.
void useGermanTexts(CLI::App& app);

// The German text of a CLI11 parse error message (what() of the error); a message of a kind not
// known here is given after "Der Aufruf ist ungültig: ".
std::string germanParseMessage(const std::string& message);

}  // namespace velmora::apps

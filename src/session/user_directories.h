#pragma once
// The user's folders as the XDG base directory rules name them: the home directory and the
// config, data and state homes, for the plug-in's log and the host's configuration and data.

#include <filesystem>

namespace velmora {

// $HOME; when it is unset or empty, the user's home from the password database (getpwuid_r).
// Throws velmora::Failure (German) when neither names an absolute folder.
std::filesystem::path homeDirectory();

// The directory in the environment variable `variable` (XDG_CONFIG_HOME, ...) when it holds an
// absolute path; else `fallback` (relative values are ignored, as the XDG rules say).
std::filesystem::path xdgDirectory(const char* variable, const std::filesystem::path& fallback);

}  // namespace velmora

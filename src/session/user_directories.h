#pragma once
// The user's folders as the XDG base directory rules name them: the home directory and the
// config, data and state homes, for the plug-in's log and the host's configuration and data.

#include <filesystem>
#include <system_error>

namespace velmora {

// $HOME when it is an absolute path; when it is unset, empty or relative, the user's home from
// the password database (getpwuid_r), as for a missing one. Throws velmora::Failure (German) when
// neither names an absolute folder. The folder itself need not exist.
std::filesystem::path homeDirectory();

// Creates `folder` and its missing parents (std::filesystem::create_directories), but never the
// user's home: for a folder at or below a home directory that does not exist it creates nothing
// and throws velmora::Failure ("Das Benutzerverzeichnis '…' gibt es nicht; …"). Other errors are
// left in `ec`.
void createFolders(const std::filesystem::path& folder, std::error_code& ec);

// The directory in the environment variable `variable` (XDG_CONFIG_HOME, ...) when it holds an
// absolute path; else `fallback` (relative values are ignored, as the XDG rules say).
std::filesystem::path xdgDirectory(const char* variable, const std::filesystem::path& fallback);

}  // namespace velmora

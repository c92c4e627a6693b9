/*
 * Finds a user's folders from the environment and the password database, and creates folders
 * without bringing a missing home into being. createFolders asks homeDirectory for the home and
 * compares it with the target before it touches the disk; xdgDirectory looks at one variable and
 * leaves the fallback to its caller. No result is kept, so a changed variable counts from the next
 * call.
 */
#include "session/user_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "session/failure.h"

namespace velmora {

std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    // Without $HOME the password database names the user's home, as the shell's "~" does; a
    // relative HOME would name another folder in every working directory.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit: from 16384 bytes, six doublings reach the last size
    // tried, 1 MiB. An unknown user or another error ends the loop with `found` null.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_dir points into `buffer`; the returned path copies it before the buffer goes.
    if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
    throw Failure(FailureCategory::Host, failure_number::kPathNotFound,
                  "Kein Benutzerverzeichnis: HOME ist nicht gesetzt, und die Benutzerdatenbank "
                  "nennt keines.");
}

void createFolders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    std::filesystem::path home;
    try {
        home = homeDirectory().lexically_normal();
    } catch (const Failure&) {
        // No home is known: nothing below it to guard.
    }
    // Made absolute and freed of ".." first, so that "/home/anna/../ben" is not taken for a folder
    // below "/home/anna". Links are not resolved.
    const std::filesystem::path target = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return;
    if (!home.empty()) {
        auto part = target.begin();
        bool below = true;
        // Whole parts are compared, not characters: "/home/annabel" is not below "/home/anna". A
        // target equal to the home counts as below it, one that ends sooner, such as "/home", does
        // not.
        for (const auto& step : home) {
            if (step.empty()) continue;  // the trailing separator of "/home/anna/"
            if (part == target.end() || *part != step) {
                below = false;
                break;
            }
            ++part;
        }
        // A separate error code keeps the outcome of this check out of the caller's `ec`.
        std::error_code missing;
        if (below && !std::filesystem::is_directory(home, missing)) {
            throw Failure(FailureCategory::Host, failure_number::kPathNotFound,
                          "Das Benutzerverzeichnis '" + home.string() +
                              "' gibt es nicht; der Ordner '" + target.string() +
                              "' wird nicht angelegt.");
        }
    }
    std::filesystem::create_directories(target, ec);
}

std::filesystem::path xdgDirectory(const char* variable, const std::filesystem::path& fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return fallback;
}

}  // namespace velmora

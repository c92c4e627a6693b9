/*
 * Checks how the home folder is determined and that creating folders never brings a missing home
 * into being. Both depend on HOME, so each test sets it through a guard object that restores the
 * earlier value at the end of its scope. The folder test works in a directory of its own below the
 * system's temporary folder and removes it at the end.
 */
#include "session/user_directories.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "session/failure.h"

namespace velmora {
namespace {

// Sets or unsets HOME for one test and puts it back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        // The value is copied, because the text getenv points to may change with the next setenv.
        if (const char* old = std::getenv("HOME")) m_saved = old;
        value ? ::setenv("HOME", value, 1) : ::unsetenv("HOME");
    }
    ~HomeVariable() { m_saved ? ::setenv("HOME", m_saved->c_str(), 1) : ::unsetenv("HOME"); }

private:
    std::optional<std::string> m_saved;
};

TEST(HomeDirectory, WithoutHomeTheUsersEntryInThePasswordDatabaseDecides) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Unset, empty and relative values all count as no home. The cast gives the null pointer the
    // same type as the texts, which the braced list needs.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relativ/heim"}) {
        SCOPED_TRACE(value ? value : "unset");
        HomeVariable home(value);
        EXPECT_EQ(homeDirectory(), entry->pw_dir);
    }
    HomeVariable home("/srv/benutzer");
    EXPECT_EQ(homeDirectory(), "/srv/benutzer");
}

// A folder below a home that does not exist is refused, and the home is never made; any other
// folder is made with its parents.
TEST(CreateFolders, NeverCreatesTheHomeDirectory) {
    // The process number keeps runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velmora-home-" + std::to_string(::getpid()));
    HomeVariable home((root / "heim").c_str());
    std::error_code ec;
    // The home itself is refused just like a folder deeper below it.
    for (const auto& below : {root / "heim", root / "heim" / ".config" / "velmora"}) {
        SCOPED_TRACE(below.string());
        try {
            createFolders(below, ec);
            ADD_FAILURE() << "created";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.description(), "Das Benutzerverzeichnis '" +
                                                 (root / "heim").string() +
                                                 "' gibt es nicht; der Ordner '" + below.string() +
                                                 "' wird nicht angelegt.");
        }
        // Even the parent must be missing, so the refusal came before any part of the path was
        // made.
        EXPECT_FALSE(std::filesystem::exists(root));
    }
    // "heimat" begins with the letters of "heim", so comparing the paths as plain text would
    // wrongly place it below the home.
    createFolders(root / "heimat" / "a", ec);  // beside the home, not below it
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(std::filesystem::is_directory(root / "heimat" / "a"));
    // Once the home exists, the same kind of folder below it is created.
    std::filesystem::create_directory(root / "heim");
    createFolders(root / "heim" / ".config", ec);
    EXPECT_TRUE(std::filesystem::is_directory(root / "heim" / ".config"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace velmora

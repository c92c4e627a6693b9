/*
 * Checks that homeDirectory returns HOME when it has a value, and the folder from the user's
 * password entry when HOME is unset or empty.
 */
#include "session/user_directories.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora {
namespace {

// Sets or unsets HOME for one test and puts it back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) m_saved = old;
        value ? ::setenv("HOME", value, 1) : ::unsetenv("HOME");
    }
    ~HomeVariable() { m_saved ? ::setenv("HOME", m_saved->c_str(), 1) : ::unsetenv("HOME"); }

private:
    // Empty when HOME was not set, which keeps that apart from a HOME set to an empty text; the
    // destructor restores either state.
    std::optional<std::string> m_saved;
};

TEST(HomeDirectory, WithoutHomeTheUsersEntryInThePasswordDatabaseDecides) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // The cast gives both elements the type const char*, without which the list's type could not
    // be deduced.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        HomeVariable home(value);
        EXPECT_EQ(homeDirectory(), entry->pw_dir);
    }
    HomeVariable home("/srv/benutzer");
    EXPECT_EQ(homeDirectory(), "/srv/benutzer");
}

}  // namespace
}  // namespace velmora

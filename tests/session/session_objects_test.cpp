// The session's objects asked for through their accessors: each missing one is the same failure,
// error 91 of category Host that names the object.
#include <gtest/gtest.h>

#include <functional>

#include "session/failure.h"
#include "session/session.h"

namespace velmora::session {
namespace {

// The name serves twice: it labels a failed check and is the text expected inside the error
// description.
struct Accessor {
    const char* name;
    std::function<void()> ask;
};

// The session globals outlive a single test, so all of them are emptied first, whatever ran
// before. The accessors' results are dropped, since only the exception matters. For HostApp the
// description has to read "Objektvariable nicht festgelegt (HostApp)".
TEST(SessionObjects, EachMissingObjectFailsAlikeWithItsName) {
    resetSessionValues();
    SupportServices.reset();
    TextCatalog.reset();
    const Accessor accessors[] = {
        {"HostDesktop", [] { hostDesktop(); }},   {"HostDatabase", [] { hostDatabase(); }},
        {"HostRegistry", [] { hostRegistry(); }}, {"HostErrorBox", [] { hostErrorBox(); }},
        {"HostApp", [] { hostApp(); }},           {"SupportServices", [] { supportServices(); }},
        {"TextCatalog", [] { textCatalog(); }},
    };
    for (const Accessor& a : accessors) {
        try {
            a.ask();
            // ADD_FAILURE does not leave the test, so the remaining accessors are still asked.
            ADD_FAILURE() << a.name << ": no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.category(), FailureCategory::Host) << a.name;
            EXPECT_EQ(f.number(), failure_number::kObjectMissing) << a.name;
            EXPECT_EQ(f.description(),
                      std::string("Objektvariable nicht festgelegt (") + a.name + ")");
        }
    }
    SupportServices = std::make_unique<support::Services>();
    // Comparing addresses shows that the accessor hands out the installed object itself, not a
    // copy.
    EXPECT_EQ(&supportServices(), SupportServices.get());
    SupportServices.reset();
}

}  // namespace
}  // namespace velmora::session

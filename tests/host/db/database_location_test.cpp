#include "host/db/database_location.h"

#include <gtest/gtest.h>

#include "host/db/open_database.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

TEST(DatabaseLocation, TellsTheEngineByTheForm) {
    EXPECT_EQ(parseDatabaseLocation("sqlite:/tmp/a.sqlite").target, "/tmp/a.sqlite");
    EXPECT_EQ(parseDatabaseLocation("/tmp/a.sqlite").engine, DatabaseLocation::Engine::Sqlite);
    EXPECT_EQ(parseDatabaseLocation("postgresql://u@h/db").engine,
              DatabaseLocation::Engine::Postgres);
    EXPECT_EQ(parseDatabaseLocation("postgres://h/db").engine, DatabaseLocation::Engine::Postgres);
    EXPECT_EQ(parseDatabaseLocation("host=/tmp dbname=x").engine,
              DatabaseLocation::Engine::Postgres);
    EXPECT_EQ(parseDatabaseLocation("/data/a=b.sqlite").engine, DatabaseLocation::Engine::Sqlite);
}

TEST(DatabaseLocation, MasksEveryPasswordForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://anna:geheim@db.local:5432/firma",
         "postgresql://anna:***@db.local:5432/firma"},
        {"postgres://anna:p%40ss@db/firma?sslmode=require&password=zwei",
         "postgres://anna:***@db/firma?sslmode=require&password=***"},
        {"postgresql://anna@db/firma", "postgresql://anna@db/firma"},
        {"host=db password=geheim dbname=firma", "host=db password=*** dbname=firma"},
        {"host=db password = 'ge heim' dbname=firma", "host=db password = *** dbname=firma"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(maskedLocation(in), out) << in;
}

TEST(DatabaseLocation, AFailedConnectionNeverShowsThePassword) {
    try {
        openDatabase(
            "host=/nonexistent-velmora-socket user=anna password=streng-geheim dbname=firma "
            "connect_timeout=2");
        FAIL() << "opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.category(), FailureCategory::Database);
        EXPECT_EQ(f.description().find("streng-geheim"), std::string::npos) << f.description();
        EXPECT_NE(f.description().find("kann nicht geöffnet werden"), std::string::npos);
    }
}

TEST(DatabaseLocation, AMissingSqliteFileIsNotCreated) {
    EXPECT_THROW(openDatabase("sqlite:/nonexistent-velmora-dir/x.sqlite"), Failure);
}

}  // namespace
}  // namespace velmora::host

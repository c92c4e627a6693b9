#pragma once
// Where the demo company is written, and what may be there already: the marker that tells a demo
// database this generator made from any other, the folder lock that lets one of several
// processes create the demo database while the others wait, and the state of a PostgreSQL
// database before the generator drops and creates its tables.

#include <filesystem>
#include <string>

#include "host/db/pg_connection.h"

namespace velmora::host::demo {

// The marker table of a demo database, created with the demo company, and its one row.
inline constexpr const char* kMarkerTable = "VelmoraDemoCompany";
inline constexpr const char* kMarkerText = "velmora-demo-company 1";
// The statement that creates the marker (the same on both engines).
std::string markerSql();

// An exclusive lock (flock) on a folder for the lifetime of the object; the folder is created
// when missing. Throws velmora::Failure with a German message naming the folder.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// What a name of an SQLite demo file holds now (never followed when it is a link).
enum class ExistingFile { None, OwnDemo, Other };
ExistingFile existingSqliteFile(const std::filesystem::path& file);

// What a PostgreSQL database holds in its current schema.
enum class ExistingDatabase { Empty, OwnDemo, WithSalesView, Other };
ExistingDatabase existingPostgres(PgConnection& db);

// The German refusals of a database that is not a demo database the generator made.
[[noreturn]] void refuseOtherFile(const std::filesystem::path& file);
[[noreturn]] void refuseOtherDatabase();

}  // namespace velmora::host::demo

/*
 * Decides what the demo generator may do at its target: it reports what a file or PostgreSQL
 * schema holds now, serialises writers of one folder, and words the refusals. The marker that
 * markerSql writes is what both checks look for later, so its table name and text must stay in
 * step with them. The checks only read; acting on Empty, Other or OwnDemo is left to the caller,
 * as is taking the folder lock before checking and holding it until the new file is in place.
 */
#include "host/demo/demo_target.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>

#include "session/failure.h"
#include "session/system_error.h"
#include "session/user_directories.h"

namespace velmora::host::demo {
namespace {

namespace fs = std::filesystem;

// Only ENOENT gets the path-not-found number; every other errno is reported as permission denied,
// while the text still names the real cause.
Failure fileFailure(const std::string& text, int error) {
    return Failure(
        FailureCategory::File,
        error == ENOENT ? failure_number::kPathNotFound : failure_number::kPermissionDenied,
        text + ": " + session::systemErrorText(error));
}

}  // namespace

std::string markerSql() {
    return std::string("CREATE TABLE ") + kMarkerTable + " (Marker TEXT NOT NULL);\nINSERT INTO " +
           kMarkerTable + " (Marker) VALUES ('" + kMarkerText + "');\n";
}

FolderLock::FolderLock(const fs::path& folder) {
    std::error_code ec;
    createFolders(folder, ec);
    if (ec)
        throw fileFailure("Der Ordner '" + folder.string() +
                              "' für die Demo-Datenbank kann nicht angelegt werden",
                          ec.value());
    // A read-only descriptor is enough for flock. O_CLOEXEC matters because a program started
    // meanwhile would otherwise inherit the descriptor and keep the lock after this object is
    // gone.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw fileFailure("Der Ordner '" + folder.string() +
                              "' für die Demo-Datenbank kann nicht geöffnet werden",
                          errno);
    // Waits without a time limit until the current holder lets go; a signal that interrupts the
    // wait just starts it again.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // errno is saved first because close may change it. The close is done by hand since a
        // constructor that throws never gets its destructor run.
        const int error = errno;
        ::close(m_fd);
        throw fileFailure("Der Ordner '" + folder.string() +
                              "' für die Demo-Datenbank kann nicht gesperrt werden",
                          error);
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

ExistingFile existingSqliteFile(const fs::path& file) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is not a regular file here and ends as
    // Other, even when it points to a demo database.
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return ExistingFile::None;
        throw fileFailure("Die Datei '" + file.string() + "' kann nicht geprüft werden", errno);
    }
    if (!S_ISREG(st.st_mode)) return ExistingFile::Other;  // never opened: a FIFO would block
    sqlite3* db = nullptr;
    ExistingFile result = ExistingFile::Other;
    // The result starts as Other and only a matching marker row changes it. A file that is no
    // database, cannot be opened or lacks the marker table therefore counts as foreign.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("SELECT Marker FROM ") + kMarkerTable;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            // The text belongs to the statement, so it is compared before sqlite3_finalize.
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            if (text && std::strcmp(reinterpret_cast<const char*>(text), kMarkerText) == 0)
                result = ExistingFile::OwnDemo;
        }
        sqlite3_finalize(stmt);
    }
    // Also runs after a failed open, because SQLite usually hands out a handle even then; closing
    // null does nothing.
    sqlite3_close(db);
    return result;
}

ExistingDatabase existingPostgres(PgConnection& db) {
    // to_regclass yields NULL instead of an error for a missing relation and folds the unquoted
    // name to lower case, as CREATE TABLE in markerSql does. The count takes in tables, views,
    // materialized views, partitioned and foreign tables, but no indexes or sequences.
    const std::string sql =
        std::string("SELECT to_regclass('") + kMarkerTable +
        "') IS NOT NULL, to_regclass('q9000_salesstatistic') IS NOT NULL, "
        "(SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f'))";
    PGresult* r = PQexec(db.handle(), sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
        // The message is copied before PQclear frees the result it lives in.
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Der Inhalt der Datenbank kann nicht geprüft werden: " + message);
    }
    const bool marker = PQgetvalue(r, 0, 0)[0] == 't';
    const bool salesView = PQgetvalue(r, 0, 1)[0] == 't';
    const bool empty = std::strcmp(PQgetvalue(r, 0, 2), "0") == 0;
    PQclear(r);
    // The marker wins over everything else: a finished demo database also has the sales view and a
    // count above 0, yet must be OwnDemo.
    if (marker) return ExistingDatabase::OwnDemo;
    if (empty) return ExistingDatabase::Empty;
    return salesView ? ExistingDatabase::WithSalesView : ExistingDatabase::Other;
}

void refuseOtherFile(const fs::path& file) {
    throw Failure(FailureCategory::Input, failure_number::kPermissionDenied,
                  "Die Datei '" + file.string() +
                      "' ist keine Demo-Datenbank, die Velmora angelegt hat, und wird nicht "
                      "ersetzt. Mit --force wird "
                      "sie trotzdem ersetzt.");
}

void refuseOtherDatabase() {
    throw Failure(FailureCategory::Input, failure_number::kPermissionDenied,
                  "Die Datenbank enthält Tabellen, ist aber keine Demo-Datenbank, die Velmora "
                  "angelegt hat; ihre "
                  "Tabellen werden nicht gelöscht. Mit --force wird sie trotzdem neu angelegt.");
}

}  // namespace velmora::host::demo

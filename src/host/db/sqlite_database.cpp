#include "host/db/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>

#include "host/db/dialect_translator.h"
#include "host/db/memory_recordset.h"
#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

bool isDateType(const char* declared) {
    if (!declared) return false;
    return strcasecmp(declared, "DATE") == 0;
}

// "YYYY-MM-DD" to a day number; false when the text is no such date.
bool isoDay(const unsigned char* p, int n, int32_t& day) {
    if (n != 10 || p[4] != '-' || p[7] != '-') return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            if (p[i] < '0' || p[i] > '9') return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    dates::CivilDate d{num(0, 4), num(5, 2), num(8, 2)};
    if (d.year < 0 || d.month < 0 || d.day < 0 || !dates::isValidCivil(d)) return false;
    day = dates::dayNumberFromCivil(d);
    return true;
}

struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) : m_connection(path, SqliteConnection::Mode::ReadOnly) {}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::OpenRecordset(const std::string& sql, int) {
    std::string translated = translateStatement(sql, SqlEngine::Sqlite);
    Statement st;
    const char* tail = nullptr;
    sqlite3* db = m_connection.handle();
    if (sqlite3_prepare_v2(db, translated.c_str(), static_cast<int>(translated.size()), &st.s, &tail) != SQLITE_OK)
        m_connection.fail("Die Datenbank hat die Anweisung abgelehnt (" + sql + ")");
    int columns = sqlite3_column_count(st.s);
    RecordTable table;
    std::vector<bool> dateColumn;
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st.s, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st.s, c)));
    }
    for (;;) {
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) m_connection.fail("Die Anweisung kann nicht gelesen werden (" + sql + ")");
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st.s, c)) {
            case SQLITE_NULL: table.pushNull(c); break;
            case SQLITE_INTEGER: table.pushInteger(c, sqlite3_column_int64(st.s, c)); break;
            case SQLITE_FLOAT: table.pushDouble(c, sqlite3_column_double(st.s, c)); break;
            default: {
                const unsigned char* p = sqlite3_column_text(st.s, c);
                int n = sqlite3_column_bytes(st.s, c);
                int32_t day = 0;
                if (dateColumn[c] && isoDay(p, n, day)) table.pushDate(c, day);
                else table.pushText(c, std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
            }
            }
        }
        table.endRow();
    }
    return std::make_unique<MemoryRecordset>(std::move(table));
}

}  // namespace velmora::host

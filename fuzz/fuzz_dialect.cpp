// Fuzz target: the translation of the host's SQL dialect for SQLite and PostgreSQL.
//
// First input byte below 128: the rest is a statement. The translation either gives the engine's
// SQL or refuses with velmora::Failure; its output never holds a comment opener or a ";" outside
// literals. Otherwise the rest is a value (a postal code or search text as a user types it) put
// into the export's statements as a quoted literal: the translation must accept it, keep the
// literal's bytes exactly, and give the same statement shape as for a harmless value. A LIKE
// pattern may be refused (wildcards the dialect lacks) but never changes the shape either.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "host/db/dialect_translator.h"
#include "session/failure.h"
#include "sql_skeleton.h"

namespace {

using velmora::Failure;
using velmora::fuzz::FuzzInput;
using velmora::fuzz::quoted;
using velmora::fuzz::SqlSkeleton;
using velmora::host::SqlEngine;
using velmora::host::translateStatement;

[[noreturn]] void fail(const char* what, const std::string& sql, const std::string& out) {
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, sql.c_str(), out.c_str());
    std::abort();
}

void checkOutput(const std::string& sql, const std::string& out) {
    const SqlSkeleton s = SqlSkeleton::of(out);
    if (s.unterminated) fail("unterminated literal in the translation", sql, out);
    if (s.opensComment) fail("comment opener outside literals", sql, out);
    if (s.hasSemicolon) fail("semicolon outside literals", sql, out);
}

// Statement shapes of the export with one value slot each (@ = the quoted value).
const char* const kValueShapes[] = {
    "SELECT CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
    "Q9000_SalesStatistic "
    "WHERE (PrAmCompanyId = 1) AND (AdrePlz BETWEEN @ AND '99999') GROUP BY CompCurr2Symbol, "
    "AdrePlz "
    "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)",
    "SELECT TOP 100 * FROM Q_Ansprechpartner WHERE AdreSearchField >= @ ORDER BY AdreSearchField",
    "SELECT * FROM AddrGroups WHERE AdGrDescription = @ OR AdGrDescription <> @",
};
const char* const kLikeShapes[] = {
    "SELECT TOP 200 * FROM Q_Ansprechpartner WHERE AnspName LIKE @ ORDER BY AnspName",
    "SELECT * FROM Q_Ansprechpartner2 WHERE (AdreSearchField LIKE @) AND AdreAddrId > 0",
};

std::string fill(const char* shape, const std::string& literal) {
    std::string out;
    for (const char* p = shape; *p; ++p) {
        if (*p == '@')
            out += literal;
        else
            out += *p;
    }
    return out;
}

void valueStaysValue(const std::string& value, SqlEngine engine) {
    for (const char* shape : kValueShapes) {
        const std::string harmless = translateStatement(fill(shape, "'x'"), engine);
        const std::string sql = fill(shape, quoted(value));
        std::string out;
        try {
            out = translateStatement(sql, engine);
        } catch (const Failure& f) {
            fail(("a plain value was refused: " + f.description()).c_str(), sql, "");
        }
        checkOutput(sql, out);
        const SqlSkeleton got = SqlSkeleton::of(out);
        if (got.shape != SqlSkeleton::of(harmless).shape)
            fail("a value changed the statement", sql, out);
        bool found = false;
        for (const std::string& l : got.literals) found = found || l == value;
        if (!found) fail("the value did not arrive intact", sql, out);
    }
    for (const char* shape : kLikeShapes) {
        const std::string harmless = translateStatement(fill(shape, "'x*'"), engine);
        const std::string sql = fill(shape, quoted(value + "*"));
        std::string out;
        try {
            out = translateStatement(sql, engine);
        } catch (const Failure&) {
            continue;  // a wildcard the dialect does not have: refused with a message
        }
        checkOutput(sql, out);
        if (SqlSkeleton::of(out).shape != SqlSkeleton::of(harmless).shape)
            fail("a pattern changed the statement", sql, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mode = in.byte();
    const std::string text(in.rest());
    for (SqlEngine engine : {SqlEngine::Sqlite, SqlEngine::Postgres}) {
        if (mode < 128) {
            try {
                checkOutput(text, translateStatement(text, engine));
            } catch (const Failure&) {
                // refused with a message: fine
            }
        } else {
            valueStaysValue(text, engine);
        }
    }
    return 0;
}

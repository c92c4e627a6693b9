/*
 * Gives an SQLite connection a German text order backed by ICU, and tells which columns are to use
 * it. registerGermanCollation opens a collator and hands it to SQLite, which passes it back with
 * each sqliteCompare call and to closeCollator when the collation goes away. inGermanOrder stands
 * apart from this and looks at names alone.
 */
#include "host/db/german_collation.h"

#include <algorithm>
#include <cstring>

#include <sqlite3.h>
#include <unicode/ucol.h>

namespace velmora::host {
namespace {

UCollator* openGerman() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("de", &status);
    if (U_FAILURE(status)) {
        if (collator != nullptr) ucol_close(collator);
        return nullptr;
    }
    return collator;
}

int compareWith(UCollator* collator, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    // A failed ICU comparison falls through to the bytes just as a tie does, since SQLite's
    // callback has no way to report an error.
    if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
    const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes != 0) return bytes;
    // Reached when one text is a byte prefix of the other: the shorter comes first, and 0 is left
    // for identical texts.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int sqliteCompare(void* collator, int aSize, const void* a, int bSize, const void* b) {
    return compareWith(static_cast<UCollator*>(collator),
                       {static_cast<const char*>(a), static_cast<size_t>(aSize)},
                       {static_cast<const char*>(b), static_cast<size_t>(bSize)});
}

void closeCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

}  // namespace

bool registerGermanCollation(sqlite3* db) {
    UCollator* collator = openGerman();
    if (collator == nullptr) return false;
    // The connection closes the collator; a refused registration leaves it to the caller.
    if (sqlite3_create_collation_v2(db, kGermanCollation, SQLITE_UTF8, collator, sqliteCompare,
                                    closeCollator) == SQLITE_OK)
        return true;
    ucol_close(collator);
    return false;
}

bool inGermanOrder(std::string_view column) {
    for (std::string_view name :
         {std::string_view("AdGrDescription"), std::string_view("AnspName")}) {
        // sqlite3_strnicmp looks at no more than the given count, so without the length check
        // "AnspName2" would pass as "AnspName".
        if (name.size() == column.size() &&
            sqlite3_strnicmp(name.data(), column.data(), static_cast<int>(name.size())) == 0)
            return true;
    }
    return false;
}

}  // namespace velmora::host

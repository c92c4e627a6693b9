#pragma once
// The German alphabetical order of texts, as a collation of SQLite connections, named and
// ordered as PostgreSQL's ICU collation "de-x-icu" (both come from ICU's German collator):
// letters are compared first without regard to case or umlauts (Koch, Köhler, Krause; "apotheke"
// among the A's), then by umlauts and accents, then by case. Texts the collator holds equal are
// ordered by their bytes, so only identical texts compare equal and grouping stays exact, as in
// PostgreSQL's deterministic collations. The demo schema declares it for the name columns the
// dialogs sort by; postal codes and the other texts stay byte-wise.

struct sqlite3;

namespace velmora::host {

inline constexpr const char* kGermanCollation = "de-x-icu";

// Registers kGermanCollation on db, with a collator of its own for the connection. Returns false
// when ICU's German collator cannot be opened or SQLite refuses the registration.
bool registerGermanCollation(sqlite3* db);

}  // namespace velmora::host

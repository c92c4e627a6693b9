#pragma once
// The German alphabetical order of texts, as a collation of SQLite connections, named and
// ordered as PostgreSQL's ICU collation "de-x-icu" (both come from ICU's German collator):
// letters are compared first without regard to case or umlauts (Koch, Köhler, Krause; "apotheke"
// among the A's), then by umlauts and accents, then by case. Texts the collator holds equal are
// ordered by their bytes, so only identical texts compare equal and grouping stays exact, as in
// PostgreSQL's deterministic collations.
//
// No schema declares it: a company database declares only the collations every SQLite client
// has (and "C" on PostgreSQL), so that any tool reads it. The dialect translation asks for the
// German order where the host's names need it (inGermanOrder), with an explicit COLLATE that
// every connection of the host understands; postal codes and the other texts stay byte-wise.

#include <string_view>

struct sqlite3;

namespace velmora::host {

inline constexpr const char* kGermanCollation = "de-x-icu";

// Registers kGermanCollation on db, with a collator of its own for the connection. Returns false
// when ICU's German collator cannot be opened or SQLite refuses the registration.
bool registerGermanCollation(sqlite3* db);

// The host's text columns that are listed in German order: the group short name AdGrDescription
// and the contact name AnspName (letter case ignored, as in SQL names). Every other column keeps
// the byte order of its engine.
bool inGermanOrder(std::string_view column);

}  // namespace velmora::host

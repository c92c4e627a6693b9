#pragma once
// ROUND(x, n) without the engine's text formatting, where its result can be told for sure.
//
// SQLite rounds by printing the value with n decimals and reading the text back, which costs a
// grouped statement more than its grouping when every group's sum is rounded (twice: once in the
// result, once in HAVING). quickRound works the rounded digits out exactly (the product with 10^n
// as an exact pair of doubles) and gives the double nearest to them; it declines whenever the
// engine's way might end elsewhere: a product near a half (within 1/100 of a unit of the last
// decimal), a result of zero (whose sign the engine decides), a result that is not clearly the
// nearest double to its digits, or a magnitude beyond 2^43 units. Every statement of the host's
// SQLite connections may call it as velmora_round(x, n), which is null where it declines, so
//
//     COALESCE(velmora_round(SUM(c), n), ROUND(SUM(c), n))
//
// is ROUND(SUM(c), n) bit for bit, and the engine rounds only the few values declined. The
// statement model writes statements that way (StatementModel::RenderOptions::quickRound). Before
// the first such statement of a process, quickRound is compared with the engine's ROUND on values
// chosen near every boundary it declines at (quickRoundAgreesWithEngine); if one differs, no
// statement is written that way.

#include <optional>

struct sqlite3;

namespace velmora::host {

// The value ROUND(value, places) has in SQLite, or nothing where that is not certain.
// `places` 1 .. 8; others are declined.
std::optional<double> quickRound(double value, int places);

// Registers velmora_round(x, n) on the connection: quickRound for a whole or floating x and a
// whole n, otherwise null. False when SQLite refuses the registration.
bool registerQuickRound(sqlite3* db);

// The self-check: quickRound agrees with the engine's ROUND on every value it does not decline
// among a fixed set around its boundaries. Done once per process.
bool quickRoundAgreesWithEngine();

}  // namespace velmora::host

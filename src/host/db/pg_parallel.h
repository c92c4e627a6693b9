#pragma once
// Which reads the server may plan with its own parallel workers. A parallel aggregate adds each
// group's rows in another order than a serial plan (each worker sums its share, the leader adds
// the shares up): exact for NUMERIC and whole numbers, not for floating sums, which would then
// differ in their last bits from one read to the next. And where a statement is read in parts,
// the parts hold the processors already: workers of each part's plan would only compete with the
// other parts (README.md, "The server's parallel workers", has the figures). So:
//  - a statement with a floating result column is always planned serially;
//  - every part of a statement read in parts is planned serially;
//  - any other read is planned as the server's own settings say (max_parallel_workers_per_gather,
//    the costs), which may give it parallel workers.

#include <string>

struct pg_result;

namespace velmora::host {

class PgConnection;

// Whether a result column of the statement described by `described` (PQdescribePrepared) is of a
// floating type (real, double precision).
bool pgFloatingResult(const pg_result* described);

// Makes the plans of `connection`'s transaction serial (`serial`: max_parallel_workers_per_gather
// = 0) or as the server's settings say (its default), where the session does not have that
// already; true where it set it, which ends the session's unnamed prepared statement (prepare
// after it). Throws the server's refusal as a Failure of `sql`. A setting lasts until the end of
// the transaction (the read scope's: PgConnection::transactionBegun).
bool pgPlanSerially(PgConnection& connection, bool serial, const std::string& sql);

}  // namespace velmora::host

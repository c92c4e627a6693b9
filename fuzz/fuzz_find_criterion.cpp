// Fuzz target: the criterion parser of the record set's FindFirst and its two ways of answering
// (the hash index for conjunctions of equalities, the scan for everything else).
//
// First input byte below 128: the rest is a criterion. Parsing either succeeds or fails with
// velmora::Failure; a parsed criterion is searched on a small record set, and the row FindFirst
// lands on must be the first row that the criterion matches row by row (or none), also on a
// record set that has served criteria of the same shape with other literals before.
// Otherwise the rest is a postal code as the row writer puts it into its criterion (apostrophes
// doubled): the search must find exactly the row that holds that code, never another one.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "host/db/find_criterion.h"
#include "host/db/memory_recordset.h"
#include "host/db/record_table.h"
#include "session/failure.h"
#include "sql_skeleton.h"

namespace {

using velmora::Failure;
using velmora::host::FindCriterion;
using velmora::host::MemoryRecordset;
using velmora::host::RecordTable;

[[noreturn]] void fail(const char* what, const std::string& criterion) {
    std::fprintf(stderr, "%s\n  criterion: %s\n", what, criterion.c_str());
    std::abort();
}

// Rows: Nr, AdrePlz, SuPrAddrId, SuPrProcessId, SumAmount, Datum. `extraPlz` is one more row's
// code.
RecordTable table(const std::optional<std::string>& extraPlz) {
    RecordTable t;
    for (const char* name : {"Nr", "AdrePlz", "SuPrAddrId", "SuPrProcessId", "SumAmount", "Datum"})
        t.addColumn(name);
    struct Row {
        const char* plz;
        int64_t addr;
        int64_t process;
        double amount;
        int32_t day;
    };
    const Row rows[] = {{"10115", 5, 17, 12.5, 38353}, {nullptr, 5, 17, -3.0, 38354},
                        {"10115", 6, 18, 0.0, 38353},  {"80331", 7, 17, 1e9, 0},
                        {"", 0, 0, 0.5, -1},           {"O'Brien", 8, 19, 2.25, 40000},
                        {"*", 9, 20, 7.0, 38353},      {"10115", 5, 18, 12.5, 38355}};
    size_t nr = 0;
    auto push = [&t, &nr](const std::optional<std::string>& plz, const Row& r) {
        t.pushInteger(0, static_cast<int64_t>(nr++));
        if (plz)
            t.pushText(1, *plz);
        else
            t.pushNull(1);
        t.pushInteger(2, r.addr);
        t.pushInteger(3, r.process);
        t.pushDouble(4, r.amount);
        t.pushDate(5, r.day);
        t.endRow();
    };
    for (const Row& r : rows) push(r.plz ? std::optional<std::string>(r.plz) : std::nullopt, r);
    if (extraPlz) push(extraPlz, Row{nullptr, 42, 4242, 1.0, 1});
    return t;
}

// The row FindFirst lands on, -1 when none; nullopt when the search refuses the criterion.
std::optional<int64_t> searched(MemoryRecordset& rs, const std::string& criterion) {
    try {
        if (!rs.FindFirst(criterion)) {
            if (!rs.IsEOF()) fail("a search that found nothing left a current row", criterion);
            return -1;
        }
        return rs.Field("Nr").toInteger();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

void compareWithScan(const std::string& criterion) {
    RecordTable t = table(std::nullopt);
    std::optional<int64_t> expected;
    try {
        FindCriterion c = FindCriterion::parse(criterion);
        c.bind(t);
        expected = -1;
        for (size_t row = 0; row < t.rowCount(); ++row) {
            if (c.matches(t, row)) {
                expected = static_cast<int64_t>(row);
                break;
            }
        }
    } catch (const Failure&) {
        // refused with a message: the record set must refuse it too
    }
    MemoryRecordset rs(table(std::nullopt));
    for (int round = 0; round < 2;
         ++round) {  // the second search reuses an index built by the first
        if (searched(rs, criterion) != expected)
            fail("FindFirst and the row-by-row match disagree", criterion);
        rs.MoveFirst();
    }
    // One record set for all inputs: it keeps the criteria of the shapes searched before (the
    // same text with other literals), whose parse is reused with this input's literals put in.
    static MemoryRecordset kept(table(std::nullopt));
    if (searched(kept, criterion) != expected)
        fail("a search of a shape seen before disagrees with a fresh parse", criterion);
    kept.MoveFirst();
}

void postalCodeStaysValue(const std::string& plz) {
    MemoryRecordset rs(table(plz));
    const std::string criterion = "AdrePlz=" + velmora::fuzz::quoted(plz);
    const std::optional<int64_t> row = searched(rs, criterion);
    if (!row) fail("a quoted postal code was refused", criterion);
    if (*row < 0) fail("the row with that postal code was not found", criterion);
    if (rs.Field("AdrePlz").toText() != plz) fail("another postal code was found", criterion);
    const std::string perOrder = criterion + " AND SuPrProcessId=4242";
    const std::optional<int64_t> detail = searched(rs, perOrder);
    if (!detail || *detail < 0 || rs.Field("SuPrProcessId").toInteger() != 4242)
        fail("the per-order search missed", perOrder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::fuzz::FuzzInput in(data, size);
    const uint8_t mode = in.byte();
    const std::string text(in.rest());
    if (mode < 128)
        compareWithScan(text);
    else
        postalCodeStaysValue(text);
    return 0;
}

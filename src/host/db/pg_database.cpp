#include "host/db/pg_database.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

#include "host/db/concurrent_recordset.h"
#include "host/db/dialect_translator.h"
#include "host/db/memory_recordset.h"
#include "host/db/pg_grouping.h"
#include "host/db/pg_parallel.h"
#include "host/db/pg_read_parts.h"
#include "host/db/read_plan.h"
#include "host/db/statement_parts.h"
#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

// Type ids of the server's built-in types (pg_type.oid).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kDate = 1082;

enum class Conv { Integer, Double, Date, Boolean, Text };

Conv conversionOf(Oid type) {
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return Conv::Integer;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return Conv::Double;
        case kDate:
            return Conv::Date;
        case kBool:
            return Conv::Boolean;
        default:
            return Conv::Text;
    }
}

struct Result {
    PGresult* r = nullptr;
    ~Result() { PQclear(r); }
};

std::string message(PGresult* r) {
    std::string s = PQresultErrorMessage(r);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

void pushValue(RecordTable& table, size_t c, Conv conv, const char* p, size_t n) {
    switch (conv) {
        case Conv::Integer: {
            int64_t v = 0;
            if (std::from_chars(p, p + n, v).ec == std::errc()) {
                table.pushInteger(c, v);
                return;
            }
            break;
        }
        case Conv::Double: {
            double v = 0;
            if (std::from_chars(p, p + n, v).ec == std::errc()) {
                table.pushDouble(c, v);
                return;
            }
            break;
        }
        case Conv::Date: {
            int y = 0, m = 0, d = 0;
            if (n == 10 && std::from_chars(p, p + 4, y).ec == std::errc() &&
                std::from_chars(p + 5, p + 7, m).ec == std::errc() &&
                std::from_chars(p + 8, p + 10, d).ec == std::errc() &&
                dates::isValidCivil({y, m, d})) {
                table.pushDate(c, dates::dayNumberFromCivil({y, m, d}));
                return;
            }
            break;
        }
        case Conv::Boolean:
            table.pushBoolean(c, n == 1 && p[0] == 't');
            return;
        case Conv::Text:
            break;
    }
    table.pushText(c, std::string_view(p, n));
}

// Sends the prepared (unnamed) statement and streams its rows into a table, the columns from
// `textFrom` on as the server's texts. A failure of the server (also a cancel) is thrown once
// every result has been drained, so the connection is idle again afterwards.
RecordTable readRows(PgConnection& connection, const std::string& sql, bool& cancelled,
                     const std::vector<std::string>& parameters = {}, size_t textFrom = SIZE_MAX) {
    PGconn* conn = connection.handle();
    std::vector<const char*> values;
    for (const auto& p : parameters) values.push_back(p.c_str());
    if (!PQsendQueryPrepared(conn, "", static_cast<int>(values.size()), values.data(), nullptr,
                             nullptr, 0))
        connection.fail("Die Anweisung kann nicht gesendet werden (" + sql + ")");
    PQsetSingleRowMode(conn);
    RecordTable table;
    std::vector<Conv> conv;
    bool described = false;
    std::string error;
    while (PGresult* raw = PQgetResult(conn)) {
        Result r{raw};
        ExecStatusType st = PQresultStatus(raw);
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
            if (error.empty()) {
                error = message(raw);
                const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
                cancelled = state && std::strcmp(state, "57014") == 0;
            }
            continue;
        }
        if (!described) {
            for (int c = 0; c < PQnfields(raw); ++c) {
                table.addColumn(PQfname(raw, c));
                conv.push_back(static_cast<size_t>(c) >= textFrom ? Conv::Text
                                                                  : conversionOf(PQftype(raw, c)));
            }
            described = true;
        }
        for (int row = 0; row < PQntuples(raw); ++row) {
            for (int c = 0; c < PQnfields(raw); ++c) {
                if (PQgetisnull(raw, row, c))
                    table.pushNull(c);
                else
                    pushValue(table, c, conv[c], PQgetvalue(raw, row, c),
                              static_cast<size_t>(PQgetlength(raw, row, c)));
            }
            table.endRow();
        }
    }
    if (!error.empty())
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Anweisung abgelehnt (" + sql + "): " + error);
    table.shrink();
    return table;
}

// Prepares the translated statement as the connection's unnamed statement.
void prepare(PgConnection& connection, const std::string& translated, const std::string& sql) {
    Result r{PQprepare(connection.handle(), "", translated.c_str(), 0, nullptr)};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        std::string why = r.r ? message(r.r) : std::string();
        if (why.empty()) why = PQerrorMessage(connection.handle());
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Anweisung abgelehnt (" + sql + "): " + why);
    }
}

struct FreeCancel {
    void operator()(PGcancel* c) const { PQfreeCancel(c); }
};
using Cancel = std::unique_ptr<PGcancel, FreeCancel>;

void cancelOn(PGcancel* cancel) {
    char buffer[256];
    if (cancel) PQcancel(cancel, buffer, sizeof buffer);
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Runs `sql` (no rows, or the one value of one row into `value`); the server's message where it
// fails, empty where it did not.
std::string run(PGconn* conn, const std::string& sql, std::string* value = nullptr) {
    Result r{PQexec(conn, sql.c_str())};
    const ExecStatusType st = PQresultStatus(r.r);
    if (st == PGRES_COMMAND_OK && !value) return {};
    if (st == PGRES_TUPLES_OK && value && PQntuples(r.r) == 1 && PQnfields(r.r) == 1) {
        *value = PQgetvalue(r.r, 0, 0);
        return {};
    }
    std::string why = r.r ? message(r.r) : std::string();
    if (why.empty()) why = trimmed(PQerrorMessage(conn));
    return why.empty() ? std::string("?") : why;
}

[[noreturn]] void refused(const std::string& sql, const std::string& why) {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  "Die Datenbank hat die Anweisung abgelehnt (" + sql + "): " + why);
}

// The snapshot of a read scope: exported by a session of its own, held in its transaction for
// the scope's life, set by every session of the scope.
class PgEntry final : public ReadScope<PgConnection>::Entry {
public:
    explicit PgEntry(std::shared_ptr<ConnectionPool<PgConnection>> pool)
        : m_pool(std::move(pool)) {}
    ~PgEntry() override {
        if (m_holder && (PQstatus(m_holder->handle()) != CONNECTION_OK ||
                         !run(m_holder->handle(), "ROLLBACK").empty()))
            m_holder.discard();
    }

    bool enter(PgConnection& c, bool first, const std::string& sql) override {
        if (first && m_snapshot.empty()) exportSnapshot(sql);
        if (PQstatus(c.handle()) != CONNECTION_OK) {
            if (sql.empty()) return false;
            refused(sql, trimmed(PQerrorMessage(c.handle())));
        }
        const std::string why = run(c.handle(),
                                    "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY; "
                                    "SET TRANSACTION SNAPSHOT '" +
                                        m_snapshot + "'");
        c.transactionBegun();
        if (why.empty()) return true;
        if (sql.empty()) return false;
        refused(sql, why);
    }
    bool inState(PgConnection& c) override {
        return PQtransactionStatus(c.handle()) == PQTRANS_INTRANS;
    }
    bool sound(PgConnection& c) override { return PQstatus(c.handle()) == CONNECTION_OK; }
    void leave(PgConnection& c) override {
        if (PQtransactionStatus(c.handle()) != PQTRANS_IDLE && sound(c))
            run(c.handle(), "ROLLBACK");
    }

private:
    // A session the server dropped while idle (a restart) looks sound until its first use fails:
    // it is replaced, at most once for each connection of the pool.
    void exportSnapshot(const std::string& sql) {
        for (size_t lost = 0;; ++lost) {
            m_holder = m_pool->acquire();
            std::string why =
                PQstatus(m_holder->handle()) == CONNECTION_OK
                    ? run(m_holder->handle(), "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
                    : trimmed(PQerrorMessage(m_holder->handle()));
            if (why.empty())
                why = run(m_holder->handle(), "SELECT pg_export_snapshot()", &m_snapshot);
            if (why.empty()) return;
            const bool sound = PQstatus(m_holder->handle()) == CONNECTION_OK;
            m_holder.discard();
            m_holder.end();
            if (sound || lost >= m_pool->limit()) refused(sql, why);
        }
    }

    std::shared_ptr<ConnectionPool<PgConnection>> m_pool;
    ConnectionPool<PgConnection>::Lease m_holder;
    std::string m_snapshot;
};

// Describes the statement prepared on `connection` (the names, origins and types of the result
// columns the server will send) and makes the session plan it as a whole read is planned
// (pg_parallel.h): serially where a column is floating or not described, else as the server's
// settings say (the session of an earlier part of the read scope may still plan serially). Where
// that changed the session's setting, the statement is prepared again.
PGresult* planWhole(PgConnection& connection, const std::string& translated,
                    const std::string& sql) {
    PGresult* described = PQdescribePrepared(connection.handle(), "");
    const bool floating =
        PQresultStatus(described) != PGRES_COMMAND_OK || pgFloatingResult(described);
    try {
        if (pgPlanSerially(connection, floating, sql)) prepare(connection, translated, sql);
    } catch (...) {
        PQclear(described);
        throw;
    }
    return described;
}

}  // namespace

// One statement's read on its thread: the connection it was prepared on, and what its plans
// (read_plan.h: in parts by key ranges, pg_read_parts.h, else as stated) need.
struct PgDatabase::StatementRead {
    std::shared_ptr<Scope> pool;
    Scope::Lease lease;
    Cancel cancel;
    std::string sql;
    std::string translated;
    std::optional<StatementModel> model;
    std::vector<PgRangeKey> rangeKeys;
    bool floating = false;  // a result column is floating: every plan serial (pg_parallel.h)
    std::vector<ReadPlan> plans{ReadPlan::asStated()};
    uint64_t bytesPerPart = 0;
    size_t processors = 0;  // DatabaseOptions::processors
    ReadPlan ran;
    keyranges::PartInterrupts partInterrupts;
    // How a part is rendered (its condition added), and the columns from which on the rows are
    // read as the server's texts.
    StatementModel::RenderOptions partOptions{};
    size_t textFrom = SIZE_MAX;
    bool reprepare = false;  // another statement was prepared on the connection since its own
    // Summed up here (pg_grouping.h): the grouping and the result's column names; the reading of
    // the server's groups shared with the scope's other statements (run as its member 0), or the
    // member of an earlier reading this statement is answered from.
    std::optional<StatementModel::HostGrouping> grouping;
    std::vector<std::string> names;
    std::shared_ptr<PgSharedGroups::Scan> rowsScan;
    size_t member = 0;
    std::optional<PgSharedGroups::Taken> taken;
    std::atomic<bool> interrupted{false};

    void interrupt() {
        interrupted = true;
        cancelOn(cancel.get());
        partInterrupts.interruptAll();
    }
    void hurry() const {
        if (rowsScan && member == 0) rowsScan->start();
    }
    std::string renderPart(std::string condition) const {
        StatementModel::RenderOptions options = partOptions;
        options.condition = std::move(condition);
        return model->render(options);
    }

    RecordTable read();
    RecordTable readAsPlanned(size_t fewestProcessors);
    std::optional<RecordTable> runScan();
    std::optional<RecordTable> fromScan();
    std::optional<RecordTable> fromReading(PgSharedGroups::Scan& scan, size_t from);
};

namespace {

// The PostgreSQL side of the renderings of one read: the statement as prepared, or narrowed to a
// key range (its ranges from a sample of the column behind the key), each part but the first
// prepared on a session of the read scope. A failed part's session is closed, not reused.
class PgRenderings final : public RenderingReader {
public:
    // `askedCatalog`: a question already asked on the statement's own session ended its statement.
    PgRenderings(PgDatabase::StatementRead& read, bool askedCatalog)
        : m_read(read), m_askedCatalog(askedCatalog) {}

    size_t chooseRanges(size_t most) override {
        // The catalog questions end the statement's unnamed prepared statement.
        m_askedCatalog = true;
        for (const auto& k : m_read.rangeKeys) {
            if (!pgLeadingKeysHoldOneValue(m_read.lease->handle(), k)) continue;
            m_starts = pgPartStarts(m_read.lease->handle(), k, most);
            if (!m_starts.empty()) {
                m_key = &k;
                return m_starts.size() + 1;
            }
        }
        return 1;
    }
    ReadPlan::Join rangesJoin() const override { return ReadPlan::Join::InOrder; }
    bool leaseConnection(size_t index) override {
        if (m_parts.size() <= index) m_parts.resize(index + 1);
        if (m_parts[index].session) return true;
        try {
            m_parts[index].session = m_read.pool->tryAcquire();
        } catch (...) {
            // The server takes no more sessions.
        }
        return m_parts[index].session &&
               PQstatus(m_parts[index].session->handle()) == CONNECTION_OK;
    }
    bool prepareRendering(const ReadPlan& plan, size_t index) override {
        if (plan.split == ReadPlan::Split::None) {
            // A whole read (after parts that were not made) is planned as the server says.
            if (pgPlanSerially(*m_read.lease, m_read.floating, m_read.sql) || m_askedCatalog)
                prepare(*m_read.lease, m_read.translated, m_read.sql);
            m_askedCatalog = false;
            return true;
        }
        if (plan.split != ReadPlan::Split::KeyRanges) return false;
        if (m_parts.size() <= index) m_parts.resize(index + 1);
        try {
            // The parts hold the processors: no part's plan has parallel workers.
            pgPlanSerially(session(index), true, m_read.sql);
            prepare(session(index),
                    m_read.renderPart(pgPartCondition(m_key->name, index, m_starts.size() + 1)),
                    m_read.sql);
        } catch (const Failure&) {
            return false;
        }
        if (index) m_parts[index].cancel.reset(PQgetCancel(session(index).handle()));
        m_askedCatalog = true;  // part 0's statement replaced the whole one
        return true;
    }
    RecordTable readRendering(const ReadPlan& plan, size_t index) override {
        bool cancelled = false;
        if (plan.split == ReadPlan::Split::None)
            return readRows(*m_read.lease, m_read.sql, cancelled, {}, m_read.textFrom);
        try {
            return readRows(session(index), m_read.sql, cancelled,
                            pgPartParameters(m_starts, index), m_read.textFrom);
        } catch (...) {
            if (index) m_parts[index].session.discard();
            throw;
        }
    }
    void interruptRendering(size_t index) override {
        cancelOn(index ? m_parts[index].cancel.get() : m_read.cancel.get());
    }
    const std::vector<RecordTable::OrderColumn>& order() const override { return kNoOrder; }
    bool descending() const override { return m_key && m_key->descending; }
    const std::vector<size_t>& leadingColumns() const override { return m_key->leading; }

private:
    PgConnection& session(size_t index) { return index ? *m_parts[index].session : *m_read.lease; }
    struct Part {
        ReadScope<PgConnection>::Lease session;
        Cancel cancel;
    };
    static inline const std::vector<RecordTable::OrderColumn> kNoOrder;
    PgDatabase::StatementRead& m_read;
    const PgRangeKey* m_key = nullptr;
    std::vector<std::string> m_starts;
    std::vector<Part> m_parts;
    bool m_askedCatalog = false;
};

}  // namespace

RecordTable PgDatabase::StatementRead::read() {
    try {
        if (taken) {
            if (auto rows = fromReading(*taken->scan, taken->member)) return std::move(*rows);
        }
        if (rowsScan) {
            if (auto rows = member == 0 ? runScan() : fromScan()) return std::move(*rows);
        }
        return readAsPlanned(4);
    } catch (...) {
        // After a cancel or a failure the session is not used again: a new one replaces it.
        lease.discard();
        throw;
    }
}

RecordTable PgDatabase::StatementRead::readAsPlanned(size_t fewestProcessors) {
    std::vector<ReadPlan> sized = plans;
    const bool askSize = sized.front().split == ReadPlan::Split::KeyRanges && bytesPerPart;
    if (askSize)
        sized.front().renderings = keyranges::partsForSize(
            sized.front().renderings, pgDatabaseBytes(lease->handle()), bytesPerPart);
    PgRenderings renderings(*this, askSize || reprepare);
    reprepare = false;
    return readByPlan(renderings, sized, {processors, 1, fewestProcessors},  // a part: its socket
                      partInterrupts, ran);
}

namespace {

// Types of the server whose equal values the host tells apart exactly as the server does (their
// texts are equal where they are): whole numbers, dates, Booleans, texts in a deterministic
// collation.
constexpr Oid kText = 25, kVarchar = 1043, kBpchar = 1042;

bool keyTypeSummedHere(Oid type) {
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kDate:
        case kBool:
        case kText:
        case kVarchar:
        case kBpchar:
            return true;
        default:
            return false;
    }
}

// Whether the server's sum of `described` column `column` is exact in any order.
bool exactSum(PGresult* described, int column) {
    const Oid type = PQftype(described, column);
    return type == kNumeric || type == kInt8;
}

constexpr size_t kFewestProcessors = PlanLimits{}.fewestProcessors;

// Whether the reading's groups are few beside the rows they sum, as the server estimates them
// for a serial plan: where a group is made of a few rows only (one line per order), summing its
// members here costs more than the server's reads of them side by side.
bool fewGroups(PgConnection& connection, const std::string& reading, const std::string& sql) {
    constexpr double kRowsPerGroup = 2;
    pgPlanSerially(connection, true, sql);
    Result plan{PQexec(connection.handle(), ("EXPLAIN (FORMAT JSON) " + reading).c_str())};
    if (PQresultStatus(plan.r) != PGRES_TUPLES_OK || PQntuples(plan.r) != 1) return false;
    const std::string_view text = PQgetvalue(plan.r, 0, 0);
    constexpr std::string_view kRows = "\"Plan Rows\": ";
    double top = -1, most = 0;
    for (size_t at = text.find(kRows); at != std::string_view::npos;
         at = text.find(kRows, at + 1)) {
        double rows = 0;
        const char* p = text.data() + at + kRows.size();
        std::from_chars(p, text.data() + text.size(), rows);
        if (top < 0) top = rows;
        most = std::max(most, rows);
    }
    return top >= 0 && top * kRowsPerGroup <= most;
}

// Whether the reading rendered as `reading` can be summed up here and is worth it: its key
// columns of the types above and its sum exact (PQdescribePrepared), its texts compared as bytes,
// its groups few (`few`) or the reading worth it anyway (`worthAnyway`). Asked under a savepoint,
// so that a question the server refuses leaves the session's transaction as it was; the session's
// unnamed statement is gone afterwards.
bool readingSummedHere(PgConnection& connection, const std::string& reading, const std::string& sql,
                       bool worthAnyway, bool& few) {
    PGconn* conn = connection.handle();
    if (!run(conn, "SAVEPOINT velmora_reading").empty()) return false;
    bool here = false;
    try {
        prepare(connection, reading, sql);
        Result described{PQdescribePrepared(conn, "")};
        const int n = PQnfields(described.r);
        here = PQresultStatus(described.r) == PGRES_COMMAND_OK && n > 1 &&
               exactSum(described.r, n - 1);
        bool texts = false;
        for (int c = 0; here && c + 1 < n; ++c) {
            const Oid t = PQftype(described.r, c);
            here = keyTypeSummedHere(t);
            texts = texts || t == kText || t == kVarchar || t == kBpchar;
        }
        if (here && texts) {
            // Texts that a collation holds equal while their bytes differ would be grouped apart.
            std::string nondeterministic;
            here = run(conn,
                       "SELECT EXISTS (SELECT 1 FROM pg_collation WHERE NOT collisdeterministic)",
                       &nondeterministic)
                       .empty() &&
                   nondeterministic == "f";
        }
        few = here && fewGroups(connection, reading, sql);
        here = here && (few || worthAnyway);
    } catch (const Failure&) {
        here = false;
    }
    if (PQtransactionStatus(conn) == PQTRANS_INERROR)
        run(conn, "ROLLBACK TO SAVEPOINT velmora_reading");
    run(conn, "RELEASE SAVEPOINT velmora_reading");
    return here && PQtransactionStatus(conn) == PQTRANS_INTRANS;
}

}  // namespace

std::optional<RecordTable> PgDatabase::StatementRead::runScan() {
    PgSharedGroups::Scan& scan = *rowsScan;
    using State = PgSharedGroups::Scan::State;
    {
        std::unique_lock lock(scan.mutex);
        while (scan.state == State::Open && !interrupted)
            scan.settled.wait_for(lock, std::chrono::milliseconds(20));
        // Alone, this statement is read as it stands.
        if (scan.state != State::Started || scan.members.size() < 2) {
            scan.state = State::Failed;
            scan.settled.notify_all();
            return std::nullopt;
        }
    }
    // Started: the members and columns no longer change.
    bool plain = keyranges::plainIdentifier(scan.summed);
    for (const std::string& c : scan.columns) plain = plain && keyranges::plainIdentifier(c);
    if (!plain) {
        scan.fail();
        return std::nullopt;
    }
    // The reading is ordered as the member of every key is, where its order begins with the first
    // member's first order key (one line per order: the class amounts), else as the first member.
    size_t ordered = 0;
    bool finest = false;
    const auto firstOrder = scan.members.front().model.orderKeys();
    for (size_t m = 0; m < scan.members.size(); ++m) {
        if (scan.members[m].keys.size() != scan.columns.size()) continue;
        finest = true;
        const auto order = scan.members[m].model.orderKeys();
        if (m == 0 || (firstOrder && order && !firstOrder->empty() && !order->empty() &&
                       sameSqlName(firstOrder->front().name, order->front().name) &&
                       firstOrder->front().descending == order->front().descending)) {
            ordered = m;
            break;
        }
    }
    std::vector<std::string> columns = scan.columns;
    columns.push_back("SUM(" + scan.summed + ")");
    const StatementModel::RenderOptions options{
        .order = true, .columns = columns, .groupBy = scan.columns};
    const std::string reading = scan.members[ordered].model.render(options);
    try {
        reprepare = true;
        // Worth it where the reading sums few groups beside the rows (it then keeps them for
        // later statements), or where a member is grouped by every key, so that the reading costs
        // what that member would, and the processors are too few to read the statements in parts
        // side by side (one line per order on two cores).
        bool few = false;
        if (!readingSummedHere(
                *lease, reading, sql,
                finest && keyranges::processorsCounted(processors) < kFewestProcessors, few)) {
            scan.fail();
            return std::nullopt;
        }
        const std::string ownTranslated = translated;
        const StatementModel::RenderOptions ownOptions = partOptions;
        const std::vector<ReadPlan> ownPlans = plans;
        const std::vector<PgRangeKey> ownKeys = rangeKeys;
        const StatementModel ownModel = *model;
        model = scan.members[ordered].model;
        translated = reading;
        partOptions = options;
        textFrom = scan.columns.size();
        // Parts by the first order key, which begins the reading's order; as many as the members
        // would have had, on at least two processors.
        std::erase_if(rangeKeys, [](const PgRangeKey& k) { return !k.leading.empty(); });
        if (rangeKeys.empty() && plans.front().split == ReadPlan::Split::KeyRanges)
            plans.erase(plans.begin());
        if (plans.front().split == ReadPlan::Split::KeyRanges)
            plans.front().renderings = std::min(plans.front().renderings * scan.members.size(),
                                                pool->limit() > 1 ? pool->limit() - 1 : 1);
        const bool ownFloating = floating;
        floating = false;
        RecordTable rows = readAsPlanned(2);
        model = ownModel;
        translated = ownTranslated;
        partOptions = ownOptions;
        plans = ownPlans;
        rangeKeys = ownKeys;
        textFrom = SIZE_MAX;
        floating = ownFloating;
        reprepare = true;
        auto groups = std::make_shared<PgGroups>(pgGroups(std::move(rows)));
        groups->ordered = ordered;
        PgReading kept{groups, scan.members.size(), few, nullptr, {}};
        if (!few) {
            // The columns that only the members grouped by every key have.
            std::vector<size_t> own;
            for (size_t c = 0; c < scan.columns.size(); ++c) {
                bool coarser = false;
                for (const auto& m : scan.members) {
                    if (m.keys.size() == scan.columns.size()) continue;
                    for (size_t k : m.keys) coarser = coarser || k == c;
                }
                if (!coarser) own.push_back(c);
            }
            std::optional<PgGroups> later;
            if (!own.empty() && own.size() < scan.columns.size()) later = pgGroupsBy(*groups, own);
            // Kept where they are few beside the reading's groups.
            if (later && later->units.size() * 4 <= groups->units.size()) {
                kept.later = std::make_shared<const PgGroups>(std::move(*later));
                for (size_t c : own) kept.laterColumns.push_back(scan.columns[c]);
            }
        }
        countSharedReading();
        scan.done({}, std::move(kept), std::vector<bool>(scan.members.size(), true), ran);
    } catch (const PgGroupingDeclined&) {
        scan.fail();
        return std::nullopt;
    } catch (...) {
        scan.fail();
        throw;
    }
    return fromReading(scan, 0);
}

std::optional<RecordTable> PgDatabase::StatementRead::fromScan() {
    rowsScan->start();
    return fromReading(*rowsScan, member);
}

std::optional<RecordTable> PgDatabase::StatementRead::fromReading(PgSharedGroups::Scan& scan,
                                                                  size_t from) {
    std::shared_ptr<const PgGroups> groups;
    const std::vector<std::string>* columns = &scan.columns;
    {
        std::unique_lock lock(scan.mutex);
        if (!scan.awaitServed(lock, from, interrupted)) return std::nullopt;
        groups = scan.kept.groups;
        // Done is for good: what the reading keeps for later statements no longer changes.
        if (!groups && !rowsScan && scan.kept.later) {
            groups = scan.kept.later;
            columns = &scan.kept.laterColumns;
        }
    }
    // A member of the reading has taken what it needs once this returns.
    struct Taken {
        PgSharedGroups::Scan& scan;
        bool member;
        ~Taken() {
            if (!member) return;
            std::lock_guard lock(scan.mutex);
            if (scan.kept.pending > 0 && --scan.kept.pending == 0 && !scan.kept.forLater)
                scan.kept.groups.reset();
        }
    } done{scan, rowsScan != nullptr};
    if (!groups) return std::nullopt;  // let go after its members took their rows
    const std::optional<std::vector<size_t>> keys = positionsOfNames(grouping->keys, *columns);
    if (!keys) return std::nullopt;
    const size_t ordered = groups->ordered;
    std::optional<PgMemberOrder> order =
        pgMemberOrder(*model, scan.members[ordered].model, *columns);
    if (rowsScan && member == ordered) order = PgMemberOrder{.asRead = true, .keys = {}};
    if (!order) return std::nullopt;
    try {
        std::optional<RecordTable> rows = pgMemberRows(*groups, *keys, *grouping, names, *order);
        if (rows) ran = taken ? ReadPlan::fromSharedGroups() : scan.ran;
        if (rows && taken) countAnswerFromKeptGroups();
        return rows;
    } catch (const PgGroupingDeclined&) {
        return std::nullopt;
    }
}

PgDatabase::PgDatabase(const std::string& connection, DatabaseOptions options)
    : m_options(options),
      m_pool(Pool::create((options.concurrent ? options.connections : 1) + 1,
                          [connection] { return std::make_unique<PgConnection>(connection, true); },
                          std::make_unique<PgConnection>(connection, true))) {}

std::unique_ptr<hostapi::Recordset> PgDatabase::OpenRecordset(const std::string& sql, int) {
    try {
        return open(sql);
    } catch (...) {
        // A statement opened before this one that failed would have failed first.
        StatementOrder::rethrowFirstFailure(m_order.earlier());
        throw;
    }
}

std::string PgDatabase::explainRead(const std::string& sql) {
    const StatementModel model = StatementModel::parse(sql, SqlEngine::Postgres);
    const std::string translated = model.render();
    std::shared_ptr<Scope> scope =
        m_scope.get(m_pool, [&] { return std::make_unique<PgEntry>(m_pool); });
    Scope::Lease lease = scope->acquire(sql);
    prepare(*lease, translated, sql);
    Result described{planWhole(*lease, translated, sql)};
    Result plan{PQexec(lease->handle(),
                       ("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " + translated).c_str())};
    if (PQresultStatus(plan.r) != PGRES_TUPLES_OK) refused(sql, message(plan.r));
    std::string text;
    for (int row = 0; row < PQntuples(plan.r); ++row)
        text += std::string(PQgetvalue(plan.r, row, 0)) + "\n";
    return text;
}

std::unique_ptr<hostapi::Recordset> PgDatabase::open(const std::string& sql) {
    const StatementModel model = StatementModel::parse(sql, SqlEngine::Postgres);
    const std::string translated = model.render();
    std::shared_ptr<Scope> scope =
        m_scope.get(m_pool, [&] { return std::make_unique<PgEntry>(m_pool); });

    // Summed up here (pg_grouping.h), as far as the model tells, before a connection is leased:
    // answered from the groups of an earlier reading of the same rows, or one of the statements
    // of such a reading. Opened, this statement starts the readings that the statements before
    // it wait with (in a scope of one connection as well: such a reading ends and hands its
    // connection back).
    std::optional<StatementModel::HostGrouping> grouping;
    if (m_options.concurrent && m_options.groupHere && model.grouped() && !model.hasTop() &&
        model.plainClauses())
        grouping = model.hostGrouping();
    if (grouping && grouping->summed.empty()) grouping.reset();
    auto shelf = scope->shared<PgSharedGroups>();
    std::optional<PgSharedGroups::Taken> taken;
    std::shared_ptr<PgSharedGroups::Scan> rowsScan;
    size_t member = 0;
    if (grouping) {
        const std::string rows = model.render({.order = false, .columns = {"1"}});
        taken = shelf->find(rows, grouping->keys, grouping->summed);
        if (taken) {
            // A reading that has not started yet is joined instead.
            std::lock_guard state(taken->scan->mutex);
            if (taken->scan->state == PgSharedGroups::Scan::State::Open) taken.reset();
        }
        if (!taken)
            rowsScan = shelf->join(rows, grouping->summed, grouping->keys, sql, model, member);
    }
    shelf->startOpenScans(rowsScan && member == 0 ? rowsScan.get() : nullptr);
    // A reading this statement runs that ends before it is read is not waited for.
    struct FailUnread {
        std::shared_ptr<PgSharedGroups::Scan>* scan;
        bool armed;
        ~FailUnread() {
            if (armed && *scan) (*scan)->fail();
        }
    } failUnread{&rowsScan, member == 0};

    Scope::Lease lease = scope->acquire(sql);
    // A connection the server has dropped is replaced by a new one. One that it dropped while
    // idle (a server restart) looks sound until its first use fails; the statement has not run
    // then and is prepared again on the next one, at most once for each connection of the pool.
    for (size_t attempt = 0;; ++attempt) {
        if (PQstatus(lease->handle()) == CONNECTION_OK) {
            try {
                prepare(*lease, translated, sql);
                break;
            } catch (...) {
                if (PQstatus(lease->handle()) == CONNECTION_OK || attempt >= m_pool->limit()) throw;
            }
        }
        lease.discard();
        lease.end();  // before the next acquire: a pool of one would wait for itself
        lease = scope->acquire(sql);
    }
    Result described{planWhole(*lease, translated, sql)};
    const bool knownColumns = PQresultStatus(described.r) == PGRES_COMMAND_OK;
    const bool floating = !knownColumns || pgFloatingResult(described.r);
    if (!m_options.concurrent) {
        bool cancelled = false;
        auto rows = std::make_unique<MemoryRecordset>(readRows(*lease, sql, cancelled));
        rows->holdUntilClosed(std::move(scope));
        return rows;
    }

    auto read = std::make_shared<StatementRead>();
    read->pool = scope;
    read->cancel.reset(PQgetCancel(lease->handle()));
    read->sql = sql;
    read->translated = translated;
    read->floating = floating;
    if (m_options.parts > 1 && model.grouped() && !model.hasTop() && model.plainClauses()) {
        if (knownColumns) read->rangeKeys = pgRangeKeys(described.r, model);
        if (!read->rangeKeys.empty())
            read->plans.insert(read->plans.begin(),
                               ReadPlan::inParts(std::min(m_options.parts, m_options.connections),
                                                 false, ReadPlan::Join::InOrder));
        read->bytesPerPart = m_options.bytesPerPart;
    }
    read->processors = m_options.processors;
    read->model = model;
    if (grouping && knownColumns) {
        read->grouping = grouping;
        for (int c = 0; c < PQnfields(described.r); ++c)
            read->names.push_back(PQfname(described.r, c));
        read->taken = std::move(taken);
        read->rowsScan = std::move(rowsScan);
        read->member = member;
    }
    read->lease = std::move(lease);
    StatementRead* reader = read.get();
    StatementOrder::Earlier earlier = m_order.earlier();
    // The load's reader owns the read, and with it the connections, until the load lets it go.
    auto load = std::make_shared<StatementLoad>([read = std::move(read)] { return read->read(); },
                                                [reader] { reader->interrupt(); },
                                                [reader] { reader->hurry(); });
    m_order.add(load);
    return std::make_unique<ConcurrentRecordset>(std::move(load), std::move(earlier),
                                                 std::move(scope));
}

}  // namespace velmora::host

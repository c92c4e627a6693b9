#include "host/db/statement_parts.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace velmora::host::keyranges {

bool plainIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

int onlyColumnNamed(int count, const std::function<const char*(int)>& columnName,
                    const std::string& name) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    int found = -1;
    for (int c = 0; c < count; ++c) {
        const char* seen = columnName(c);
        if (!seen || !std::equal(name.begin(), name.end(), seen, seen + std::strlen(seen),
                                 [&](char a, char b) { return lower(a) == lower(b); }))
            continue;
        if (found >= 0) return -1;
        found = c;
    }
    return found;
}
namespace {

std::mutex g_claimMutex;
size_t g_lent = 0;
size_t g_filesLent = 0;
std::atomic<size_t> g_joined{0};

size_t filesOpen() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    size_t n = 0;
    while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
    return n > 0 ? n - 1 : 0;  // the listing's own
}

}  // namespace

ProcessorClaim::~ProcessorClaim() {
    if (!m_count && !m_files) return;
    std::lock_guard lock(g_claimMutex);
    g_lent -= m_count;
    g_filesLent -= m_files;
}

size_t filesFree() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<size_t>(-1);
    const size_t used = filesOpen() + kFilesKept;
    return limit.rlim_cur > used ? static_cast<size_t>(limit.rlim_cur) - used : 0;
}

size_t processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

size_t processorsCounted(size_t processors) {
    return processors ? processors : processorsAvailable();
}

ProcessorClaim claimProcessors(size_t most, size_t processors, size_t filesPerPart) {
    const size_t all = processorsCounted(processors);
    if (all < 4 || most < 2) return ProcessorClaim();
    const size_t files = filesPerPart ? filesFree() : 0;
    std::lock_guard lock(g_claimMutex);
    size_t take = std::min(g_lent < all ? all - g_lent : 0, most);
    if (filesPerPart) {
        const size_t room = files > g_filesLent ? files - g_filesLent : 0;
        take = std::min(take, 1 + room / filesPerPart);
    }
    if (take < 2) return ProcessorClaim();
    g_lent += take;
    g_filesLent += (take - 1) * filesPerPart;
    return ProcessorClaim(take, (take - 1) * filesPerPart);
}

size_t partsForSize(size_t most, uint64_t bytes, uint64_t bytesPerPart) {
    if (bytesPerPart == 0) return most;
    return static_cast<size_t>(std::min<uint64_t>(most, bytes / bytesPerPart));
}

std::vector<size_t> rangeStarts(const std::vector<uint64_t>& counts, size_t parts) {
    std::vector<size_t> starts;
    uint64_t total = 0;
    for (uint64_t c : counts) total += c;
    if (parts < 2 || counts.size() < 2 || total == 0) return starts;
    // Value i begins the next part once the values before it hold that part's share.
    uint64_t before = 0;
    for (size_t i = 0; i < counts.size() && starts.size() + 1 < parts; ++i) {
        const uint64_t share = total * (starts.size() + 1) / parts;
        if (i > 0 && before >= share) starts.push_back(i);
        before += counts[i];
    }
    return starts;
}

std::vector<std::optional<RecordTable>> readSideBySide(
    size_t n, const std::function<std::optional<RecordTable>(size_t)>& read,
    const std::function<void()>& interrupt) {
    std::vector<std::optional<RecordTable>> results(n);
    // The first failure in time is the cause; the others' may be the interrupts it made.
    std::mutex failed;
    std::exception_ptr cause;
    auto run = [&](size_t i) {
        try {
            results[i] = read(i);
        } catch (...) {
            {
                std::lock_guard lock(failed);
                if (!cause) cause = std::current_exception();
            }
            interrupt();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(n);
    try {
        for (size_t i = 1; i < n; ++i) threads.emplace_back(run, i);
    } catch (...) {
        // No thread to be had: the parts that run are stopped, and the read fails as it would.
        interrupt();
        for (auto& t : threads) t.join();
        throw;
    }
    if (n > 0) run(0);
    for (auto& t : threads) t.join();
    if (cause) std::rethrow_exception(cause);
    return results;
}

std::optional<RecordTable> joinParts(std::vector<std::optional<RecordTable>> parts,
                                     const std::vector<size_t>& leading, bool descending) {
    if (descending) std::reverse(parts.begin(), parts.end());
    const RecordTable* first = nullptr;
    for (const auto& part : parts) {
        if (!part) return std::nullopt;
        if (!first && part->rowCount() > 0) first = &*part;
    }
    if (!first) return std::move(parts.front());
    // The leading order keys must hold one value everywhere: then the range key decides the order.
    for (size_t column : leading) {
        const RecordTable::CellKey one = first->cellKey(column, 0);
        for (const auto& part : parts) {
            for (size_t row = 0; row < part->rowCount(); ++row) {
                if (!(part->cellKey(column, row) == one)) return std::nullopt;
            }
        }
    }
    RecordTable rows = std::move(*parts.front());
    for (size_t i = 1; i < parts.size(); ++i) {
        rows.appendRows(*parts[i]);
        parts[i].reset();
    }
    rows.shrink();
    ++g_joined;
    return rows;
}

std::optional<RecordTable> readInParts(PartReader& reader, size_t most, size_t processors,
                                       size_t filesPerPart, PartInterrupts& interrupts) {
    ProcessorClaim claim = claimProcessors(most, processors, filesPerPart);
    if (claim.count() < 2) return std::nullopt;
    size_t n = reader.chooseRanges(claim.count());
    if (n < 2) return std::nullopt;
    size_t leased = 1;
    while (leased < n && reader.leaseConnection(leased)) ++leased;
    if (leased < n) {
        // Fewer connections than ranges: fewer ranges, decided before anything is read.
        if (leased < 2) return std::nullopt;
        n = reader.chooseRanges(leased);
        if (n < 2) return std::nullopt;
    }
    PartInterrupts::ClearOnExit forget{interrupts};
    for (size_t i = 0; i < n; ++i) {
        if (!reader.preparePart(i)) return std::nullopt;
        if (i) interrupts.add([&reader, i] { reader.interruptPart(i); });
    }
    auto results = readSideBySide(
        n, [&](size_t i) { return reader.readPart(i); },
        [&] {
            reader.interruptPart(0);
            interrupts.interruptAll();
        });
    return joinParts(std::move(results), reader.leadingColumns(), reader.descending());
}

size_t readsJoined() { return g_joined.load(); }

void PartInterrupts::add(std::function<void()> interrupt) {
    std::lock_guard lock(m_mutex);
    if (m_interrupted) interrupt();
    m_interrupts.push_back(std::move(interrupt));
}

void PartInterrupts::clear() {
    std::lock_guard lock(m_mutex);
    m_interrupts.clear();
}

void PartInterrupts::interruptAll() {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    for (const auto& i : m_interrupts) i();
}

}  // namespace velmora::host::keyranges

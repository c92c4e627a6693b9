/*
 * Decides how many parts a read may have and where they divide. Processors and files lent to parts
 * are counted in two process-wide totals under one mutex; claimProcessors() raises them and the
 * claim's destructor lowers them by the same amounts. PartInterrupts lets another thread stop
 * parts that are running or still to be registered.
 */
#include "host/db/statement_parts.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <thread>  // hardware_concurrency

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
        // A second match makes the name ambiguous, which gives the same -1 as no match.
        if (found >= 0) return -1;
        found = c;
    }
    return found;
}
namespace {

std::mutex g_claimMutex;
size_t g_lent = 0;
size_t g_filesLent = 0;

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
    // A moved-from or empty claim holds zeros and has nothing to return.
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

ProcessorClaim claimProcessors(size_t most, size_t processors, size_t filesPerPart, size_t fewest) {
    const size_t all = processorsCounted(processors);
    if (all < std::max<size_t>(fewest, 2) || most < 2) return ProcessorClaim();
    const size_t files = filesPerPart ? filesFree() : 0;
    std::lock_guard lock(g_claimMutex);
    // Callers may pass different processor counts, so g_lent can exceed `all`; the test keeps the
    // unsigned subtraction from wrapping.
    size_t take = std::min(g_lent < all ? all - g_lent : 0, most);
    if (filesPerPart) {
        const size_t room = files > g_filesLent ? files - g_filesLent : 0;
        // The first part needs no files of its own: with room for 10 files and 4 per part, 1 + 10
        // / 4 allows 3 parts, which then hold 8 files.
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
        // For counts 5, 1, 1, 5 and two parts the share is 6; the values before index 2 add up to
        // 6, so the second part begins there. Each value begins at most one part, so a very
        // frequent value leaves fewer or uneven parts.
        const uint64_t share = total * (starts.size() + 1) / parts;
        if (i > 0 && before >= share) starts.push_back(i);
        before += counts[i];
    }
    return starts;
}

void PartInterrupts::add(std::function<void()> interrupt) {
    std::lock_guard lock(m_mutex);
    // The flag and the list share one mutex, so an interrupt is either seen here or finds the
    // entry in the list. Callbacks run with that mutex held and must not call back into this
    // object.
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

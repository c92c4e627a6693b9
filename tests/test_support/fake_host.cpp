/*
 * Answers the session's database and settings calls from maps that a test fills, and logs those
 * calls for it to examine. HostFixture resets the session first and then puts the fakes into its
 * globals, keeping shared pointers so that a test can change them afterwards. Its destructor
 * resets the session again and restores the environment variables saved by setUserLocale.
 */
#include "test_support/fake_host.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "session/dates.h"
#include "session/session.h"

namespace velmora::testing {

std::unique_ptr<hostapi::Recordset> FakeDatabase::OpenRecordset(const std::string& sql, int type) {
    // Logged before any check, so `opened` also holds the statements that fail.
    opened.push_back({sql, type});
    if (failing.count(sql)) {
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Abfrage konnte nicht ausgeführt werden");
    }
    // The text must match exactly: one differing space makes a statement unknown, which throws
    // instead of giving an empty result.
    auto it = results.find(sql);
    if (it == results.end()) {
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Unbekannte Tabelle oder Abfrage: " + sql);
    }
    auto fail = failAtRow.find(sql);
    if (fail != failAtRow.end())
        return std::make_unique<FakeRecordset>(it->second, &closed, fail->second);
    // The record set keeps a pointer to `closed`, so this database must outlive it.
    return std::make_unique<FakeRecordset>(it->second, &closed);
}

void FakeRegistry::GetKeyValue(int32_t root, const std::string& section, const std::string& key,
                               Value& value, int16_t type) {
    reads.push_back(key);
    if (failOn.count(key))
        throw Failure(FailureCategory::Host, failure_number::kSettings, "Registry nicht lesbar");
    // Under another root `value` keeps what the caller put in, just as for a key that is not
    // stored.
    if (root != hostapi::kHkeyCurrentUser) return;
    auto it = stored.find(section + "/" + key);
    if (it != stored.end()) value = it->second.value;
}

void FakeRegistry::SetKeyValue(int32_t root, const std::string& section, const std::string& key,
                               const Value& value, int16_t type) {
    // Unlike a read, a write that fails is not logged, and the stored entry stays as it was.
    if (failOn.count(key))
        throw Failure(FailureCategory::Host, failure_number::kSettings,
                      "Registry nicht schreibbar");
    if (root != hostapi::kHkeyCurrentUser) return;
    writes.push_back(key);
    stored[section + "/" + key] = Entry{value, type};
}

Value FakeRegistry::GetSettingVB(const std::string&, const std::string&, const std::string&,
                                 const Value& defaultValue) {
    return defaultValue;
}

std::optional<Value> FakeRegistry::value(const std::string& key, const std::string& section) const {
    auto it = stored.find(section + "/" + key);
    if (it == stored.end()) return std::nullopt;
    return it->second.value;
}

void FakeRegistry::put(const std::string& key, Value v, int16_t type, const std::string& section) {
    // Bypasses `writes` and `failOn`, so prepared settings don't show up as writes of the code
    // under test.
    stored[section + "/" + key] = Entry{std::move(v), type};
}

HostFixture::HostFixture() {
    session::resetSessionValues();
    session::SupportServices = std::make_unique<support::Services>();
    session::TextCatalog = std::make_unique<support::Catalog>();
    database = std::make_shared<FakeDatabase>();
    registry = std::make_shared<FakeRegistry>();
    desktop = std::make_shared<FakeDesktop>();
    errorBox = std::make_shared<RecordingErrorBox>();
    session::HostDatabase = database;
    session::HostRegistry = registry;
    session::HostDesktop = desktop;
    session::HostErrorBox = errorBox;
    session::CompanyID = 1;
    session::ErrorLogEnabled = false;
    setUserLocale("C");
}

void HostFixture::setUserLocale(const std::string& localeName) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        bool saved = false;
        // Only the first value seen is kept. The constructor already calls this with "C", so a
        // test's later call must not save that "C" as the original.
        for (const auto& entry : m_savedEnv) saved = saved || entry.first == name;
        if (!saved) {
            const char* old = std::getenv(name);
            m_savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
    }
    ::setenv("LC_ALL", localeName.c_str(), 1);
}

HostFixture::~HostFixture() {
    session::resetSessionValues();
    session::SupportServices.reset();
    session::TextCatalog.reset();
    for (const auto& [name, value] : m_savedEnv) {
        // A variable that was not set before is removed, since an empty one would not be the same
        // state.
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

int32_t day(int year, int month, int dayOfMonth) {
    return dates::dayNumberFromCivil({year, month, dayOfMonth});
}

}  // namespace velmora::testing

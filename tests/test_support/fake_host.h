#pragma once
// Host objects for the criteria and dialog tests: a database that answers known statements with
// FakeRecordsets, a settings store in memory; with the desktop and the error dialog of
// test_support, HostFixture installs them as the session's host objects and puts the session
// back afterwards.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/failure.h"
#include "session/host_api.h"
#include "session/value.h"
#include "test_support/fake_desktop.h"
#include "test_support/fake_host_objects.h"
#include "test_support/temp_dir.h"

namespace velmora::testing {

class FakeDatabase : public hostapi::Database {
public:
    // Rows a statement returns; a statement not listed here fails as the database would.
    std::map<std::string, std::vector<Row>> results;
    // Statements that fail, and statements whose record set fails when it is read at `failAtRow`.
    std::set<std::string> failing;
    std::map<std::string, std::size_t> failAtRow;

    struct Opened {
        std::string sql;
        int type;
    };
    std::vector<Opened> opened;
    int closed = 0;

    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int type) override;
};

class FakeRegistry : public hostapi::Registry {
public:
    struct Entry {
        Value value;
        int16_t type = 1;
    };
    // key: section + "/" + key
    std::map<std::string, Entry> stored;
    std::vector<std::string> writes;  // keys in the order written
    std::vector<std::string> reads;   // keys in the order read
    std::set<std::string> failOn;     // keys whose access fails

    void GetKeyValue(int32_t root, const std::string& section, const std::string& key, Value& value,
                     int16_t type) override;
    void SetKeyValue(int32_t root, const std::string& section, const std::string& key,
                     const Value& value, int16_t type) override;
    Value GetSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                       const Value& defaultValue) override;

    std::optional<Value> value(const std::string& key,
                               const std::string& section = "SalesStatistic") const;
    void put(const std::string& key, Value v, int16_t type,
             const std::string& section = "SalesStatistic");
};

// Installs the fakes as the session's host objects, with company 1 and a fixed locale
// (date separator "/" unless a test sets another), and restores the session at the end.
class HostFixture {
public:
    HostFixture();
    ~HostFixture();
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    // Makes the user's regional settings those of `localeName` for the rest of the test.
    void setUserLocale(const std::string& localeName);

    std::shared_ptr<FakeDatabase> database;
    std::shared_ptr<FakeRegistry> registry;
    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<RecordingErrorBox> errorBox;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

// Day number of a calendar date.
int32_t day(int year, int month, int dayOfMonth);

}  // namespace velmora::testing

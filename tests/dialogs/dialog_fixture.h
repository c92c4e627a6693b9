/*
 * Connects a SalesStatistic dialog to prepared query results, keyed by the full text of each
 * statement. The constructor enters the rows but doesn't load the dialog, so a test can still
 * replace them, for example with setGroups, before it calls load(). Afterwards statements() tells
 * which SQL was opened, in order.
 */
#pragma once
// The export dialog over fake host objects: a database with customer groups, product classes,
// the sales view and one customer, a settings store in memory and a scripted toolkit.

#include <string>
#include <vector>

#include "dialogs/sales_statistic.h"
#include "scripted_address_chooser.h"
#include "test_support/fake_host.h"
#include "ui/scripted_toolkit.h"

namespace velmora::testing {

// These texts are keys into the fake's results, so every character counts, including the space in
// "PrKlCompId= 1".
inline const std::string kGroupsSql = "SELECT * FROM AddrGroups ORDER BY AdGrDescription";
inline const std::string kClassesSql = "SELECT * FROM ProduktKlassen WHERE PrKlCompId= 1";
inline const std::string kViewSql = "SELECT TOP 1 * FROM Q9000_SalesStatistic";
inline const std::string kMeierSql =
    "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 815 AND AnspContactID=1";

inline Row groupRow(const std::string& shortName, Value id) {
    return {{"AdGrDescription", Value(shortName)},
            {"AdGrDescriptionLong", Value("Gruppe " + shortName)},
            {"AdGrGroupName", Value("G-" + shortName)},
            {"AdGrGroupId", id}};
}

inline Row classRow(const std::string& description, Value code) {
    return {{"PrKlDescription", Value(description)},
            {"PrKlProduktClass", code},
            {"PrKlCompId", Value(1)}};
}

struct DialogFixture {
    HostFixture host;
    ui::ScriptedToolkit toolkit;
    ScriptedAddressChooser chooser;
    // Declared last because it takes the toolkit and the chooser; it is therefore also destroyed
    // before them.
    dialogs::SalesStatistic dialog{toolkit, &chooser};

    DialogFixture() {
        auto& db = *host.database;
        db.results[kGroupsSql] = {groupRow("A", Value(3)), groupRow("B", Value(7)),
                                  groupRow("C", Value(12))};
        db.results[kClassesSql] = {classRow("Obst", Value(100)), classRow("Gemüse", Value(200))};
        db.results[kViewSql] = {};
        db.results[kMeierSql] = {{{"AnspName", Value("Meier")},
                                  {"AdrePLZ", Value("12345")},
                                  {"AdreOrt", Value("Musterstadt")},
                                  {"AnspAddrId", Value(815)}}};
    }

    // Call it before the dialog loads. setGroups(3) gives G1 to G3 with the ids 1 to 3, and 0
    // gives an empty table.
    void setGroups(int count) {
        std::vector<Row> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back(groupRow("G" + std::to_string(i), Value(i)));
        host.database->results[kGroupsSql] = rows;
    }

    std::vector<std::string> statements() const {
        std::vector<std::string> sql;
        for (const auto& o : host.database->opened) sql.push_back(o.sql);
        return sql;
    }
};

}  // namespace velmora::testing

// The names the dialogs list come in German alphabetical order on both engines, while the
// postal codes the row writer walks stay in byte order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "test_support/temp_dir.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Gives one field of the rows as text, in the order the statement returns them. Nulls are left
// out, so the result can be shorter than the record set; without rows it is empty.
std::vector<std::string> column(hostapi::Database& db, const std::string& sql,
                                const std::string& field) {
    auto rs = db.OpenRecordset(sql);
    std::vector<std::string> values;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        const Value v = rs->Field(field);
        if (!v.isNull()) values.push_back(v.toText());
    }
    rs->CloseMe();
    return values;
}

// Builds a demo database on the engine the parameter names, then overwrites some names and postal
// codes with the lists below. The ids are read first, because the updates go by id and the
// generator chooses the rows.
class GermanOrder : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "SQLite") {
            m_location = "sqlite:" + (m_dir.path() / "demo.sqlite").string();
        } else {
            m_location = testing::PgTestServer::instance().createDatabase("german_order");
        }
        demo::generate(m_location, demo::kMinPositions, 3);
        auto db = openDatabase(m_location);
        const auto groups =
            column(*db, "SELECT AdGrGroupId FROM AddrGroups ORDER BY AdGrGroupId", "AdGrGroupId");
        const auto contacts = column(
            *db, "SELECT AdtCAddrId FROM AddrToCompany WHERE AdtCCompId = 1 ORDER BY AdtCAddrId",
            "AdtCAddrId");
        // GROUP BY gives each buyer once, so that each postal code goes to an address of its own,
        // one with sales in company 1, which the statistic statement selects.
        const auto buyers = column(*db,
                                   "SELECT SuPrAddrId FROM SalesDocuments WHERE SuPrCompId = 1 "
                                   "GROUP BY SuPrAddrId ORDER BY SuPrAddrId",
                                   "SuPrAddrId");
        db.reset();
        // The loops below index these ids by the length of the name lists. A failed assertion here
        // ends SetUp, and the test body is then not run.
        ASSERT_GE(groups.size(), m_groupNames.size());
        ASSERT_GE(contacts.size(), m_contactNames.size());
        ASSERT_GE(buyers.size(), m_postalCodes.size());
        // The names go into the SQL literals as they are, so a new one with a single quote would
        // have to double it.
        std::string sql;
        for (size_t i = 0; i < m_groupNames.size(); ++i)
            sql += "UPDATE AddrGroups SET AdGrDescription = '" + m_groupNames[i] +
                   "' WHERE AdGrGroupId = " + groups[i] + ";";
        for (size_t i = 0; i < m_contactNames.size(); ++i)
            sql += "UPDATE Contacts SET AnspName = '" + m_contactNames[i] +
                   "' WHERE AnspContactID = 1 AND AnspAddrId = " + contacts[i] + ";";
        for (size_t i = 0; i < m_postalCodes.size(); ++i)
            sql += "UPDATE Addresses SET AdrePlz = '" + m_postalCodes[i] +
                   "' WHERE AdreAddrId = " + buyers[i] + ";";
        if (GetParam() == "SQLite") {
            // 7 is the length of "sqlite:", which leaves the bare path.
            SqliteConnection(m_location.substr(7), SqliteConnection::Mode::ReadWrite).exec(sql);
        } else {
            PgConnection(m_location, false).exec(sql);
        }
    }

    const std::vector<std::string> m_groupNames = {"Zahnarzt", "Krause",   "apotheke", "Köhler",
                                                   "Koch",     "Apotheke", "Äpfel",    "Bäcker"};
    // Byte order would put "Zahnarzt" before "Äpfel", "QUELLE" before "quarz" and "Mützner"
    // before "müd"; German order goes by the letters first.
    const std::vector<std::string> m_contactNames = {
        "QUELLE", "Quast", "Qualle", "quarz", "Quäker", "Mützner", "müd", "Mueller", "muz"};
    const std::vector<std::string> m_postalCodes = {"a100", "Ä100", "B100", "A100"};
    testing::TempDir m_dir{"velmora-german-order"};
    std::string m_location;
};

TEST_P(GermanOrder, NamesAlphabeticallyPostalCodesByteWise) {
    auto db = openDatabase(m_location);
    // The statement has no WHERE and the list is compared whole, so the demo data must have
    // exactly these eight described groups.
    EXPECT_EQ(column(*db, "SELECT * FROM AddrGroups ORDER BY AdGrDescription", "AdGrDescription"),
              (std::vector<std::string>{"Äpfel", "apotheke", "Apotheke", "Bäcker", "Koch", "Köhler",
                                        "Krause", "Zahnarzt"}));
    // The umlaut counts as its base letter first: Quäker precedes Qualle because k comes before l.
    // LIKE 'qu*' has to find QUELLE too, whatever the case.
    EXPECT_EQ(column(*db,
                     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM "
                     "Q_Ansprechpartner2 INNER JOIN "
                     "Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE "
                     "[AdtCCompId]= 1 AND AnspName "
                     "LIKE 'qu*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName",
                     "AnspName"),
              (std::vector<std::string>{"Quäker", "Qualle", "quarz", "Quast", "QUELLE"}));

    EXPECT_EQ(column(*db,
                     "SELECT DISTINCT k.AnspName FROM Contacts k WHERE AnspName LIKE 'qu*' ORDER "
                     "BY AnspName",
                     "AnspName"),
              (std::vector<std::string>{"Quäker", "Qualle", "quarz", "Quast", "QUELLE"}));

    // Compared by order, also in German: a range the names of the fixture fall into only so.
    const auto range = column(*db,
                              "SELECT AnspName FROM Q_Ansprechpartner2 WHERE AdtCCompId = 1 AND "
                              "AnspName >= 'mud' AND [AnspName] < 'MV' ORDER BY AnspName DESC",
                              "AnspName");
    // By bytes 'MV' lies before 'mud', so the range would be empty. In German order every name
    // beginning with mu or mü lies before MV, and müd comes just after mud. Generated names may
    // fall into the range as well, so only the fixture's own are kept.
    std::vector<std::string> mine;
    std::copy_if(range.begin(), range.end(), std::back_inserter(mine), [&](const std::string& n) {
        return std::count(m_contactNames.begin(), m_contactNames.end(), n) > 0;
    });
    EXPECT_EQ(mine, (std::vector<std::string>{"muz", "Mützner", "Mueller", "müd"}));

    const auto codes = column(
        *db,
        "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
        "Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) GROUP BY CompCurr2Symbol, AdrePlz  HAVING "
        "(ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz",
        "AdrePlz");
    // std::string compares its characters as unsigned bytes, so the UTF-8 bytes of Ä come after
    // all ASCII letters, just as the statement has to return them.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << "byte order";
    std::vector<std::string> ours;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(ours), [&](const std::string& c) {
        return std::count(m_postalCodes.begin(), m_postalCodes.end(), c) > 0;
    });
    // German order would put Ä100 before B100 and a100 beside A100.
    EXPECT_EQ(ours, (std::vector<std::string>{"A100", "B100", "a100", "Ä100"}));
}

// Demo files of earlier versions declared the German collation in their schema (with an index
// on the name); the host's connections know it, so they still open, order and compare.
TEST(GermanOrderOfOlderFiles, ASchemaThatDeclaresTheCollationStillWorks) {
    testing::TempDir dir{"velmora-german-older"};
    const std::string path = (dir.path() / "older.sqlite").string();
    // The index needs the collation as soon as it is created, so this connection has to know it
    // already. The temporary connection is gone before the file is opened again below.
    SqliteConnection(path, SqliteConnection::Mode::Create)
        .exec(
            "CREATE TABLE AddrGroups (AdGrGroupId INTEGER PRIMARY KEY, AdGrDescription TEXT "
            "COLLATE \"de-x-icu\", AdGrDescriptionLong TEXT, AdGrGroupName TEXT);"
            "CREATE INDEX AddrGroups_Name ON AddrGroups (AdGrDescription);"
            "INSERT INTO AddrGroups VALUES (1, 'Zucker', '', ''), (2, 'Äpfel', '', ''), "
            "(3, 'müller', '', ''), (4, 'Mueller', '', ''), (5, 'Muller', '', '');");
    auto db = openDatabase("sqlite:" + path);
    EXPECT_EQ(column(*db, "SELECT * FROM AddrGroups ORDER BY AdGrDescription", "AdGrDescription"),
              (std::vector<std::string>{"Äpfel", "Mueller", "Muller", "müller", "Zucker"}));
    // Here the comparison itself uses the declared collation: by bytes Zucker would lie between
    // 'M' and 'n' and be returned, in German order it comes after n. Without ORDER BY, the
    // expected order is the one the grouping gives.
    EXPECT_EQ(column(*db,
                     "SELECT AdGrDescription FROM AddrGroups WHERE AdGrDescription > 'M' AND "
                     "AdGrDescription < 'n' GROUP BY AdGrDescription",
                     "AdGrDescription"),
              (std::vector<std::string>{"Mueller", "Muller", "müller"}));
}

// The parameter is also the suffix of the test name, so it may hold only letters, digits and
// underscores. SetUp compares it with "SQLite" and takes any other value for PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, GermanOrder, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& caseInfo) { return caseInfo.param; });

}  // namespace
}  // namespace velmora::host

#include "host/db/dialect_translator.h"

#include <gtest/gtest.h>

#include "session/failure.h"

namespace velmora::host {
namespace {

// One statement and its expected text for both engines. The members are plain pointers to string
// literals, so copies made by the test framework stay valid for the whole run.
struct Case {
    // Becomes part of the test's name, so it must be unique within its table and consist of
    // letters, digits and underscores.
    const char* name;
    // Text inside a literal must come through untouched, even when it looks like TOP, a bracketed
    // name or a date. Outside literals, a double-quoted string is a string too: "it's" becomes
    // 'it''s'. Two minus signs in a row need a blank between them, since 5--3 would start a
    // comment in both engines and swallow the rest of the statement.
    const char* dialect;
    // Dates become ISO text: #03/31/2005# is read month first and gives '2005-03-31'. A LIKE
    // pattern is rewritten sign by sign: in '5%_?[*]*' the % and _ are escaped as ordinary
    // characters, ? becomes _, [*] becomes a plain *, and the last * becomes %, which gives
    // '5\%\__*%' with ESCAPE '\'.
    const char* sqlite;
    // PostgreSQL sorts NULL last when ascending and first when descending, the reverse of SQLite,
    // so each sort key states NULLS FIRST, or NULLS LAST after DESC. LIKE becomes ILIKE on the
    // column's text with an ICU collation, and dates carry the DATE keyword. A bracketed name that
    // needs quotes is put in lower case, [Ort Name] to "ort name", because the engine folds
    // unquoted names that way and quoted ones must match.
    const char* postgres;
};

const Case kCases[] = {
    {"GroupList", "SELECT * FROM AddrGroups ORDER BY AdGrDescription",
     "SELECT * FROM AddrGroups ORDER BY AdGrDescription COLLATE \"de-x-icu\"",
     "SELECT * FROM AddrGroups ORDER BY AdGrDescription COLLATE \"de-x-icu\" NULLS FIRST"},
    {"ClassList", "SELECT * FROM ProduktKlassen WHERE PrKlCompId= 1",
     "SELECT * FROM ProduktKlassen WHERE PrKlCompId= 1",
     "SELECT * FROM ProduktKlassen WHERE PrKlCompId= 1"},
    {"ViewCheckTop", "SELECT TOP 1 * FROM Q9000_SalesStatistic",
     "SELECT * FROM Q9000_SalesStatistic LIMIT 1", "SELECT * FROM Q9000_SalesStatistic LIMIT 1"},
    {"CustomerLookup", "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 815 AND AnspContactID=1",
     "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 815 AND AnspContactID=1",
     "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 815 AND AnspContactID=1"},
    {"AddressListOwnCompany",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 3 AND AnspContactID = "
     "1 AND AnspAddrId <> 0 Order by AnspName",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 3 AND AnspContactID = 1 "
     "AND AnspAddrId <> 0 Order by AnspName COLLATE \"de-x-icu\" LIMIT 200",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 3 AND AnspContactID = 1 "
     "AND AnspAddrId <> 0 Order by AnspName COLLATE \"de-x-icu\" NULLS FIRST LIMIT 200"},
    {"AddressSearchLike",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND AnspName LIKE "
     "'O''Br*' Order by AnspName",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 1 AND AnspName LIKE "
     "'O''Br%' ESCAPE '\\' Order by AnspName COLLATE \"de-x-icu\" LIMIT 200",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 1 AND AnspName::text "
     "ILIKE 'O''Br%' COLLATE \"und-x-icu\" ESCAPE '\\' Order by AnspName COLLATE \"de-x-icu\" "
     "NULLS FIRST LIMIT 200"},
    {"MainByPostalCode",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
     "Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2005#) GROUP BY CompCurr2Symbol, AdrePlz  "
     "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
     "Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (SuPrPrintDate BETWEEN '2005-01-01' AND '2005-12-31') GROUP BY CompCurr2Symbol, AdrePlz  "
     "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz, CompCurr2Symbol",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
     "Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (SuPrPrintDate BETWEEN DATE '2005-01-01' AND DATE '2005-12-31') GROUP BY "
     "CompCurr2Symbol, AdrePlz  HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) "
     "ORDER BY AdrePlz NULLS FIRST, CompCurr2Symbol NULLS FIRST"},
    {"ClassAmountsWithoutOrder",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, PrAmProductClass "
     "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (PrAmProductClass IN (100,200)) GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass "
     "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, PrAmProductClass "
     "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (PrAmProductClass IN (100,200)) GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass "
     "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY CompCurr2Symbol, AdrePlz, PrAmProductClass",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, PrAmProductClass "
     "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) "
     "AND (PrAmProductClass IN (100,200)) GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass "
     "HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) "
     "ORDER BY CompCurr2Symbol NULLS FIRST, AdrePlz NULLS FIRST, PrAmProductClass NULLS FIRST"},
    {"GroupSubqueryIsNotOrdered",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
     "(AdtGContactID=1))) GROUP BY PrAmProductClass HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
     "(AdtGContactID=1))) GROUP BY PrAmProductClass HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER "
     "BY PrAmProductClass",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
     "(AdtGContactID=1))) GROUP BY PrAmProductClass HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER "
     "BY PrAmProductClass NULLS FIRST"},
    {"MainPerOrderOneCustomer",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, AdreSearchField "
     ", SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic "
     "WHERE (PrAmCompanyId = 1) AND (SuPrAddrId= 4711) AND (SuPrPrintDate<=#03/31/2005#) GROUP BY "
     "CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, "
     "SuPrProcessId  HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz, SuPrProcessId",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, AdreSearchField "
     ", SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic "
     "WHERE (PrAmCompanyId = 1) AND (SuPrAddrId= 4711) AND (SuPrPrintDate<='2005-03-31') GROUP BY "
     "CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, "
     "SuPrProcessId  HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz, SuPrProcessId, "
     "CompCurr2Symbol, AdreSearchField, SuPrAddrId",
     "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, AdreSearchField "
     ", SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic "
     "WHERE (PrAmCompanyId = 1) AND (SuPrAddrId= 4711) AND (SuPrPrintDate<=DATE '2005-03-31') "
     "GROUP BY CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, "
     "SuPrProcessId  HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz NULLS FIRST, "
     "SuPrProcessId NULLS FIRST, CompCurr2Symbol NULLS FIRST, "
     "AdreSearchField NULLS FIRST, SuPrAddrId NULLS FIRST"},
    {"ClassListWithCodes",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrPrintDate>=#03/01/2005#) AND (AdrePlz>='O''1') "
     "AND (PrAmProductClass IN (100,200)) GROUP BY PrAmProductClass HAVING "
     "(ROUND(SUM(PrAmPriceEuro),4)<>0)",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrPrintDate>='2005-03-01') AND (AdrePlz>='O''1') "
     "AND (PrAmProductClass IN (100,200)) GROUP BY PrAmProductClass HAVING "
     "(ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY PrAmProductClass",
     "SELECT DISTINCT PrAmProductClass FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) AND "
     "(SuPrPrintDate>=DATE '2005-03-01') AND (AdrePlz>='O''1') "
     "AND (PrAmProductClass IN (100,200)) GROUP BY PrAmProductClass HAVING "
     "(ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY PrAmProductClass NULLS FIRST"},
    {"AddressListFurtherContactsOwnCompany",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND AnspContactID > "
     "1  Order by AnspName",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 1 AND AnspContactID > 1 "
     " Order by AnspName COLLATE \"de-x-icu\" LIMIT 200",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdtCCompId= 1 AND AnspContactID > 1 "
     " Order by AnspName COLLATE \"de-x-icu\" NULLS FIRST LIMIT 200"},
    {"AddressSearchAllCompanies",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdreAddrId = 1005 AND AnspContactID "
     "= 1 AND [AdtCCompId]= 1 AND AnspAddrId <> 0 Order by AnspName",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdreAddrId = 1005 AND AnspContactID "
     "= 1 AND AdtCCompId= 1 AND AnspAddrId <> 0 Order by AnspName COLLATE \"de-x-icu\" LIMIT 200",
     "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
     "Company ON "
     "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdreAddrId = 1005 AND AnspContactID "
     "= 1 AND AdtCCompId= 1 AND AnspAddrId <> 0 Order by AnspName COLLATE \"de-x-icu\" NULLS FIRST "
     "LIMIT 200"},
    // The host's names are ordered, and compared by order, in German on both engines; equality,
    // LIKE, the result columns and the other texts keep the engine's byte order.
    {"GermanNamesOrderedAndCompared",
     "SELECT AnspName, AdrePlz AS Plz FROM Q_Ansprechpartner k WHERE k.[AnspName] >= 'M' AND "
     "AnspName = 'Müller' AND 'Z' > AnspVorname AND 'Z' > AnspName AND AdGrDescription NOT BETWEEN "
     "'A' AND 'K' AND AnspName LIKE 'M*' AND AdrePlz < '5' ORDER BY k.AnspName DESC, AdrePlz",
     "SELECT AnspName, AdrePlz AS Plz FROM Q_Ansprechpartner k WHERE k.AnspName COLLATE "
     "\"de-x-icu\" >= 'M' AND AnspName = 'Müller' AND 'Z' > AnspVorname AND 'Z' > AnspName COLLATE "
     "\"de-x-icu\" AND AdGrDescription COLLATE \"de-x-icu\" NOT BETWEEN 'A' AND 'K' AND AnspName "
     "LIKE 'M%' ESCAPE '\\' AND AdrePlz < '5' ORDER BY k.AnspName COLLATE \"de-x-icu\" DESC, "
     "AdrePlz",
     "SELECT AnspName, AdrePlz AS Plz FROM Q_Ansprechpartner k WHERE k.AnspName COLLATE "
     "\"de-x-icu\" >= 'M' AND AnspName = 'Müller' AND 'Z' > AnspVorname AND 'Z' > AnspName COLLATE "
     "\"de-x-icu\" AND AdGrDescription COLLATE \"de-x-icu\" NOT BETWEEN 'A' AND 'K' AND "
     "AnspName::text ILIKE 'M%' COLLATE \"und-x-icu\" ESCAPE '\\' AND AdrePlz < '5' ORDER BY "
     "k.AnspName COLLATE \"de-x-icu\" DESC NULLS LAST, AdrePlz NULLS FIRST"},
    {"GermanGroupKeyInTheAddedOrder",
     "SELECT [AdGrDescription], COUNT(*) AS n FROM AddrGroups GROUP BY [AdGrDescription]",
     "SELECT AdGrDescription, COUNT(*) AS n FROM AddrGroups GROUP BY AdGrDescription ORDER BY "
     "AdGrDescription COLLATE \"de-x-icu\"",
     "SELECT AdGrDescription, COUNT(*) AS n FROM AddrGroups GROUP BY AdGrDescription ORDER BY "
     "AdGrDescription COLLATE \"de-x-icu\" NULLS FIRST"},
    // PostgreSQL orders a DISTINCT by its result columns only, and an EXCEPT by their names.
    {"GermanNameOfADistinct", "SELECT DISTINCT k.AnspName FROM Contacts k ORDER BY AnspName",
     "SELECT DISTINCT k.AnspName FROM Contacts k ORDER BY AnspName COLLATE \"de-x-icu\"",
     "SELECT DISTINCT k.AnspName COLLATE \"de-x-icu\" AS AnspName FROM Contacts k ORDER BY "
     "AnspName COLLATE \"de-x-icu\" NULLS FIRST"},
    {"GermanNameOfAnExceptKeepsItsOrder",
     "SELECT AnspName FROM a EXCEPT SELECT AnspName FROM b ORDER BY AnspName",
     "SELECT AnspName FROM a EXCEPT SELECT AnspName FROM b ORDER BY AnspName",
     "SELECT AnspName FROM a EXCEPT SELECT AnspName FROM b ORDER BY AnspName NULLS FIRST"},
    {"QuoteInsideLiteral", "SELECT a FROM t WHERE AdrePlz = 'O''1'",
     "SELECT a FROM t WHERE AdrePlz = 'O''1'", "SELECT a FROM t WHERE AdrePlz = 'O''1'"},
    {"KeywordsAndBracketsInsideLiteral",
     "SELECT a FROM t WHERE x = 'TOP 5 [y] #1/2/2005# * ? GROUP BY'",
     "SELECT a FROM t WHERE x = 'TOP 5 [y] #1/2/2005# * ? GROUP BY'",
     "SELECT a FROM t WHERE x = 'TOP 5 [y] #1/2/2005# * ? GROUP BY'"},
    {"LikeWildcardsAndLiteralPercent", "SELECT a FROM t WHERE x LIKE '5%_?[*]*'",
     "SELECT a FROM t WHERE x LIKE '5\\%\\__*%' ESCAPE '\\'",
     "SELECT a FROM t WHERE x::text ILIKE '5\\%\\__*%' COLLATE \"und-x-icu\" ESCAPE '\\'"},
    {"DistinctTop", "SELECT DISTINCT TOP 5 AdrePlz FROM t ORDER BY AdrePlz DESC",
     "SELECT DISTINCT AdrePlz FROM t ORDER BY AdrePlz DESC LIMIT 5",
     "SELECT DISTINCT AdrePlz FROM t ORDER BY AdrePlz DESC NULLS LAST LIMIT 5"},
    {"TopInSubquery", "SELECT a FROM t WHERE a IN (SELECT TOP 3 b FROM u ORDER BY b)",
     "SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b LIMIT 3)",
     "SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b NULLS FIRST LIMIT 3)"},
    {"BracketNameWithBlank", "SELECT [Ort Name], [x] FROM [Adressen]",
     "SELECT \"Ort Name\", x FROM Adressen", "SELECT \"ort name\", x FROM Adressen"},
    {"DoubleQuotedString", "SELECT a FROM t WHERE x = \"it's\"",
     "SELECT a FROM t WHERE x = 'it''s'", "SELECT a FROM t WHERE x = 'it''s'"},
    {"IsoDateAndTrailingSemicolon", "SELECT a FROM t WHERE d >= #2005-03-31#;",
     "SELECT a FROM t WHERE d >= '2005-03-31'", "SELECT a FROM t WHERE d >= DATE '2005-03-31'"},
    {"MinusMinusIsNoComment", "SELECT 5--3 FROM t", "SELECT 5- -3 FROM t", "SELECT 5- -3 FROM t"},
    {"Concatenation", "SELECT a & 'x' FROM t", "SELECT a || 'x' FROM t", "SELECT a || 'x' FROM t"},
};

class Translation : public ::testing::TestWithParam<Case> {};

// Both engines are checked from the same dialect text, and the first mismatch does not stop the
// second check, so a failure shows whether one engine or both are affected.
TEST_P(Translation, GivesTheEngineStatement) {
    const Case& c = GetParam();
    EXPECT_EQ(translateStatement(c.dialect, SqlEngine::Sqlite), c.sqlite);
    EXPECT_EQ(translateStatement(c.dialect, SqlEngine::Postgres), c.postgres);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The generator names each test after its case instead of its index, so a case can be selected by
// name and inserting another one does not rename the rest.
INSTANTIATE_TEST_SUITE_P(Statements, Translation, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct Refused {
    const char* name;
    const char* dialect;
    const char* reason;
};
// Several cases mark the edge of something kCases accepts: a semicolon at the end is dropped, but
// a statement after it is refused; [*] in a pattern is one literal character, but the range [a-c]
// is refused, as is # for a digit, because LIKE in the engines has no counterpart. LIKE with a
// column on its right is refused too, since its wildcards could not be rewritten in the text.
// 02/30 has the form of a date but is no day of the calendar.
const Refused kRefused[] = {
    {"UnterminatedString", "SELECT a FROM t WHERE x = 'abc", "nicht abgeschlossene Zeichenkette"},
    {"UnterminatedBracket", "SELECT [a FROM t", "nicht abgeschlossener Name"},
    {"InvalidDate", "SELECT a FROM t WHERE d = #02/30/2005#", "ungültiges Datum"},
    {"TopWithoutNumber", "SELECT TOP x a FROM t", "TOP braucht eine ganze Zahl"},
    {"TopPercent", "SELECT TOP 5 PERCENT a FROM t", "PERCENT"},
    {"SecondStatement", "SELECT a FROM t; DELETE FROM t", "mehr als eine Anweisung"},
    {"NotASelect", "DELETE FROM t", "nur SELECT"},
    {"UnbalancedParenthesis", "SELECT (a FROM t", "Klammer"},
    {"DigitWildcard", "SELECT a FROM t WHERE x LIKE 'A#*'", "Ziffern-Platzhalter"},
    {"CharacterRange", "SELECT a FROM t WHERE x LIKE '[a-c]*'", "Zeichenklasse"},
    {"LikeWithoutLiteral", "SELECT a FROM t WHERE x LIKE y", "LIKE braucht"},
    {"UnknownCharacter", "SELECT `a` FROM t", "unbekanntes Zeichen"},
};

class RefusedTranslation : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTranslation, FailsWithAClearReason) {
    const Refused& r = GetParam();
    for (SqlEngine engine : {SqlEngine::Sqlite, SqlEngine::Postgres}) {
        try {
            translateStatement(r.dialect, engine);
            ADD_FAILURE() << "translated: " << r.dialect;
        } catch (const Failure& f) {
            EXPECT_EQ(f.category(), FailureCategory::Database);
            EXPECT_NE(f.description().find("kann nicht übersetzt werden"), std::string::npos)
                << f.description();
            EXPECT_NE(f.description().find(r.reason), std::string::npos) << f.description();
        }
    }
}

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Statements, RefusedTranslation, ::testing::ValuesIn(kRefused),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// What the read planner asks of the model to group without the order and sort the rows itself:
// the statement without its order, the order's plain names, and that statement narrowed by one
// more condition; only for a grouped statement of plain clauses without TOP.
struct Parts {
    const char* name;
    const char* dialect;
    const char* unordered;   // "" when the statement has no such parts
    const char* order;       // names, a "-" before a descending one
    const char* restricted;  // narrowed by "c = 1"
};

const Parts kParts[] = {
    {"OrderCompletedByGroupKeys",
     "SELECT a, b, SUM(x) AS s FROM t WHERE (k = 1) GROUP BY a, b HAVING (SUM(x)<>0) ORDER BY b",
     "SELECT a, b, SUM(x) AS s FROM t WHERE (k = 1) GROUP BY a, b HAVING (SUM(x)<>0)", "b a",
     "SELECT a, b, SUM(x) AS s FROM t WHERE ((k = 1)) AND (c = 1) GROUP BY a, b HAVING "
     "(SUM(x)<>0)"},
    {"NoWhereAndAppendedOrder", "SELECT [a], SUM(x) AS s FROM t GROUP BY [a]",
     "SELECT a, SUM(x) AS s FROM t GROUP BY a", "a",
     "SELECT a, SUM(x) AS s FROM t WHERE (c = 1) GROUP BY a"},
    {"OrIsKeptTogether", "SELECT a FROM t WHERE a = 1 OR a = 2 GROUP BY a ORDER BY a DESC",
     "SELECT a FROM t WHERE a = 1 OR a = 2 GROUP BY a", "-a a",
     "SELECT a FROM t WHERE (a = 1 OR a = 2) AND (c = 1) GROUP BY a"},
    {"WhereOfASubqueryIsNotTheStatements",
     "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b > 0) GROUP BY a",
     "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b > 0) GROUP BY a", "a",
     "SELECT a FROM t WHERE (a IN (SELECT b FROM u WHERE b > 0)) AND (c = 1) GROUP BY a"},
    {"ExpressionInTheOrder", "SELECT a, SUM(x) AS s FROM t GROUP BY a ORDER BY SUM(x)", "", "", ""},
    {"QualifiedName", "SELECT t.a FROM t GROUP BY t.a", "", "", ""},
    {"Top", "SELECT TOP 2 a FROM t GROUP BY a", "", "", ""},
    // A name in German order is left to the engine, which has its collation.
    {"GermanNameInTheOrder", "SELECT a, AnspName FROM t GROUP BY a, AnspName ORDER BY AnspName", "",
     "", ""},
    {"GermanNameAsAGroupKey", "SELECT a, AnspName FROM t GROUP BY a, AnspName ORDER BY a", "", "",
     ""},
    {"NotGrouped", "SELECT a FROM t ORDER BY a", "", "", ""},
    // Clauses out of their order (the engine refuses them) give no parts, and never a crash.
    {"HavingAfterTheOrder", "SELECT a FROM t GROUP BY a ORDER BY a HAVING COUNT(*) > 1", "", "",
     ""},
    {"GroupingAfterTheOrder", "SELECT a FROM t WHERE b = 1 ORDER BY a HAVING c GROUP BY a", "", "",
     ""},
    {"TwoGroupings", "SELECT a FROM t GROUP BY a GROUP BY b", "", "", ""},
};

class TranslationParts : public ::testing::TestWithParam<Parts> {};

TEST_P(TranslationParts, SplitOffTheOrder) {
    const Parts& p = GetParam();
    const StatementModel m = StatementModel::parse(p.dialect, SqlEngine::Sqlite);
    EXPECT_EQ(m.render(), translateStatement(p.dialect, SqlEngine::Sqlite));
    const auto keys = m.orderKeys();
    const bool parts = m.grouped() && !m.hasTop() && m.plainClauses() && keys;
    EXPECT_EQ(parts ? m.render({.order = false}) : std::string(), p.unordered);
    std::string order;
    if (parts) {
        for (const auto& key : *keys)
            order += (order.empty() ? "" : " ") + std::string(key.descending ? "-" : "") + key.name;
    }
    EXPECT_EQ(order, p.order);
    if (*p.restricted) {
        EXPECT_EQ(m.render({.order = false, .condition = "c = 1"}), p.restricted);
    }
}

void PrintTo(const Parts& c, std::ostream* os) { *os << c.name; }

// The prefix Statements is shared with the other two suites; the full test names still differ
// because the suite names do.
INSTANTIATE_TEST_SUITE_P(Statements, TranslationParts, ::testing::ValuesIn(kParts),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace velmora::host

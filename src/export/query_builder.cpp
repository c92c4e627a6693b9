/*
 * Turns the criteria into the SQL statements of an export, together with the file name part, the
 * headline and the output form. GenerateSQL walks through the criteria once and extends filter,
 * headline and name side by side, so the three describe the same selection; the statements are put
 * together last from the shared filter. The period comes from the criteria, where CheckInput has
 * to have stored it, while postal codes and options are read from the controls at the time of the
 * call. Text from tables and boxes enters a statement only through sqlNumber or doubledQuotes.
 */
#include "export/query_builder.h"

#include "session/dates.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"

namespace velmora::exporter {
namespace {

// Drops groups whose sum is zero after rounding to four places: 100 and -100 cancel out, and
// 0.00004 rounds to 0. The rounding matches the SumAmount column, so no listed row shows a zero
// amount.
const char* const kHaving = " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";

// A number taken from a selection table into a statement: it must be a plain number there
// ([-]digits[.digits]), so that nothing else can reach the statement's text.
const std::string& sqlNumber(const std::string& text, const char* what) {
    // For "-12.5" the sign moves i to 1, the digits to 3, the point to 4 and the fraction to 5,
    // the length of the text, so it is accepted.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (digits > 0 && i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fraction;
        // Resetting the count makes "12." fail the test below, as if it had no digits at all.
        if (fraction == 0) digits = 0;
    }
    // Refuses an empty text, a lone "-" and anything left over after the number, blanks included.
    // Inside GenerateSQL the trap catches this and the call gives false.
    if (digits == 0 || i != text.size()) {
        throw Failure(
            FailureCategory::Input, failure_number::kTypeMismatch,
            std::string("Typen unverträglich: ") + what + " '" + text + "' ist keine Zahl");
    }
    return text;
}

// A day number as a date literal of the host's database: written with the host's date pattern
// (read anew each time) and converted by the support library.
std::string dateLiteral(int32_t dayNumber) {
    const std::string pattern = session::hostDesktop().QBX_Translate1().Format_Date();
    return session::supportServices().SqlDateLiteral(
        dates::formatDate(dayNumber, pattern, dates::userDateSeparator()));
}

// Two digits each for month and year without a separator, fit for a file name: December 2005 gives
// "1205".
std::string monthYearShort(int32_t dayNumber) { return dates::formatDate(dayNumber, "mmyy"); }

std::string monthYearLong(int32_t dayNumber) {
    return dates::formatDate(dayNumber, "mm/yyyy", dates::userDateSeparator());
}

}  // namespace

// Doubling is how SQL writes a quote inside a quoted literal: 12'3 becomes 12''3, so the literal
// ends where the statement means it to. The caller adds the enclosing quotes.
std::string doubledQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

bool GenerateSQL(const ExportCriteria& criteria, const CriteriaControls& controls,
                 std::string& MainSql, std::string& ClassAmountSql, std::string& FileNamePart,
                 int16_t& OutputForm, std::string& Headline, std::string& ClassListSql) {
    return trapped(kModuleName, "GenerateSQL", false, [&] {
        // All outputs are cleared first, so nothing from an earlier call survives. If an id or a
        // date fails further down, the statements are still empty, but headline and output form
        // may already be partly filled.
        MainSql.clear();
        ClassAmountSql.clear();
        FileNamePart.clear();
        OutputForm = 0;
        Headline.clear();
        ClassListSql.clear();
        std::string G;
        std::string Ids;
        bool AnyGroup = false;
        Headline = "Umsatzliste";

        // Output form.
        const bool grouped = controls.optExport[0].value();
        // The output form starts at 1 for the grouped list or 3 for the detailed one and goes up
        // by one when classes are selected, giving 2 or 4.
        if (grouped) {
            Headline += " (gruppiert nach PLZ";
            OutputForm = 1;
        } else {
            Headline += " (detaillliert";
            OutputForm = 3;
        }

        // Customers and groups.
        const bool restricted = CustomerRestrictionActive(criteria, controls);
        // The restriction wins over the check box: with a single customer set, neither "all
        // groups" nor the selected groups have any effect.
        const bool allGroups = !restricted && controls.chkGrpIndipendent.checked();
        if (restricted) {
            G = std::to_string(criteria.SelClientAddrId) + "AddID";
            // The number brings its own leading blank, so customer 5 reads "; Adress-ID: 5", while
            // the file name part uses the plain "5AddID".
            Headline += "; Adress-ID:" + signedNumberText(criteria.SelClientAddrId);
        } else if (allGroups) {
            G = "NoGrpRestrict";
            Headline += "; alle Kundengruppen";
        } else {
            const SelectionTable& groups = criteria.GroupTable;
            // Rows count from 1. Selected groups A (id 3) and B (id 7) give the ids "3,7", the
            // name part "A-B" and the headline "; Kundengruppe(n): A, B".
            for (int32_t r = 1; r <= groups.lastRow(); ++r) {
                if (!groups.isSelected(r)) continue;
                const std::string& shortName = groups.cell(r, group_column::kShortName);
                Headline += AnyGroup ? ", " + shortName : "; Kundengruppe(n): " + shortName;
                if (!Ids.empty()) Ids += ",";
                Ids += sqlNumber(groups.cell(r, group_column::kGroupId), "Gruppen-ID");
                if (!G.empty()) G += "-";
                G += shortName;
                // A flag of its own, because the short names could be empty and then would not
                // tell whether a group was selected.
                AnyGroup = true;
            }
            if (!AnyGroup) {
                G = "NoGroupRel";
                Headline += "; Kunden ohne Kundengruppe";
            }
        }

        // Filter shared by all statements.
        std::string F = "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId =" +
                        signedNumberText(session::CompanyID) + ")";
        if (restricted) {
            F += " AND (SuPrAddrId=" + signedNumberText(criteria.SelClientAddrId) + ")";
        } else if (!allGroups && AnyGroup) {
            // Reached only with at least one id, so the IN list is not empty, which SQL would
            // reject.
            F += " AND (SuPrAddrId IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
                 "(AdtGContactID=1) AND (AdtGGroupId IN (" +
                 Ids + "))))";
        } else if (!allGroups) {
            // No group selected means the customers without any group assignment, not all
            // customers; the latter need the check box.
            F += " AND (SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
                 "(AdtGContactID=1)))";
        }

        // Period. The start date's literal is made before the end date's.
        const int32_t start = criteria.PeriodStart;
        const int32_t end = criteria.PeriodEnd;
        // Both bounds are inclusive and 0 stands for an open side. December 2005 with all groups
        // gives the name part "1205_1205_NoGrpRestrict".
        if (start != 0 && end != 0) {
            const std::string from = dateLiteral(start);
            const std::string to = dateLiteral(end);
            F += " AND (SuPrPrintDate BETWEEN " + from + " AND " + to + ")";
            FileNamePart = monthYearShort(start) + "_" + monthYearShort(end) + "_" + G;
            Headline += "; Umsätze zwischen " + monthYearLong(start) + " und " + monthYearLong(end);
        } else if (start != 0) {
            F += " AND (SuPrPrintDate>=" + dateLiteral(start) + ")";
            FileNamePart = "From_" + monthYearShort(start) + "_" + G;
            Headline += "; Umsätze ab: " + monthYearLong(start);
        } else if (end != 0) {
            F += " AND (SuPrPrintDate<=" + dateLiteral(end) + ")";
            FileNamePart = "To_" + monthYearShort(end) + "_" + G;
            Headline += "; Umsätze bis: " + monthYearLong(end);
        } else {
            FileNamePart = "NoTimeRestrict_" + G;
            Headline += "; alle Umsätze";
        }

        // Postal codes, unless the single customer decides.
        if (!restricted) {
            // Trimmed here as in CheckInput, so a box of blanks is an open bound in both places.
            // The headline shows the code as it is, only the statement gets the doubled quotes.
            const std::string A = trimBlanks(controls.txtPLZ[0].text());
            const std::string B = trimBlanks(controls.txtPLZ[1].text());
            if (A.empty() && B.empty()) {
                Headline += "; alle PLZ";
            } else if (A.empty()) {
                F += " AND (AdrePlz<='" + doubledQuotes(B) + "')";
                Headline += "; PLZ bis " + B;
            } else if (B.empty()) {
                F += " AND (AdrePlz>='" + doubledQuotes(A) + "')";
                Headline += "; PLZ ab " + A;
            } else if (A == B) {
                F += " AND (AdrePlz = '" + doubledQuotes(A) + "')";
                Headline += "; PLZ = " + A;
            } else {
                F += " AND (AdrePlz BETWEEN '" + doubledQuotes(A) + "' AND '" + doubledQuotes(B) +
                     "')";
                Headline += "; PLZ von " + A + " bis " + B;
            }
        }

        // Product classes.
        bool WithClasses = true;
        std::string Codes;
        // Unchecked, all classes get their sums and the output form stays odd. Checked, the class
        // statements depend on at least one class being selected.
        if (controls.chkSpecProdClsSums.checked()) {
            WithClasses = false;
            const SelectionTable& classes = criteria.ProdClsTable;
            for (int32_t r = 1; r <= classes.lastRow(); ++r) {
                if (!classes.isSelected(r)) continue;
                const std::string& code =
                    sqlNumber(classes.cell(r, class_column::kCode), "Produktklasse");
                if (Codes.empty()) {
                    Codes = code;
                    WithClasses = true;
                    // Done for the first selected class only, so the form rises by exactly one
                    // however many classes follow; the choice of the class filter below relies on
                    // that.
                    OutputForm = static_cast<int16_t>(OutputForm + 1);
                    Headline += "; Produktklassen eingeschränkt";
                } else {
                    Codes += "," + code;
                }
            }
        }

        // Statements.
        const std::string R = OutputForm == 2 || OutputForm == 4
                                  ? " AND (PrAmProductClass IN (" + Codes + "))"
                                  : std::string();
        // The main statement leaves out the class filter in both layouts, so its totals cover all
        // product classes even when only some get sums of their own.
        if (grouped) {
            MainSql =
                "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz " + F +
                " GROUP BY CompCurr2Symbol, AdrePlz " + kHaving + " ORDER BY AdrePlz";
            if (WithClasses) {
                // This statement has no ORDER BY, unlike the detailed one, so its rows must not be
                // taken to come in postal-code order.
                ClassAmountSql =
                    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
                    "PrAmProductClass " +
                    F + R + " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass" + kHaving;
            }
        } else {
            MainSql =
                "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
                "AdreSearchField , SuPrAddrId, SuPrProcessId " +
                F +
                " GROUP BY CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, SuPrProcessId " +
                kHaving + " ORDER BY AdrePlz, SuPrProcessId";
            if (WithClasses) {
                // Sorted by the same columns as the detailed main statement, so both results run
                // through postal codes and processes in the same order.
                ClassAmountSql =
                    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
                    "PrAmProductClass, AdreSearchField, SuPrAddrId, SuPrProcessId " +
                    F + R +
                    " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass , AdreSearchField, "
                    "SuPrAddrId, SuPrProcessId " +
                    kHaving + " ORDER BY AdrePlz, SuPrProcessId";
            }
        }
        if (WithClasses) {
            // Uses the same filters as the class sums, so the two must be changed together. Left
            // empty when no class is wanted, which tells the caller there is nothing to query.
            ClassListSql = "SELECT DISTINCT PrAmProductClass " + F + R +
                           " GROUP BY PrAmProductClass" + kHaving;
        }

        // Closes the bracket opened with the output form; each criterion in between has added its
        // part starting with "; ".
        Headline += ")";
        return true;
    });
}

}  // namespace velmora::exporter

/*
 * Checks the dialog's criteria before an export and words the period for display. CheckInput first
 * stores both dates in the criteria, then refuses a text that is no date or a start after the end,
 * and otherwise gathers hints about open criteria into one string that the user confirms in a
 * single box. periodInWords applies the same end rule, periodEndFor, so its words agree with the
 * period CheckInput stores, but it shows no box and changes no criteria. A single-customer
 * restriction silences the postal-code and group hints, because GenerateSQL leaves those criteria
 * out then.
 */
#include "export/criteria_validation.h"

#include <optional>
#include <string>

#include "export/message_boxes.h"
#include "session/dates.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"

namespace velmora::exporter {
namespace {

const char* const kTwoLineBreaks = "\r\n\r\n";

// The separator goes in only when a hint is already there, so an empty string keeps meaning "no
// hint", which CheckInput tests at its end.
void appendHint(std::string& hints, const std::string& hint) {
    if (!hints.empty()) hints += kTwoLineBreaks;
    hints += hint;
}

// A day number written with the host's date pattern, read anew for every date.
std::string hostDate(int32_t dayNumber) {
    return dates::formatDate(dayNumber, session::hostDesktop().QBX_Translate1().Format_Date(),
                             dates::userDateSeparator());
}

// The date boxes' own pattern, for the period in words.
std::string boxDate(int32_t dayNumber) { return dates::formatDate(dayNumber, "dd.mm.yyyy", '.'); }

const char* const kDateForms = "TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ";

// The box of the two that holds a text which is no date, or null.
const ui::DateBox* boxWithNoDate(const ui::DateBox& start, const ui::DateBox& end) {
    // The start box goes first: with two wrong texts the user hears about the start date now and
    // about the end date on the next attempt.
    if (start.holdsNoDateText()) return &start;
    if (end.holdsNoDateText()) return &end;
    return nullptr;
}

}  // namespace

std::string periodInWords(const ui::DateBox& start, const ui::DateBox& end) {
    // A text still being typed counts as it would when entered now (an export started now
    // enters it first); one that is no date yet is named as such.
    const std::optional<int32_t> from = start.pendingDay();
    const std::optional<int32_t> to = end.pendingDay();
    // No value means a text that gives no day yet, whereas 0 is a valid "no bound" handled further
    // down; both optionals may be dereferenced only after this return.
    if (!from || !to) return "Zeitraum: Datum unvollständig";
    // A box still being typed in is skipped, as its text was judged through pendingDay above. This
    // must come before the cases below, which would otherwise describe a period that CheckInput
    // refuses.
    for (const ui::DateBox* box : {&start, &end}) {
        if (!box->isTyping() && box->holdsNoDateText())
            return "Zeitraum: '" + box->typedText() + "' ist kein Datum (" + kDateForms + ")";
    }
    const int32_t first = *from;
    // An end box of 01.12.2005 becomes 31.12.2005 here; 0 stays 0 and still reads as no bound.
    const int32_t last = periodEndFor(*to);
    if (first == 0 && last == 0) return "Zeitraum: alle Umsätze";
    if (last == 0) return "Zeitraum: ab " + boxDate(first);
    if (first == 0) return "Zeitraum: bis " + boxDate(last);
    // The comparison uses the extended end: a start of 15.12.2005 with an end box of 01.12.2005 is
    // a valid period up to 31.12.2005, and equal days give a period of one day.
    if (first > last)
        return "Zeitraum: keiner, der Start " + boxDate(first) + " liegt nach dem Ende " +
               boxDate(last);
    return "Zeitraum: " + boxDate(first) + " bis " + boxDate(last);
}

bool CheckInput(ExportCriteria& criteria, const CriteriaControls& controls,
                ExportOutcome* outcome) {
    ExportOutcome why = ExportOutcome::Failed;  // unless a check below refuses
    // The reason is kept outside the lambda so that it outlives it: a refusal sets it before
    // returning false, while a failure caught by the trap leaves it at Failed.
    const bool passed = trapped(kModuleName, "CheckInput", false, [&] {
        std::string hints;
        criteria.PeriodStart = controls.Dates[0].value();
        // The criteria hold the extended end, not the day in the box, so GenerateSQL can use it as
        // an inclusive bound without applying the rule again.
        criteria.PeriodEnd = periodEndFor(controls.Dates[1].value());
        const int32_t start = criteria.PeriodStart;
        const int32_t end = criteria.PeriodEnd;

        // This must precede the period checks, so that a wrong text is reported as such and not as
        // a missing date.
        if (const ui::DateBox* box = boxWithNoDate(controls.Dates[0], controls.Dates[1])) {
            controls.form.msgBox(
                boxes::invalidDate(box == &controls.Dates[0], box->typedText(), kDateForms));
            why = ExportOutcome::InputRefused;
            // Back to the box to correct it: its text selected, so that typing replaces it.
            controls.form.setFocus(*box);
            return false;
        }

        // Period.
        if (start == 0 && end == 0) {
            // Assigned rather than appended: the period is the first criterion looked at, so no
            // earlier hint can be lost.
            hints =
                " - Sie haben keinen Zeitraum angegeben! Der Export wird für den Gesamtzeitraum "
                "durchgeführt.";
        } else if (start == 0) {
            hints =
                " - Sie haben beim Zeitraum nur ein Enddatum angegeben! Der Export der Umsatzliste "
                "wird für "
                "Umsätze bis " +
                hostDate(end) + "  durchgeführt.";
        } else if (end == 0) {
            hints =
                " - Sie haben beim Zeitraum nur ein Startdatum angegeben! Der Export der "
                "Umsatzliste wird für "
                "Umsätze ab " +
                hostDate(start) + "  durchgeführt.";
        } else if (start > end) {
            controls.form.msgBox(boxes::startAfterEnd());
            why = ExportOutcome::InputRefused;
            return false;
        }

        // Evaluated once for both the postal-code and the group checks, with the same test that
        // GenerateSQL uses to drop these filters.
        const bool restricted = CustomerRestrictionActive(criteria, controls);

        // Postal codes.
        if (!restricted) {
            const std::string& lower = controls.txtPLZ[0].text();
            const std::string& upper = controls.txtPLZ[1].text();
            const bool lowerEmpty = trimBlanks(lower).empty();
            const bool upperEmpty = trimBlanks(upper).empty();
            // Blanks alone count as empty, as in GenerateSQL. Two filled boxes raise no hint.
            if (lowerEmpty && upperEmpty) {
                appendHint(hints,
                           " - Sie haben keine Einschränkung für den PLZ-Bereich angegeben! Der "
                           "Export wird "
                           "über alle Postleitzahlen durchgeführt.");
            } else if (lowerEmpty) {
                appendHint(
                    hints,
                    " - Sie haben bei der PLZ-Einschränkung nur eine 'obere' Grenze angegeben! Der "
                    "Export der Umsatzliste wird für PLZ <= " +
                        upper + "  durchgeführt.");
            } else if (upperEmpty) {
                appendHint(hints,
                           " - Sie haben bei der PLZ-Einschränkung nur eine 'untere' Grenze "
                           "angegeben! Der "
                           "Export der Umsatzliste wird für PLZ >= " +
                               lower + "  durchgeführt.");
            }
        }

        // Customer groups.
        if (!restricted && !controls.chkGrpIndipendent.checked() &&
            !criteria.GroupTable.anySelected()) {
            // GenerateSQL turns this selection into a NOT IN condition on the group assignments,
            // so the export still runs, but for a quite different set of customers.
            appendHint(
                hints,
                " - Sie haben keinen gruppenübergreifenden Export ausgewählt, jedoch auch keine "
                "Kundengruppe für den Export selektiert. Mit dieser Auswahl erhalten Sie die "
                "Umsatzliste von Adressen, die keiner Kundengruppe zugeordnet sind!");
        }

        // Product classes, also for a single customer.
        if (controls.chkSpecProdClsSums.checked() && !criteria.ProdClsTable.anySelected()) {
            // With the box checked and no class selected, GenerateSQL leaves both class statements
            // empty and only the totals remain.
            appendHint(
                hints,
                " - Sie die Einschränkung für den Export nur spezieller Produktklassen ausgewählt, "
                "jedoch keine Produktklasse selektiert. Mit dieser Auswahl erhalten Sie eine "
                "Umsatzliste ohne Detailsummen über Einzelproduktklassen!");
        }

        if (hints.empty()) return true;
        if (controls.form.msgBox(boxes::exportHints(hints)) == ui::MsgResult::OK) return true;
        // Every answer other than OK counts as a cancel.
        why = ExportOutcome::HintsRefused;
        return false;
    });
    // On success the caller's outcome is left untouched, since the run has yet to decide it.
    if (!passed && outcome != nullptr) *outcome = why;
    return passed;
}

}  // namespace velmora::exporter

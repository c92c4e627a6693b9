/*
 * Shows contacts from the host's database in a list, lets the user narrow it by one search field
 * and hands the chosen ids back in global variables. The mode and filter globals and m_adressID
 * must be set before Form_Load, which ends with the first MakeRS. MakeRS gets its SQL from
 * statement(), copies the records into m_rows and lets the grid fetch them through the callback
 * set in the constructor. A double click or the OK button leads to takeOver(), which stores the
 * ids and unloads the form; the cancel button stores zeros instead.
 */
#include "dialogs/addr/addr_auswahl.h"

#include <array>
#include <memory>
#include <utility>

#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "ui/hourglass.h"

namespace velmora::dialogs {

// Form_Load overwrites this from the registry setting, so a value set before loading has no
// effect. 1 limits the list to session::CompanyID.
int32_t AddrListOwnCompanyOnly = 0;
// Only the value 2 matters here: it switches AddrSelContactFilter on.
int32_t AddrSelMode = 0;
// With mode 2, 1 keeps rows with AnspContactID > 1, and 2 keeps those with AnspContactID = 1
// except the address m_adressID. Other values filter nothing.
int32_t AddrSelContactFilter = 0;
// This and the next two are the form's result, written together by takeOver() or set to 0 by the
// cancel button.
int32_t AddrSelAddrId = 0;
int32_t AddrSelContactId = 0;
int32_t AddrSelCompanyId = 0;

namespace {

constexpr const char* kModule = "AddrAuswahl";

struct SearchField {
    const char* field;
    const char* label;
    bool number;  // searched by equality with a whole number, otherwise by prefix
};

// Also the list of names allowed in a search: searchCondition() puts a field name into the SQL
// only if it stands here.
constexpr std::array<SearchField, 10> kSearchFields{{
    {"AdreAddrId", "AddrId", true},
    {"AdreSearchField", "Suchfeld", false},
    {"AnspName", "Name", false},
    {"AnspVorname", "Vorname", false},
    {"AdrePlz", "Plz", false},
    {"AdreOrt", "Ort", false},
    {"AdreStrasse", "Straße", false},
    {"AnspContactID", "ContactID", true},
    {"CompDescription1", "Mandant", false},
    {"AdtCCompId", "CompanyID", false},
}};

// The value fields of the list's columns, in column order.
constexpr std::array<const char*, 10> kListFields{
    "AdreAddrId", "AdreSearchField", "AnspName",      "AnspVorname",      "AdrePLZ",
    "AdreOrt",    "AdreStrasse",     "AnspContactID", "CompDescription1", "AdtCCompId"};

// Asks for the first 200 rows in the order that statement() appends, so later names in a large
// table are reached by searching, not by scrolling. It carries no WHERE; statement() adds that.
const char* const kBaseStatement =
    "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
    "JOIN "
    "Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId";

// A whole number as the statements write ids: one blank before it, or the minus sign.
std::string signedNumberText(int32_t number) {
    // 7 gives "[AdtCCompId]= 7" in the statement, -1 gives "[AdtCCompId]=-1".
    return number < 0 ? std::to_string(number) : " " + std::to_string(number);
}

// A text as a string literal of the host's dialect: single quotes doubled.
std::string quoted(const std::string& text) {
    std::string literal = "'";
    for (char c : text) {
        literal += c;
        // The quote was already added above, so this second one makes the pair: D'dorf becomes
        // 'D''dorf'.
        if (c == '\'') literal += '\'';
    }
    return literal + "'";
}

// The search text as a LIKE pattern: the user's "*" (any text) and "?" (one character) are
// wildcards, as in the host's search everywhere; the digit wildcard "#" and the bracket that
// opens a character class, which nobody types as such, are written as one-character classes and
// match themselves.
std::string likeLiteral(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        // "Nr#5*" becomes "Nr[#]5*": the "#" now matches only itself, while the "*" stays a
        // wildcard.
        if (c == '#' || c == '[') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::string translated(int32_t number, const std::string& defaultText) {
    return session::textCatalog().Translate(number, defaultText);
}

int32_t toLong(const Value& value) {
    // The copy keeps the caller's value, such as a grid cell, unchanged whatever ValueToLong does
    // with its argument.
    Value copy = value;
    return session::supportServices().ValueToLong(copy);
}

// Runs one step of a handler that ignores its failures.
template <typename Step>
void skipOnFailure(Step&& step) {
    // Pass one step per call: whatever is thrown ends that step only, and the caller goes on with
    // the next.
    try {
        step();
    } catch (...) {}
}

// A placement size the window system accepts.
int32_t validSize(int32_t size) {
    // Throwing here comes before the caller's assignment, so the old size stays in place. 0 is
    // accepted.
    if (size < 0) throw Failure(FailureCategory::Input, 380, "Ungültiger Eigenschaftswert");
    return size;
}

}  // namespace

AddrAuswahl::AddrAuswahl(ui::Toolkit& toolkit) : ui::Form(toolkit, "AddrAuswahl") {
    Frame1.setIdentity("Frame1");
    Toolbar1.setIdentity("Toolbar1");
    SuchCombo.setIdentity("SuchCombo");
    Suchtext.setIdentity("Suchtext");
    SSDBGrid1.setIdentity("SSDBGrid1");

    // The keys, not the captions, decide what a click does in Toolbar1_ButtonClick: "NEU" cancels
    // and "EDIT" accepts. Cancel is added first and is therefore button 1 in SetCaptions.
    ui::ToolbarButton cancel("NEU", "Abbruch");
    cancel.image = 1;
    ui::ToolbarButton ok("EDIT", "OK");
    ok.image = 2;
    Toolbar1.addButton(cancel);
    Toolbar1.addButton(ok);
    Toolbar1.onButtonClick = [this](const ui::ToolbarButton& button) {
        Toolbar1_ButtonClick(button);
    };

    SuchCombo.setColumns({"Feld", "Bezeichnung"});
    Suchtext.onKeyPress = [this](int16_t& key) { Suchtext_KeyPress(key); };

    // Must keep the order and length of kListFields, which supplies the field for the same index.
    // SetCaptions and takeOver() also address columns by position, so moving one means changing
    // all of these places.
    const std::array<std::pair<const char*, int32_t>, 10> columns{{{"AddrId", 700},
                                                                   {"Suchfeld", 1700},
                                                                   {"Name", 2300},
                                                                   {"Vorname", 1200},
                                                                   {"Plz", 700},
                                                                   {"Ort", 1700},
                                                                   {"Strasse", 1800},
                                                                   {"ContactID", 1050},
                                                                   {"Mandant", 1800},
                                                                   {"CompanyID", 1050}}};
    std::vector<ui::GridColumn> gridColumns;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        gridColumns.emplace_back(columns[c].first, kListFields[c], columns[c].second,
                                 ui::ColumnStyle::Edit, true);
    }
    SSDBGrid1.setColumns(std::move(gridColumns));
    SSDBGrid1.setDataMode(ui::GridDataMode::Unbound);
    SSDBGrid1.onUnboundReadData = [this](ui::RowBuffer& buffer, std::optional<int32_t> start,
                                         bool backwards) {
        // The start bookmark itself is not delivered again: from 4 the reading goes on at 5, or at
        // 3 backwards. Without a bookmark it begins at row 0, or backwards at the last row. An
        // empty list gives -1 or 0, and the loop then delivers nothing.
        int32_t p =
            start ? (backwards ? *start - 1 : *start + 1) : (backwards ? listRowCount() - 1 : 0);
        int32_t delivered = 0;
        for (int32_t i = 0; i < buffer.requestedRowCount() && p >= 0 && p < listRowCount(); ++i) {
            const std::vector<Value>& row = m_rows[static_cast<std::size_t>(p)];
            for (int32_t c = 0; c < buffer.columnCount() && c < static_cast<int32_t>(row.size());
                 ++c) {
                buffer.setValue(i, c, row[static_cast<std::size_t>(c)]);
            }
            // The bookmark is the row's index in m_rows, the same number that comes back as start
            // in the next request.
            buffer.setBookmark(i, p);
            p += backwards ? -1 : 1;
            ++delivered;
        }
        // Fewer rows than requested, down to 0, are reported when either end of the list is
        // reached.
        buffer.setRowCount(delivered);
    };
    SSDBGrid1.onDblClick = [this] { SSDBGrid1_DblClick(); };

    // Form_Initialize
    skipOnFailure([this] {
        int32_t number = 0;
        TraceEvent(kModule, 6, TraceStamp, number);
    });
}

// Tracing goes through skipOnFailure because an exception leaving a destructor would end the
// program.
AddrAuswahl::~AddrAuswahl() {
    // Form_Terminate
    skipOnFailure([this] {
        int32_t number = 0;
        TraceEvent(kModule, 7, TraceStamp, number);
    });
}

void AddrAuswahl::Form_Load() {
    trapped(kModule, "Form_Load", [this] {
        SetCaptions();
        session::supportServices().GridLook(SSDBGrid1);
        session::supportServices().GridLook(SuchCombo);

        // The global outlives the form, so it is reset first; if reading the setting fails, it
        // stays 0.
        AddrListOwnCompanyOnly = 0;
        const Value setting =
            session::hostRegistry().GetSettingVB(std::to_string(session::SettingsScopeID),
                                                 "Adressen-Stammdaten", "Adressen-Liste", Value(1));
        // Any number but 0 switches the limit on, yet exactly 1 is stored, because statement() and
        // MakeRS compare with 1. A missing setting counts as 1 through the default above.
        if (leadingNumber(setting.toText()) != 0) AddrListOwnCompanyOnly = 1;

        SuchCombo.removeAll();
        SuchCombo.setFieldSeparator("|");
        for (const SearchField& entry : kSearchFields) {
            SuchCombo.addItem(std::string(entry.field) + "|" + entry.label);
        }
        // Has to be a field name from kSearchFields, since searchCondition() compares this text
        // with them and throws on any other.
        SuchCombo.setText("AnspName");

        // Comes last because statement() reads AddrListOwnCompanyOnly, which is settled only
        // above.
        MakeRS(0);
    });
}

void AddrAuswahl::Form_Activate() {
    skipOnFailure([this] { toolkit().setMousePointer(ui::MousePointer::Default); });
}

// Each size is a step of its own, so a narrow window spoils only what does not fit: with W = 50
// the toolbar would get -30 and keeps its old width, while Frame1 still takes 50.
void AddrAuswahl::Form_Resize(int32_t W, int32_t H) {
    skipOnFailure([&] { Frame1Place.width = validSize(W); });
    skipOnFailure([&] { Toolbar1Place.width = validSize(W - 80); });
    skipOnFailure([&] {
        const int32_t top = Frame1Place.height + 60;
        // Both sizes are checked before the place is assigned, so the grid keeps its whole old
        // place if one fails. With H = 800 and a frame height of 900 the height would be -160.
        Placement grid{0, top, validSize(W), validSize(H - Frame1Place.height - 60)};
        SSDBGrid1Place = grid;
    });
    // Uses the frame width set in the first step, so it must follow it.
    skipOnFailure(
        [&] { SuchtextPlace.width = validSize(Frame1Place.width - SuchComboPlace.width - 100); });
    skipOnFailure([this] {
        if (onLayout) onLayout();
    });
}

// Reads all columns, changes one and sets the whole list again. at() throws on a wrong index
// before the grid is touched.
void AddrAuswahl::setColumnCaption(int32_t column, const std::string& caption) {
    std::vector<ui::GridColumn> columns;
    for (int32_t c = 0; c < SSDBGrid1.columnCount(); ++c) columns.push_back(SSDBGrid1.column(c));
    columns.at(static_cast<std::size_t>(column)).caption = caption;
    SSDBGrid1.setColumns(std::move(columns));
}

// Grid columns count from 0, toolbar buttons from 1. Columns 8 and 9 are not translated and keep
// the captions from the constructor.
void AddrAuswahl::SetCaptions() {
    setColumnCaption(7, translated(11483, "ContactID"));
    Toolbar1.setButtonCaption(2, translated(7805, "OK"));
    Toolbar1.setButtonCaption(1, translated(7804, "Abbruch"));
    setColumnCaption(6, translated(7803, "Strasse"));
    setColumnCaption(5, translated(7802, "Ort"));
    setColumnCaption(4, translated(7801, "Plz"));
    setColumnCaption(3, translated(7800, "Vorname"));
    setColumnCaption(2, translated(7799, "Name"));
    setColumnCaption(1, translated(7798, "Suchfeld"));
    setColumnCaption(0, translated(7797, "AddrId"));
}

// "AnspName" with the text Mei gives AnspName LIKE 'Mei*'; "AdreAddrId" with 42 gives AdreAddrId =
// 42.
std::string AddrAuswahl::searchCondition() const {
    const std::string& field = SuchCombo.text();
    for (const SearchField& entry : kSearchFields) {
        if (field != entry.field) continue;
        if (entry.number) {
            // Only a whole number reaches the statement; any other text is a type mismatch.
            const int32_t number = toLong(Value(Suchtext.text()));
            return field + " = " + std::to_string(number);
        }
        // The field begins with the search text, "*" and "?" in it as wildcards.
        return field + " LIKE " + quoted(likeLiteral(Suchtext.text()) + "*");
    }
    // The list takes no free input; a field name from elsewhere never reaches the statement.
    throw Failure(FailureCategory::Input, failure_number::kFieldNotFound,
                  "Unbekanntes Suchfeld: " + field);
}

std::string AddrAuswahl::statement(bool withSearch) const {
    const std::string companyId = signedNumberText(session::CompanyID);
    const std::string adressId = std::to_string(m_adressID);
    const bool contactFilter = AddrSelMode == 2;
    std::string sql = kBaseStatement;
    if (AddrListOwnCompanyOnly == 1) {
        // This branch always writes a WHERE, so every later condition can simply be joined with
        // AND.
        sql += " WHERE [AdtCCompId]=" + companyId;
        if (withSearch) sql += " AND " + searchCondition();
        if (contactFilter && AddrSelContactFilter == 1) sql += " AND AnspContactID > 1 ";
        if (contactFilter && AddrSelContactFilter == 2)
            sql += " AND AnspContactID = 1 AND AnspAddrId <> " + adressId;
    } else {
        // Holds the word the contact filter must start with: AND after a search condition,
        // otherwise WHERE. Without a search, with mode 2, filter 1 and company 3, the result is "
        // WHERE AnspContactID > 1 AND [AdtCCompId]= 3".
        const char* join = " AND ";
        if (withSearch) {
            sql += " WHERE " + searchCondition();
        } else {
            join = " WHERE ";
        }
        if (contactFilter && AddrSelContactFilter == 1) {
            sql += std::string(join) + "AnspContactID > 1 AND [AdtCCompId]=" + companyId;
        }
        if (contactFilter && AddrSelContactFilter == 2) {
            sql += std::string(join) + "AnspContactID = 1 AND [AdtCCompId]=" + companyId +
                   " AND AnspAddrId <> " + adressId;
        }
    }
    return sql + " Order by AnspName";
}

// A searchFlag of 1 adds the search condition; any other value loads the list without it.
void AddrAuswahl::MakeRS(int16_t searchFlag) {
    trapped(kModule, "MakeRS", [&] {
        ui::Hourglass hourglass(toolkit());
        // The statement is built and opened before anything is cleared, so an unusable search text
        // or a failed query leaves the old rows and caption standing.
        const std::string sql = statement(searchFlag == 1);
        std::unique_ptr<hostapi::Recordset> rs = session::hostDatabase().OpenRecordset(sql);
        if (!rs) {
            throw objectMissing("Recordset", FailureCategory::Database);
        }
        if (AddrListOwnCompanyOnly == 1) {
            setCaption(translated(7806, "Ansprechpartner von") + " [" + session::CompanyName + "]");
        } else {
            setCaption(translated(7807, "Ansprechpartnerliste"));
        }

        m_rows.clear();
        SSDBGrid1.removeAll();
        // Rows read before a failure stay in the list.
        struct ShowRows {
            AddrAuswahl& form;
            // Runs at the end of the block on success and on failure alike. It must not throw,
            // because a second exception during unwinding would end the program.
            ~ShowRows() {
                try {
                    form.showRows();
                } catch (...) {}
            }
        } show{*this};
        while (!rs->IsEOF()) {
            std::vector<Value> row;
            row.reserve(kListFields.size());
            for (const char* field : kListFields) {
                Value value = rs->Field(field);
                // Null becomes an empty text, so no Null reaches the grid or takeOver().
                row.push_back(value.isNull() ? Value(std::string()) : std::move(value));
            }
            // Added only once all fields are read, so a failure within a record leaves no partial
            // row.
            m_rows.push_back(std::move(row));
            rs->MoveNext();
        }
        rs->CloseMe();
    });
}

// Needs m_rows filled first, because the grid is unbound and gets its cells from there through
// onUnboundReadData.
void AddrAuswahl::showRows() {
    SSDBGrid1.setRows(listRowCount());
    SSDBGrid1.reBind();
    SSDBGrid1.fetchAll();
}

void AddrAuswahl::Suchtext_KeyPress(int16_t& keyAscii) {
    trapped(kModule, "Suchtext_KeyPress", [&] {
        // 13 is the Enter key. With an empty search text Enter does nothing, and the list stays as
        // it was.
        if (keyAscii == 13 && !Suchtext.text().empty()) MakeRS(1);
    });
}

void AddrAuswahl::takeOver() {
    const std::optional<int32_t> row = SSDBGrid1.currentRow();
    // Without a current row nothing is stored and the form stays open.
    if (!row) return;
    // Columns 0, 7 and 9 are AdreAddrId, AnspContactID and AdtCCompId in kListFields. unload()
    // follows last, so a cell that cannot be converted keeps the form open.
    AddrSelAddrId = toLong(SSDBGrid1.cell(*row, 0));
    AddrSelContactId = toLong(SSDBGrid1.cell(*row, 7));
    AddrSelCompanyId = toLong(SSDBGrid1.cell(*row, 9));
    unload();
}

void AddrAuswahl::SSDBGrid1_DblClick() {
    trapped(kModule, "SSDBGrid1_DblClick", [this] { takeOver(); });
}

void AddrAuswahl::Toolbar1_ButtonClick(const ui::ToolbarButton& button) {
    trapped(kModule, "Toolbar1_ButtonClick", [&] {
        if (button.key == "EDIT") {
            takeOver();
        } else if (button.key == "NEU") {
            // Cancelling clears the ids, so that none from an earlier selection remains in the
            // globals.
            AddrSelAddrId = 0;
            AddrSelContactId = 0;
            AddrSelCompanyId = 0;
            unload();
        }
    });
}

}  // namespace velmora::dialogs

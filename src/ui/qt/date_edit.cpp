#include "ui/qt/date_edit.h"

#include <QDate>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>

#include "ui/date_box.h"
#include "ui/qt/control_binding.h"

namespace velmora::ui::qt {
namespace {

// Day 0 of the day numbers.
const QDate kEpoch(1899, 12, 30);

}  // namespace

DateEdit::DateEdit(DateBox& box, QWidget* parent) : QLineEdit(parent), m_box(box) {
    setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    setMaxLength(10);
    setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    bindControl(this, box);
    showBox();
    observeWhileAlive(box, this, [this](int change) {
        if (static_cast<Change>(change) == Change::Value) showBox();
        if (static_cast<Change>(change) == Change::Typing) showMark();
    });
    connect(this, &QLineEdit::editingFinished, [this] { commit(); });
    // Every keystroke's text goes to the box as being typed, for what shows the period beside.
    connect(this, &QLineEdit::textEdited,
            [this](const QString& typed) { m_box.userTyping(typed.toStdString()); });
}

QString DateEdit::germanDate(int32_t dayNumber) {
    // Day 1 is 31.12.1899 and day 45292 is 01.01.2024. Zero and negative numbers give an empty
    // text.
    if (dayNumber <= 0) return QString();
    return kEpoch.addDays(dayNumber).toString(QStringLiteral("dd.MM.yyyy"));
}

void DateEdit::commit() {
    const QString shown = text();
    const bool asShown = m_box.holdsNoDateText()
                             ? shown == QString::fromStdString(m_box.typedText())
                             : shown == germanDate(m_box.value());
    if (asShown) {
        m_box.userStopTyping();
    } else {
        m_box.userSetText(shown.toStdString());
    }
    showBox();
}

void DateEdit::showBox() {
    const bool noDate = m_box.holdsNoDateText();
    const QString shown =
        noDate ? QString::fromStdString(m_box.typedText()) : germanDate(m_box.value());
    if (text() != shown) setText(shown);
    showMark();
}

void DateEdit::showMark() {
    // A text that is no date is marked until a date is typed over it.
    const bool noDate = m_box.holdsNoDateText() && !(m_box.isTyping() && m_box.pendingDay());
    QPalette colours = style()->standardPalette();
    if (noDate) {
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            colours.setColor(group, QPalette::Base, QColor(0xff, 0xdd, 0xdd));
            colours.setColor(group, QPalette::Text, QColor(0x9c, 0x00, 0x06));
        }
    }
    setPalette(colours);
    setToolTip(
        noDate ? QStringLiteral(
                     "Kein gültiges Datum. Möglich sind TT.MM.JJJJ, T.M.JJ, TTMMJJJJ und MM.JJJJ "
                     "(ein Monat steht für seinen Ersten).")
               : QString());
}

void commitDateEdits(QWidget* window) {
    if (!window) return;
    // DateEdit has no meta-object of its own: qobject_cast would take every line edit for one.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (auto* date = dynamic_cast<DateEdit*>(edit)) date->commit();
    }
}

}  // namespace velmora::ui::qt

#include "ui/qt/date_edit.h"

#include <QDate>
#include <QFontMetrics>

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
    showDate(box.value());
    observeWhileAlive(box, this, [this](int change) {
        if (static_cast<Change>(change) == Change::Value) showDate(m_box.value());
    });
    connect(this, &QLineEdit::editingFinished, [this] { commit(); });
}

int32_t DateEdit::parseGermanDate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    for (const char* format : {"d.M.yyyy", "d.M.yy"}) {
        QDate date = QDate::fromString(trimmed, QString::fromLatin1(format));
        if (!date.isValid()) continue;
        if (QString::fromLatin1(format).endsWith(QLatin1String(".yy")) && date.year() < 1930) date = date.addYears(100);
        const qint64 days = kEpoch.daysTo(date);
        if (days > 0) return static_cast<int32_t>(days);
    }
    return -1;
}

QString DateEdit::germanDate(int32_t dayNumber) {
    if (dayNumber <= 0) return QString();
    return kEpoch.addDays(dayNumber).toString(QStringLiteral("dd.MM.yyyy"));
}

void DateEdit::commit() {
    const int32_t day = parseGermanDate(text());
    if (day < 0) {
        showDate(m_box.value());
        return;
    }
    if (day != m_box.value()) m_box.userSetValue(day);
    showDate(m_box.value());
}

void DateEdit::showDate(int32_t dayNumber) {
    const QString text = germanDate(dayNumber);
    if (this->text() != text) setText(text);
}

}  // namespace velmora::ui::qt

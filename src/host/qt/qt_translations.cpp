/*
 * Swaps the translator for Qt's own texts; the old one is removed before the new one loads, so a
 * failed load leaves none installed.
 */
#include "host/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace velmora::host::qt {

namespace {
constexpr int32_t kGerman = 49;
}

bool installQtTranslations(int32_t hostLanguage) {
    // The translator belongs to the application; when that deletes it, the QPointer turns null and
    // a later call does not delete it twice.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QLocale locale =
        hostLanguage == kGerman ? QLocale(QLocale::German, QLocale::Germany) : QLocale::system();
    QLocale::setDefault(locale);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace velmora::host::qt

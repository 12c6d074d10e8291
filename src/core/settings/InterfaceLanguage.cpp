#include "InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale interfaceLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

int useInterfaceLanguage()
{
    const QLocale locale = interfaceLocale();
    QLocale::setDefault(locale);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int loaded = 0;
    // qtbase carries the standard buttons and dialogs; the web engine's
    // catalogue the pages' context menus.
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QLatin1String(catalogue), QStringLiteral("_"), dir) &&
            QCoreApplication::installTranslator(translator)) {
            ++loaded;
            continue;
        }
        delete translator;
    }
    return loaded;
}

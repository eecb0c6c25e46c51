/*
 * Finds the Russian qtbase catalogue in Qt's own translations directory and registers it with the
 * application.
 */
#include "toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tornel {

bool LoadToolkitTranslation(QCoreApplication& app)
{
    // Installing stores only the pointer, so the translator must outlive this call; its parent app
    // deletes it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tornel

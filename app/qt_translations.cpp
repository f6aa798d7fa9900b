/*
 * Installs the first Russian Qt catalogue that loads and returns its path, or an empty string when
 * none does; both names are tried beside the executable before Qt's own folder.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QString InstallQtTranslations(const QString& executableFolder) {
    const QString folders[] = {QDir(executableFolder).filePath(QStringLiteral("translations")),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // qt_ru.qm: what Qt's deployment tool for Windows merges the catalogues into.
    const QString catalogues[] = {QStringLiteral("qtbase_ru.qm"), QStringLiteral("qt_ru.qm")};
    for (const QString& folder : folders) {
        for (const QString& catalogue : catalogues) {
            // The application object must exist by now: it owns the installed translator, which
            // has to outlive this call.
            auto* translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(catalogue, folder) &&
                QCoreApplication::installTranslator(translator))
                return QDir(folder).filePath(catalogue);
            delete translator;
        }
    }
    return QString();
}

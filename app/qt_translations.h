#pragma once
// Qt's own texts (the buttons of message boxes, the folder and file dialogs) in Russian, as every
// other text of the program, whatever the language of the system.
#include <QString>

// Installs Qt's Russian catalogue (qtbase_ru.qm, or qt_ru.qm) from the folder "translations" beside
// the executable, where the Windows build ships it, or else from Qt's own translations folder (the
// qt6-translations-l10n package on Debian). Returns the catalogue's path; empty when there is
// none, and Qt's texts stay English.
QString InstallQtTranslations(const QString& executableFolder);

// Every test process keeps its delivery journal in a folder of its own,
// never the user's: linked into each test, this points the journal's folder
// (and that of every katrel-cli and window the test starts) at a temporary
// folder before main, and removes it at the end.
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct PrivateJournalFolder {
    PrivateJournalFolder() {
        if (!folder.isValid())
            qFatal("no temporary folder for the delivery journal");
#ifdef Q_OS_WIN
        qputenv("APPDATA", QFile::encodeName(folder.path()));
#else
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
#endif
    }
    QTemporaryDir folder;
};

const PrivateJournalFolder privateJournalFolder;

} // namespace

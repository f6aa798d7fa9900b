#pragma once
// Which cut lists of an upload pass can go to the card, and why the others
// cannot. The pass makes these checks file by file as it goes; "delete before
// upload" makes them for the whole pass before it empties the card; and
// katrel-cli check makes them with no controller at all.
#include "common/text.h"
#include "journal/journal_entry.h"
#include "link/firmware.h"
#include "transfer/cut_line_check.h"
#include "transfer/upload_body.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A cut list of an upload pass: the folder it is read from, its name there,
// and how the operator knows it (the name, or the path as given).
struct PassFile {
    QString folder;
    QString name;
    QString shown;

    QString Path() const;
    // The file at `path`, its folder and name in their long names (a short
    // one would make another card name), known to the operator by the path
    // as given.
    static PassFile At(const QString& path);
};

// The name a cut list gets on the card, and the name it had, when the card's
// differs and the operator is to be told.
struct CardName {
    Bytes upperBase;
    Bytes deviceName;
    // The part before ".txt" in capitals, as the operator wrote it.
    std::optional<QString> renamedFrom;
};

// Also a name whose characters the code page cannot hold, and that therefore
// lost some on the way, counts as renamed.
CardName CardNameOf(const QString& listedName);

// The name bytes the card lists a file by: two device names that agree in
// these are one file on the card.
Bytes ListedCardName(const Bytes& deviceName);

// The free-space figure that the pass gates every file against.
struct CardSpace {
    Firmware firmware;
    std::optional<int64_t> freeBytes; // none: the controller has reported no figure
};

// Below the acknowledging firmware there is no gate; from it on a file goes when it is
// smaller than the free space, or when there is no figure.
bool FitsCard(int64_t bodySize, const CardSpace& space);

// Why a file of a pass does not go to the card.
enum class RefusalKind {
    Unreadable,
    NoCardName,
    SameCardName,
    LineCheck,
    NoSpace,
    CardNameHeld, // the card holds its card name from another cut list, or from one not known
};

struct FileCheck {
    PassFile file;
    CardName name{};
    int64_t bodySize = 0;
    QList<LineFault> lineFaults{};
    std::optional<RefusalKind> refusal{};       // none: the file goes
    QString unreadableReason{};                 // as the system gives it
    std::optional<FileFault> unreadableFault{}; // the same as a fact, where the system gave one
    QString cardNameHolder{};             // SameCardName: the file that has its card name, as shown
    std::optional<int64_t> tooLargeFor{}; // the free-space figure it does not fit in
    // CardNameHeld: the journal's delivery of the card file it would replace;
    // none when the journal has no record of that card file.
    std::optional<JournalEntry> cardNameHeldBy{};
    CutFileSurvey read{}; // the file as read, with its body when asked for
};

// The card names files have taken, and which file took each: no other file
// is given one of them, since it would replace that file on the card.
class CardNamesTaken {
  public:
    void Take(const Bytes& deviceName, const QString& holder);
    // The file that holds the card name `deviceName` would be listed by;
    // none when it is free.
    std::optional<QString> HolderOf(const Bytes& deviceName) const;

  private:
    QList<Bytes> listedNames_;
    QStringList holders_;
};

// Checks one file of a pass, reading it once: a regular file that can be
// read whole, a card name of its own among `earlierNames` (the device names
// of the earlier files of the pass), every line passing the line check and,
// given the card's space, smaller than it. The pass sends what this read
// when `reading` keeps the body; the check before a pass decides with the
// same code.
FileCheck CheckPassFile(const PassFile& file, const CardNamesTaken& taken,
                        std::optional<CardSpace> space, const BodyReading& reading);

// Checks the files in pass order as the pass will. `lineFaultsWanted` bounds
// the failing lines kept per file.
QList<FileCheck> CheckPassFiles(const QList<PassFile>& files, std::optional<CardSpace> space,
                                qsizetype lineFaultsWanted);

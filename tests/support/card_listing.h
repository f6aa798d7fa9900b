#pragma once
// The controller's answer to the listing command, built from card files.
#include <QByteArray>
#include <QList>
#include <QMetaType>

struct ListedCardFile {
    QByteArray name; // up to 8 bytes; padded with spaces on the card
    int status;      // -1..254
};
Q_DECLARE_METATYPE(ListedCardFile)

// The count byte (entries + 1), then per file its status byte (status + 1)
// and its 8 name bytes.
inline QByteArray CardListing(const QList<ListedCardFile>& files) {
    QByteArray bytes(1, char(files.size() + 1));
    for (const ListedCardFile& file : files)
        bytes += char(file.status + 1) + file.name.leftJustified(8, ' ', true);
    return bytes;
}

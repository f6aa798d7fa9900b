#pragma once
// The window's texts made from what the link and the card session report.
#include "common/errors.h"
#include "link/controller_lock.h"
#include "link/controller_report.h"
#include "link/link_fault.h"

#include <QString>

#include <cstdint>
#include <optional>

// A text from the controller or the file system as the window shows it: each
// character that would act on the layout instead of showing (a line break, a
// direction override, a control character) as a visible placeholder, the
// control pictures "␀" to "␟" and "␡" for the control characters of ASCII,
// "�" for the others.
QString VisibleText(const QString& text);
QString VisibleText(const Bytes& text);

// A tooltip that shows `text` as it is: Qt reads a tooltip that looks like
// markup as markup, and a path or a card name may look so.
QString PlainTextTip(const QString& text);

// The card-list line of an entry: the name (VisibleText), and for a status of 100 or less
// two spaces, the status and "%".
QString CardLineText(const CardEntry& entry);

// The free-space text under the card list: the figure, or "SD карта" when
// the controller gave none.
QString FreeSpaceText(std::optional<int64_t> freeBytes);

// "<name> <percent>%    ": the progress text of an upload.
QString ProgressText(const QString& name, int64_t sentBytes, int64_t bodySize);

// The status while another Katrel program of this machine has the
// controller: «Рольганг занят другой программой».
QString ControllerBusyText();

// Why a transfer is refused while another program has the controller, that
// program named when it is known.
QString ControllerInUseText(const std::optional<LockHolder>& holder);

// Why the link failed, as the window says it: «Нет подтверждения от
// рольганга» when the controller did not acknowledge, the in-use text when
// another program has it, the lock file's path and the system's reason when
// the lock cannot be made, otherwise «Нет связи с рольгангом».
QString LinkFaultText(const LinkFault& fault);

// Why the address dialog refuses a port outside 1 to 65535.
QString PortRangeText();
// Why the system would not open or read a file, in words of our own: the
// system's own stay in the journal and katrel-cli.
QString SystemFaultText(SystemFault kind);
// «Не удалось открыть файл X: …», «Ошибка чтения файла X: …».
QString FileFaultText(const FileFault& fault);

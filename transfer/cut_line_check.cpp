#include "transfer/cut_line_check.h"

#include <algorithm>

namespace {

// The size field ends at the first space or tab, whichever comes first; -1
// when the line has neither.
qsizetype FieldLength(QByteArrayView line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == ' ' || line[i] == '\t')
            return i;
    return -1;
}

bool IsPoint(char c) {
    return c == ',' || c == '.';
}

bool IsSizeByte(char c) {
    return IsPoint(c) || (c >= '0' && c <= '9');
}

} // namespace

QList<LineFault> CutLineFaults(QByteArrayView line) {
    const qsizetype length = FieldLength(line);
    if (length <= 0)
        return {}; // no field, or the line starts with the separator
    const QByteArrayView field = line.first(length);

    // Most lines pass: the field is made a text of its own only for a fault.
    QList<LineFault> faults;
    bool seenPoint = false;
    for (qsizetype i = field.startsWith('-') ? 1 : 0; i < field.size(); ++i) {
        const char c = field[i];
        if (!IsSizeByte(c))
            faults.append({LineFaultKind::SizeCharacter, field.toByteArray()});
        if (IsPoint(c)) {
            if (seenPoint)
                faults.append({LineFaultKind::SecondPoint, field.toByteArray()});
            seenPoint = true;
        }
    }
    return faults;
}

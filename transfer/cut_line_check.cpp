#include "transfer/cut_line_check.h"

#include <algorithm>

namespace {

// The size field ends at the first space or tab, whichever comes first.
qsizetype FieldLength(const Bytes& line) {
    const qsizetype space = line.indexOf(' ');
    const qsizetype tab = line.indexOf('\t');
    if (space < 0)
        return tab;
    if (tab < 0)
        return space;
    return std::min(space, tab);
}

bool IsPoint(char c) {
    return c == ',' || c == '.';
}

bool IsSizeByte(char c) {
    return IsPoint(c) || (c >= '0' && c <= '9');
}

} // namespace

QList<LineFault> CutLineFaults(const Bytes& line) {
    const qsizetype length = FieldLength(line);
    if (length <= 0)
        return {}; // no field, or the line starts with the separator
    const Bytes field = line.left(length);

    QList<LineFault> faults;
    bool seenPoint = false;
    for (qsizetype i = field.startsWith('-') ? 1 : 0; i < field.size(); ++i) {
        const char c = field[i];
        if (!IsSizeByte(c))
            faults.append({LineFaultKind::SizeCharacter, field});
        if (IsPoint(c)) {
            if (seenPoint)
                faults.append({LineFaultKind::SecondPoint, field});
            seenPoint = true;
        }
    }
    return faults;
}

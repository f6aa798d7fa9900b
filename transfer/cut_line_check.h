#pragma once
// Checks the size field of a cut-list line before the file goes to the card:
// the text before the first space or tab must be a decimal number with an
// optional leading '-' and at most one decimal point ('.' or ',').
#include "common/text.h"

#include <QByteArrayView>
#include <QList>

#include <cstdint>

enum class LineFaultKind {
    SizeCharacter, // the size field holds a character no size holds
    SecondPoint,   // the size field holds a decimal point after the first
    TooLong,       // the line is longer than any cut line can be
};

// A fault of a cut-list line: what it is, the size field it is about (none
// for TooLong), and the line it stands on, counted from 1.
struct LineFault {
    LineFaultKind kind = LineFaultKind::SizeCharacter;
    Bytes sizeField{};
    int64_t lineNumber = 0;

    bool operator==(const LineFault&) const = default;
};

// The faults of the line's size field, one for each offending character in
// the order they occur; empty when the line is fine or has no size field.
// The line number is left to the caller.
QList<LineFault> CutLineFaults(QByteArrayView line);

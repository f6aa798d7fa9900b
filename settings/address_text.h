#pragma once
// The device address dialog shows the controller's address in a masked
// field of four three-position groups ("192.168.000.106") and reads it back
// without the padding zeros ("192.168.0.106").
#include "common/text.h"

#include <QString>
#include <cstdint>

// Groups of one or two characters get leading zeros; the text after the
// third dot, further dots included, is the fourth group. Where a dot is
// missing, the group before it stays empty.
QString FillAddressField(const Bytes& hostAddr);

// The field's 15 characters, blank positions as spaces, back to the address.
Bytes NormaliseAddress(const QString& fieldText);

// Throws ConversionError.
int32_t ParsePortField(const QString& text);

// Whether the port field holds a number that is no port (IsHostPort): the dialog refuses it. A
// field that holds no number is ParsePortField's to report.
bool PortFieldOutOfRange(const QString& text);

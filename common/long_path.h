#pragma once
// A path as the operator may give it on Windows, in 8.3 short names
// (KITC~1SO.TXT), names the same file as its long name, but the card name
// and the journal are made from the name as written: the long one is what
// they must see, or the same cut list lands on the card twice.
#include <QString>

// The path with every component in its long name, on Windows; as given on
// other systems, where the file is not there to ask, and where no component
// can be a short name (none holds a tilde).
QString LongPath(const QString& path);

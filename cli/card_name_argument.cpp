#include "cli/card_name_argument.h"

#include "cli/exit_status.h"
#include "common/escaped_text.h"

Bytes CardNameArgument(const QString& argument) {
    const QString name = UnescapedText(argument);
    // FromUnicode would make such a character '?', and a card file named so would be taken.
    if (!FitsCodePage(name))
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("bad card name '%1': some of its characters have no byte "
                                        "in Windows-1251, the card's code page")
                             .arg(EscapedText(argument)));
    return FromUnicode(name);
}

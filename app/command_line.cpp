#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

std::optional<int> HandleCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads cut lists onto the memory card of a roller-table controller."));
    // Not addHelpOption(): its --help-all would be a third option to honour.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    constexpr int kBadCommandLine = 2;

    if (!parser.parse(arguments)) {
        Print(stderr, QStringLiteral("katrel: %1\n").arg(parser.errorText()));
        return kBadCommandLine;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, QStringLiteral("katrel: unexpected argument '%1'\n")
                          .arg(parser.positionalArguments().constFirst()));
        return kBadCommandLine;
    }
    if (parser.isSet(help)) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("katrel %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

#include "app/command_line.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// The options that Qt's application object takes from the command line, spelled "-name value",
// "-name=value" or "--name ...": accepted here and left to it.
void AddWindowSystemOptions(QCommandLineParser& parser) {
    static const char* const withValue[] = {
        "platform",        "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
        "display",         "geometry",           "title",         "icon",
        "style",           "stylesheet",         "qmljsdebugger"};
    static const char* const flags[] = {"reverse", "nograb", "dograb", "widgetcount",
                                        "testability"};
    for (const char* name : withValue)
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    for (const char* name : flags)
        parser.addOption({QString::fromLatin1(name), QString()});
}

// Written here rather than by the parser: its usage line needs the application object.
QString HelpText(const QString& program) {
    return QStringLiteral("Usage: %1 [options]\n"
                          "Loads cut lists onto the memory card of a roller-table controller.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Displays this help.\n"
                          "  -v, --version  Displays version information.\n")
        .arg(program);
}

} // namespace

std::optional<int> HandleCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words; so -h and -v are read as words too.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(showVersion);
    AddWindowSystemOptions(parser);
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
        Print(stdout, HelpText(arguments.value(0, QStringLiteral("katrel"))));
        return 0;
    }
    if (parser.isSet(showVersion)) {
        Print(stdout, QStringLiteral("katrel %1\n").arg(version));
        return 0;
    }
    return std::nullopt;
}

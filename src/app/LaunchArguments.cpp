/*
 * Reads the command line with one option set, twice over. The first reading, before the
 * application starts, only answers --help and --version. The second turns the file arguments and
 * --search into a LaunchRequest. Each reading builds a fresh LaunchOptions, so no parse result
 * carries over into the next.
 */
#include "app/LaunchArguments.h"

#include "platform/foundation/Bundle.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// The options the program describes and reads.
struct LaunchOptions
{
    LaunchOptions()
    {
        parser.setApplicationDescription(
            QStringLiteral("Takes notes while it records, and plays the recording back from the "
                           "notes.\nQt's standard options, such as -platform, -style and "
                           "-display, are taken too."));
        // "-reverse" is Qt's option, not -r -e -v...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        // Added as ordinary options, so only launchInformation's own checks act on them.
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(search);
        parser.addPositionalArgument(QStringLiteral("files"),
                                     QStringLiteral("Notes, slides (PDF) or media files to open."),
                                     QStringLiteral("[files...]"));
    }

    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays these options.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version.")};
    const QCommandLineOption search{QStringLiteral("search"),
                                    QStringLiteral("Selects the first occurrence of TEXT in the "
                                                   "notes that are opened."),
                                    QStringLiteral("TEXT")};
};

} // namespace

QString launchInformation(const QStringList &arguments)
{
    LaunchOptions options;
    // Qt's options are unknown here, and the application takes them later: only these two are
    // looked for.
    options.parser.parse(arguments);
    // parse's result is not used, so Qt's own options, unknown to this parser, do not keep
    // --version or --help from being answered.
    if (options.parser.isSet(options.version))
        return QStringLiteral("%1 %2\n").arg(lq::Bundle::name(), lq::Bundle::shortVersion());
    if (!options.parser.isSet(options.help))
        return QString();
    // Without an application object Qt names no program in the usage line.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("lumaquill") : QFileInfo(arguments.first()).fileName();
    // For example, a program started as /usr/bin/lumaquill shows lumaquill in the usage line.
    return options.parser.helpText().replace(QStringLiteral("<executable_name>"), program);
}

std::optional<LaunchRequest> parseLaunchArguments(const QStringList &arguments, QString *error)
{
    LaunchOptions options;
    // Any option this parser does not know makes parse fail, and its error text is passed back.
    if (!options.parser.parse(arguments)) {
        if (error)
            *error = options.parser.errorText();
        return std::nullopt;
    }
    LaunchRequest request;
    for (const QString &file : options.parser.positionalArguments())
        request.files.append(QFileInfo(file).absoluteFilePath());
    // Empty when --search was not given.
    request.searchText = options.parser.value(options.search);
    // A request that breaks LaunchRequest's limits gives nullopt rather than a shortened request.
    if (!request.isValid()) {
        if (error)
            *error = QStringLiteral("Too many files, or a path or search text that is too long.");
        return std::nullopt;
    }
    return request;
}

#include "Cli/TuneRun.h"

#include "Cli/DataOutput.h"
#include "Cli/SettingsByName.h"
#include "Cli/SettingsCommand.h"
#include "Cli/TuneAnswers.h"
#include "Cli/TuneArguments.h"
#include "Cli/TuneSession.h"
#include "Cli/TuneStatus.h"
#include "Log/ClippedText.h"
#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Process/CommandLine.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"

#include <QCoreApplication>

#include <exception>
#include <memory>

#include <unistd.h>

namespace {

int usageError(const QString& error, bool json) {
    ErrorOutput::writeLine("zelk-tune: " + clippedText(error).toUtf8());
    ErrorOutput::writeLine("Try 'zelk-tune --help'.");
    // --json asked for one object on every end.
    if (json)
        DataOutput::writeOrSay(TuneAnswers::failure(TuneStatus::USAGE, clippedText(error)));
    ErrorOutput::finish();
    return TuneStatus::USAGE;
}

int listPorts(const SerialPortEnumerator& enumerator, bool json) {
    const std::optional<SerialPortList> ports = enumerator.ports();
    if (!ports) {
        ErrorOutput::writeLine("zelk-tune: the serial ports cannot be listed");
        if (json)
            DataOutput::writeOrSay(TuneAnswers::failure(
                TuneStatus::LINK, QStringLiteral("the serial ports cannot be listed")));
        ErrorOutput::finish();
        return TuneStatus::LINK;
    }
    const bool written = DataOutput::writeOrSay(TuneAnswers::ports(*ports, json));
    ErrorOutput::finish();
    return written ? TuneStatus::HELD : TuneStatus::USAGE;
}

} // namespace

int runTune(int argc, char** argv, TuneSetup setup) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TuneArguments args = TuneArguments::parse(arguments);
    // Answered before anything makes a log folder; an answer that cannot be written all fails.
    if (args.help || args.version) {
        const bool written = DataOutput::writeOrSay(
            args.help ? TuneArguments::helpText(args.command) : TuneArguments::versionText());
        ErrorOutput::finish();
        return written ? TuneStatus::HELD : TuneStatus::USAGE;
    }
    if (!args.error.isEmpty())
        return usageError(args.error, args.json);
    if (args.command == TuneArguments::Command::Restore && !args.yes)
        return usageError(QStringLiteral("restore puts the factory settings on the device and "
                                         "restarts it; give --yes to do so"),
                          args.json);
    if (args.command == TuneArguments::Command::Ports)
        return listPorts(*setup.portEnumerator, args.json);
    if (args.command == TuneArguments::Command::Settings) {
        // No device and no log: the completion asks this as a user types.
        const SettingsByName settings;
        for (const QString& name : args.operands)
            if (!settings.model(name))
                return usageError(settings.unknownName(name), args.json);
        const bool written =
            DataOutput::writeOrSay(SettingsCommand::catalogue(args.operands, args.json));
        ErrorOutput::finish();
        return written ? TuneStatus::HELD : TuneStatus::USAGE;
    }

    // Data alone on standard output: the log's lines go to standard error.
    Log::ConsoleSetup console;
    console.fd = STDERR_FILENO;
    console.least = args.quiet ? Status::ERROR : (args.verbose ? Status::DEBUG : Status::INFO);
    // Colour for a person at a terminal only; NO_COLOR turns it off there too.
    console.coloured = ::isatty(STDERR_FILENO) == 1 && qEnvironmentVariableIsEmpty("NO_COLOR");
    // Each error once; its trace, the day file's, is for a closer look.
    console.errorTextOnce = true;
    console.descriptions = args.verbose;
    std::unique_ptr<Log> log;
    try {
        log = std::make_unique<Log>(CommandLine::stateLogFolder(), console);
    } catch (const std::exception& error) {
        // No day file is no reason to leave the device alone: standard error has the lines.
        ErrorOutput::writeLine(QByteArray("zelk-tune: warning: ") + error.what() +
                               "; the log's lines go to standard error only");
        log = std::make_unique<Log>(console);
    }
    try {
        ReadOnlyModels::internalSensorTemperature();
        ReadWriteModels::input1Mode();
    } catch (const std::exception& error) {
        ErrorOutput::writeLine(QByteArray("zelk-tune: ") + error.what());
        ErrorOutput::finish();
        return TuneStatus::LINK;
    }
    log->add(QStringLiteral("Запуск программы..."));

    int status = 0;
    {
        QCoreApplication app(argc, argv);
        TuneSession session(*log, args, std::move(setup));
        status = session.run();
    }
    log->add(QStringLiteral("Завершение работы..."));
    log.reset();
    ErrorOutput::finish();
    return status;
}

#include "Window/LinkOpener.h"

#include "Process/StartSignals.h"

#include <QProcess>

LinkOpener::LinkOpener(QString program, QObject* parent)
    : QObject(parent)
    , _program(std::move(program)) {}

LinkOpener::~LinkOpener() {
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

void LinkOpener::open(const QUrl& url) {
    auto* process = new QProcess(this);
    process->setProgram(_program);
    process->setArguments({url.toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    // A browser the opener starts in its place inherits these: a file that is always there,
    // never a pipe that breaks once this program has ended.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Each signal as the program was started with it, SIGPIPE too, which Qt would set to its
    // default in the child.
    process->setChildProcessModifier([] { StartSignals::restoreInChild(); });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, url](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                Q_EMIT failed(url, notStartedText(_program));
                process->deleteLater();
            });
    connect(process, &QProcess::finished, this,
            [this, process, url](int exitCode, QProcess::ExitStatus status) {
                if (status == QProcess::CrashExit)
                    Q_EMIT failed(url, QStringLiteral("%1: завершена сигналом").arg(_program));
                else if (exitCode != 0)
                    Q_EMIT failed(url, failureText(_program, exitCode));
                process->deleteLater();
            });
    process->start();
}

QString LinkOpener::notStartedText(const QString& program) {
    return QStringLiteral("%1: программа не запускается (установите пакет xdg-utils)").arg(program);
}

QString LinkOpener::failureText(const QString& program, int exitStatus) {
    switch (exitStatus) {
    case 3:
        return QStringLiteral("%1: не найдена программа, которая открывает такие ссылки (браузер)")
            .arg(program);
    case 4:
        return QStringLiteral("%1: программа, которая открывает ссылку, сообщила об ошибке")
            .arg(program);
    default:
        return QStringLiteral("%1: код завершения %2").arg(program).arg(exitStatus);
    }
}

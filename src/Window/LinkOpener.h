#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Opens an address with the desktop's opener program (xdg-open), started as a child of its own
// with the address as its one argument, never through a shell. What the opener says goes
// nowhere, as for a program started from the menu; an opener that cannot be started or that
// ends with a failure status is reported by `failed`, with the cause in the user's words.
class LinkOpener : public QObject {
    Q_OBJECT
public:
    explicit LinkOpener(QString program = QStringLiteral("xdg-open"), QObject* parent = nullptr);
    // An opener still running (one that waits for the browser it started) is ended; the
    // browser goes on.
    ~LinkOpener() override;

    void open(const QUrl& url);

    // The cause of a failure as the pane shows it: the opener missing, or its exit status
    // (the desktop's opener's own codes named, any other status as the number).
    static QString failureText(const QString& program, int exitStatus);
    static QString notStartedText(const QString& program);

Q_SIGNALS:
    void failed(const QUrl& url, const QString& cause);

private:
    QString _program;
};

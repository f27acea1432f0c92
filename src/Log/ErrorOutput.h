#pragma once

#include <QByteArray>
#include <QString>

// The program's own lines to standard error (Qt's messages, the log's reports, a failed start's
// message), from any thread. The caller never waits: the line joins a bounded queue, and a
// thread of its own writes each line with one blocking write to descriptor 2, as any program
// does, so a terminal or a pipe gets it whole and a library's write lands before or after it,
// never inside. A line that finds the queue full is passed over and counted; once standard
// error takes lines again, and at the end, a notice says how many it missed. Descriptor 2
// itself is left as the process got it: libraries and child programs share it.
class ErrorOutput {
public:
    // Lines and bytes the queue holds at most: far beyond a burst of Qt's warnings at start-up.
    static constexpr int QUEUE_LINES = 4096;
    static constexpr qsizetype QUEUE_BYTES = 1024 * 1024;
    // The longest finish() gives standard error for what is queued and the notice.
    static constexpr int END_WAIT_MS = 1000;

    // One line, without its line feed. `inLogFile`: the log's day file holds it too, so the
    // notice of missed lines may send the reader there for it.
    static void writeLine(const QByteArray& line, bool inLogFile = false);
    // Where the log keeps every line, for the notice of missed lines.
    static void setLogFile(const QString& path);
    // Gives standard error up to waitMs to take what is queued, the line under way and the
    // notice of missed lines: for the last words before the process ends. True when it did.
    static bool finish(int waitMs = END_WAIT_MS);
    // Lines passed over since the last notice.
    static qint64 missed();
};

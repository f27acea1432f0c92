#include "Log/ErrorOutput.h"

#include "Log/ConsoleWriter.h"

#include <QDeadlineTimer>

#include <mutex>

#include <unistd.h>

namespace {

struct Writer {
    std::mutex mutex;
    ConsoleWriter console{STDERR_FILENO};
};

Writer& writer() {
    // Never destroyed: threads and Qt may still report while the statics go at exit.
    static Writer* const one = new Writer;
    return *one;
}

} // namespace

void ErrorOutput::writeLine(const QByteArray& line) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console.writeLine(line);
}

void ErrorOutput::finish() {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console.finish(QDeadlineTimer(ConsoleWriter::LINE_WAIT_MS));
}

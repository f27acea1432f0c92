#include "Log/ErrorOutput.h"

#include <QDeadlineTimer>

#include <memory>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace {

struct Writer {
    std::mutex mutex;
    std::unique_ptr<ConsoleWriter> console = std::make_unique<ConsoleWriter>(STDERR_FILENO);
};

Writer& writer() {
    // Never destroyed: threads and Qt may still report while the statics go at exit.
    static Writer* const one = new Writer;
    return *one;
}

} // namespace

void ErrorOutput::setOpen(ConsoleWriter::Open open) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console = std::make_unique<ConsoleWriter>(STDERR_FILENO, nullptr, std::move(open));
}

void ErrorOutput::writeLine(const QByteArray& line) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console->writeLine(line);
}

void ErrorOutput::finish() {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console->finish(QDeadlineTimer(ConsoleWriter::LINE_WAIT_MS));
}

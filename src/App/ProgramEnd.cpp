#include "App/ProgramEnd.h"

#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Window/MainViewModel.h"
#include "Worker/FileWriteGuard.h"

#include <QThread>

#include <cstdlib>

int endProgram(Log& log, const MainViewModel& viewModel, int status) {
    log.add(QStringLiteral("Завершение работы..."));
    if (viewModel.model_thread->isRunning()) {
        // No destructor runs from here on: the device link is not shut down, so nothing is sent
        // to the device, and the running thread is never destroyed. A file it is writing is
        // left whole: its new file goes, an overwrite in place is waited for.
        FileWriteGuard::process().end();
        log.flush();
        ErrorOutput::finish();
        std::_Exit(status);
    }
    return status;
}

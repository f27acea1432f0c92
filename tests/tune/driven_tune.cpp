// zelk-tune's run as its main does it, over a device folder of the test's own and with the
// pauses nobody watches shortened (the adapter's start pause, the pause before each request, a
// save's and a reboot's), so that no root is needed and cases run in parallel.
//
// usage: driven_tune DEVICE_ROOT [--poll-ms MS | --reboot-ms MS] [ZELK_TUNE_ARGUMENT...]
//   DEVICE_ROOT holds dev/ (the ports listed) and sys/ (the kernel's tree, may be empty)

#include "Cli/TuneRun.h"
#include "Connection/SlcanBusFactory.h"
#include "Process/ProcessSetup.h"

#include <QDir>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    setUpProcess();
    if (argc < 2)
        return 99;
    const QDir root(QString::fromLocal8Bit(argv[1]));
    TuneSetup setup;
    setup.portEnumerator = std::make_unique<SerialPortEnumerator>(
        root.filePath(QStringLiteral("dev")), root.filePath(QStringLiteral("sys")));
    SlcanTiming slcan;
    slcan.adapterPause = 0.05;
    setup.busFactory = std::make_shared<SlcanBusFactory>(slcan);
    setup.modelTiming.sdo.pauseBeforeSend = 0.005;
    setup.modelTiming.savePauseMs = 200;
    setup.modelTiming.rebootPauseMs = 300;
    int next = 2;
    if (argc > 3 && std::strcmp(argv[2], "--poll-ms") == 0) {
        setup.modelTiming.pollPeriodMs = std::atoi(argv[3]);
        next = 4;
    } else if (argc > 3 && std::strcmp(argv[2], "--reboot-ms") == 0) {
        // A restart's wait long enough for a second program to try the port meanwhile.
        setup.modelTiming.rebootPauseMs = std::atoi(argv[3]);
        next = 4;
    }
    std::vector<char*> arguments{argv[0]};
    for (int i = next; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    return runTune(count, arguments.data(), std::move(setup));
}

// The program's run as main does it (start line, application, event loop, end), with a scripted
// port list that offers one port, steered by lines on standard input so that a test can act at
// moments of its choosing:
//   connect   asks the model to connect to the port, as the connect button does
//   save      edits the sensor-fault error current (one step up) and asks for a save, as an
//             edit and the save button do
//   close     closes the main window, as the user does
//
// usage: driven_program PORT [SDO_TIMEOUT_SECONDS]

#include "App/App.h"
#include "App/ProgramEnd.h"
#include "Connection/SlcanBusFactory.h"
#include "Log/Log.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "support/FakePortEnumerator.h"

#include <QSocketNotifier>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Reads what standard input holds and runs each complete line.
class Commands {
public:
    Commands(MainViewModel& viewModel, QString port)
        : m_viewModel(viewModel)
        , m_port(std::move(port)) {}

    void readAvailable(QSocketNotifier* notifier) {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        m_pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            run(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
    }

private:
    void run(const std::string& command) {
        if (command == "connect")
            Q_EMIT m_viewModel.view->connectionRequested(m_port);
        else if (command == "save")
            save();
        else if (command == "close")
            m_viewModel.view->close();
        else
            std::fprintf(stderr, "driven_program: unknown command %s\n", command.c_str());
    }

    void save() {
        ValueModel* current = ReadWriteModels::errorSensorValue();
        current->setValue(DeviceValue(current->value().toInt() + 1));
        Q_EMIT m_viewModel.view->saveRequested();
    }

    MainViewModel& m_viewModel;
    QString m_port;
    std::string m_pending;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: driven_program PORT [SDO_TIMEOUT_SECONDS]\n", stderr);
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    double sdoTimeout = SdoTiming::RESPONSE_TIMEOUT;
    if (argc > 2)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), sdoTimeout);

    Log log;
    ReadOnlyModels::internalSensorTemperature();
    ReadWriteModels::input1Mode();
    log.add(QStringLiteral("Запуск программы..."));

    MainViewModel::Setup setup;
    auto ports = std::make_shared<FakePortEnumerator::Script>();
    ports->set(QStringList{port});
    setup.portEnumerator = std::make_unique<FakePortEnumerator>(ports);
    SlcanTiming slcan;
    slcan.adapterPause = 0.05;
    setup.busFactory = std::make_shared<SlcanBusFactory>(slcan);
    setup.modelTiming.sdo.responseTimeout = sdoTimeout;

    int appArgc = 1;
    App app(appArgc, argv, log, std::move(setup));

    Commands commands(app.viewModel, port);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, app.viewModel.view.get(),
                     [&commands, &input] { commands.readAvailable(&input); });

    const int status = app.exec();
    return endProgram(log, app.viewModel, status);
}

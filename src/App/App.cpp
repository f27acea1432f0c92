#include "App/App.h"

#include "Process/BuildDate.h"
#include "Process/BuildVersion.h"

App::App(int& argc, char** argv, Log& log, MainViewModel::Setup setup)
    : QApplication(argc, argv)
    , qtCatalogue(log)
    , viewModel(QString::fromUtf8(build_version), QString::fromUtf8(build_date), log,
                std::move(setup))
    , windowTermination(*viewModel.view)
    , terminationSignals(log, windowTermination, [this](const std::function<void()>& announce) {
        viewModel.cutHeldRequest(announce);
    }) {
    connect(this, &QCoreApplication::aboutToQuit, this, &App::on_aboutToQuit);
    // Set after the window exists, so the style applies to it and replaces one named on the
    // command line.
    setStyle(QStringLiteral("Fusion"));
}

App::~App() = default;

void App::on_aboutToQuit() {
    viewModel.destroy();
}

#pragma once

#include "App/QtCatalogue.h"
#include "App/WindowTermination.h"
#include "Process/TerminationSignals.h"
#include "Window/MainViewModel.h"

#include <QApplication>

class Log;

// The program's application object: builds the view model with the build constants, ties its
// shut-down to the end of the event loop, takes the termination signals and sets the widget
// style.
class App : public QApplication {
    Q_OBJECT
public:
    // argc must outlive the application object, as QApplication requires.
    App(int& argc, char** argv, Log& log, MainViewModel::Setup setup = {});
    ~App() override;

    // Before the window: its widgets take Qt's texts as they are built.
    QtCatalogue qtCatalogue;
    MainViewModel viewModel;
    WindowTermination windowTermination;
    // SIGINT, SIGTERM and SIGHUP close the window, after the request it holds.
    TerminationSignals terminationSignals;

public Q_SLOTS:
    void on_aboutToQuit();
};

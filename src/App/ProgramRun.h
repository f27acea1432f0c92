#pragma once

#include <exception>
#include <functional>
#include <memory>

class App;
class Log;

// A start that fails before the event loop runs: the failure's type and text on standard error.
// Gives the exit status, 1.
int failedStart(const std::exception& error);
// The same for a failure that is no std::exception.
int failedStart();

// The program from its application object on, as main runs it after the start line: builds the
// application object with makeApp, runs the event loop and ends with endProgram. A failure while
// the application object or its view model is built ends the run at once with failedStart; the
// end line is not written. The program builds its App from the process arguments; the test
// driver builds one over a scripted port list.
int runApplication(Log& log, const std::function<std::unique_ptr<App>()>& makeApp);

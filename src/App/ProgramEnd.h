#pragma once

class Log;
class MainViewModel;

// The program's last step after the event loop: writes the end line and gives the exit status
// back. When the worker is still inside a transfer (or an export) after the view model's bounded
// wait, the process ends here at once with that status: the objects the worker uses cannot be
// torn down under it, and nothing more may wait for it but a running step of a file write
// (see FileWriteGuard), so that an export cut here leaves no hidden new file and no target
// overwritten in part.
int endProgram(Log& log, const MainViewModel& viewModel, int status);

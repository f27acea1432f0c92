#pragma once

#include <string>

// Every test process, and every program a test or a benchmark runs (they inherit the
// environment), keeps its home, settings, data, cache, state and runtime folders in a temporary
// folder of its own. Qt writes user settings there (a file dialog saves its history when it is
// destroyed), so a run never touches the user's ~/.config nor waits on the lock another Qt
// program of the user holds there.
//
// Linking PrivateUserFolders.cpp is all it takes: it points HOME and the XDG folders there
// before main, so before any application object reads them, also when an executable is started
// by hand. The process ends at once when no such folder can be made, rather than run on the
// user's own. The folder is removed when the process that made it ends normally; a child
// process's lies inside its parent's (found through ZELK_PRIVATE_USER_FOLDERS).
class PrivateUserFolders {
public:
    // The temporary folder holding them all.
    static const std::string& root();
};

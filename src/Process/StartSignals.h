#pragma once

// The signal dispositions and mask the process was started with, kept for the programs it
// starts: Qt's process launcher sets SIGPIPE back to its default in the child, whatever the
// program was started with, so a child would not get a signal ignored as it was ignored here.
class StartSignals {
public:
    // Notes which signals are ignored and which blocked; called first thing, before the
    // program sets any handler of its own.
    static void record();
    // In a child between fork and exec (async-signal-safe): each signal ignored at the start
    // ignored again, every other one at its default action, the start's mask. Does nothing
    // when nothing was recorded.
    static void restoreInChild();
};

#pragma once

class QThread;

// The thread the CAN interfaces' devices live in, one for the process: Qt's plugins need an
// event loop, which the worker's waits must not run, and virtualcan's bus server, one for the
// process, serves from the thread that started it for as long as the process runs.
class CanInterfaceThread {
public:
    // Started on first use; stopped as the process ends.
    static QThread* instance();
    // Stops it at exit before the statics made so far go (a plugin's, such as virtualcan's bus
    // server, living in the thread): for a process without an application object, whose end
    // would stop it only after them.
    static void stopBeforeStaticsMadeSoFar();
};

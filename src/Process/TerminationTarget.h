#pragma once

#include "Process/HeldRequest.h"

#include <QObject>

// What the termination signals end: the window, or the command line's run. heldRequestEnded
// is emitted once the held request has ended.
class TerminationTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual HeldRequest heldRequest() const = 0;
    // Gives up the held request, so the end need not wait for the model to report it.
    virtual void dropHeldRequest() = 0;
    // The usual end of the program.
    virtual void close() = 0;

Q_SIGNALS:
    void heldRequestEnded();
};

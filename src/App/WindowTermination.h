#pragma once

#include "Process/TerminationTarget.h"
#include "Window/MainView.h"

#include <QPointer>

// The window as what the termination signals end: its held request, and its close.
class WindowTermination : public TerminationTarget {
    Q_OBJECT
public:
    explicit WindowTermination(MainView& view);

    HeldRequest heldRequest() const override;
    void dropHeldRequest() override;
    void close() override;

private:
    QPointer<MainView> _view;
};

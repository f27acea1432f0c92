#pragma once

#include "Connection/CanBus.h"
#include "Connection/PortOpenFailure.h"

// A CAN interface that could not be opened, and why, as the window and zelk-tune name it.
class CanInterfaceOpenError : public CanOperationError {
public:
    explicit CanInterfaceOpenError(PortOpenFailure failure)
        : CanOperationError(failure.explanation().toStdString())
        , m_failure(std::move(failure)) {}
    const PortOpenFailure& failure() const { return m_failure; }

private:
    PortOpenFailure m_failure;
};

/*
 * Widens access to the main model for tests. The using-declarations make its inherited
 * constructors and underscore operations public, and the accessors below read its internal state.
 */
#pragma once

#include "Worker/MainModel.h"

#include <QTimer>

// The main model with its internal operations and state opened up for tests.
class MainModelUnderTest : public MainModel {
public:
    using MainModel::MainModel;

    using MainModel::_connect;
    using MainModel::_disconnect;
    using MainModel::_exportSettings;
    using MainModel::_importSettings;
    using MainModel::_readModels;
    using MainModel::_readValues;
    using MainModel::_reboot;
    using MainModel::_restoreSettings;
    using MainModel::_update_values;
    using MainModel::_writeModels;
    using MainModel::_writeValues;

    // All but expectedDeviceID hand out the member itself (a pointer or a reference), so what a
    // test holds follows later changes to the model.
    QTimer* pollTimer() const { return _timer; }
    const std::optional<QString>& port() const { return _port; }
    std::uint32_t expectedDeviceID() const { return _expectedDeviceID; }
    bool linkOpen() const { return _interface.isConnected(); }
    InterfaceCANOpen& link() { return _interface; }
};

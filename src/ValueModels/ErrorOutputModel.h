#pragma once

#include "ValueModels/ValueModel.h"

#include <QList>
#include <QString>

// The text of an error label: the message of every active fault of a table, one per line, for
// the bits of a status register model; the no-error text when none is active. It belongs to the
// GUI thread: register notifications from the worker arrive queued, with the value read.
class ErrorOutputModel : public ValueModel {
    Q_OBJECT
public:
    struct Entry {
        QString message;
        QList<int> bits; // bit 0 has the value 1; the first set bit reports the entry
    };

    // "ОК" in Cyrillic letters.
    static QString noErrorText();

    ErrorOutputModel(ValueModel* errorModel, const QList<Entry>& errorBitsAssociation);

    // The device value is always the no-error text: writes are ignored.
    void setDefaultValue(const DeviceValue& value) override;

public Q_SLOTS:
    // The register's new value, an integer or empty.
    void _on_modelChanged(const DeviceValue& value);

private:
    ValueModel* const _model;
    const QList<Entry> _dict;
};

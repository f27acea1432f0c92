#pragma once

#include "Window/SettingsFileDialog.h"

// The file dialog of the recording. A name typed that is there but is no regular file nor a
// folder (a pipe, a device, a link to one) is taken as typed: Qt would add the default suffix to
// it and ask before replacing it, though the recording refuses it anyway, and says why once the
// dialog has closed. It is looked at, never opened. Anything else goes the settings dialog's way.
class RecordFileDialog : public SettingsFileDialog {
    Q_OBJECT
public:
    explicit RecordFileDialog(QWidget* parent = nullptr);
    // A dialog that saves a file of the filters' kinds, the suffix added when none is typed.
    static RecordFileDialog* forSaving(QWidget* parent, const QStringList& filters,
                                       const QString& suffix);

    void accept() override;
    // The file the last accepted choice names.
    QString chosenFile() const;

private:
    QString _typedSpecialFile() const;

    QString m_special;
};

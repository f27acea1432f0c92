#pragma once

#include <QFileDialog>

// The file dialog of import and export. Qt's own dialog asks before a save replaces a file, in
// a message box that reads its text as rich text when it can, with the file's name in it; a
// name may be markup whose entities stand for slashes and that loads any file it names. This
// dialog asks the same question, in Qt's words, with the name as plain text.
class SettingsFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit SettingsFileDialog(QWidget* parent = nullptr);

    void accept() override;

private:
    bool _replaceConfirmed(const QString& fileName);
};

#include "Window/SettingsFileDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

SettingsFileDialog::SettingsFileDialog(QWidget* parent)
    : QFileDialog(parent) {}

void SettingsFileDialog::accept() {
    // Qt asks only here: a save of one file through its own widgets (a native dialog has asked
    // before it accepts), over a file that is there (a folder is opened instead).
    const bool asks = fileMode() == AnyFile && acceptMode() == AcceptSave &&
                      !testOption(DontConfirmOverwrite) && !testAttribute(Qt::WA_DontShowOnScreen);
    const QStringList files = asks ? selectedFiles() : QStringList();
    const QFileInfo file(files.isEmpty() ? QString() : files.first());
    if (files.isEmpty() || !file.exists() || file.isDir()) {
        QFileDialog::accept();
        return;
    }
    // No leaves the dialog open for another name, as Qt does.
    if (!_replaceConfirmed(file.fileName()))
        return;
    setOption(DontConfirmOverwrite, true);
    QFileDialog::accept();
    setOption(DontConfirmOverwrite, false);
}

bool SettingsFileDialog::_replaceConfirmed(const QString& fileName) {
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(fileName),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

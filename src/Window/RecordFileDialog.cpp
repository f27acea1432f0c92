#include "Window/RecordFileDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <sys/stat.h>

RecordFileDialog::RecordFileDialog(QWidget* parent)
    : SettingsFileDialog(parent) {}

void RecordFileDialog::accept() {
    m_special = _typedSpecialFile();
    if (m_special.isEmpty()) {
        SettingsFileDialog::accept();
        return;
    }
    // Past QFileDialog's own accept: it would ask, and take the name with the suffix added.
    QDialog::accept();
}

QString RecordFileDialog::chosenFile() const {
    if (!m_special.isEmpty())
        return m_special;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString RecordFileDialog::_typedSpecialFile() const {
    // Only Qt's own widgets have a name line; several names, or one Qt expands, go Qt's way.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->isVisible() || fileMode() != AnyFile || acceptMode() != AcceptSave)
        return QString();
    const QString typed = edit->text();
    if (typed.isEmpty() || typed.contains(u'"') || typed.startsWith(u'~'))
        return QString();
    const QString path = QDir(directory().absolutePath()).absoluteFilePath(typed);
    const QByteArray name = QFile::encodeName(path);
    if (name.contains('\0'))
        return QString();
    // What a link leads to; a new name, or a link to none, is Qt's to take.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0 || S_ISREG(named.st_mode) || S_ISDIR(named.st_mode))
        return QString();
    return path;
}

RecordFileDialog* RecordFileDialog::forSaving(QWidget* parent, const QStringList& filters,
                                              const QString& suffix) {
    auto* dialog = new RecordFileDialog(parent);
    dialog->setNameFilters(filters);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDefaultSuffix(suffix);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return dialog;
}

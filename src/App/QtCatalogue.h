#pragma once

#include <QString>
#include <QTranslator>

class Log;

// Qt's own texts (the file dialog's labels and buttons, a message box's buttons, a text field's
// menu) in the window's language, from the catalogue Debian ships beside Qt
// (qt6-translations-l10n, in QLibraryInfo's translations folder); the window's own texts are
// Russian already. Made once the application object exists and before any widget, since a
// widget takes Qt's texts as it is built.
class QtCatalogue {
public:
    // A catalogue not found is a warning in the log: the window works, its dialogs in English.
    explicit QtCatalogue(Log& log, const QString& language = QStringLiteral("ru"));
    ~QtCatalogue();
    QtCatalogue(const QtCatalogue&) = delete;
    QtCatalogue& operator=(const QtCatalogue&) = delete;

    // Whether the catalogue was found and is in use; without it Qt's texts stay English.
    bool loaded() const { return m_loaded; }
    // The file it is read from.
    const QString& file() const { return m_file; }

private:
    QTranslator m_translator;
    QString m_file;
    bool m_loaded = false;
};

/*
 * Loads Qt's translation file for the given language and installs it while the object lives,
 * logging a warning when either step fails.
 */
#include "App/QtCatalogue.h"

#include "Log/ClippedText.h"
#include "Log/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QtCatalogue::QtCatalogue(Log& log, const QString& language)
    : m_file(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
             language + QStringLiteral(".qm")) {
    m_loaded = m_translator.load(m_file) && QCoreApplication::installTranslator(&m_translator);
    if (!m_loaded)
        log.add(QStringLiteral("Перевод текстов Qt не загружен из файла ") + clippedText(m_file),
                Status::WARNING);
}

QtCatalogue::~QtCatalogue() {
    // Removed only when installed: the constructor's && skips installation after a failed load.
    if (m_loaded)
        QCoreApplication::removeTranslator(&m_translator);
}

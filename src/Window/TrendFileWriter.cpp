/*
 * Writes a file's bytes whole through WholeFileWriter and reports the outcome. Success puts an
 * info line in the log; a refusal puts an error line there and shows a warning box. Every message
 * is one of the Texts prefixes followed by the clipped path. write chooses the refusal text, and
 * warn only shows it.
 */
#include "Window/TrendFileWriter.h"

#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "Worker/WholeFileWriter.h"

#include <QMessageBox>

bool TrendFileWriter::write(const QString& path, const QByteArray& bytes, const Texts& texts,
                            Log* log, QWidget* window) {
    const QString shown = clippedText(path);
    QString refusal;
    // Empty bytes are refused before any write, so an existing file is never replaced with
    // nothing.
    if (bytes.isEmpty()) {
        refusal = texts.failed + shown;
    } else {
        const WholeFileWriter::Result written = WholeFileWriter::write(path, bytes, MAX_KEPT_BYTES);
        // A target that is not a regular file gets its own text; any other outcome but Written
        // adds the writer's error after the name.
        if (written.outcome == WholeFileWriter::Outcome::NotRegularFile)
            refusal = texts.notRegular + shown;
        else if (written.outcome != WholeFileWriter::Outcome::Written)
            refusal = texts.failed + shown + QStringLiteral(": ") + written.error;
    }
    if (refusal.isEmpty()) {
        if (log)
            log->info(texts.saved + shown);
        return true;
    }
    if (log)
        log->error(refusal);
    warn(window, texts.boxName, refusal);
    return false;
}

void TrendFileWriter::warn(QWidget* window, const QString& objectName, const QString& text) {
    auto* box = new QMessageBox(window);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(window ? window->windowTitle() : QString());
    box->setIcon(QMessageBox::Warning);
    // It quotes a file name: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    // open() returns at once, and WA_DeleteOnClose frees the box once it is dismissed.
    box->open();
}

#include "Window/LogPaneDocument.h"

#include <QAbstractTextDocumentLayout>

LogPaneDocument::LogPaneDocument(QObject* parent)
    : QTextDocument(parent) {
    // Qt's own image handler reads the named file itself when the document yields nothing,
    // so images are handled here.
    documentLayout()->registerHandler(QTextFormat::ImageObject, this);
}

QSizeF LogPaneDocument::intrinsicSize(QTextDocument*, int, const QTextFormat&) {
    return {};
}

void LogPaneDocument::drawObject(QPainter*, const QRectF&, QTextDocument*, int,
                                 const QTextFormat&) {}

QVariant LogPaneDocument::loadResource(int, const QUrl&) {
    return {};
}

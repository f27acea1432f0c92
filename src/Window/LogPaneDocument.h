#pragma once

#include <QTextDocument>
#include <QTextObjectInterface>

// The log pane's document. Lines that look like rich text are shown as such, but their
// resource references (images, background images, style sheets) come from a settings file or
// the device: none of them is ever loaded, from disk or anywhere, and an image takes no room
// and draws nothing, not even Qt's placeholder.
class LogPaneDocument : public QTextDocument, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit LogPaneDocument(QObject* parent = nullptr);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

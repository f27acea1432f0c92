#pragma once

#include <QByteArray>
#include <QString>

class Log;
class QWidget;

// A file the trend tab saves (a picture, a span's recording): written whole, only to a regular
// file or a new name, the log and a warning box told when it was refused.
class TrendFileWriter {
public:
    // What the log and the box say, before the file's name.
    struct Texts {
        QString saved;
        QString failed;
        QString notRegular;
        QString boxName;
    };
    // What such a file may replace in place at most (it keeps the old bytes to put back).
    static constexpr qint64 MAX_KEPT_BYTES = 64LL << 20;

    static bool write(const QString& path, const QByteArray& bytes, const Texts& texts, Log* log,
                      QWidget* window);
    // A warning box over the window, its text never markup.
    static void warn(QWidget* window, const QString& objectName, const QString& text);
};

#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Window/RecordFileDialog.h"
#include "Window/TrendTab.h"
#include "support/HangGuard.h"
#include "support/LogCapture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Calls `act` every 20 ms from the event loop, nested ones too.
class Every {
public:
    explicit Every(std::function<void()> act) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(act));
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// What the user met on the way: each box as it showed, answered as a user would.
struct BoxAnswers {
    struct Seen {
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
        QWidget* parent;
    };
    BoxAnswers()
        : every([this] { answer(); }) {}
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            seen.append({box->text(), box->icon(), box->textFormat(), box->parentWidget()});
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QTest::mouseClick(yes ? yes : box->button(QMessageBox::Ok), Qt::LeftButton);
            return;
        }
    }
    QList<Seen> seen;
    Every every;
};

} // namespace

class TestRecordDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedPathTakesOneRoad_data();
    void typedPathTakesOneRoad();
};

void TestRecordDialog::typedPathTakesOneRoad_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asked");   // "replace?" once
    QTest::addColumn<bool>("refused"); // the refusal line and its box
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("entered"); // the dialog opens the folder, the user cancels
    QTest::newRow("FIFO") << s("fifo") << false << true << false << false;
    QTest::newRow("/dev/null") << s("/dev/null") << false << true << false << false;
    QTest::newRow("link to a FIFO") << s("link to fifo") << false << true << false << false;
    QTest::newRow("link to /dev/null") << s("link to /dev/null") << false << true << false << false;
    QTest::newRow("folder") << s("folder") << false << false << false << true;
    QTest::newRow("existing regular file") << s("regular") << true << false << true << false;
    QTest::newRow("new name") << s("new") << false << false << true << false;
}

// The user types a path in "Записать в файл…"'s dialog and presses Enter: an existing regular
// file is asked about once and replaced, a new name is taken, and what is no regular file is
// asked nothing, is refused in the log and in a box over the window, and is never opened or
// waited on (the suffix the dialog adds to new names does not turn it into another file); a
// folder is opened in the dialog, as a file dialog does.
void TestRecordDialog::typedPathTakesOneRoad() {
    QFETCH(QString, kind);
    QFETCH(bool, asked);
    QFETCH(bool, refused);
    QFETCH(bool, recording);
    QFETCH(bool, entered);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString path = dir.filePath(QStringLiteral("target.csv"));
    if (kind == u"fifo") {
        path = fifo;
    } else if (kind == u"/dev/null") {
        path = kind;
    } else if (kind == u"link to fifo") {
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == u"link to /dev/null") {
        path = dir.filePath(QStringLiteral("null")); // no suffix of its own
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    } else if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target.csv")));
    } else if (kind == u"regular") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray(300, 'x')) == 300);
    }
    const ino_t before = inode(path);
    // Qt's default suffix on a device's name would make a file beside it (as root, in /dev).
    const QString suffixed = path + QStringLiteral(".csv");
    const auto removeSuffixed = qScopeGuard([&] {
        if (kind.contains(u"/dev/") && QFileInfo::exists(suffixed))
            QFile::remove(suffixed);
    });

    ReadOnlyModels models;
    LogCapture logs;
    Trend trend(models.values());
    CsvRecorder recorder(logs.log(), models.values());
    TrendTab tab(trend, recorder);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.setConnected(true);

    BoxAnswers boxes;
    QString typed;
    bool stayedOpen = false;
    int step = 0;
    Every user([&] {
        QFileDialog* dialog = tab.fileDialog;
        if (!dialog->isVisible() || step > 2)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        if (++step == 1) {
            // The dialog comes up active with its name line focused.
            dialog->activateWindow();
            edit->setFocus();
            return;
        }
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, path);
        // The completer's list goes when the user looks past it.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        typed = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
        stayedOpen = dialog->isVisible();
        if (stayedOpen)
            QTest::keyClick(dialog, Qt::Key_Escape);
        step = 3;
    });
    int reader = -1;
    {
        HangGuard guard(10000, [&] {
            reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        });
        QTest::mouseClick(tab.record_button, Qt::LeftButton);
        guard.done();
        QVERIFY(!guard.fired());
    }
    if (reader >= 0)
        ::close(reader);
    QCOMPARE(typed, path);
    QCOMPARE(stayedOpen, entered);
    QVERIFY(!tab.fileDialog->isVisible());

    const QString refusal = s("Файл записи не является обычным файлом: ") + path;
    if (refused)
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), int(asked) + 1, 5000);
    QTest::qWait(100);
    QCOMPARE(boxes.seen.size(), int(asked) + int(refused));
    if (asked) {
        const BoxAnswers::Seen& question = boxes.seen.first();
        QCOMPARE(question.text, s("target.csv already exists.\nDo you want to replace it?"));
        QCOMPARE(question.parent, tab.fileDialog);
    }
    if (refused) {
        const BoxAnswers::Seen& box = boxes.seen.last();
        QCOMPARE(box.text, refusal);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.parent, &tab);
        QCOMPARE(logs.lines(), QStringList{s("ERROR ") + refusal});
    } else if (recording) {
        QCOMPARE(logs.lines(), QStringList{s("INFO Запись в файл начата: ") + path});
    } else {
        QCOMPARE(logs.lines(), QStringList());
    }
    QCOMPARE(recorder.isRecording(), recording);
    QCOMPARE(tab.stopRecord_button->isEnabled(), recording);
    recorder.stop();
    if (recording)
        QCOMPARE(fileBytes(path), CsvRecorder::header());
    if (kind == u"regular")
        QCOMPARE(inode(path), before);
    // Nothing made beside it under the name with the dialog's suffix.
    QVERIFY2(kind == u"new" || !QFileInfo::exists(suffixed), qPrintable(suffixed));
}

QTEST_MAIN(TestRecordDialog)
#include "test_recorddialog.moc"

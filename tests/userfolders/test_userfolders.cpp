#include "Window/MainView.h"
#include "support/PrivateUserFolders.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const childMode = "--destroy-view";

// Every file and folder below path, with the size of each file.
QStringList tree(const QString& path) {
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << QDir(path).relativeFilePath(info.filePath()) +
                       (info.isDir() ? QStringLiteral("/") : u' ' + QString::number(info.size()));
    }
    entries.sort();
    return entries;
}

// The child: a main view built and destroyed (its file dialog saves its history into the user's
// Qt settings then), and where those settings went.
int destroyView(char** argv) {
    int argc = 1;
    QApplication app(argc, argv);
    delete new MainView(QStringLiteral("1.0"), QStringLiteral("01.01.2025 00:00"));
    const QString settings =
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    std::printf("home %s\nsettings %s %s\n", qgetenv("HOME").constData(), qPrintable(settings),
                QFile::exists(settings) ? "written" : "missing");
    return 0;
}

} // namespace

class TestUserFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void privateFolders();
    void heldUserLockIsNeitherAwaitedNorWritten_data();
    void heldUserLockIsNeitherAwaitedNorWritten();
};

// Qt's idea of the user's folders, as this process was started, all lie in its own.
void TestUserFolders::privateFolders() {
    const QString root = QString::fromStdString(PrivateUserFolders::root());
    QVERIFY(!root.isEmpty());
    QVERIFY(root.startsWith(QDir::tempPath() + u'/'));
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::HomeLocation,        QStandardPaths::GenericConfigLocation,
        QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
        QStandardPaths::RuntimeLocation,
    };
    for (const auto location : locations) {
        const QString path = QStandardPaths::writableLocation(location);
        QVERIFY2(path.startsWith(root + u'/'), qPrintable(path));
        QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
    }
    struct stat runtime {};
    QCOMPARE(::stat(qgetenv("XDG_RUNTIME_DIR").constData(), &runtime), 0);
    QCOMPARE(runtime.st_mode & 0777, 0700u);
}

void TestUserFolders::heldUserLockIsNeitherAwaitedNorWritten_data() {
    QTest::addColumn<bool>("xdgFolders");
    QTest::newRow("home only") << false;
    QTest::newRow("home and XDG folders") << true;
}

// A test process started by a user whose Qt settings lock another Qt program holds: the view's
// file dialog, destroyed, saves into the process's own settings, neither waiting for that lock
// nor writing anything into the user's home.
void TestUserFolders::heldUserLockIsNeitherAwaitedNorWritten() {
    QFETCH(bool, xdgFolders);
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QString home = user.path();
    QVERIFY(QDir(home).mkpath(QStringLiteral(".config")));
    QVERIFY(QDir(home).mkpath(QStringLiteral(".cache")));
    QVERIFY(QDir(home).mkpath(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner));
    // As the other program holds it: a live process with the file's native lock.
    QLockFile lock(home + QStringLiteral("/.config/QtProject.conf.lock"));
    QVERIFY(lock.tryLock(0));
    const QStringList before = tree(home);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const char* const xdg[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                               "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
    for (const char* name : xdg)
        env.remove(QString::fromLatin1(name));
    // Started by the user, not by this test process.
    env.remove(QStringLiteral("ZELK_PRIVATE_USER_FOLDERS"));
    if (xdgFolders) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childMode)});
    QVERIFY(child.waitForStarted(10000));
    // Without folders of its own the child waits on the lock for good.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
        QFAIL("the child still waits after 60 s");
    }
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    qInfo("child ran %lld ms", qlonglong(clock.elapsed()));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(err));

    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("home /")), qPrintable(out));
    QVERIFY2(!lines[0].contains(home), qPrintable(out));
    QVERIFY2(lines[1].startsWith(QStringLiteral("settings /")), qPrintable(out));
    QVERIFY2(!lines[1].contains(home), qPrintable(out));
    QVERIFY2(lines[1].endsWith(QStringLiteral("/QtProject.conf written")), qPrintable(out));

    QCOMPARE(tree(home), before);
    QVERIFY(lock.isLocked());
    // The child removed its folders as it ended.
    const QString childHome = lines[0].mid(5);
    QVERIFY2(!QFileInfo::exists(QFileInfo(childHome).path()), qPrintable(childHome));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], childMode) == 0)
        return destroyView(argv);
    QCoreApplication app(argc, argv);
    TestUserFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_userfolders.moc"

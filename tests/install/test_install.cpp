// What installs the tool, checked as a packager and a new user meet it: an install into a
// staging folder, the program started as its desktop entry starts it, the Debian package, and
// the script that tries the tool on the emulator under a terminal.

#include "Connection/SerialPortEnumerator.h"
#include "Resources/Resources.h"
#include "program/ProgramProcess.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The application id builds the desktop entry's, the metainfo's and each icon's file name, so it
// must match the names the install gives them exactly: filesUnder is compared with installedFiles
// as whole lists.
const QString appId = QStringLiteral("io.github.zelktunebench.ZelkTuneBench");
const QString version = QStringLiteral("201.05.02.09");
// Each size gives one hicolor folder and one square icon: 48 gives
// share/icons/hicolor/48x48/apps/<appId>.png, which must be 48 by 48 pixels.
const QList<int> iconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The files an install puts in place, relative to the prefix; the source's copyright and
// changelog only where the build installs them (a distribution's package has its own there).
QStringList installedFiles(bool docFiles = ZELK_INSTALL_DOC_FILES) {
    // These entries are in every install; the doc files and icons are appended below, and the
    // whole list is then sorted.
    QStringList files{
        QStringLiteral("bin/zelk-tunebench"),
        QStringLiteral("bin/zelk-tune"),
        QStringLiteral("share/bash-completion/completions/zelk-tune"),
        QStringLiteral("share/man/man1/zelk-tune.1.gz"),
        QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
        QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
        QStringLiteral("share/man/man1/zelk-tunebench.1.gz"),
    };
    // By default this follows the build's ZELK_INSTALL_DOC_FILES setting; packageFiles passes
    // true, because the package always carries both files.
    if (docFiles)
        files << QStringLiteral("share/doc/zelk-tunebench/copyright")
              << QStringLiteral("share/doc/zelk-tunebench/changelog.gz");
    // %1 fills both places in the folder name, so 16 becomes share/icons/hicolor/16x16/apps/
    // followed by the id and .png.
    for (int size : iconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId +
                     QStringLiteral(".png");
    // filesUnder sorts too, so QCOMPARE matches the two lists entry by entry whatever order the
    // files were made in.
    files.sort();
    return files;
}

// The package's: the upstream changelog beside Debian's own.
QStringList packageFiles() {
    QStringList files = installedFiles(true);
    files << QStringLiteral("share/doc/zelk-tunebench/changelog.Debian.gz");
    files.sort();
    return files;
}

// Returns every file below root as a sorted path relative to root; directories are never listed
// themselves, and a root that does not exist gives an empty list. A purged dpkg root therefore
// compares equal to an empty list.
QStringList filesUnder(const QString& root) {
    QStringList files;
    // Hidden and System count dot files and special entries too, so any stray file left by an
    // install shows up as a difference.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The status is -1 unless the process started, finished in time and exited normally. A check for
// status 0 therefore also fails on a crash or a timeout.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program and blocks until it ends, by default within 240 seconds. Both streams are
// read only after it ends, decoded as UTF-8.
Result run(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QString& workingDirectory = {}, int timeoutMs = 240000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Result result;
    // If the program cannot start within 10 seconds, only err is set, so a caller's check on
    // status or out fails and prints this message.
    if (!process.waitForStarted(10000)) {
        result.err = program + QStringLiteral(" did not start");
        return result;
    }
    // On a timeout the process is killed and given 5 seconds to be reaped. err names the program,
    // and whatever it had printed is not kept.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = program + QStringLiteral(" did not end in time");
        return result;
    }
    // After a crash the exit code means nothing, so a crash maps to -1 and can never pass as
    // status 0.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A session without any display: a program that needed one would fail to start.
QProcessEnvironment withoutDisplay() {
    // Starts from the test's own environment and drops only the display variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X11 platform needs a display, and none is left. A program that opened its window or even
    // initialised its GUI would fail, so a clean --version or --help shows the answer came first.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// The log file the programs write for the current local day, with the date in yyyyMMdd form; tests
// look for it in the log folder they expect.
QString dayFileName() {
    return QStringLiteral("logfile_%1.log")
        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

// A file that cannot be opened reads as an empty string, so contains() checks fail and print the
// path instead of the test stopping.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A shell script that only its owner may run.
bool writeScript(const QString& path, const QByteArray& body) {
    // && short-circuits, so a failed open or write skips the later steps and returns false. The
    // body gets a /bin/sh shebang and a final newline, and the mode becomes 0700.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + body + '\n') > 0 &&
           file.flush() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// The processes whose environment holds `mark` and whose program is `exe`.
QList<pid_t> processesWith(const QByteArray& mark, const QString& exe) {
    // Scans /proc, so it sees only processes whose exe link and environ the test may read; other
    // processes are skipped.
    QList<pid_t> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        // Only entries whose names are numbers are processes; the other names under /proc are
        // skipped.
        const pid_t pid = pid_t(name.toInt(&ok));
        if (!ok)
            continue;
        // The exe link resolves to the running binary's full path, so exe must be given as that
        // same path. An unreadable link reads as empty and never matches.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != exe)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // environ holds NUL-separated entries, and contains() needs a whole entry equal to mark. A
        // link path that is merely a prefix of another does not match, so only processes started
        // for this test's link are found.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

// An interactive shell on a pseudo-terminal of its own, as a user's terminal window.
class TerminalShell {
public:
    // The environment is converted to local 8-bit bytes before the fork, so the child only has to
    // collect pointers into these buffers for execve.
    TerminalShell(const QString& folder, const QProcessEnvironment& environment) {
        QByteArrayList env;
        for (const QString& entry : environment.toStringList())
            env << entry.toLocal8Bit();
        // The folder is encoded before the fork, in the same way as the environment entries.
        const QByteArray dir = QFile::encodeName(folder);
        // forkpty makes the child's stdin, stdout and stderr the terminal's slave side and gives
        // the parent the master side in m_master. If it fails, m_pid stays -1 and started() is
        // false.
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            std::vector<char*> envp;
            for (QByteArray& entry : env)
                envp.push_back(entry.data());
            envp.push_back(nullptr);
            // The exit codes 120 and 127 tell a failed chdir apart from a failed exec; in either
            // case the parent only sees a shell that never prints.
            if (::chdir(dir.constData()) != 0)
                ::_exit(120);
            ::signal(SIGPIPE, SIG_DFL);
            // execve takes argv as non-const char pointers, so the arguments are writable local
            // arrays rather than string literals.
            char bash[] = "/bin/bash";
            char norc[] = "--norc";
            char noprofile[] = "--noprofile";
            char interactive[] = "-i";
            // -i makes bash interactive, with a prompt, job control and Ctrl+C handled as at a
            // terminal. --norc and --noprofile keep the user's startup files from changing the
            // prompt the callers set through PS1.
            char* argv[] = {bash, norc, noprofile, interactive, nullptr};
            ::execve(bash, argv, envp.data());
            ::_exit(127);
        }
        // A non-blocking master lets pump return at once when nothing is pending, so qWaitFor
        // keeps polling until its timeout instead of hanging in read().
        if (m_master >= 0)
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    // Only the shell process is killed and reaped here; the master is closed after it.
    ~TerminalShell() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    // False when forkpty failed; paste and waitFor need both a child and a master.
    bool started() const { return m_pid > 0 && m_master >= 0; }
    // One write, as a paste gives the terminal a block at once.
    bool paste(const QByteArray& text) {
        // A short write counts as failure, so the whole block reaches the terminal at once or the
        // test fails.
        return ::write(m_master, text.constData(), size_t(text.size())) == text.size();
    }
    // Reads what the terminal shows until `text` is in it, at most timeoutMs.
    bool waitFor(const QString& text, int timeoutMs) {
        // The text is escaped, so characters such as [ or $ are matched literally.
        return waitFor(QRegularExpression(QRegularExpression::escape(text)), timeoutMs);
    }
    // qWaitFor keeps processing events and re-checks until the condition holds; at the timeout it
    // returns false, and callers print shown().
    bool waitFor(const QRegularExpression& pattern, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                pump();
                return shown().contains(pattern);
            },
            timeoutMs);
    }
    // The captured text is never cleared and includes the echo of pasted input and terminal
    // control bytes. A pattern can therefore match text from earlier or from the echoed command
    // itself.
    QString shown() const { return QString::fromUtf8(m_shown); }

private:
    // Drains the master until read returns 0 or -1. When nothing is pending, -1 with EAGAIN ends
    // the loop, and so does the error read gives once the shell's side is gone.
    void pump() {
        char buffer[4096];
        for (;;) {
            // Reads up to 4096 bytes at a time and appends them in order, so multi-byte UTF-8
            // split across reads is joined again before decoding.
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            m_shown.append(buffer, n);
        }
    }
    // The parent's side of the pseudo-terminal; -1 until forkpty succeeds.
    int m_master = -1;
    // The shell's pid; the destructor kills and reaps it only when it is positive.
    pid_t m_pid = -1;
    // Raw bytes, decoded only when shown() is called.
    QByteArray m_shown;
};

} // namespace

// QTest runs the private slots in the order they are declared. Each test that needs an install
// calls stage() itself, reinstalling into the same staging folder.
class TestInstall : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole run, removed with the test object; every stage() installs
    // into its usr subfolder.
    QTemporaryDir m_stage;
    // Set by stage() to <stage>/usr; the file lists are relative to it.
    QString m_prefix;

    // Installs the build into the staging folder as a packager does.
    bool stage() {
        // cmake --install copies the already built tree; nothing is compiled here, so the build
        // directory must hold a finished build.
        m_prefix = m_stage.filePath(QStringLiteral("usr"));
        // --prefix overrides the configured install prefix, so every path lands under the staging
        // usr folder.
        const Result install = run(QStringLiteral("cmake"),
                                   {QStringLiteral("--install"), QStringLiteral(ZELK_BUILD_DIR),
                                    QStringLiteral("--prefix"), m_prefix});
        // The install's output is printed only on failure.
        if (install.status != 0)
            qWarning("%s", qPrintable(install.out + install.err));
        return install.status == 0;
    }

private slots:
    // Runs once before the tests; stagedInstall loads :/icon.ico from the resource system to
    // compare the installed icons with it.
    void initTestCase() { registerResources(); }

    // Every file in its place, the desktop entry and the metainfo valid, and the staged program
    // answers --version and --help without a display and starts with Qt's own options.
    void stagedInstall() {
        // The lists must be equal, so an extra installed file fails as surely as a missing one.
        QVERIFY(stage());
        QCOMPARE(filesUnder(m_prefix), installedFiles());
        const QString program = m_prefix + QStringLiteral("/bin/zelk-tunebench");
        // The staged binary must carry an execute bit for the tests below to start it.
        QVERIFY(QFileInfo(program).isExecutable());

        const QString desktop =
            m_prefix + QStringLiteral("/share/applications/") + appId + QStringLiteral(".desktop");
        // desktop-file-validate prints warnings on stdout and still exits 0, so the output must
        // also be empty.
        const Result entry = run(QStringLiteral("desktop-file-validate"), {desktop});
        QVERIFY2(entry.status == 0 && entry.out.isEmpty(), qPrintable(entry.out + entry.err));
        const QString text = readAll(desktop);
        // Each line must appear as a whole line of the entry, so an Exec line with extra arguments
        // or field codes would not match.
        for (const QString& line :
             {QStringLiteral("Name=ZELK Tune Bench"), QStringLiteral("Icon=") + appId,
              QStringLiteral("Exec=zelk-tunebench --desktop"),
              s("Comment[ru]=Настройка и контроль преобразователя температуры ZELK через "
                "CAN-адаптер")})
            QVERIFY2(text.split(u'\n').contains(line), qPrintable(line));
        // --no-net keeps appstreamcli from fetching anything, so the check depends only on the
        // installed file.
        const Result metainfo = run(QStringLiteral("appstreamcli"),
                                    {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                     m_prefix + QStringLiteral("/share/metainfo/") + appId +
                                         QStringLiteral(".metainfo.xml")});
        // Only the exit status is checked here; the license and developer lines are checked
        // further down.
        QVERIFY2(metainfo.status == 0, qPrintable(metainfo.out + metainfo.err));
        // Both pages without a warning of the stricter formatter either.
        for (const char* page : {"zelk-tunebench.1.gz", "zelk-tune.1.gz"}) {
            const Result lint =
                run(QStringLiteral("mandoc"),
                    {QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                     QStringLiteral("warning"),
                     m_prefix + QStringLiteral("/share/man/man1/") + QLatin1String(page)});
            QVERIFY2(lint.status == 0 && lint.out.isEmpty() && lint.err.isEmpty(),
                     qPrintable(lint.out + lint.err));
        }
        // man -l renders the gzipped page from its path rather than from the manual database, so
        // the staged page itself is read.
        const Result manual =
            run(QStringLiteral("man"),
                {QStringLiteral("-l"), m_prefix + QStringLiteral("/share/man/man1/"
                                                                 "zelk-tunebench.1.gz")});
        // The rendered text must document the option the desktop entry passes.
        QVERIFY2(manual.status == 0 && manual.out.contains(QStringLiteral("--desktop")),
                 qPrintable(manual.err));
        // Where the state folder comes from, and where to read on.
        static const QRegularExpression environmentSection(
            QStringLiteral("\nENVIRONMENT\n(.*\n)*\\s+XDG_STATE_HOME\n"));
        // The ENVIRONMENT heading must begin a line, and some later line must hold only
        // XDG_STATE_HOME after its indent.
        QVERIFY2(manual.out.contains(environmentSection), qPrintable(manual.out));
        // Matches a SEE ALSO heading followed by an indented name(section) reference, such as
        // zelk-tune(1).
        static const QRegularExpression seeAlso(QStringLiteral("\nSEE ALSO\n\\s+\\S+\\(\\d\\)"));
        // Checked on the same rendered output as the ENVIRONMENT section.
        QVERIFY2(manual.out.contains(seeAlso), qPrintable(manual.out));

        // The source's own notice: the GPL, version 3 or later, as what it links requires, and
        // the metainfo's CC0-1.0.
        if (ZELK_INSTALL_DOC_FILES) {
            // Only when the build installs the doc files; installedFiles leaves them out
            // otherwise, and the file would not exist.
            const QString copyright =
                readAll(m_prefix + QStringLiteral("/share/doc/zelk-tunebench/copyright"));
            QVERIFY2(copyright.contains(QStringLiteral("GPL-3.0-or-later")) &&
                         copyright.contains(QStringLiteral("CC0-1.0")),
                     qPrintable(copyright));
        }
        QVERIFY(
            readAll(m_prefix + QStringLiteral("/share/metainfo/") + appId +
                    QStringLiteral(".metainfo.xml"))
                .contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
        // The developer name is matched with its tags as one exact string.
        QVERIFY(
            readAll(m_prefix + QStringLiteral("/share/metainfo/") + appId +
                    QStringLiteral(".metainfo.xml"))
                .contains(QStringLiteral("<developer_name>ZELK tune bench team</developer_name>")));
        // The window's page names the command-line program's.
        static const QRegularExpression namesTune(
            QStringLiteral("\nSEE ALSO\n(.*\n)*.*zelk-tune\\(1\\)"));
        // Any line after the SEE ALSO heading may name zelk-tune(1); the match runs to the end of
        // the rendered output.
        QVERIFY2(manual.out.contains(namesTune), qPrintable(manual.out));

        // The theme's icons are the window's icon: a thermometer's red bulb on a blue tile.
        const QImage builtIn = QImage(QStringLiteral(":/icon.ico"));
        // If the resource is missing, the sample comparison below would read pixels from a null
        // image, so the check stops here.
        QVERIFY(!builtIn.isNull());
        // For each size the icon must be square at that size, transparent in its corner, and near
        // the built-in icon at three relative points. The built-in icon is sampled on a 28 pixel
        // grid: for 64 px, the point (0.5, 0.75) reads icon pixel (32, 48) and built-in pixel (14,
        // 21).
        for (int size : iconSizes) {
            const QImage icon(m_prefix +
                              QStringLiteral("/share/icons/hicolor/%1x%1/apps/").arg(size) + appId +
                              QStringLiteral(".png"));
            QCOMPARE(icon.size(), QSize(size, size));
            // An alpha of 0 in the top-left pixel means the tile does not fill the corner.
            QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
            for (const auto& [x, y] :
                 {std::pair{0.5, 0.75}, std::pair{0.5, 0.05}, std::pair{0.15, 0.5}}) {
                const QColor a = icon.pixelColor(int(x * size), int(y * size));
                const QColor b = builtIn.pixelColor(int(x * 28), int(y * 28));
                // Red and blue must each be within 59 of the built-in colour; green and alpha are
                // not compared.
                QVERIFY2(qAbs(a.red() - b.red()) < 60 && qAbs(a.blue() - b.blue()) < 60,
                         qPrintable(QStringLiteral("%1 px at %2,%3").arg(size).arg(x).arg(y)));
            }
        }

        // No display, no log folder: they answer as command-line programs do.
        QTemporaryDir cwd;
        const Result shown =
            run(program, {QStringLiteral("--version")}, withoutDisplay(), cwd.path(), 30000);
        QCOMPARE(shown.status, 0);
        // The whole output must be the name, a space, the version and one newline.
        QCOMPARE(shown.out, QStringLiteral("zelk-tunebench ") + version + u'\n');
        const Result help =
            run(program, {QStringLiteral("--help")}, withoutDisplay(), cwd.path(), 30000);
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: zelk-tunebench")));
        QVERIFY(help.out.contains(QStringLiteral("--version")));
        // Answering --version or --help must not create the log folder.
        QVERIFY(!QFileInfo::exists(cwd.filePath(QStringLiteral("logs"))));

        // The command-line program beside it: the same answers, its manual page, and the
        // completion of its commands and of a command's options.
        const QString tune = m_prefix + QStringLiteral("/bin/zelk-tune");
        // Run the same way, in the same empty folder.
        const Result tuneVersion =
            run(tune, {QStringLiteral("--version")}, withoutDisplay(), cwd.path(), 30000);
        QCOMPARE(tuneVersion.status, 0);
        QCOMPARE(tuneVersion.out, QStringLiteral("zelk-tune ") + version + u'\n');
        const Result tuneHelp =
            run(tune, {QStringLiteral("--help")}, withoutDisplay(), cwd.path(), 30000);
        QCOMPARE(tuneHelp.status, 0);
        // The usage line shows that a command word is expected first.
        QVERIFY(tuneHelp.out.startsWith(QStringLiteral("Usage: zelk-tune COMMAND")));
        const Result tuneManual = run(
            QStringLiteral("man"),
            {QStringLiteral("-l"), m_prefix + QStringLiteral("/share/man/man1/zelk-tune.1.gz")});
        // The page must mention the verify command and have an EXIT STATUS section.
        QVERIFY2(tuneManual.status == 0 && tuneManual.out.contains(QStringLiteral("verify")) &&
                     tuneManual.out.contains(QStringLiteral("EXIT STATUS")),
                 qPrintable(tuneManual.err));
        const QString completion =
            m_prefix + QStringLiteral("/share/bash-completion/completions/zelk-tune");
        // Runs bash with the completion file as $0, sources it, and fills COMP_WORDS from the
        // words. COMP_CWORD becomes the last index, so "zelk-tune re" gives COMP_WORDS=(zelk-tune
        // re) and COMP_CWORD=1. After _zelk_tune runs, COMPREPLY is printed one entry per line.
        const auto complete = [&](const QString& words) {
            const QString script =
                QStringLiteral("source \"$0\"; COMP_WORDS=(%1); COMP_CWORD=$((${#COMP_WORDS[@]} - "
                               "1)); _zelk_tune; printf '%s\\n' \"${COMPREPLY[@]}\"")
                    .arg(words);
            return run(QStringLiteral("bash"), {QStringLiteral("-c"), script, completion});
        };
        // The expected list is in the order the function gives it, and only these four commands
        // may start with "re".
        Result completed = complete(QStringLiteral("zelk-tune re"));
        QVERIFY2(completed.status == 0, qPrintable(completed.err));
        QCOMPARE(completed.out, QStringLiteral("read\nrecord\nreboot\nrestore\n"));
        completed = complete(QStringLiteral("zelk-tune record --p"));
        // The options are checked in the completion's own order, not sorted: --port before
        // --polls.
        QCOMPARE(completed.out, QStringLiteral("--port\n--polls\n"));
        completed = complete(QStringLiteral("zelk-tune restore --y"));
        QCOMPARE(completed.out, QStringLiteral("--yes\n"));

        // Qt's own options still reach Qt: the platform given on the command line.
        ProgramProcess started;
        // QT_QPA_PLATFORM is dropped as well and there is no display, so the program can only
        // start because -platform offscreen on its command line reached Qt.
        QProcessEnvironment environment = withoutDisplay();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        started.process.setProcessEnvironment(environment);
        // ProgramProcess is started with the same binary; -platform and its value are the only
        // arguments.
        QVERIFY(started.start(program, {QStringLiteral("-platform"), QStringLiteral("offscreen")}));
        // Waits up to 30 seconds for startLine in the program's output.
        QTRY_PROGRAM(started, started.out().contains(startLine), 30000);
        // SIGTERM is sent only once started.catches(SIGTERM) holds. Before a handler exists, the
        // default action would end the process by the signal, and exitCode 0 could not be reached.
        QTRY_PROGRAM(started, started.catches(SIGTERM), 30000);
        ::kill(pid_t(started.process.processId()), SIGTERM);
        // 20 seconds to end after SIGTERM; exit code 0 and endLine show an orderly shutdown.
        QVERIFY(started.finished(20000));
        QCOMPARE(started.process.exitCode(), 0);
        QVERIFY(started.out().contains(endLine));
        // Started this way, the log goes to logs/ under started.dir, in the file named for the
        // current day.
        QVERIFY(QFileInfo::exists(started.dir.filePath(QStringLiteral("logs/")) + dayFileName()));
        // No fatal lines on stderr; fatalLines gives an empty list for a clean run.
        QCOMPARE(fatalLines(started.err()), QStringList());
    }

    // Each row pairs an XDG_STATE_HOME value with the log folder expected relative to the
    // temporary home.
    void desktopEntryKeepsLogsInTheStateFolder_data() {
        QTest::addColumn<QString>("stateHome"); // XDG_STATE_HOME; "-": not set
        QTest::addColumn<QString>("logs");      // where the log folder must be, under the home
        // "-" means the variable is removed, so the default ~/.local/state applies.
        QTest::newRow("default") << QStringLiteral("-")
                                 << QStringLiteral(".local/state/zelk-tunebench/logs");
        // "HOME" in the value is replaced with the temporary home's path, giving an absolute
        // <home>/state.
        QTest::newRow("state home set")
            << QStringLiteral("HOME/state") << QStringLiteral("state/zelk-tunebench/logs");
        // The base directory rules take only an absolute path.
        QTest::newRow("relative state home")
            << QStringLiteral("state") << QStringLiteral(".local/state/zelk-tunebench/logs");
    }

    // Started as its menu entry's command in a fresh home (the working directory a menu gives),
    // it keeps its logs under the state folder and makes nothing in the home itself.
    void desktopEntryKeepsLogsInTheStateFolder() {
        // The row's state-home value and the log folder expected under the temporary home.
        QFETCH(QString, stateHome);
        QFETCH(QString, logs);
        // Installs again so this row reads the desktop entry and starts the binary from the staged
        // copy.
        QVERIFY(stage());
        QString exec;
        // If the entry has several Exec= lines, the last one wins; mid(5) strips the "Exec="
        // prefix.
        for (const QString& line : readAll(m_prefix + QStringLiteral("/share/applications/") +
                                           appId + QStringLiteral(".desktop"))
                                       .split(u'\n'))
            if (line.startsWith(QStringLiteral("Exec=")))
                exec = line.mid(5);
        // Split on spaces without any quoting rules, so "zelk-tunebench --desktop" gives the
        // program name and one argument.
        QStringList command = exec.split(u' ', Qt::SkipEmptyParts);
        // Without an Exec line, the list is empty and takeFirst below could not be called.
        QVERIFY(!command.isEmpty());

        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fresh HOME keeps the default state folder inside the temporary folder, and the user's
        // real home is never written.
        environment.insert(QStringLiteral("HOME"), home.path());
        // The staged bin comes first on PATH, so findExecutable resolves the entry's bare name to
        // the staged binary.
        environment.insert(QStringLiteral("PATH"), m_prefix + QStringLiteral("/bin:") +
                                                       environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // "-" removes the variable, so the default ~/.local/state applies.
        if (stateHome == QStringLiteral("-"))
            environment.remove(QStringLiteral("XDG_STATE_HOME"));
        else
            environment.insert(QStringLiteral("XDG_STATE_HOME"),
                               QString(stateHome).replace(QStringLiteral("HOME"), home.path()));

        ProgramProcess started;
        started.process.setProcessEnvironment(environment);
        started.process.setWorkingDirectory(home.path());
        // Found on the PATH the menu gives it, as a launcher does.
        const QString program = QStandardPaths::findExecutable(
            command.takeFirst(), environment.value(QStringLiteral("PATH")).split(u':'));
        // A copy found elsewhere on PATH would fail here rather than test the wrong binary.
        QCOMPARE(program, m_prefix + QStringLiteral("/bin/zelk-tunebench"));
        QVERIFY(started.start(program, command));
        QTRY_PROGRAM(started, started.out().contains(startLine), 30000);
        // Its signal handling stands once the window does.
        QTRY_PROGRAM(started, started.catches(SIGTERM), 30000);
        ::kill(pid_t(started.process.processId()), SIGTERM);
        QVERIFY(started.finished(20000));
        QCOMPARE(started.process.exitCode(), 0);

        // For the default row this is <home>/.local/state/zelk-tunebench/logs/ and the day file.
        const QString dayFile = home.filePath(logs + u'/' + dayFileName());
        QVERIFY2(readAll(dayFile).contains(startLine), qPrintable(dayFile));
        QVERIFY(readAll(dayFile).contains(endLine));
        // The --desktop start must not create logs/ in its working directory.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("logs"))));

        // From a shell the Parts' rule holds: logs/ in the working directory.
        ProgramProcess shell;
        // Same environment and home, but started without the entry's arguments; now the log must
        // appear in logs/ under the working directory.
        shell.process.setProcessEnvironment(environment);
        shell.process.setWorkingDirectory(home.path());
        QVERIFY(shell.start(program));
        QTRY_PROGRAM(shell, shell.out().contains(startLine), 30000);
        QTRY_PROGRAM(shell, shell.catches(SIGTERM), 30000);
        ::kill(pid_t(shell.process.processId()), SIGTERM);
        QVERIFY(shell.finished(20000));
        // Only the start line is checked in this file.
        QVERIFY(
            readAll(home.filePath(QStringLiteral("logs/")) + dayFileName()).contains(startLine));
    }

    // The package as the test command made it (scripts/package-deb.sh, from the Debian source
    // package), or as this test makes it once when there is none newer than this build's
    // program: every installed file, its debug symbols package beside it, lintian clean with
    // Debian's hardening, and it installs and removes cleanly (into a dpkg root of its own).
    void debianPackage() {
        // The folder the packages are looked for in and built into.
        const QString folder = QStringLiteral(ZELK_PACKAGE_DIR);
        // The package's version: the program's, the upstream source's release, the revision.
        const Result changelog =
            run(QStringLiteral("dpkg-parsechangelog"),
                {QStringLiteral("-l"), QStringLiteral(ZELK_SOURCE_DIR "/debian/changelog"),
                 QStringLiteral("-S"), QStringLiteral("Version")});
        // dpkg-parsechangelog prints the top entry's version; trimmed drops the newline.
        const QString packageVersion = changelog.out.trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(version) +
                                    QStringLiteral("\\+[1-9][0-9]*-[1-9][0-9]*$"))
                     .match(packageVersion)
                     .hasMatch(),
                 qPrintable(packageVersion));
        // The package file name the build is expected to produce for amd64.
        const QString deb = folder + QStringLiteral("/zelk-tunebench_") + packageVersion +
                            QStringLiteral("_amd64.deb");
        const QFileInfo made(deb);
        // Rebuilt when the package is missing or older than this build's program, so a stale
        // package is never checked.
        if (!made.exists() ||
            made.lastModified() < QFileInfo(QStringLiteral(ZELK_PROGRAM)).lastModified()) {
            // As the test command makes it: the suite runs here, not in the package's build.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // nocheck is put first and the caller's other options are kept; trimmed() makes an
            // empty previous value give just "nocheck".
            environment.insert(QStringLiteral("DEB_BUILD_OPTIONS"),
                               (QStringLiteral("nocheck ") +
                                environment.value(QStringLiteral("DEB_BUILD_OPTIONS")))
                                   .trimmed());
            // Up to 30 minutes for the full package build; the script's last stdout line must be
            // the path of the package it made.
            const Result built =
                run(QStringLiteral(ZELK_SOURCE_DIR "/scripts/package-deb.sh"),
                    {QStringLiteral("--output"), folder}, environment, {}, 1800000);
            QVERIFY2(built.status == 0, qPrintable(built.out + built.err));
            // A differently named package would make every later dpkg-deb call read the wrong
            // file.
            QCOMPARE(built.out.trimmed().split(u'\n').last(), deb);
        }

        // Directory lines start with 'd' in the mode column and are skipped. For the rest, the
        // last space-separated field is the path, and the "./usr/" prefix is removed:
        // ./usr/bin/zelk-tune becomes bin/zelk-tune.
        const Result contents =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
        QCOMPARE(contents.status, 0);
        QStringList listed;
        for (const QString& line : contents.out.split(u'\n', Qt::SkipEmptyParts))
            if (!line.startsWith(u'd'))
                listed << line.section(u' ', -1).mid(QStringLiteral("./usr/").size());
        listed.sort();
        // The package must hold exactly the install's files plus Debian's changelog.
        QCOMPARE(listed, packageFiles());

        // Each library only has to appear somewhere in the field, so version constraints are not
        // checked.
        const Result depends = run(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("--field"), deb, QStringLiteral("Depends")});
        for (const QString& library : {QStringLiteral("libqt6widgets6"),
                                       QStringLiteral("libqt6core6"), QStringLiteral("libc6")})
            QVERIFY2(depends.out.contains(library), qPrintable(depends.out));

        // Qt's own dialogs read in Russian from Debian's catalogue, and the help tab's link opens
        // through xdg-open: the window starts without either.
        QVERIFY2(!depends.out.contains(QStringLiteral("qt6-translations-l10n")),
                 qPrintable(depends.out));
        const Result recommends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb,
                                                                   QStringLiteral("Recommends")});
        // The exact Recommends field, in this order.
        QCOMPARE(recommends.out.trimmed(), QStringLiteral("qt6-translations-l10n, xdg-utils"));

        // The debug symbols of both programs, by their build ids.
        const QString symbols = folder + QStringLiteral("/zelk-tunebench-dbgsym_") +
                                packageVersion + QStringLiteral("_amd64.deb");
        // Build-Ids lists the ids as space-separated words; two, one for each program.
        const Result ids = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("--field"), symbols, QStringLiteral("Build-Ids")});
        QVERIFY2(ids.status == 0, qPrintable(ids.err));
        QCOMPARE(ids.out.split(u' ', Qt::SkipEmptyParts).size(), 2);
        const Result debugFiles =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), symbols});
        // A debug file lives at .build-id/<two hex digits>/<rest of the id>.debug; MultilineOption
        // lets $ end each line of the listing.
        static const QRegularExpression byBuildId(
            QStringLiteral("/usr/lib/debug/\\.build-id/[0-9a-f]{2}/[0-9a-f]+\\.debug$"),
            QRegularExpression::MultilineOption);
        QCOMPARE(debugFiles.out.count(byBuildId), 2);

        // Every tag shown, the informational and pedantic ones too (the hardening tags are
        // informational): none of them a warning (such as a copyright file that disagrees
        // with the metainfo's licence), an error or a missing hardening flag; on the source
        // package as a sponsor checks it, none a warning or an error either.
        const QString dsc =
            folder + QStringLiteral("/zelk-tunebench_") + packageVersion + QStringLiteral(".dsc");
        // The source package description must have been made beside the binary packages.
        QVERIFY2(QFileInfo::exists(dsc), qPrintable(dsc));
        const Result lint = run(QStringLiteral("lintian"),
                                {QStringLiteral("--display-info"), QStringLiteral("--pedantic"),
                                 QStringLiteral("--info"), deb, symbols, dsc});
        // Refuses any line starting with "W: " or "E: ", and any tag line of one letter whose tag
        // begins with hardening-. "I: <package>: hardening-no-bindnow" is refused, while another
        // I: or P: tag passes.
        static const QRegularExpression refused(QStringLiteral("^([WE]: |\\w: [^:]+: hardening-)"),
                                                QRegularExpression::MultilineOption);
        // lintian must also exit 0; the output is printed on failure.
        QVERIFY2(lint.status == 0 && !lint.out.contains(refused), qPrintable(lint.out + lint.err));

        // The autopkgtest over the package's programs, unpacked, with this build's emulator.
        QTemporaryDir unpacked;
        // dpkg-deb -x unpacks without root and without a dpkg database.
        QCOMPARE(
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked.path()}).status,
            0);
        QTemporaryDir scratch;
        // The emulator test finds the unpacked programs through ZELK_PACKAGE_ROOT and this build's
        // emulator through ZELK_EMULATOR. It runs from the source folder because its path is given
        // relative to it.
        QProcessEnvironment autopkgtest = QProcessEnvironment::systemEnvironment();
        autopkgtest.insert(QStringLiteral("AUTOPKGTEST_TMP"), scratch.path());
        autopkgtest.insert(QStringLiteral("ZELK_PACKAGE_ROOT"), unpacked.path());
        autopkgtest.insert(QStringLiteral("ZELK_EMULATOR"), QStringLiteral(ZELK_EMULATOR));
        const Result tested = run(QStringLiteral("sh"), {QStringLiteral("debian/tests/emulator")},
                                  autopkgtest, QStringLiteral(ZELK_SOURCE_DIR));
        // The test must exit 0, and its output must end with exactly this line.
        QVERIFY2(tested.status == 0 && tested.out.endsWith(QStringLiteral("emulator: passed\n")),
                 qPrintable(tested.out + tested.err));

        // Without root the rest is skipped; the checks above have already run.
        if (::geteuid() != 0)
            QSKIP("installing the package takes root");
        QTemporaryDir root;
        // A minimal dpkg database: the updates and info folders and an empty status file, so
        // nothing counts as installed in this root.
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/updates"))));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("var/lib/dpkg/info"))));
        QFile status(root.filePath(QStringLiteral("var/lib/dpkg/status")));
        QVERIFY(status.open(QIODevice::WriteOnly));
        status.close();
        // Its dependencies are this machine's; the private root has none installed.
        const QStringList dpkg{QStringLiteral("--root=") + root.path(),
                               QStringLiteral("--force-depends"),
                               QStringLiteral("--force-script-chrootless")};
        // --force-depends installs without the dependencies, which the empty root lacks.
        // --force-script-chrootless runs the maintainer scripts without a chroot into the root.
        const Result installed =
            run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("-i"), deb});
        QVERIFY2(installed.status == 0, qPrintable(installed.out + installed.err));
        // The unpacked files must match the package list exactly.
        QCOMPARE(filesUnder(root.filePath(QStringLiteral("usr"))), packageFiles());
        const Result removed =
            run(QStringLiteral("dpkg"),
                dpkg + QStringList{QStringLiteral("--purge"), QStringLiteral("zelk-tunebench")});
        QVERIFY2(removed.status == 0, qPrintable(removed.out + removed.err));
        // After --purge no file may be left under usr; empty folders are not counted by
        // filesUnder.
        QCOMPARE(filesUnder(root.filePath(QStringLiteral("usr"))), QStringList());
    }

    // On a fresh machine the package script first installs what it builds and packs with, as
    // the other scripts do: here apt-get is a stand-in that notes what it is asked for and
    // fails, and the build must not begin.
    void packageScriptInstallsItsNeeds() {
        // The stubs folder goes first on PATH, so the script finds these commands before the real
        // ones.
        QTemporaryDir stubs;
        const auto stub = [&](const QString& name, const QByteArray& body) {
            QVERIFY(writeScript(stubs.filePath(name), body));
        };
        // Every stub appends a line to this file; the path is put between single quotes in the
        // stub bodies.
        const QByteArray asked = QFile::encodeName(stubs.filePath(QStringLiteral("asked")));
        // Nothing installed; apt-get's install fails, as on a machine without the network.
        stub(QStringLiteral("dpkg-query"), "exit 1");
        // apt-get logs its arguments, succeeds for "update" and exits 100 for anything else, so
        // the install step always fails.
        stub(QStringLiteral("apt-get"),
             "echo \"apt-get $*\" >>'" + asked + "'\n[ \"$1\" = update ] && exit 0\nexit 100");
        // sudo runs its arguments directly, so the script's privileged calls reach the stubs
        // without root.
        stub(QStringLiteral("sudo"), "exec \"$@\"");
        // Reaching cmake would add a "cmake" line; exactly two lines below shows the build never
        // began.
        stub(QStringLiteral("cmake"), "echo cmake >>'" + asked + "'\nexit 1");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The stubs folder goes before the real PATH.
        environment.insert(QStringLiteral("PATH"),
                           stubs.path() + u':' + environment.value(QStringLiteral("PATH")));
        QTemporaryDir output;
        const Result made =
            run(QStringLiteral(ZELK_SOURCE_DIR "/scripts/package-deb.sh"),
                {QStringLiteral("--output"), output.path()}, environment, {}, 60000);
        // status > 0 means the script ran and failed on its own; -1 would be a crash or a timeout.
        QVERIFY2(made.status > 0, qPrintable(made.out + made.err));
        const QStringList lines =
            readAll(QFile::decodeName(asked)).split(u'\n', Qt::SkipEmptyParts);
        // The first line must be the update with -q; a second line can only be the install
        // attempt.
        QVERIFY2(lines.size() == 2 && lines[0] == QStringLiteral("apt-get update -q"),
                 qPrintable(lines.join(u'\n')));
        // The first five words are fixed; the packages after them may come in any order.
        const QStringList installed = lines[1].split(u' ');
        QCOMPARE(
            installed.mid(0, 5),
            (QStringList{QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
                         QStringLiteral("-q"), QStringLiteral("--no-install-recommends")}));
        // Each package must appear as a whole word of the install line.
        for (const char* package : {"cmake", "ninja-build", "qt6-base-dev", "libqcustomplot-dev",
                                    "dpkg-dev", "debhelper", "qt6-translations-l10n", "file"})
            QVERIFY2(installed.contains(QLatin1String(package)), qPrintable(lines[1]));
        // A failed install must leave no source folder in the output folder.
        QVERIFY(!QFileInfo::exists(output.filePath(QStringLiteral("source"))));
    }

    void packageVersionFollowsItsContents_data() {
        QTest::addColumn<QByteArray>("steps"); // shell lines after the first commit
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // A release tag named after the changelog entry the first commit carries.
        const QByteArray released = "git tag debian/201.05.02.09+1-1\n";
        QTest::newRow("no release yet") << QByteArray() << 0 << QStringLiteral("no release tag");
        QTest::newRow("released, unchanged") << released << 0 << QStringLiteral("as released in");
        // build/ is in .gitignore, so ignored files must not count as changes.
        QTest::newRow("what git ignores is no content")
            << released + "mkdir build && echo x >build/x" << 0 << QStringLiteral("as released in");
        QTest::newRow("a file changed, the version kept")
            << released + "echo x >>src/a.cpp" << 1 << QStringLiteral("upstream source differs");
        QTest::newRow("a change committed, the version kept")
            << released + "echo x >>src/a.cpp && git commit -qam x" << 1
            << QStringLiteral("upstream source differs");
        QTest::newRow("a new file, the version kept")
            << released + "echo x >new.txt" << 1 << QStringLiteral("upstream source differs");
        // A source change with the same upstream part is refused even when the revision grows.
        QTest::newRow("the source changed, the revision alone grown")
            << released + "echo x >>src/a.cpp && entry 201.05.02.09+1-2" << 1
            << QStringLiteral("upstream version 201.05.02.09+1 is not newer");
        // Raising the upstream part from +1 to +2 after a source change is accepted.
        QTest::newRow("the source changed with its upstream part grown")
            << released + "echo x >>src/a.cpp && entry 201.05.02.09+2-1" << 0
            << QStringLiteral("newer than debian/201.05.02.09+1-1");
        // A change under debian/ alone needs a new revision, not a new upstream release.
        QTest::newRow("debian/ changed, the version kept")
            << released + "echo x >debian/x" << 1 << QStringLiteral("debian/ differs");
        QTest::newRow("debian/ changed, the revision grown")
            << released + "echo x >debian/x && entry 201.05.02.09+1-2" << 0
            << QStringLiteral("newer than debian/201.05.02.09+1-1");
        // sed changes the released entry's first line from +1-1 to +2-1 instead of adding a new
        // entry above it.
        QTest::newRow("the released entry rewritten")
            << released + "echo x >>src/a.cpp && sed -i '1s/+1-1/+2-1/' debian/changelog" << 1
            << QStringLiteral("does not keep");
        // With two release tags, the source is compared with the newer one, debian/...+2-1.
        QTest::newRow("the newest of two releases")
            << released + "entry 201.05.02.09+2-1 && git commit -qam x && git tag "
                          "debian/201.05.02.09+2-1 && "
                          "echo x >>src/a.cpp"
            << 1 << QStringLiteral("differs from debian/201.05.02.09+2-1");
        QTest::newRow("a version not the program's")
            << QByteArray("entry 201.05.03.00+1-1") << 1 << QStringLiteral("not the program's");
        // An entry without a revision is refused with the same message.
        QTest::newRow("no revision")
            << QByteArray("entry 201.05.02.09+2") << 1 << QStringLiteral("not the program's");
        // A new entry repeating the version of the one below is refused.
        QTest::newRow("an entry no newer than the one below")
            << QByteArray("entry 201.05.02.09+1-1") << 1 << QStringLiteral("which is not older");
    }

    // The package's version check in a repository of its own: the source against its last
    // release tag, the changelog's entries against each other.
    void packageVersionFollowsItsContents() {
        // The row's shell lines, expected status and expected text.
        QFETCH(QByteArray, steps);
        QFETCH(int, status);
        QFETCH(QString, said);
        // A fresh repository per row, so tags and commits never carry over between rows.
        QTemporaryDir repo;
        const QDir dir(repo.path());
        for (const char* folder : {"scripts", "src/Process", "debian"})
            QVERIFY(dir.mkpath(QLatin1String(folder)));
        // Only the check script is copied; the steps script writes every other file.
        QVERIFY(QFile::copy(QStringLiteral(ZELK_SOURCE_DIR "/scripts/check-package-version.sh"),
                            dir.filePath(QStringLiteral("scripts/check-package-version.sh"))));
        // entry V prints a new changelog entry for version V, then the old changelog if any, into
        // a temporary file and moves it into place, so the newest entry is always on top.
        const QByteArray entry =
            "entry() {\n"
            "  { printf 'zelk-tunebench (%s) unstable; urgency=medium\\n\\n  * A change.\\n\\n"
            " -- A B <a@b.invalid>  Fri, 18 Dec 2026 06:00:00 +0000\\n\\n' \"$1\"\n"
            "    cat debian/changelog 2>/dev/null || true; } >debian/changelog.new\n"
            "  mv debian/changelog.new debian/changelog\n"
            "}\n";
        // set -e makes any failing step fail the whole script. The script writes the version
        // header, a source file and a .gitignore that also lists the steps script itself, adds the
        // first entry and commits. It then sets an identity for the row's commits and runs the
        // row's steps.
        QVERIFY(writeScript(
            dir.filePath(QStringLiteral("steps")),
            "set -e\n" + entry +
                "mkdir -p src && echo 'inline constexpr char build_version[] = "
                "\"201.05.02.09\";' >src/Process/BuildVersion.h\n"
                "echo 'int a;' >src/a.cpp\necho build/ >.gitignore\necho steps >>.gitignore\n"
                "entry 201.05.02.09+1-1\n"
                "git init -q . && git add -A && git -c user.name=A -c user.email=a@b.invalid "
                "commit -qm first\n"
                "git config user.name A && git config user.email a@b.invalid\n" +
                steps + '\n'));
        // Runs in the repository folder, where the script's relative paths point.
        const Result made = run(dir.filePath(QStringLiteral("steps")), {},
                                QProcessEnvironment::systemEnvironment(), dir.path());
        QVERIFY2(made.status == 0, qPrintable(made.out + made.err));
        // The check is run with bash from the repository root.
        const Result checked =
            run(QStringLiteral("bash"),
                {dir.filePath(QStringLiteral("scripts/check-package-version.sh"))},
                QProcessEnvironment::systemEnvironment(), dir.path());
        // The expected text may be on either stream; on failure the status and both streams are
        // printed.
        QVERIFY2(checked.status == status && (checked.out + checked.err).contains(said),
                 qPrintable(QString::number(checked.status) + u' ' + checked.out + checked.err));
    }

    // options is either DEB_BUILD_OPTIONS or "profile " followed by DEB_BUILD_PROFILES; an empty
    // ctest means the suite must not run.
    void packageBuildRunsTheSuite_data() {
        QTest::addColumn<QString>("options"); // DEB_BUILD_OPTIONS, or "profile " and the profiles
        QTest::addColumn<QString>("testing"); // the configure's BUILD_TESTING
        QTest::addColumn<QString>("ctest");   // the arguments the suite runs with, or none
        // %1 is the parallel count CTest gets. The rows expect three times the build's parallel
        // setting: 3 by default and 12 for parallel=4.
        const QString entries = QStringLiteral("--output-on-failure --parallel %1 "
                                               "--label-exclude ^(package|root|display)$");
        QTest::newRow("by default") << QString() << QStringLiteral("ON") << entries.arg(3);
        QTest::newRow("parallel=4")
            << QStringLiteral("parallel=4") << QStringLiteral("ON") << entries.arg(12);
        // nocheck wins over a parallel setting in the same options.
        QTest::newRow("nocheck") << QStringLiteral("nocheck parallel=4") << QStringLiteral("OFF")
                                 << QString();
        QTest::newRow("the nocheck profile alone")
            << QStringLiteral("profile nocheck") << QStringLiteral("OFF") << QString();
    }

    // debian/rules builds the suite unless nocheck is asked for and runs its entries that need
    // no display, no root and no package, offscreen, in a home of their own (debhelper's and
    // CTest's own programs stand in here).
    void packageBuildRunsTheSuite() {
        // The row's options, the expected BUILD_TESTING value and the expected ctest arguments.
        QFETCH(QString, options);
        QFETCH(QString, testing);
        QFETCH(QString, ctest);
        QTemporaryDir tree;
        const QDir dir(tree.path());
        // Only debian/rules comes from the source tree; the tools it calls are stubs on PATH.
        QVERIFY(dir.mkpath(QStringLiteral("debian")));
        QVERIFY(dir.mkpath(QStringLiteral("stubs")));
        // The folder named after DEB_HOST_GNU_TYPE, in which the ctest stub is expected to run.
        QVERIFY(dir.mkpath(QStringLiteral("obj-x86_64-linux-gnu")));
        QVERIFY(QFile::copy(QStringLiteral(ZELK_SOURCE_DIR "/debian/rules"),
                            dir.filePath(QStringLiteral("debian/rules"))));
        const QByteArray said = QFile::encodeName(dir.filePath(QStringLiteral("said")));
        // The configure stub logs its arguments on one line.
        QVERIFY(writeScript(dir.filePath(QStringLiteral("stubs/dh_auto_configure")),
                            "echo \"configure $*\" >>'" + said + "'"));
        // The ctest stub logs its arguments, then a second line with its working directory, HOME,
        // XDG_RUNTIME_DIR, QT_QPA_PLATFORM and DISPLAY, or "none" when it is unset.
        QVERIFY(writeScript(dir.filePath(QStringLiteral("stubs/ctest")),
                            "echo \"ctest $*\" >>'" + said +
                                "'\necho \"$(pwd) $HOME $XDG_RUNTIME_DIR $QT_QPA_PLATFORM "
                                "display=${DISPLAY:-none}\" >>'" +
                                said + "'"));
        // The stubs folder goes before the real PATH.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("stubs")) + u':' +
                                                       environment.value(QStringLiteral("PATH")));
        // Drops any inherited profiles, so only the row chooses them.
        environment.remove(QStringLiteral("DEB_BUILD_PROFILES"));
        // "profile nocheck" gives DEB_BUILD_PROFILES=nocheck, after the eight characters of
        // "profile ".
        if (options.startsWith(QStringLiteral("profile ")))
            environment.insert(QStringLiteral("DEB_BUILD_PROFILES"), options.mid(8));
        else
            environment.insert(QStringLiteral("DEB_BUILD_OPTIONS"), options);
        // A display is set here, so the expected display=none shows debian/rules removes it for
        // the suite.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        // Fixed, so the build folder the rules use is the obj-x86_64-linux-gnu folder made above.
        environment.insert(QStringLiteral("DEB_HOST_GNU_TYPE"), QStringLiteral("x86_64-linux-gnu"));
        // Runs only the two override targets, configure and then test, with make -s keeping make's
        // own output out of the way.
        const Result built = run(
            QStringLiteral("make"),
            {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("debian/rules"),
             QStringLiteral("override_dh_auto_configure"), QStringLiteral("override_dh_auto_test")},
            environment, dir.path());
        // On failure the build's own output is printed.
        QVERIFY2(built.status == 0, qPrintable(built.out + built.err));
        const QStringList lines = readAll(QFile::decodeName(said)).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), qPrintable(built.out + built.err));
        // The first line is always the configure call; the doc files stay off for the package
        // build.
        QCOMPARE(lines[0], QStringLiteral("configure -- -DBUILD_TESTING=") + testing +
                               QStringLiteral(" -DZELK_INSTALL_DOC_FILES=OFF"));
        // With nocheck, only the configure line may exist.
        if (ctest.isEmpty()) {
            QCOMPARE(lines.size(), 1);
            return;
        }
        // Three lines: the configure call, ctest's arguments and ctest's environment.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QStringLiteral("ctest ") + ctest);
        const QString home = dir.filePath(QStringLiteral("debian/.test-home"));
        // CTest must run in the build folder with HOME at debian/.test-home, XDG_RUNTIME_DIR at
        // its runtime subfolder, offscreen, and no display.
        QCOMPARE(lines[2], dir.filePath(QStringLiteral("obj-x86_64-linux-gnu")) + u' ' + home +
                               u' ' + home + QStringLiteral("/runtime offscreen display=none"));
        // The private home goes with the build.
        QVERIFY(!QFileInfo::exists(home));
    }

    // switches is appended to the script's command line; channels is the count the emulator must
    // report.
    void tryOutShowsALivingDevice_data() {
        QTest::addColumn<QString>("switches"); // given to the script
        QTest::addColumn<int>("channels");
        QTest::newRow("by default") << QString() << 2;
        // After --, the switch goes to the emulator, and this device name gives one channel.
        QTest::newRow("one channel, the emulator's switch after --")
            << QStringLiteral(" -- --name ZELK-01QX-EMULATOR") << 1;
    }

    // The README's try-out on an X server (Xvfb), as on a desktop: the device it starts lives,
    // its values nonzero from the first poll and moving from one poll to the next, with the
    // channels the emulator's switches ask for; the port is read as the tool reads it.
    void tryOutShowsALivingDevice() {
        // The row's extra switches and the channel count expected from the emulator.
        QFETCH(QString, switches);
        QFETCH(int, channels);
        // Without root the test is skipped.
        if (::geteuid() != 0)
            QSKIP("the emulator's port name takes root");
        // The try-out needs an X server, which xvfb-run provides.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty(),
                 "xvfb-run is missing: scripts/setup.sh installs it");
        // A link name unique to this process and row, for example /dev/ttyUSBzl12342 for pid 1234
        // and two channels. The zl part keeps it apart from tryOutScript's zt names.
        const QString link = QStringLiteral("/dev/ttyUSBzl%1%2").arg(::getpid()).arg(channels);
        // The environment entry the started processes inherit, which processesWith matches as a
        // whole.
        const QByteArray mark = "ZELK_TRY_LINK=" + link.toUtf8();
        QTemporaryDir tmp;
        // The script gets the build folder and the link from these variables; TMPDIR keeps its
        // temporary files inside tmp.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELK_BUILD_DIR"), QStringLiteral(ZELK_BUILD_DIR));
        environment.insert(QStringLiteral("ZELK_TRY_LINK"), link);
        // TMPDIR points at the test's own temporary folder.
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        // No platform or display variables are kept, so the only display is the one xvfb-run
        // makes.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A plain "$ " prompt, which the terminal checks can match.
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        // X's keyboard map library reads a string past its end under strict string checks.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":strict_string_checks=0"));
        // The shell starts in the source folder, so ./scripts/try-emulator.sh resolves.
        TerminalShell terminal(QStringLiteral(ZELK_SOURCE_DIR), environment);
        QVERIFY(terminal.started());
        // One paste of two lines: the try, then an echo of its exit status. The shell reads the
        // second line only after the try has ended.
        QVERIFY(terminal.paste("xvfb-run -a ./scripts/try-emulator.sh" + switches.toUtf8() +
                               "\necho \"after the try: [$?]\"\n"));
        // Up to 2 minutes for the tool's startLine to appear on the terminal.
        QVERIFY2(terminal.waitFor(startLine, 120000), qPrintable(terminal.shown()));
        QVERIFY(terminal.shown().contains(s("Emulator on ") + link));
        // Exactly one tool process carries this run's mark.
        const QList<pid_t> tools = processesWith(mark, QStringLiteral(ZELK_PROGRAM));
        QCOMPARE(tools.size(), 1);

        const QString tune = QStringLiteral(ZELK_TUNE);
        // Queried from tmp without a display, as a second program opening the same port.
        const Result info = run(tune, {QStringLiteral("info"), QStringLiteral("-p"), link},
                                withoutDisplay(), tmp.path(), 60000);
        QVERIFY2(info.status == 0, qPrintable(info.out + info.err + terminal.shown()));
        // The reported channel count must match the row.
        QVERIFY2(info.out.contains(QStringLiteral("channels: %1\n").arg(channels)),
                 qPrintable(info.out));
        // Two polls written to stdout ("-"): a header row and two value rows, so three lines.
        const Result recorded =
            run(tune,
                {QStringLiteral("record"), QStringLiteral("-p"), link, QStringLiteral("--polls"),
                 QStringLiteral("2"), QStringLiteral("-")},
                withoutDisplay(), tmp.path(), 60000);
        QVERIFY2(recorded.status == 0, qPrintable(recorded.out + recorded.err));
        const QStringList rows = recorded.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        const QStringList names = rows[0].split(u',');
        const auto value = [&](int row, const QString& name) {
            return rows[row].split(u',').value(names.indexOf(name)).toDouble();
        };
        // Columns that must be nonzero from the first poll; the second channel's only with two
        // channels.
        QStringList living{QStringLiteral("cold_junction_temperature_c"),
                           QStringLiteral("input1_temperature_c"),
                           QStringLiteral("output1_current_ma")};
        if (channels == 2)
            living << QStringLiteral("input2_temperature_c")
                   << QStringLiteral("output2_current_ma");
        for (const QString& name : living)
            QVERIFY2(value(1, name) != 0.0, qPrintable(name + u'\n' + recorded.out));
        // Input 1's temperature must differ between the two polls.
        QVERIFY2(value(1, QStringLiteral("input1_temperature_c")) !=
                     value(2, QStringLiteral("input1_temperature_c")),
                 qPrintable(recorded.out));

        // SIGTERM ends the tool, after which the script must clean up and return 0.
        QCOMPARE(::kill(tools.first(), SIGTERM), 0);
        // The pasted line's echo contains "after the try: [$?]" literally; \d+ only matches the
        // line the shell prints when the try has ended.
        QVERIFY2(terminal.waitFor(QRegularExpression(QStringLiteral("after the try: \\[\\d+\\]")),
                                  60000),
                 qPrintable(terminal.shown()));
        // A try ended by the tool's SIGTERM must leave exit status 0.
        QVERIFY2(terminal.shown().contains(QStringLiteral("after the try: [0]")),
                 qPrintable(terminal.shown()));
        // No emulator process with this mark may remain.
        QCOMPARE(processesWith(mark, QStringLiteral(ZELK_EMULATOR)), QList<pid_t>());
        // exists() follows the link, so isSymLink() is needed as well to catch a link left
        // pointing at nothing.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    // Each row chooses how the try ends: the tool's SIGTERM or Ctrl+C in the terminal.
    void tryOutScript_data() {
        QTest::addColumn<bool>("interrupt"); // Ctrl+C in the terminal instead of a close
        QTest::newRow("the window closed") << false;
        QTest::newRow("Ctrl+C") << true;
    }

    // The README's one command pasted into a root terminal: the tool comes up with the emulator's
    // port listed and usable, and once it is closed (or Ctrl+C is pressed) no emulator process,
    // link or temporary file is left, and the next pasted line runs.
    void tryOutScript() {
        QFETCH(bool, interrupt);
        if (::geteuid() != 0)
            QSKIP("the emulator's port name takes root");
        // A link name unique to this process and row; the zt part keeps it apart from
        // tryOutShowsALivingDevice's names.
        const QString link = QStringLiteral("/dev/ttyUSBzt%1%2").arg(::getpid()).arg(interrupt);
        // The environment entry used to find this run's emulator and tool.
        const QByteArray mark = "ZELK_TRY_LINK=" + link.toUtf8();
        QTemporaryDir tmp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELK_BUILD_DIR"), QStringLiteral(ZELK_BUILD_DIR));
        environment.insert(QStringLiteral("ZELK_TRY_LINK"), link);
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        // Offscreen, so no X server is needed here.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The prompt the Ctrl+C row waits for at the end of the terminal's text.
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        TerminalShell terminal(QStringLiteral(ZELK_SOURCE_DIR), environment);
        QVERIFY(terminal.started());

        // The echo line waits in the terminal's input until the script ends, unless Ctrl+C
        // discards it.
        QVERIFY(terminal.paste("./scripts/try-emulator.sh\necho \"after the try: [$?]\"\n"));
        // Up to 2 minutes for the tool's startLine.
        QVERIFY2(terminal.waitFor(startLine, 120000), qPrintable(terminal.shown()));
        QVERIFY(terminal.shown().contains(s("Emulator on ") + link));

        // The tool lists the port, and the port is one the user may open.
        const QList<pid_t> tools = processesWith(mark, QStringLiteral(ZELK_PROGRAM));
        // Exactly one tool and one emulator carry this run's mark.
        QCOMPARE(tools.size(), 1);
        QCOMPARE(processesWith(mark, QStringLiteral(ZELK_EMULATOR)).size(), 1);
        bool listed = false;
        // An enumeration that yields no value counts as an empty list; the link must be among the
        // listed devices.
        for (const SerialPortInfo& port : SerialPortEnumerator().ports().value_or(SerialPortList()))
            listed = listed || port.device == link;
        QVERIFY(listed);
        // The port and its name are the user's alone.
        struct stat node {};
        // stat follows the link to the terminal device, which must belong to the user and group
        // and have mode 0600.
        QCOMPARE(::stat(QFile::encodeName(link).constData(), &node), 0);
        QCOMPARE(node.st_uid, ::getuid());
        QCOMPARE(node.st_gid, ::getgid());
        QCOMPARE(node.st_mode & 0777, mode_t(0600));
        struct stat name {};
        // lstat checks the link itself, which must belong to the same user and group.
        QCOMPARE(::lstat(QFile::encodeName(link).constData(), &name), 0);
        QCOMPARE(name.st_uid, ::getuid());
        QCOMPARE(name.st_gid, ::getgid());

        // Its signal handling stands once the window does.
        QTest::qWait(1500);
        // Byte 0x03 is the terminal's interrupt character; the terminal sends SIGINT to the
        // foreground job.
        if (interrupt)
            QVERIFY(terminal.paste("\x03"));
        else
            QCOMPARE(::kill(tools.first(), SIGTERM), 0); // taken as the window's close
        // After Ctrl+C, the queued echo line is gone and has to be pasted again.
        if (interrupt) {
            // Ctrl+C makes the terminal drop what was typed ahead: the next line comes once the
            // prompt is back.
            QVERIFY2(terminal.waitFor(endLine, 60000), qPrintable(terminal.shown()));
            // Waits for endLine followed by text without any '$' and then the prompt "$ " at the
            // very end, which shows the shell is waiting for input again.
            QVERIFY2(terminal.waitFor(QRegularExpression(QRegularExpression::escape(endLine) +
                                                         QStringLiteral("[^$]*\\$ $")),
                                      60000),
                     qPrintable(terminal.shown()));
            // The status echo is pasted again, now that the shell reads new input.
            QVERIFY(terminal.paste("echo \"after the try: [$?]\"\n"));
        }
        // As before, \d+ skips the echo of the pasted line itself.
        QVERIFY2(terminal.waitFor(QRegularExpression(QStringLiteral("after the try: \\[\\d+\\]")),
                                  60000),
                 qPrintable(terminal.shown()));
        // 130 is 128 plus SIGINT's number 2, the status bash reports for a command ended by
        // SIGINT; a close must give 0.
        QVERIFY2(terminal.shown().contains(interrupt ? QStringLiteral("after the try: [130]")
                                                     : QStringLiteral("after the try: [0]")),
                 qPrintable(terminal.shown()));
        // The tool's endLine must appear in either case.
        QVERIFY(terminal.shown().contains(endLine));
        // No emulator or tool process may carry the mark afterwards.
        QCOMPARE(processesWith(mark, QStringLiteral(ZELK_EMULATOR)), QList<pid_t>());
        QCOMPARE(processesWith(mark, QStringLiteral(ZELK_PROGRAM)), QList<pid_t>());
        // exists() follows the link, so isSymLink() also catches a dangling one.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        // The script's temporary folder must be empty, hidden entries included.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

// Creates the application object and runs every private slot of TestInstall in declaration order,
// each data function before its test.
QTEST_MAIN(TestInstall)
#include "test_install.moc"

#include "Log/Log.h"

#include <QTest>

class TestLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsLines();
};

void TestLog::splitsLines()
{
    QCOMPARE(Log::splitLines(QStringLiteral("a\r\n\r\nb")),
             (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
}

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"

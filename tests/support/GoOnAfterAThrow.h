#pragma once

#include "support/UnexpectedError.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <exception>

// Qt Test ends the whole executable when a test function ends with an exception, so the cases
// after it never run. Without arguments this runs the object's test functions one after
// another, each on its own as `<executable> <function>` would: one that ends with an exception
// fails, and the next one still runs. With arguments (functions, options) it is Qt Test's own
// run.
inline int qExecGoingOn(QObject* tests, int argc, char** argv) {
    if (argc > 1)
        return QTest::qExec(tests, argc, argv);
    const QMetaObject* meta = tests->metaObject();
    QStringList functions;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || name.endsWith("_data") || name == "init" ||
            name == "cleanup" || name == "initTestCase" || name == "cleanupTestCase")
            continue;
        functions << QString::fromLatin1(name);
    }
    int failed = 0;
    for (const QString& function : functions) {
        try {
            failed += QTest::qExec(tests, QStringList{QString::fromLocal8Bit(argv[0]), function});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "FAIL!  : %s::%s() ended with %s\n", meta->className(),
                         qPrintable(function), qPrintable(unexpectedError(error)));
            ++failed;
        } catch (...) {
            std::fprintf(stderr, "FAIL!  : %s::%s() ended with an exception\n", meta->className(),
                         qPrintable(function));
            ++failed;
        }
    }
    return failed;
}

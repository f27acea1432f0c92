#pragma once

#include "ValueModels/ValueModel.h"
#include "Values/DeviceValue.h"
#include "support/StepwiseDelivery.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPalette>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Each test class of this executable registers itself; main runs them all.
using TestRunner = std::function<int(int, char**)>;
std::vector<TestRunner>& binderTestClasses();

template <class T> struct RegisterTestClass {
    RegisterTestClass() {
        binderTestClasses().push_back([](int argc, char** argv) {
            T test;
            return QTest::qExec(&test, argc, argv);
        });
    }
};

// The string form that QObject::receivers expects for a signal.
template <typename Signal> QByteArray signalSignature(Signal signal) {
    return QByteArray("2") + QMetaMethod::fromSignal(signal).methodSignature();
}

// The real widgets and model, with their receiver counts readable.
class ProbeModel : public ValueModel {
public:
    using ValueModel::ValueModel;
    int valueChangedReceivers() const {
        return receivers(signalSignature(&ValueModel::valueChanged).constData());
    }
};

class ProbeComboBox : public QComboBox {
public:
    int textChangedReceivers() const {
        return receivers(signalSignature(&QComboBox::currentTextChanged).constData());
    }
};

class ProbeLineEdit : public QLineEdit {
public:
    int editingFinishedReceivers() const {
        return receivers(signalSignature(&QLineEdit::editingFinished).constData());
    }
};

// Runs fn in a thread of its own and waits until it has ended. Notifications it sends to
// objects of the GUI thread stay queued until the test lets events run.
inline void inWorkerThread(std::function<void()> fn) {
    std::unique_ptr<QThread> thread(QThread::create(std::move(fn)));
    thread->start();
    thread->wait();
}

// Counts the writes of a model that happen in the GUI thread, that is those a binder makes.
class GuiWriteCounter {
public:
    explicit GuiWriteCounter(ValueModel* model) {
        QObject::connect(
            model, &ValueModel::valueChanged, model,
            [this](const DeviceValue&) {
                if (QThread::currentThread() == qApp->thread())
                    ++m_count;
            },
            Qt::DirectConnection);
    }
    int count() const { return m_count; }

private:
    std::atomic<int> m_count = 0;
};

// A model holding `device` as the device's value and `current` as its value.
inline void setModel(ValueModel& model, const DeviceValue& device, const DeviceValue& current) {
    model.setDefaultValue(device);
    model.setValue(current);
}

// True when the role has this colour in every colour group.
inline bool hasColor(const QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (widget->palette().color(group, role) != color)
            return false;
    }
    return true;
}

inline bool sameColors(const QPalette& a, const QPalette& b, QPalette::ColorRole role) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (a.color(group, role) != b.color(group, role))
            return false;
    }
    return true;
}

// The worker writes `first`, then `second`; the two queued notifications reach the binder one at
// a time, while the model already holds `second`. After each: the widget's text, then "changed"
// when `role` carries the pending-edit colour or "normal" when it is as in `normal`, the widget's
// palette before it was bound.
inline QStringList stepsOfTwoWorkerWrites(QObject* binder, ValueModel& model, QWidget* widget,
                                          const QPalette& normal, QPalette::ColorRole role,
                                          const QColor& changedColor,
                                          std::function<QString()> shownText,
                                          const DeviceValue& first, const DeviceValue& second) {
    QStringList seen;
    StepwiseDelivery delivery(binder, [&] {
        const bool changed = hasColor(widget, role, changedColor);
        QVERIFY(changed || sameColors(widget->palette(), normal, role));
        seen << shownText() + (changed ? QStringLiteral(" changed") : QStringLiteral(" normal"));
    });
    inWorkerThread([&] {
        model.setValue(first);
        model.setValue(second);
    });
    const int delivered = delivery.deliver();
    if (delivered != 2)
        seen << QStringLiteral("%1 notifications delivered").arg(delivered);
    return seen;
}

// Replaces the field's text the way a user does and presses Enter.
inline void typeAndEnter(QLineEdit* lineEdit, const QString& text) {
    lineEdit->clear();
    QTest::keyClicks(lineEdit, text);
    QTest::keyClick(lineEdit, Qt::Key_Return);
}

inline DeviceValue text(const char16_t* s) {
    return DeviceValue(QString::fromUtf16(s));
}

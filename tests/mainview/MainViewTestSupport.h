#pragma once

#include "Connection/SerialPortInfo.h"
#include "Window/MainView.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Each test class of this executable registers itself; main runs them all, or only the one
// named as the first argument (test_mainview TestNotices [Qt Test options]).
struct TestClass {
    const char* name;
    std::function<int(int, char**)> run;
};
std::vector<TestClass>& mainViewTestClasses();

template <class T> struct RegisterTestClass {
    RegisterTestClass() {
        mainViewTestClasses().push_back(
            {T::staticMetaObject.className(), [](int argc, char** argv) {
                 T test;
                 return QTest::qExec(&test, argc, argv);
             }});
    }
};

// What main saw of the built-in images before the application object existed.
struct EarlyResourceProbe {
    QStringList resolvedAtLoad; // before registerResources: none, nothing registers at load
    bool registeredBeforeApplication = false;
    QStringList resolved; // after registerResources, still without an application object
};
const EarlyResourceProbe& earlyResourceProbe();

inline const QString kVersion = QStringLiteral("201.05.02.09");
inline const QString kDate = QStringLiteral("12.09.2025 09:42");

inline std::unique_ptr<MainView> makeView(const QString& version = kVersion,
                                          const QString& date = kDate) {
    return std::make_unique<MainView>(version, date);
}

inline SerialPortInfo port(const QString& device, std::optional<QString> serial) {
    return SerialPortInfo{device, std::move(serial)};
}

// Runs action once a visible top-level dialog of type T appears (one that a click is about to
// open with exec). Should the dialog still be up at the deadline, it is rejected, so a test
// that fails to answer it fails instead of hanging in the dialog's loop.
template <class T> class WhenShown {
public:
    explicit WhenShown(std::function<void(T*)> action, int timeoutMs = 10000)
        : m_action(std::move(action))
        , m_remaining(timeoutMs / 10) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start();
    }
    bool ran() const { return m_ran; }
    bool stuck() const { return m_stuck; }

private:
    T* shown() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (T* found = qobject_cast<T*>(widget); found && found->isVisible())
                return found;
        return nullptr;
    }

    void poll() {
        T* dialog = shown();
        if (!m_ran && dialog) {
            m_ran = true;
            m_action(dialog);
            return;
        }
        if (m_ran && !dialog) {
            m_timer.stop();
            return;
        }
        if (--m_remaining <= 0) {
            m_timer.stop();
            if (dialog) {
                m_stuck = true;
                dialog->reject();
            }
        }
    }

    std::function<void(T*)> m_action;
    int m_remaining;
    bool m_ran = false;
    bool m_stuck = false;
    QTimer m_timer;
};

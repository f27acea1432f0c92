#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class ValueModel;

// A group of value models that a derived container declares as its members. C++ cannot list a
// class's members, so each derived container hands its constructor a table of its members by
// name; values() gives those of exactly class ValueModel (not of derived classes), ordered by
// name in character-code order.
class ValueModelsContainer : public QObject {
    Q_OBJECT
public:
    struct Member {
        const char* name;
        ValueModel* model;
    };

    explicit ValueModelsContainer(const QList<Member>& members);

    // The same list on every call.
    const QList<ValueModel*>& values() const { return m_values; }
    // The member names of values(), position by position (the settings file's keys).
    const QStringList& names() const { return m_names; }

private:
    QList<ValueModel*> m_values;
    QStringList m_names;
};

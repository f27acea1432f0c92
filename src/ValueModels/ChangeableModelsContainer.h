#pragma once

#include "ValueModels/ValueModelsContainer.h"

#include <QRecursiveMutex>
#include <QSet>

// A container that tracks which members hold a pending edit. Its handler runs in whichever
// thread a member notifies from, before that member's write returns, and holds the container's
// lock while it updates the set and sends changesPending / noPendingChanges, so the signals
// come in the order the set changed. Lock order: container, then member.
class ChangeableModelsContainer : public ValueModelsContainer {
    Q_OBJECT
public:
    explicit ChangeableModelsContainer(const QList<Member>& members);

    // The edited members, in the container's order.
    QList<ValueModel*> changedModels() const;
    // Undoes every pending edit.
    void restoreChanges();

Q_SIGNALS:
    // The set holds exactly one edited member after a notification.
    void changesPending();
    // The last edited member returned to its device value.
    void noPendingChanges();

private:
    void _on_valueChanged(ValueModel* model);

    // Recursive, so that a receiver connected directly may call changedModels.
    mutable QRecursiveMutex _lock;
    QSet<ValueModel*> _changed; // guarded by _lock
};

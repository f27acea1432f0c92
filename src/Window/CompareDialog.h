#pragma once

#include "Worker/RequestAccount.h"
#include "Worker/SettingsComparison.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The device's settings beside a settings file's or the factory values, one row a setting,
// with the choice of what to send. Not modal: the window behind it stays usable, so a lost
// link can be opened again while the rows and their outcomes stay. A press acts on the rows
// and checks the table shows at that moment.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { Setting, Wanted, Device, Unit, Outcome, ColumnCount };

    explicit CompareDialog(QWidget* parent = nullptr);

    // A new comparison: rows checked where they would change.
    void setComparison(const SettingsComparison& comparison);
    // Nothing was written: the rows the device changed behind the table are marked and left
    // for the user to choose again.
    void refresh(const SettingsComparison& comparison);
    // The checked rows were written: each row's outcome from the account, the restart's line;
    // a row that did not take stays checked.
    void written(const SettingsComparison& comparison, const RequestAccount& account);
    // The write is offered only over a link.
    void setLinked(bool linked);

    const SettingsComparison& comparison() const { return _comparison; }
    QList<int> checkedRows() const;
    // A press is under way: from the press until its outcome came.
    bool isWriting() const { return _busy; }

Q_SIGNALS:
    void writeRequested(const SettingsComparison& shown, const QList<int>& checked);

private:
    void _fill(const QList<bool>& checks);
    void _applyFilters();
    void _updateSummary();
    void _updateWrite();
    void _writeClicked();

    SettingsComparison _comparison;
    QTableWidget* _table;
    QList<QCheckBox*> _filters;
    QLabel* _summary;
    QLabel* _warnings;
    QLabel* _result;
    QPushButton* _write;
    bool _linked = true;
    bool _busy = false;
};

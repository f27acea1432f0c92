/*
 * Shows a SettingsComparison as a table with one row per setting, a filter box per kind, summary
 * and result labels, and a write button that emits the indices of the checked rows. setComparison,
 * refresh and written each store the new comparison, clear the busy flag and rebuild the table
 * through _fill with a check state per row. refresh and written then put outcome texts back into
 * the Outcome column, because _fill empties it. Rows are matched to the table shown before by
 * index, so those calls rely on the comparison keeping its row order. Between a press and the next
 * of those calls, _busy keeps the write button off.
 */
#include "Window/CompareDialog.h"

#include "Connection/SdoAbortMeanings.h"
#include "Log/ClippedText.h"
#include "Window/SettingDisplay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using Kind = SettingsComparison::Kind;
using Outcome = RequestAccount::Outcome;

QString changedText() {
    return QStringLiteral("изменилось в устройстве");
}

// The meaning of the abort code is added in brackets only when the device gave a code; without one
// the bare word shows.
QString abortText(const RequestAccount::Setting& setting) {
    QString text = QStringLiteral("отклонено");
    if (setting.abortCode)
        text += QStringLiteral(" (") + SdoAbortMeanings::text(*setting.abortCode) + u')';
    return text;
}

QString outcomeText(const RequestAccount::Setting& setting, const QString& name) {
    switch (setting.outcome) {
    case Outcome::Confirmed:
        return QStringLiteral("записано");
    case Outcome::Widened:
        // A widened write shows the value the device actually holds, formatted by SettingDisplay
        // for this setting.
        return QStringLiteral("расширено (") + SettingDisplay::text(name, setting.held) + u')';
    case Outcome::Refused:
        return abortText(setting);
    case Outcome::Failed:
        return QStringLiteral("не записано");
    case Outcome::NotAttempted:
        return QStringLiteral("не отправлялось");
    }
    // Reached only for an outcome outside the listed cases; the cell then stays empty.
    return {};
}

QString restartText(const RequestAccount& account) {
    using Reboot = RequestAccount::Reboot;
    switch (account.reboot) {
    case Reboot::NotNeeded:
        return QStringLiteral("Перезагрузка не нужна");
    case Reboot::Confirmed:
        return QStringLiteral("Перезагрузка: устройство перезагрузилось");
    case Reboot::NotRestarted:
        return QStringLiteral("Перезагрузка: устройство не перезагрузилось, записанные "
                              "настройки, которым она нужна, не действуют");
    case Reboot::NotSent:
        return QStringLiteral("Перезагрузка: команда не отправлена");
    case Reboot::Unknown:
        return QStringLiteral("Перезагрузка: не удалось проверить, перезагрузилось ли "
                              "устройство");
    }
    return {};
}

// The row of the other member of a source pair; none for any other setting.
const SettingsComparison::Row* pairRow(const SettingsComparison& comparison, const QString& name) {
    // An empty pair name means the setting has no partner; otherwise the rows are searched in
    // order and the first row with that name is taken.
    const QString other = SettingDisplay::pairName(name);
    if (other.isEmpty())
        return nullptr;
    for (const SettingsComparison::Row& row : comparison.rows)
        if (row.name == other)
            return &row;
    return nullptr;
}

} // namespace

CompareDialog::CompareDialog(QWidget* parent)
    : QDialog(parent)
    , _table(new QTableWidget(this))
    , _summary(new QLabel(this))
    , _warnings(new QLabel(this))
    , _result(new QLabel(this))
    , _write(new QPushButton(QStringLiteral("Записать отмеченные"), this)) {
    setObjectName(QStringLiteral("compare_dialog"));
    setWindowTitle(QStringLiteral("Сравнение настроек"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    // One box per kind, in kind order, so _filters[k] belongs to Kind(k); _applyFilters and
    // _updateSummary index it that way. Every box starts checked, so every row shows at first.
    for (int k = 0; k < SettingsComparison::kindCount; ++k) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("compareFilter%1_checkBox").arg(k));
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &CompareDialog::_applyFilters);
        filters->addWidget(box);
        _filters.append(box);
    }
    filters->addStretch();
    layout->addLayout(filters);

    _table->setObjectName(QStringLiteral("compare_table"));
    _table->setColumnCount(ColumnCount);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(_table, 1);
    // Only the Setting column carries the check box, so only a change there can alter whether a
    // write is possible.
    connect(_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == Setting)
            _updateWrite();
    });

    for (QLabel* label : {_summary, _warnings, _result}) {
        // What it quotes comes from a file or the device: never markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    _summary->setObjectName(QStringLiteral("compare_summary"));
    _warnings->setObjectName(QStringLiteral("compareWarnings_label"));
    _result->setObjectName(QStringLiteral("compareResult_label"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _write->setObjectName(QStringLiteral("compareWrite_button"));
    _write->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("compareClose_button"));
    close->setAutoDefault(false);
    buttons->addWidget(_write);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(_write, &QPushButton::clicked, this, &CompareDialog::_writeClicked);
    // Closing writes nothing.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(820, 560);
}

void CompareDialog::setComparison(const SettingsComparison& comparison) {
    _comparison = comparison;
    _busy = false;
    // A fresh comparison preselects exactly the rows that would change the device; every other row
    // starts unchecked.
    QList<bool> checks;
    for (const SettingsComparison::Row& row : comparison.rows)
        checks.append(row.kind == Kind::Changes);
    _fill(checks);
    // An empty failure text clears whatever an earlier result put in the label.
    _result->setText(comparison.failure);
}

void CompareDialog::refresh(const SettingsComparison& comparison) {
    QList<bool> checks;
    // Read before _fill, which clears the table; row i of the new comparison takes the check of
    // row i of the table shown. For example, a checked Changes row stays checked unless the device
    // changed it, in which case it comes back unchecked.
    for (qsizetype i = 0; i < comparison.rows.size(); ++i) {
        const QTableWidgetItem* item = _table->item(int(i), Setting);
        // A changed row waits for the user's choice again.
        checks.append(comparison.rows[i].kind == Kind::Changes && item &&
                      item->checkState() == Qt::Checked && !comparison.rows[i].changedOnDevice);
    }
    // Outcome texts are saved before _fill for the same reason, so earlier write results stay
    // beside their rows.
    QStringList outcomes;
    for (int i = 0; i < _table->rowCount(); ++i)
        outcomes.append(_table->item(i, Outcome) ? _table->item(i, Outcome)->text() : QString());
    _comparison = comparison;
    _busy = false;
    _fill(checks);
    // A row the device changed shows that note instead of its old outcome; rows past the end of
    // the old table get no text.
    for (qsizetype i = 0; i < comparison.rows.size(); ++i) {
        const QString text = comparison.rows[i].changedOnDevice ? changedText()
                             : i < outcomes.size()              ? outcomes[i]
                                                                : QString();
        _table->item(int(i), Outcome)->setText(text);
    }
    _result->setText(comparison.failure);
}

void CompareDialog::written(const SettingsComparison& comparison, const RequestAccount& account) {
    QList<bool> checks;
    QStringList outcomes;
    for (qsizetype i = 0; i < comparison.rows.size(); ++i) {
        const SettingsComparison::Row& row = comparison.rows[i];
        const QTableWidgetItem* item = _table->item(int(i), Setting);
        bool checked = item && item->checkState() == Qt::Checked;
        QString text;
        // Every account entry for the same device entry is read, so if several match, the last one
        // decides. A row with no entry keeps an empty outcome and the check the user left it with.
        for (const RequestAccount::Setting& setting : account.settings) {
            if (!setting.descriptor.sameEntry(row.descriptor))
                continue;
            text = outcomeText(setting, row.name);
            // A row that did not take stays checked, so a second press tries it again.
            checked = setting.outcome != Outcome::Confirmed;
        }
        // Only rows still of kind Changes may stay checked, since _fill gives no other kind a user
        // check box.
        checks.append(checked && row.kind == Kind::Changes);
        outcomes.append(text);
    }
    _comparison = comparison;
    _busy = false;
    _fill(checks);
    for (qsizetype i = 0; i < outcomes.size(); ++i)
        _table->item(int(i), Outcome)->setText(outcomes[i]);
    // The restart line is left out only when no restart was needed and the link held. For example,
    // NotNeeded with a lost link gives the no-restart line followed by the link-lost line. Empty
    // entries are removed before joining, so no blank lines show.
    QStringList result{account.reboot == RequestAccount::Reboot::NotNeeded && !account.linkLost
                           ? QString()
                           : restartText(account)};
    if (account.linkLost)
        result.append(QStringLiteral("Связь с устройством потеряна: запись снова после "
                                     "подключения"));
    if (!account.failure.isEmpty())
        result.append(account.failure);
    result.removeAll(QString());
    _result->setText(result.join(u'\n'));
}

void CompareDialog::setLinked(bool linked) {
    _linked = linked;
    _updateWrite();
}

QList<int> CompareDialog::checkedRows() const {
    QList<int> rows;
    // Only checkable rows count, so a row of a kind other than Changes is never sent, whatever its
    // check state.
    for (int i = 0; i < _table->rowCount(); ++i)
        if (const QTableWidgetItem* item = _table->item(i, Setting);
            item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            rows.append(i);
    return rows;
}

void CompareDialog::_fill(const QList<bool>& checks) {
    const bool factory = _comparison.source == SettingsComparison::Source::Factory;
    // Blocks itemChanged while items are made and their checks set, so _updateWrite does not run
    // once per row; it is called once at the end instead.
    const QSignalBlocker blocker(_table);
    _table->clearContents();
    _table->setRowCount(int(_comparison.rows.size()));
    // The second column's header names the source of the wanted values: the factory values or the
    // file.
    _table->setHorizontalHeaderLabels(
        {QStringLiteral("Настройка"),
         factory ? QStringLiteral("Заводское") : QStringLiteral("В файле"),
         QStringLiteral("В устройстве"), QStringLiteral("Единица"), QStringLiteral("Итог")});
    for (qsizetype i = 0; i < _comparison.rows.size(); ++i) {
        const SettingsComparison::Row& row = _comparison.rows[i];
        auto* setting = new QTableWidgetItem(SettingDisplay::caption(row.name, row.descriptor));
        setting->setToolTip(clippedText(row.name));
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (row.kind == Kind::Changes) {
            flags |= Qt::ItemIsUserCheckable;
            // A checks list shorter than the table leaves the extra rows unchecked.
            setting->setCheckState(i < checks.size() && checks[i] ? Qt::Checked : Qt::Unchecked);
        } else {
            setting->setCheckState(Qt::Unchecked);
        }
        // For a member of a source pair, both members' values go to SettingDisplay::text, so a
        // cell can show its value together with its partner's.
        const SettingsComparison::Row* pair = pairRow(_comparison, row.name);
        const QList<QTableWidgetItem*> cells{
            setting,
            new QTableWidgetItem(
                SettingDisplay::text(row.name, row.wanted, pair ? pair->wanted : DeviceValue())),
            new QTableWidgetItem(
                SettingDisplay::text(row.name, row.device, pair ? pair->device : DeviceValue())),
            new QTableWidgetItem(SettingDisplay::unit(row.name)), new QTableWidgetItem};
        for (int c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem* cell = cells[c];
            // Every cell in a row gets the same flags, so a row that is not of kind Changes cannot
            // be checked from any column.
            cell->setFlags(flags);
            if (row.kind != Kind::Changes)
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            // The reason is shown only for rows that neither change nor match, where it tells why
            // the row is left out.
            if (!row.reason.isEmpty() && row.kind != Kind::Changes && row.kind != Kind::Matches)
                cell->setToolTip(row.reason);
            _table->setItem(int(i), c, cell);
        }
        // Replaces the name-only tooltip set above on the setting cell with the name followed by
        // the reason.
        if (!row.reason.isEmpty() && row.kind != Kind::Changes && row.kind != Kind::Matches)
            setting->setToolTip(clippedText(row.name) + u'\n' + row.reason);
    }
    _table->resizeColumnsToContents();
    _warnings->setText(_comparison.passedOverText);
    _warnings->setVisible(!_comparison.passedOverText.isEmpty());
    _updateSummary();
    _applyFilters();
    _updateWrite();
}

void CompareDialog::_applyFilters() {
    // Each row is hidden by its kind's filter box; the bound on both sizes covers a table and a
    // comparison of different lengths.
    for (int i = 0; i < _table->rowCount() && i < _comparison.rows.size(); ++i)
        _table->setRowHidden(i, !_filters[int(_comparison.rows[i].kind)]->isChecked());
}

void CompareDialog::_updateSummary() {
    // counts is indexed by kind. A kind with 3 rows shows its box text followed by " (3)", and the
    // summary joins parts such as "text: 3" and then adds the total row count.
    const auto counts = _comparison.counts();
    QStringList parts;
    for (int k = 0; k < SettingsComparison::kindCount; ++k) {
        const QString text = SettingsComparison::kindText(Kind(k), _comparison.source);
        _filters[k]->setText(text + QStringLiteral(" (%1)").arg(counts[k]));
        parts.append(text + QStringLiteral(": ") + QString::number(counts[k]));
    }
    _summary->setText(parts.join(QStringLiteral(", ")) +
                      QStringLiteral("; всего %1").arg(_comparison.rows.size()));
}

void CompareDialog::_updateWrite() {
    // Writing needs a link, no press under way, and at least one checked row.
    _write->setEnabled(_linked && !_busy && !checkedRows().isEmpty());
}

void CompareDialog::_writeClicked() {
    const QList<int> checked = checkedRows();
    // Checks the conditions of _updateWrite again, so nothing is emitted without a link, during a
    // press, or with no checked rows.
    if (!_linked || _busy || checked.isEmpty())
        return;
    // _busy stays set until setComparison, refresh or written clears it. The comparison emitted is
    // the one shown, so the receiver maps the row indices against the same rows.
    _busy = true;
    _updateWrite();
    Q_EMIT writeRequested(_comparison, checked);
}

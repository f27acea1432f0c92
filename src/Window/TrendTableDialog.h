#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QTableWidget;

// A table of the trend's figures beside the plot (its statistics, its fault events): read-only,
// its cells as plain text, Ctrl+C copying the whole of it as tab-separated lines for a report.
class TrendTableDialog : public QDialog {
    Q_OBJECT
public:
    // tableName: the table's object name, for tests and for the user's style sheets.
    TrendTableDialog(const QString& title, const QString& tableName, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QLabel* caption() const { return m_caption; }
    void setRows(const QStringList& header, const QList<QStringList>& rows);
    // The header and the rows, a tab between cells, a line feed after each row.
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A double click on a row.
    void rowChosen(int row);

private:
    void _fitWidth();

    QTableWidget* m_table;
    QLabel* m_caption;
    QStringList m_header;
    QList<QStringList> m_rows;
};

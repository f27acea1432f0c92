/*
 * Shows string rows in a read-only table under a plain-text caption. setRows keeps the header and
 * rows it is given, fills the widget's items and widens the dialog to fit. text() rebuilds the
 * tab-separated form from those stored lists, and the event filter puts it on the clipboard when
 * the table gets the copy key. A double click on any cell of a row emits rowChosen with that row's
 * index.
 */
#include "Window/TrendTableDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TrendTableDialog::TrendTableDialog(const QString& title, const QString& tableName, QWidget* parent)
    : QDialog(parent)
    , m_table(new QTableWidget(this))
    , m_caption(new QLabel(this)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_caption);
    m_table->setObjectName(tableName);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table);
    resize(900, 320);
    // The table's own Ctrl+C takes one cell; a report wants the whole.
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { Q_EMIT rowChosen(row); });
}

void TrendTableDialog::setRows(const QStringList& header, const QList<QStringList>& rows) {
    // Data equal to what is shown returns here, so a refresh with the same figures neither
    // rewrites the cells nor resizes the window.
    if (header == m_header && rows == m_rows)
        return;
    m_header = header;
    m_rows = rows;
    m_table->setColumnCount(int(header.size()));
    m_table->setHorizontalHeaderLabels(header);
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < header.size(); ++c) {
            // Items from an earlier fill are reused. A cell gets a new item only where none exists
            // yet, and the table owns it from setItem on.
            QTableWidgetItem* item = m_table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(r, c, item);
            }
            // QTableWidgetItem's text is never markup.
            item->setText(rows[r][c]);
        }
    // Runs after the cells are filled, because the fit depends on the resized columns.
    _fitWidth();
}

void TrendTableDialog::_fitWidth() {
    // Wide enough for every column, as far as the screen goes; never narrowed under the user.
    m_table->resizeColumnsToContents();
    // The full width of the columns, plus the frame on both sides, a vertical scroll bar and the
    // layout's side margins. For example, 700 + 2·1 + 15 + 9 + 9 = 735.
    const int wanted = m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                       m_table->verticalScrollBar()->sizeHint().width() +
                       layout()->contentsMargins().left() + layout()->contentsMargins().right();
    const QScreen* shown = screen();
    // Without a screen, the room equals the wish, so the fit is not capped.
    const int room = shown ? shown->availableGeometry().width() : wanted;
    // For example, a 900-wide window stays as it is when 735 is wanted. With 1200 wanted on a
    // 1000-wide screen, it becomes 1000 wide.
    if (width() < std::min(wanted, room))
        resize(std::min(wanted, room), height());
}

bool TrendTableDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(text());
        // Returning true keeps the table from handling the copy key itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TrendTableDialog::text() const {
    // The header line comes first even when there are no rows.
    QString out = m_header.join(u'\t') + u'\n';
    for (const QStringList& row : m_rows)
        out += row.join(u'\t') + u'\n';
    return out;
}

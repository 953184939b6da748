#pragma once
// The file table's view, header and cell painter.
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

// The header: a tick box in section 0 that ticks or unticks every row, and sorting by clicks on
// sections 1 to 4. The tick box's state lives here, not in the rows.
class MyHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit MyHeaderView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool check_all_state() const { return checked_; }
    // Unticks the box without announcing it (a folder click).
    void clear_check_all();

signals:
    void check_all(const bool& value);
    void sort_column(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

private:
    QPixmap unticked_;
    QPixmap ticked_;
    bool checked_ = false;
};

// Paints a row's cell from the whole row the model hands out.
class recovery_delegate_c : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit recovery_delegate_c(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap unticked_;
    QPixmap ticked_;
};

// The table view: moving the current row with the keyboard acts as a click on the new row.
class MyQTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A time stamp as the local date "%Y-%m-%d"; empty when it has no local calendar form.
QString local_date_text(int64_t seconds);

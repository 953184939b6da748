#pragma once
// What the volume and drive pages share: a list view over one process-wide list with Back,
// Refresh and Scan below it, the line naming the disks that could not be opened, the strip and
// heading painted across the top, and the refresh that enumerates off the user-interface thread.
//
// A page derives from this and from its form, runs the form's setup, then calls set_up() with
// the form's widgets and its row painter. It keeps only what differs: its model, its list, the
// main window's slots its buttons reach, and how it reads its rows.
//
// Refresh: the enumeration and the disk check run on a worker thread; the user-interface thread
// never waits on them. The page's list is published, the new model set and the list and Refresh
// enabled again on the user-interface thread when the worker has ended; until then no row is
// current and a second Refresh does nothing. The worker's thread is never destroyed while it runs
// (its owner waits, as a last resort; the program waits for refresh_ended() with its event loop
// running first).
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QPushButton;
class page_worker_c;
class refused_disks_label_c;

class list_page_c : public QWidget {
    Q_OBJECT

public:
    explicit list_page_c(QWidget* parent = nullptr);
    ~list_page_c() override;

    bool refresh_running() const;
    // Names the disks that could not be opened (the last published check) below the list.
    void show_refused_disks();

signals:
    void refresh_ended();

protected:
    // Once, after the form's setup: the page's list, its buttons and its row painter (owned by
    // the list). Resizes the buttons and sets their texts.
    void set_up(QListView* list, QPushButton* back, QPushButton* refresh, QPushButton* scan,
                QAbstractItemDelegate* delegate);
    // Sets the model on the list in place of the previous one, which is deleted.
    void set_model(QAbstractItemModel* model);
    // Runs collect, then the disk check, on the worker; then, on this thread, publish (which
    // publishes the page's list and returns a new model over it). Nothing when a refresh runs.
    void start_refresh(std::function<void()> collect, std::function<QAbstractItemModel*()> publish);

    // The record of the current row; nothing, after "scan_nosel_warning", when no row is current.
    template <typename Item>
    std::optional<Item> selected_item() {
        const QVariant value = current_value();
        if (value.canConvert<Item>()) return value.value<Item>();
        warn_no_selection();
        return std::nullopt;
    }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The display data of the current row; invalid when no row is current.
    QVariant current_value() const;
    void warn_no_selection();

    QListView* list_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QPushButton* scan_ = nullptr;
    QAbstractItemModel* model_ = nullptr;
    page_worker_c* refresh_;
    refused_disks_label_c* refused_label_ = nullptr;
};

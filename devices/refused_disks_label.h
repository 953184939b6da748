#pragma once
// The line below the volume and drive lists that names the disks which could not be opened
// ("disks_refused", then each path with its reason); hidden when every disk opened. The whole
// text is in its tool tip.
#include <QLabel>

struct disk_check_s;

class refused_disks_label_c : public QLabel {
    Q_OBJECT

public:
    explicit refused_disks_label_c(QWidget* page);

    void show_check(const disk_check_s& check);
    // Between the list's bottom (h - 95) and the buttons (h - 54) of a page w by h.
    void place(int page_width, int page_height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_text_;
};

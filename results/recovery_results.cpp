// The recovery page: the folder tree, the file table, ticks, sorting and the preview.
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPainter>

#include "results/preview_text.h"
#include "results/recovery_model.h"
#include "results/recovery_table.h"
#include "results/recovery_window.h"
#include "results/tree_model.h"
#include "skin/language.h"

namespace {

// 5 × 1024 × 1024; larger rows are never copied for a preview.
constexpr uint64_t preview_limit = 5242880;  // 5 MiB
// The same cap decode_preview_text applies, so the preview reads no byte that would be dropped.
constexpr qint64 preview_text_bytes = 8192;

QVariant folder_icon() {
    return QIcon(":/images/recovery/folder.png");  // with its @2x picture
}

}  // namespace

void recovery_window_c::reset_tree() {
    auto* previous = tree_model_;
    // The new model is set on the view before the old one is deleted, so the view never holds a
    // freed model.
    tree_model_ = new TreeModel({}, folder_icon(), this);
    tv_dirtree->setModel(tree_model_);
    delete previous;
}

void recovery_window_c::set_rows_model() {
    auto* previous = table_model_;
    table_model_ = new recovery_model_c(&result_rows_, {lookup_text("recovery_name"), lookup_text("drive_size"),
                                                        lookup_text("recovery_date1"), lookup_text("recovery_date2")},
                                        this);
    table_view_->setModel(table_model_);
    delete previous;
}

void recovery_window_c::reset_rows() {
    result_rows_.clear();
    set_rows_model();
    clear_preview();
}

bool recovery_window_c::build_result_tree() {
    result_tree_s tree = build_result_folders(engine_kind_, active_);
    // With no nodes from the engine the tree is emptied, and false tells the caller nothing was
    // found.
    if (tree.nodes.empty()) {
        reset_tree();
        return false;
    }
    auto* previous = tree_model_;
    tree_model_ = new TreeModel(std::move(tree), folder_icon(), this);
    tv_dirtree->setModel(tree_model_);
    // Only the top level is expanded.
    tv_dirtree->expandToDepth(0);
    delete previous;
    return true;
}

void recovery_window_c::on_tree_clicked(const QModelIndex& index) {
    const int node = tree_model_->node_of(index);
    // A negative node is ignored and leaves the rows as they were.
    if (node >= 0) fill_rows(node);
}

void recovery_window_c::fill_rows(int node) {
    clear_preview();
    // The rows are replaced by those of the clicked node's record. The model is rebuilt after
    // this, which also resets every sort direction.
    result_rows_ = folder_rows(engine_kind_, active_, tree_model_->tree().nodes[static_cast<size_t>(node)].record);
    set_rows_model();
    // The header's tick-all is cleared, since the new rows carry their own ticks.
    header_->clear_check_all();
}

void recovery_window_c::on_check_all(const bool& value) {
    for (auto& row : result_rows_) row.checked = value;
    // The model is rebuilt rather than signalled, so the sort directions reset here too.
    set_rows_model();
}

void recovery_window_c::on_sort_column(int column) {
    table_model_->sort_by_column(column);
}

void recovery_window_c::on_list_clicked(const QModelIndex& index) {
    if (!index.isValid() || index.row() >= result_rows_.size()) return;
    clear_preview();  // the last file's copy goes too, also when this one is too big to show
    // A click in column 0 toggles the tick. Any click in the row still previews it.
    if (index.column() == 0) table_model_->set_checked(index.row(), !result_rows_[index.row()].checked);
    const recovery_item_s row = result_rows_[index.row()];
    if (row.size <= preview_limit) show_preview(row);
    update();
}

void recovery_window_c::clear_preview() {
    preview_shown_ = false;
    preview_image_ = QImage();
    preview_scaled_ = QPixmap();
    preview_text_.clear();
    if (!preview_path_.isEmpty()) QFile::remove(preview_path_);
    preview_path_.clear();
}

int recovery_window_c::extract_item(const QString& folder, const recovery_item_s& row, QString* written_path) {
    // The idle engine has no store, so there is nothing to extract.
    if (active_ == &idle_engine_) return -1;
    QString path = folder;
    // A trailing slash is dropped unless the path is "/" alone: "/home/u/" with "a.txt" gives
    // "/home/u/a.txt", and "/" gives "/a.txt".
    if (path.size() > 1 && path.endsWith('/')) path.chop(1);
    path += "/" + row.name;
    if (written_path) *written_path = path;
    // reset_engine takes the same lock, so the store is not reset during the extraction.
    std::lock_guard guard(active_->extraction_lock());
    return active_->extract(row.id, path);
}

void recovery_window_c::show_preview(const recovery_item_s& row) {
    clear_preview();
    if (!preview_folder_.isValid() || active_ == &idle_engine_) return;
    // One file in the page's private folder, named by the row's plain extension only.
    const QString path = preview_folder_.filePath(preview_file_name(row.name));
    // Only when no recovery holds the engine: a busy engine means no preview, not a frozen window.
    if (active_->try_extract(row.id, path) != 0) {
        // A failed or refused extraction may leave part of a file, and that part is removed.
        QFile::remove(path);
        return;
    }
    preview_path_ = path;
    if (is_picture_name(row.name)) {
        QImageReader reader(path);
        // The content decides the format, so a misnamed picture still loads. If the read fails,
        // the image stays null and no text is shown.
        reader.setDecideFormatFromContent(true);
        preview_image_ = reader.read();
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) preview_text_ = decode_preview_text(file.read(preview_text_bytes));
    }
    preview_item_ = row;
    preview_shown_ = true;
}

void recovery_window_c::draw_preview(QPainter& painter) {
    const int w = width();
    // The preview is 40% of the height below the top 143 pixels, less 10. A small window gives h ≤
    // 0 and nothing is drawn.
    const int h = static_cast<int>((height() - 143) * 0.4) - 10;
    if (h <= 0) return;
    if (!preview_image_.isNull() && preview_image_.width() > 0 && preview_image_.height() > 0) {
        // The width keeps the aspect ratio: an 800×600 image at h = 300 gives 400. The 64-bit
        // product avoids overflow.
        const int image_w = static_cast<int>(static_cast<int64_t>(preview_image_.width()) * h / preview_image_.height());
        // The scaled pixmap is rebuilt only when the height changes.
        if (preview_scaled_.isNull() || preview_scaled_.height() != h)
            preview_scaled_ = QPixmap::fromImage(preview_image_.scaled(image_w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The image is centred in the area from x = 212 that is w − 222 wide.
        painter.drawPixmap(212 + (w - 222 - image_w) / 2, 84, preview_scaled_);
        return;
    }
    if (preview_text_.isEmpty()) return;
    painter.setPen(Qt::black);
    painter.drawText(QRect(217, 84, w - 232, h), Qt::TextWrapAnywhere, preview_text_);
}

/*
 * Shows the page's rows as a five-column table without owning them. Each cell returns the whole
 * row, and ticks and sorts rewrite the rows in place. A sort reports every cell as changed. The
 * direction flags live in the model, so replacing the model resets them.
 */
#include "results/recovery_model.h"

#include <algorithm>

recovery_model_c::recovery_model_c(QList<recovery_item_s>* rows, QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), headings_(std::move(headings)) {}

int recovery_model_c::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int recovery_model_c::columnCount(const QModelIndex&) const {
    return 5;
}

QVariant recovery_model_c::data(const QModelIndex& index, int role) const {
    // The row is checked against the current size, since the page may have replaced its list.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rows_->size()) return {};
    return QVariant::fromValue((*rows_)[index.row()]);
}

QVariant recovery_model_c::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("checkbox");
    // Headings fill columns 1 to 4; a shorter list leaves the later columns without a heading.
    if (section >= 1 && section <= headings_.size()) return headings_[section - 1];
    return {};
}

void recovery_model_c::set_checked(int row, bool value) {
    (*rows_)[row].checked = value;
    emit dataChanged(index(row, 0), index(row, 0));
}

void recovery_model_c::sort_by_column(int column) {
    if (column < 0 || column >= static_cast<int>(ascending_.size())) return;
    // The flag is flipped before use: a fresh model holds false, so the first click sorts
    // ascending and the second descending.
    bool ascending = ascending_[static_cast<size_t>(column)] = !ascending_[static_cast<size_t>(column)];
    auto sort_by = [&](auto key) {
        // std::sort is not stable, so rows with equal keys may change their order between sorts.
        std::sort(rows_->begin(), rows_->end(), [&](const recovery_item_s& a, const recovery_item_s& b) {
            return ascending ? key(a) < key(b) : key(b) < key(a);
        });
    };
    switch (column) {
    case 1:
        // By UTF-16 code unit: every upper-case Latin letter before every lower-case one.
        sort_by([](const recovery_item_s& r) { return std::u16string_view(reinterpret_cast<const char16_t*>(r.name.utf16()), static_cast<size_t>(r.name.size())); });
        break;
    case 2:
        sort_by([](const recovery_item_s& r) { return r.size; });
        break;
    case 3:
        sort_by([](const recovery_item_s& r) { return r.time1; });
        break;
    case 4:
        sort_by([](const recovery_item_s& r) { return r.time2; });
        break;
    default:
        // Column 0 and columns 5 to 7 only flip their flag; the rows stay in their order.
        break;  // only the flag flips
    }
    // The whole range is reported because rows moved in place rather than being inserted or
    // removed.
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_->size()) - 1, 4));
}

/*
 * Presents the flat result tree to Qt views. Each index carries its node plus one as internal id,
 * the sole top-level row is node 0, and children come from each node's children list. rows_ is
 * filled once here, so parent() finds a node's row without searching its siblings.
 */
#include "results/tree_model.h"

// Indexes carry node + 1 as their internal id, so that 0 can stand for the hidden root.

TreeModel::TreeModel(result_tree_s tree, QVariant decoration, QObject* parent)
    : QAbstractItemModel(parent), tree_(std::move(tree)), decoration_(std::move(decoration)) {
    rows_.assign(tree_.nodes.size(), 0);
    for (const auto& node : tree_.nodes)
        for (size_t i = 0; i < node.children.size(); ++i) rows_[static_cast<size_t>(node.children[i])] = static_cast<int>(i);
}

int TreeModel::node_of(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    return static_cast<int>(index.internalId()) - 1;
}

int TreeModel::row_of(int node) const {
    return node < 0 ? 0 : rows_[static_cast<size_t>(node)];
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    // The top level holds only "/", so a valid top-level index always carries id 1, node 0.
    if (!parent.isValid()) return tree_.nodes.empty() ? QModelIndex() : createIndex(row, column, quintptr{1});
    const auto& children = tree_.nodes[static_cast<size_t>(node_of(parent))].children;
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<size_t>(row)] + 1));
}

QModelIndex TreeModel::parent(const QModelIndex& index) const {
    int node = node_of(index);
    // Node 0 and invalid or foreign indexes have no parent; node 0 hangs from the invisible root.
    if (node <= 0) return {};
    int parent = tree_.nodes[static_cast<size_t>(node)].parent;
    return createIndex(row_of(parent), 0, static_cast<quintptr>(parent + 1));
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children; the invisible root has one child, "/", unless the tree is empty.
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return tree_.nodes.empty() ? 0 : 1;  // "/"
    return static_cast<int>(tree_.nodes[static_cast<size_t>(node_of(parent))].children.size());
}

int TreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    int node = node_of(index);
    if (node < 0) return {};
    if (role == Qt::DisplayRole) return tree_.nodes[static_cast<size_t>(node)].name;
    if (role == Qt::DecorationRole) return decoration_;
    return {};
}

QVariant TreeModel::headerData(int, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Title");
    return {};
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

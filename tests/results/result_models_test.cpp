// The tree and table models over small stores, and the preview's text and naming rules.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "results/preview_text.h"
#include "results/recovery_model.h"
#include "results/tree_model.h"

namespace {

// "/" with a and c below it, b below a.
result_tree_s small_tree() {
    // Nodes sit in a flat vector, and a node's index is its position there: "/" 0, a 1, b 2, c 3.
    // Each parent lists its children's indices in the order they were added.
    result_tree_s tree;
    auto add = [&](const char* name, int parent) {
        result_tree_s::node_s node;
        node.name = name;
        node.parent = parent;
        int index = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(node);
        if (parent >= 0) tree.nodes[static_cast<size_t>(parent)].children.push_back(index);
    };
    add("/", -1);
    add("a", 0);
    add("b", 1);
    add("c", 0);
    return tree;
}

recovery_item_s row(const char* name, uint64_t size, int64_t time1, int64_t time2) {
    recovery_item_s r;
    r.name = QString::fromUtf8(name);
    r.size = size;
    r.time1 = time1;
    r.time2 = time2;
    return r;
}

}  // namespace

// `QAbstractItemModelTester` in fatal mode checks the model's consistency on top of the explicit
// checks of rows, parents and names.
TEST(tree_model, shows_the_flat_tree_in_order_and_passes_the_model_checks) {
    TreeModel model(small_tree(), QString("icon"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);
    QModelIndex root = model.index(0, 0);
    EXPECT_EQ(root.data().toString(), "/");
    EXPECT_EQ(root.data(Qt::DecorationRole).toString(), "icon");
    ASSERT_EQ(model.rowCount(root), 2);
    QModelIndex a = model.index(0, 0, root), c = model.index(1, 0, root);
    EXPECT_EQ(a.data().toString(), "a");
    EXPECT_EQ(c.data().toString(), "c");
    QModelIndex b = model.index(0, 0, a);
    EXPECT_EQ(b.data().toString(), "b");
    EXPECT_EQ(model.parent(b), a);
    EXPECT_EQ(model.parent(a), root);
    EXPECT_FALSE(model.parent(root).isValid());
    // `node_of` maps an index back to its position in the flat vector; b was the third node added.
    EXPECT_EQ(model.node_of(b), 2);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);

    // A default-built model has no rows, and an index into it is invalid.
    TreeModel empty;
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_FALSE(empty.index(0, 0).isValid());
}

TEST(recovery_model, sorts_each_column_both_ways_with_ticks_moving_along) {
    // The three rows differ in every column: names "b", "B", "a"; sizes 5, 5 GiB, 1; the two times
    // are negative, zero or positive. Row "B" is the only ticked one.
    QList<recovery_item_s> rows{row("b", 5, 10, -3), row("B", uint64_t{5} << 30, -7, 2), row("a", 1, 0, 9)};
    rows[1].checked = true;
    // Its display data is the whole row (for the painter), so the generic model tester does not apply.
    recovery_model_c model(&rows, {"n", "s", "d1", "d2"});
    auto names = [&] {
        QString joined;
        for (const auto& r : rows) joined += r.name;
        return joined;
    };
    const struct {
        int column;
        const char* ascending;
        const char* descending;
    } cases[] = {
        {1, "Bab", "baB"},  // by code unit: upper case first
        {2, "abB", "Bba"},  // 5 GiB above the rest
        {3, "Bab", "baB"},  // before 1970 first
        {4, "bBa", "aBb"},
    };
    // Sorting the same column twice reverses it. The first call gives ascending order, the second
    // descending.
    for (const auto& c : cases) {
        model.sort_by_column(c.column);
        EXPECT_EQ(names(), c.ascending) << c.column;
        model.sort_by_column(c.column);
        EXPECT_EQ(names(), c.descending) << c.column;
    }
    // The tick travels with its row through every sort, so only "B" is ticked at the end.
    for (const auto& r : rows) EXPECT_EQ(r.checked, r.name == "B");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Ticking a row emits one `dataChanged`, starting at that row's column 0.
    model.set_checked(2, true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(2, 0));
    // Display data of any column is the whole row, so column 3 also carries the tick.
    EXPECT_TRUE(model.data(model.index(2, 3), Qt::DisplayRole).value<recovery_item_s>().checked);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "checkbox");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "s");
}

TEST(preview_text, decodes_by_byte_order_mark_up_to_the_first_zero) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("\xFF\xFE" "h\0i\0\0\0x\0", 10), "hi"},           // UTF-16, ends at a zero unit
        {QByteArray("\xFF\xFE", 2), QString::fromLatin1("\xFF\xFE")},  // a mark alone is Latin-1
        {QByteArray("\xEF\xBB\xBF" "\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        {QByteArray("caf\xE9\0rest", 9), QString::fromLatin1("caf\xE9")},
        {QByteArray(9000, 'x'), QString(8192, 'x')},
    };
    // Covered: UTF-16 stopping at a zero unit, a lone byte order mark read as Latin-1, UTF-8 with
    // its mark, Latin-1 cut at a zero byte, and 9000 bytes cut to 8192 characters.
    for (const auto& c : cases) EXPECT_EQ(decode_preview_text(c.bytes), c.text) << c.bytes.toHex().left(40).toStdString();
}

TEST(preview_text, picture_names_and_preview_names) {
    // Extensions match without regard to case. A bare "png" or a longer extension such as "pngx"
    // is not a picture.
    for (const char* name : {"a.JPEG", "b.png", "c.tif", "d.webp", "e.tiff", "f.BMP"}) EXPECT_TRUE(is_picture_name(name)) << name;
    for (const char* name : {"a.txt", "png", "b.pngx"}) EXPECT_FALSE(is_picture_name(name)) << name;
    // Only a plain ASCII extension is kept after "preview". A name with path separators or a
    // non-ASCII extension gives "preview" alone.
    EXPECT_EQ(preview_file_name("../../etc/shadow"), "preview");
    EXPECT_EQ(preview_file_name("holiday.JPG"), "preview.JPG");
    EXPECT_EQ(preview_file_name("a.b/c"), "preview");
    EXPECT_EQ(preview_file_name("x.\xC3\xA9"), "preview");
}

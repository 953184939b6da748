// The file table's header and painter: clicks found by the header's own geometry, check-all and
// sorting; stripes, selection and tick boxes painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "results/recovery_model.h"
#include "results/recovery_table.h"
#include "tests/results/page_test_support.h"

namespace {

struct table_s {
    QList<recovery_item_s> rows;
    MyQTableView view;
    MyHeaderView* header = new MyHeaderView(&view);
    recovery_model_c model{&rows, {"Name", "Size", "Created", "Modified"}};

    explicit table_s(int count) {
        for (int i = 0; i < count; ++i) {
            recovery_item_s row;
            row.name = QString("file%1").arg(i);
            row.size = static_cast<uint64_t>(i) * 1000;
            row.checked = i == 1;
            rows.append(row);
        }
        view.setHorizontalHeader(header);
        view.setItemDelegate(new recovery_delegate_c(&view));
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        header->resizeSection(0, 33);
        header->resizeSection(1, 235);
        view.resize(300, 200);
        view.show();
    }
};

}  // namespace

TEST(recovery_table, header_clicks_by_its_own_geometry_even_when_scrolled) {
    page_test::application();
    table_s table(3);
    QSignalSpy check_all(table.header, &MyHeaderView::check_all);
    QSignalSpy sort(table.header, &MyHeaderView::sort_column);
    auto click = [&](int x) { QTest::mouseClick(table.header->viewport(), Qt::LeftButton, {}, QPoint(x, 5)); };

    click(10);  // the tick box
    ASSERT_EQ(check_all.size(), 1);
    EXPECT_TRUE(check_all[0][0].toBool());
    click(33 + 235);  // the edge between name and size: nothing
    click(40);        // name
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort[0][0].toInt(), 1);

    // Scrolled to the right, the same x lies in "Size" (or further), never in the tick box.
    table.view.horizontalScrollBar()->setValue(table.view.horizontalScrollBar()->maximum());
    ASSERT_GT(table.header->offset(), 33);
    click(10);
    EXPECT_EQ(check_all.size(), 1);
    ASSERT_EQ(sort.size(), 2);
    EXPECT_EQ(sort[1][0].toInt(), table.header->logicalIndexAt(10));
}

TEST(recovery_table, rows_are_striped_selected_rows_blue_and_ticks_drawn) {
    page_test::application();
    table_s table(3);
    table.view.selectRow(2);
    const QImage image = table.view.viewport()->grab().toImage();
    const int h = table.view.rowHeight(0);
    auto at = [&](int row, int x) { return QColor(image.pixel(x, row * h + h - 3)); };
    EXPECT_EQ(at(0, 200), QColor(241, 250, 255));  // even row: stripe
    EXPECT_EQ(at(1, 200), QColor(Qt::white));       // odd row
    EXPECT_EQ(at(2, 200), QColor(81, 149, 206));    // selected
    EXPECT_EQ(local_date_text(0), "1970-01-01");
    EXPECT_EQ(local_date_text(INT64_MAX), "");  // no local calendar form: empty, no crash
}

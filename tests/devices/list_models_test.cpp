// The volume and drive list models: records by row for the display role only, nothing for a
// row the referenced list no longer holds (a list rebuilt under a view).
#include <gtest/gtest.h>

#include <functional>

#include "devices/drive_model.h"
#include "devices/volume_model.h"
#include "platform/test_seam.h"

namespace {

template <typename Model, typename Item>
void expect_rows_follow_list(QList<Item>& list, const std::function<QString(const Item&)>& key) {
    Model model(list);
    EXPECT_EQ(model.rowCount(), list.size());
    EXPECT_EQ(model.rowCount(model.index(0)), 0);  // a list has no children

    const QModelIndex last = model.index(static_cast<int>(list.size()) - 1);
    QVariant value = model.data(last, Qt::DisplayRole);
    ASSERT_TRUE(value.canConvert<Item>());
    EXPECT_EQ(key(value.value<Item>()), key(list.last()));
    EXPECT_FALSE(model.data(last, Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());

    // The list shrinks (a refresh) while an index to its old last row is still around.
    list.removeLast();
    EXPECT_FALSE(model.data(last, Qt::DisplayRole).isValid());
    EXPECT_EQ(model.rowCount(), list.size());
}

}  // namespace

TEST(list_models, volume_model_gives_records_by_row_and_nothing_outside_the_list) {
    QList<volume_item_s> volumes(3);  // heading record and two volumes
    volumes[1].device_name = "/dev/sdb1";
    volumes[2].device_name = "/dev/sdb2";
    expect_rows_follow_list<volume_model_c, volume_item_s>(volumes,
                                                           [](const volume_item_s& v) { return v.device_name; });
}

TEST(list_models, drive_model_gives_records_by_row_and_nothing_outside_the_list) {
    platform::test::set_disk_list(std::vector<std::string>{"/images/a.img", "/dev/sdz"});
    QList<drive_item_s> drives(3);
    drives[1].drive_path = "\\\\.\\PhysicalDrive0";
    drives[2].drive_path = "\\\\.\\PhysicalDrive1";
    {
        // Each row names the disk it stands for, as the list was when the model was made.
        drive_model_c model(drives);
        platform::test::set_disk_list(std::nullopt);
        EXPECT_EQ(model.data(model.index(2), drive_model_c::device_role).toString(), "/dev/sdz");
        EXPECT_EQ(model.data(model.index(0), drive_model_c::device_role).toString(), "");
    }
    expect_rows_follow_list<drive_model_c, drive_item_s>(drives, [](const drive_item_s& d) { return d.drive_path; });
}

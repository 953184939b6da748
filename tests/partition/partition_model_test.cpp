// The partition list model keeps the copy it was made with, whatever happens to the list it
// was copied from.
#include <gtest/gtest.h>

#include "partition/partition_model.h"

TEST(partition_model, keeps_its_own_copy_and_gives_nothing_outside_it) {
    QList<partition_item_s> found{{"NTFS", 7, 63, 2000063}, {"FAT32", 12, 2048 + 2000064, 3000000 + 2000064}};
    partition_model_c model(found);
    found.clear();  // the search starts again and empties its list

    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    const QVariant second = model.data(model.index(1), Qt::DisplayRole);
    ASSERT_TRUE(second.canConvert<partition_item_s>());
    EXPECT_EQ(second.value<partition_item_s>().file_system, "FAT32");
    EXPECT_FALSE(model.data(model.index(1), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(2), Qt::DisplayRole).isValid());
    EXPECT_EQ(partition_model_c().rowCount(), 0);
}

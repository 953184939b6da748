// Every outcome of the partition table rewrite has a message of its own in the language list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "partition/table_write_key.h"
#include "skin/language_keys.h"

TEST(table_write_key, every_outcome_has_its_own_listed_key) {
    std::set<std::string> keys;
    const int last = static_cast<int>(table_write_e::backup_other_disk);
    for (int code = 0; code <= last; ++code) {
        const char* key = table_write_key(static_cast<table_write_e>(code));
        EXPECT_TRUE(is_language_key(key)) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), static_cast<size_t>(last + 1));
    EXPECT_STREQ(table_write_key(table_write_e::written), "partition_finished");
}

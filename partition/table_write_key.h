#pragma once
// The language key that tells the user the outcome of a partition table rewrite, one per code.
#include "partition/partition_table_write.h"

const char* table_write_key(table_write_e code);

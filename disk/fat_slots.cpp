/*
 * Gives each reader user a fixed slot whose number is its enum value; the volume objects and
 * long-name buffers sit in one heap array created on first use and never freed, so their pointers
 * stay valid.
 */
#include "disk/fat_slots.h"

namespace {

constexpr unsigned slot_count = 2;

struct slot_storage_s {
    fat_volume volume;
    char16_t long_name[fat_long_name_units] = {};
};

slot_storage_s& storage(unsigned number) {
    // Never destroyed: an extraction may still read while the process ends.
    static auto* slots = new slot_storage_s[slot_count];
    return slots[number];
}

}  // namespace

fat_slot_s fat_slot(fat_slot_user user) {
    unsigned number = static_cast<unsigned>(user);
    // Every user's number must index slots[]; this ties slot_count to readability_check, the
    // higher of the two users.
    static_assert(static_cast<unsigned>(fat_slot_user::readability_check) < slot_count);
    slot_storage_s& slot = storage(number);
    return {number, &slot.volume, slot.long_name};
}

fat_slot_s fat_place_slot(fat_slot_user user, uint8_t drive, uint8_t partition, uint32_t start_sector) {
    fat_slot_s slot = fat_slot(user);
    fat_volume_table[slot.number] = {drive, partition, start_sector};
    fat_register_volume(slot.number, slot.volume);
    return slot;
}

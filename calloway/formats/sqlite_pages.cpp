/*
 * Measures an SQLite database by walking its structures: the schema tree at page 1, each tree
 * whose root a schema row names, their overflow chains, and then the free list, while keeping the
 * highest page number reached. pages_reached checks the sizes and runs one walker_c. walk() must
 * visit the schema tree first, because that walk collects the roots the later walks need. All
 * walks share one seen-page bitmap, one page buffer that each load reuses, and budgets on bytes
 * read and pages named. A malformed page, a page reached twice or an exhausted budget makes the
 * whole answer 0.
 */
#include "calloway/formats/sqlite_pages.h"

#include <algorithm>
#include <vector>

namespace calloway::sqlite {

namespace {

// load charges a whole page against this before each read, so at 4096-byte pages about 16384 loads
// fit.
constexpr uint64_t max_bytes_read = 64 * MiB;  // b-tree and free-list pages read whole per database
// Counts overflow and free-list leaf pages too, though those are never loaded.
constexpr uint64_t max_pages_reached = 1u << 20;  // pages a walk may name, read or not
// Bounds pages_, and so the seen_ bitmap, and rejects larger schema roots.
constexpr uint32_t max_page_number = 1u << 24;
// Caps how many roots the schema walk may collect.
constexpr int max_schema_rows = 100000;

enum page_type_e : uint8_t { interior_index = 2, interior_table = 5, leaf_index = 10, leaf_table = 13 };

// A variable-length integer at offset: up to nine bytes, seven bits each but the ninth.
struct varint_s {
    uint64_t value = 0;
    size_t length = 0;  // 0: it does not fit
};

// Big-endian: the first eight bytes give seven bits each while their high bit is set, and a ninth
// byte gives all eight bits. For example, 0x81 0x00 reads as (1 << 7) | 0 = 128 with length 2.
// Running out of bytes gives length 0.
varint_s read_varint(const platform::byte_reader& bytes, size_t offset) {
    varint_s result;
    for (size_t i = 0; i < 9; ++i) {
        if (!bytes.has(offset + i, 1)) return {};
        uint8_t byte = bytes.u8(offset + i);
        if (i == 8) {
            result.value = (result.value << 8) | byte;
            result.length = 9;
            return result;
        }
        result.value = (result.value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            result.length = i + 1;
            return result;
        }
    }
    return {};
}

// The bytes a record column of this serial type takes; -1 for the reserved types.
int64_t serial_size(uint64_t type) {
    // Types 8 and 9 are the constants 0 and 1 and take no bytes. From type 12 up, (type - 12) / 2
    // gives the size, so type 25 takes 6 bytes.
    static constexpr int sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 12) return sizes[type];
    return static_cast<int64_t>((type - 12) / 2);
}

class walker_c {
public:
    // pages_ counts the whole pages before file.limit(). seen_ is indexed by page number from 1,
    // hence the extra slot.
    walker_c(source_c& file, uint32_t page_size, uint32_t usable)
        : file_(file), page_size_(page_size), usable_(usable), page_(page_size) {
        uint64_t most = file.limit() / page_size;
        pages_ = static_cast<uint32_t>(std::min<uint64_t>(most, max_page_number));
        seen_.resize(pages_ + 1);
    }

    // The last page reached, or 0.
    uint32_t walk() {
        std::vector<uint32_t> roots;
        // The schema walk fills roots, which the loop below then walks.
        if (!walk_tree(1, &roots)) return 0;
        for (uint32_t root : roots)
            if (!walk_tree(root, nullptr)) return 0;
        if (!walk_free_list()) return 0;
        return last_;
    }

private:
    // Takes the page as reached once.
    bool reach(uint32_t page) {
        // Page 0 is the end-of-chain link. A page already seen means a cycle or a shared page. The
        // counter advances only when the earlier tests pass.
        if (page == 0 || page > pages_ || seen_[page] || ++pages_reached_ > max_pages_reached) return false;
        seen_[page] = true;
        last_ = std::max(last_, page);
        return true;
    }

    bool load(uint32_t page) {
        // Charged before reading, so a failed read still counts. Page numbers start at 1, hence
        // page - 1 in the offset.
        bytes_read_ += page_size_;
        if (bytes_read_ > max_bytes_read || file_.stopping()) return false;
        return file_.read(uint64_t{page - 1} * page_size_, page_.data(), page_size_);
    }

    uint32_t page_number_at(uint64_t offset) {
        // Reads only the next-page link through a view, so overflow pages are never loaded into
        // page_ and cost nothing from the byte budget.
        platform::byte_reader bytes = file_.view(offset, 4);
        return bytes.has(0, 4) ? bytes.be32(0) : 0;
    }

    // The overflow pages of a payload of `total` bytes of which `local` lie in its cell.
    bool walk_overflow(uint32_t first, uint64_t total, uint64_t local) {
        uint64_t remaining = total - local;
        uint32_t page = first;
        while (remaining > 0) {
            if (!reach(page)) return false;
            // Each overflow page starts with a 4-byte link and carries usable - 4 bytes. The loop
            // stops when nothing remains, whatever the last link says.
            remaining -= std::min<uint64_t>(remaining, usable_ - 4);
            uint32_t next = page_number_at(uint64_t{page - 1} * page_size_);
            page = next;
        }
        return true;
    }

    // The bytes of a payload kept in its cell, as the format prescribes for its size.
    uint64_t local_size(uint64_t payload, bool table) const {
        uint64_t u = usable_;
        // Worked example with u = 4096: most for a table is 4061 and least is 4084 * 32 / 255 - 23
        // = 489. A payload of 10000 gives k = 489 + 9511 % 4092 = 1816, which is kept. The
        // remaining 8184 bytes fill exactly two overflow pages.
        uint64_t most = table ? u - 35 : (u - 12) * 64 / 255 - 23;
        uint64_t least = (u - 12) * 32 / 255 - 23;
        if (payload <= most) return payload;
        uint64_t k = least + (payload - least) % (u - 4);
        return k <= most ? k : least;
    }

    // The root page named by a schema row (its fourth column), 0 for rows without a tree.
    std::optional<uint32_t> schema_root(const platform::byte_reader& record) {
        varint_s header = read_varint(record, 0);
        if (header.length == 0 || header.value > record.size()) return std::nullopt;
        size_t at = header.length;
        // column_at tracks where each column's value starts in the record body, just past the
        // header.
        uint64_t column_at = header.value;
        for (int column = 0; column < 4; ++column) {
            varint_s type = read_varint(record, at);
            if (type.length == 0 || at + type.length > header.value) return std::nullopt;
            at += type.length;
            int64_t size = serial_size(type.value);
            if (size < 0) return std::nullopt;
            if (column == 3) {
                // NULL and the constant 0 mean a row without a tree. Types 1 to 6 are big-endian
                // integers of 1, 2, 3, 4, 6 or 8 bytes. A float, text or blob fails.
                if (type.value == 0 || type.value == 8) return 0;
                if (type.value == 9) return 1;
                if (type.value > 6 || !record.has(column_at, static_cast<size_t>(size))) return std::nullopt;
                uint64_t root = record.be(column_at, static_cast<size_t>(size));
                if (root > max_page_number) return std::nullopt;
                return static_cast<uint32_t>(root);
            }
            column_at += static_cast<uint64_t>(size);
        }
        return std::nullopt;
    }

    // One cell: its child page (interior pages) and its payload's overflow chain.
    bool walk_cell(uint8_t type, size_t offset, std::vector<uint32_t>& pending, std::vector<uint32_t>* roots) {
        // Limited to usable_ so that the reserved bytes at the end of a page are never read as
        // cells.
        platform::byte_reader page(page_.data(), usable_);
        size_t at = offset;
        if (type == interior_index || type == interior_table) {
            if (!page.has(at, 4)) return false;
            // An interior cell starts with its left child, which walk_tree's loop later pops.
            pending.push_back(page.be32(at));
            at += 4;
        }
        if (type == interior_table) return true;  // a key only
        varint_s payload = read_varint(page, at);
        if (payload.length == 0) return false;
        at += payload.length;
        // A table leaf cell has a rowid varint between the payload size and the payload.
        if (type == leaf_table) {
            varint_s row = read_varint(page, at);
            if (row.length == 0) return false;
            at += row.length;
        }
        uint64_t local = local_size(payload.value, type == leaf_table);
        if (!page.has(at, static_cast<size_t>(local))) return false;
        // Only during the schema walk, where every row must parse.
        if (roots) {
            auto root = schema_root(page.sub(at, static_cast<size_t>(local)));
            if (!root || roots->size() >= max_schema_rows) return false;
            if (*root) roots->push_back(*root);
        }
        if (local == payload.value) return true;
        if (!page.has(at + local, 4)) return false;
        // The first overflow page number follows the local part of the payload.
        return walk_overflow(page.be32(at + local), payload.value, local);
    }

    // Every page of the tree at root. Schema rows name the other trees' roots.
    bool walk_tree(uint32_t root, std::vector<uint32_t>* roots) {
        std::vector<uint32_t> pending{root};
        while (!pending.empty()) {
            uint32_t number = pending.back();
            pending.pop_back();
            // reach comes before load, so a repeated page fails before it is read.
            if (!reach(number) || !load(number)) return false;
            platform::byte_reader page(page_.data(), usable_);
            // Page 1 opens with the 100-byte database header, so its b-tree header follows that.
            size_t header = number == 1 ? 100 : 0;
            uint8_t type = page.u8(header);
            bool interior = type == interior_index || type == interior_table;
            if (type != interior_index && type != interior_table && type != leaf_index && type != leaf_table) return false;
            // The schema must be a table b-tree.
            if (roots && type != interior_table && type != leaf_table) return false;
            size_t cells = page.be16(header + 3);
            // An interior header is 12 bytes and holds the right-most child at +8. A leaf header
            // is 8 bytes. The cell pointer array follows the header.
            size_t pointers = header + (interior ? 12 : 8);
            if (!page.has(pointers, cells * 2)) return false;
            for (size_t i = 0; i < cells; ++i) {
                size_t cell = page.be16(pointers + 2 * i);
                // A cell must start past the pointer array and inside the usable area.
                if (cell < pointers + cells * 2 || cell >= usable_) return false;
                if (!walk_cell(type, cell, pending, roots)) return false;
            }
            if (interior) pending.push_back(page.be32(header + 8));
        }
        return true;
    }

    // Trunk pages, each listing leaf pages; their number must match the header's count.
    bool walk_free_list() {
        // Header bytes 32 to 39 hold the first trunk page and the total count of free-list pages.
        platform::byte_reader header = file_.view(32, 8);
        if (!header.has(0, 8)) return false;
        uint32_t trunk = header.be32(0);
        uint64_t expected = header.be32(4), found = 0;
        while (trunk != 0) {
            if (!reach(trunk) || !load(trunk)) return false;
            platform::byte_reader page(page_.data(), usable_);
            uint32_t leaves = page.be32(4);
            // A trunk holds a link and a count, then at most usable / 4 - 2 leaf numbers, which is
            // 1022 at usable 4096.
            if (leaves > usable_ / 4 - 2) return false;
            for (uint32_t i = 0; i < leaves; ++i)
                if (!reach(page.be32(8 + 4 * i))) return false;
            found += 1 + leaves;
            trunk = page.be32(0);
        }
        return found == expected;
    }

    source_c& file_;
    uint32_t page_size_;
    uint32_t usable_;
    std::vector<uint8_t> page_;
    std::vector<bool> seen_;
    uint32_t pages_ = 0;
    uint32_t last_ = 0;
    uint64_t bytes_read_ = 0;
    uint64_t pages_reached_ = 0;
};

}  // namespace

uint32_t pages_reached(source_c& file, uint32_t page_size, uint32_t usable_size) {
    // Below 480, the subtractions in local_size and in the trunk limit could wrap around.
    if (page_size < 512 || usable_size < 480 || usable_size > page_size) return 0;
    walker_c walker(file, page_size, usable_size);
    return walker.walk();
}

}  // namespace calloway::sqlite

#include "calloway/formats/jpg_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#include <immintrin.h>
#define CALLOWAY_JPEG_PDEP 1
#endif

#include "calloway/rejoin.h"

namespace calloway {

namespace {

constexpr uint64_t rejoin_window = 32 * KiB;      // how far before a failure its joint is looked for
constexpr uint64_t rejoin_budget = 4 * MiB;       // coded bytes decoded per file while looking
constexpr uint64_t attempt_cost = 256;            // what an attempt counts at least: it sets up a decoder
constexpr size_t window_size = 4 * KiB;           // small: a view across a joint is a copy
constexpr uint64_t snapshot_every = 512;          // coded bytes between saved decoder states

#ifdef CALLOWAY_JPEG_PDEP
// The (n+1)-th set bit of mask, alone (0: it has fewer); one instruction where the processor
// has it fast.
[[gnu::target("bmi2")]] inline uint64_t nth_set_bit_deposit(uint64_t mask, int n) {
    return _pdep_u64(uint64_t{1} << n, mask);
}
#endif

// Set bits of a word. The decoding loop is built twice on x86-64 (see run_decoder): with the
// processor's popcount instruction where it has one, else the compiler's portable routine.
inline int bit_count(uint64_t x) {
    return __builtin_popcountll(x);
}

bool build_table(jpeg_huffman_s& table, const uint8_t (&counts)[16], std::vector<uint8_t> values) {
    constexpr int fast_bits = jpeg_huffman_s::fast_bits;
    table = jpeg_huffman_s{};
    table.values = std::move(values);
    int32_t code = 0;
    int32_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        int32_t count = counts[length - 1];
        table.value_index[length] = index;
        table.mincode[length] = code;
        table.maxcode[length] = count ? code + count - 1 : -1;
        for (int32_t i = 0; i < count; ++i, ++code, ++index) {
            if (code >= (1 << length)) return false;  // more codes than the length has room for
            if (length <= fast_bits) {
                uint8_t value = table.values[index];
                int shift = fast_bits - length;
                for (int32_t fill = 0; fill < (1 << shift); ++fill) {
                    table.fast[(code << shift) | fill] = static_cast<uint16_t>(length << 8 | value);
                    table.fast_with_bits[(code << shift) | fill] = static_cast<uint16_t>((length + (value & 15)) << 8 | value);
                }
            }
        }
        code <<= 1;
    }
    table.defined = true;
    return true;
}

// The coded bits of a scan, byte stuffing undone. At a marker it feeds zero bits and notes
// that they are not the file's: a block that needs them is broken.
class bit_reader_c {
public:
    struct state_s {
        uint64_t next = 0;  // the next byte to load
        uint64_t acc = 0;   // the next bits, from the highest down; below them zeros
        int bits = 0;       // valid bits in acc
        int padding = 0;    // of which the last ones are made-up zeros past a marker
        bool at_marker = false;
    };

    bit_reader_c(source_c& file, uint64_t offset) : file_(file) { state_.next = offset; }

    state_s& state() { return state_; }
    // Whether a block used made-up bits past a marker. The real bits left (bits - padding) only
    // fall between restarts, so checking after each unit catches every use.
    bool overrun() const { return state_.bits < state_.padding; }

    // The bits in hand, kept by the decoding loops in registers (in the reader they would be
    // stored and loaded again around every write to a block's mask, which may alias them).
    struct held_s {
        uint64_t acc;
        int bits;
    };
    held_s held() const { return {state_.acc, state_.bits}; }
    void put_back(held_s held) {
        state_.acc = held.acc;
        state_.bits = held.bits;
    }
    // The same with at least 57 bits, or made-up zeros past a marker. The decoder asks for
    // this where it needs 32 bits (or one) and has fewer: where it does decides the offset a
    // failure is reported at, which the search for a joint starts from, so those places stay.
    [[gnu::noinline]] held_s refilled(held_s held) {
        put_back(held);
        refill();
        return this->held();
    }

    // Drops the bits up to the next byte boundary; true when that leaves no byte of the file
    // unread before a marker, whose offset is then given.
    std::optional<uint64_t> marker_after_padding() {
        int real = state_.bits - state_.padding;
        if (real >= 8 || !state_.at_marker) {
            if (real >= 8) return std::nullopt;
            refill();
            if (!state_.at_marker || state_.bits - state_.padding >= 8) return std::nullopt;
        }
        return state_.next;
    }

    // Starts again behind a restart marker at offset.
    void restart(uint64_t offset) {
        state_ = state_s{};
        state_.next = offset;
    }

    uint8_t byte_at(uint64_t offset, bool& ok) {
        if (offset < window_start_ || offset >= window_start_ + window_.size()) {
            window_ = file_.view(offset, window_size);
            window_start_ = offset;
        }
        ok = offset >= window_start_ && offset < window_start_ + window_.size();
        return ok ? window_.u8(static_cast<size_t>(offset - window_start_)) : 0;
    }

private:
    void push(uint8_t value) {  // bits <= 56
        state_.acc |= uint64_t{value} << (56 - state_.bits);
        state_.bits += 8;
    }

    void refill() {
        // Eight bytes at once when none of them is 0xFF (no stuffing, no marker).
        uint64_t ahead = state_.next - window_start_;
        if (state_.bits <= 56 && !state_.at_marker && ahead < window_.size() && window_.size() - ahead >= 8) {
            uint64_t word;
            std::memcpy(&word, window_.data() + ahead, 8);
            uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
                int count = std::min((64 - state_.bits) / 8, 7);
                state_.acc |= (word >> (64 - 8 * count)) << (64 - state_.bits - 8 * count);
                state_.bits += 8 * count;
                state_.next += static_cast<uint64_t>(count);
            }
        }
        while (state_.bits <= 56) {
            // Most bytes lie in the window with the one after them, and are no marker.
            uint64_t at = state_.next - window_start_;  // huge when next lies before the window
            if (!state_.at_marker && at + 1 < window_.size()) {
                uint8_t byte = window_.data()[at];
                if (byte != 0xFF) {
                    push(byte);
                    ++state_.next;
                    continue;
                }
                if (window_.data()[at + 1] == 0x00) {
                    push(0xFF);
                    state_.next += 2;
                    continue;
                }
            }
            uint8_t value = 0;
            if (!state_.at_marker) {
                bool ok = false;
                uint8_t byte = byte_at(state_.next, ok);
                if (ok && byte == 0xFF) {
                    uint8_t after = byte_at(state_.next + 1, ok);
                    if (ok && after == 0x00) {
                        value = 0xFF;
                        state_.next += 2;
                    } else {
                        state_.at_marker = true;
                    }
                } else if (ok) {
                    value = byte;
                    ++state_.next;
                } else {
                    state_.at_marker = true;  // the end of what can be read counts as one
                }
            }
            if (state_.at_marker) state_.padding += 8;
            push(value);
        }
    }

    source_c& file_;
    state_s state_;
    platform::byte_reader window_;
    uint64_t window_start_ = ~0ull;
};

struct scan_component_s {
    size_t component = 0;
    uint8_t dc_table = 0, ac_table = 0;
};

struct scan_s {
    std::vector<scan_component_s> components;
    uint8_t ss = 0, se = 63, ah = 0, al = 0;
    uint64_t units = 0;  // MCUs, or blocks of a scan of one component
};

// The decoder's place in a scan; copied to try a joint again from an earlier point.
struct decoder_state_s {
    bit_reader_c::state_s bits;
    uint64_t unit = 0;
    uint32_t eob_run = 0;
    uint32_t restarts = 0;
    uint64_t restarted_at = 0;
};

// Each kind of scan has a loop of its own: baseline and extended sequential, and the four
// kinds of a progressive frame (first DC values or one more bit of them, first AC values or
// their refinement).
enum class scan_kind { sequential, dc_first, dc_refine, ac_first, ac_refine };

class scan_decoder_c {
public:
    scan_decoder_c(source_c& file, uint64_t data, jpeg_frame_s& frame, const scan_s& scan)
        : reader_(file, data), frame_(frame), scan_(scan) {
        if (!frame.progressive)
            kind_ = scan_kind::sequential;
        else if (scan.ss == 0)
            kind_ = scan.ah ? scan_kind::dc_refine : scan_kind::dc_first;
        else
            kind_ = scan.ah ? scan_kind::ac_refine : scan_kind::ac_first;
        for (const scan_component_s& c : scan.components) {
            const jpeg_component_s& component = frame.components[c.component];
            int blocks = scan.components.size() == 1 ? 1 : component.h * component.v;
            parts_[part_count_++] = {&frame.dc[c.dc_table], &frame.ac[c.ac_table], blocks};
        }
        if (kind_ == scan_kind::ac_first || kind_ == scan_kind::ac_refine) {
            std::vector<uint64_t>& nonzero = frame.components[scan.components[0].component].nonzero;
            masks_ = nonzero.data();
            mask_count_ = nonzero.size();
            band_end_ = scan.se == 63 ? ~uint64_t{0} : (uint64_t{1} << (scan.se + 1)) - 1;
        }
        max_dc_ = frame.precision > 8 ? 15 : 11;
        max_ac_ = max_dc_ - 1;
        next_restart_ = frame.restart_interval ? 0 : ~0ull;
    }

    decoder_state_s state() { return {reader_.state(), unit_, eob_run_, restarts_, restarted_at_}; }
    void set_state(const decoder_state_s& state) {
        reader_.state() = state.bits;
        unit_ = state.unit;
        eob_run_ = state.eob_run;
        restarts_ = state.restarts;
        restarted_at_ = state.restarted_at;
        next_restart_ = frame_.restart_interval ? 0 : ~0ull;
    }
    uint64_t position() { return reader_.state().next; }
    uint64_t unit() const { return unit_; }

    // Decodes units until the scan ends (the marker's offset) or fails (0). Before each unit,
    // when given, notes the state for a later attempt.
    // deposit: the processor has a fast bit-deposit instruction (refinement scans look for the
    // n-th coefficient still zero all the time).
    template <bool deposit>
    uint64_t run(std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
        switch (kind_) {
        case scan_kind::sequential: return run_as<scan_kind::sequential, deposit>(snapshots, budget_end);
        case scan_kind::dc_first: return run_as<scan_kind::dc_first, deposit>(snapshots, budget_end);
        case scan_kind::dc_refine: return run_as<scan_kind::dc_refine, deposit>(snapshots, budget_end);
        case scan_kind::ac_first: return run_as<scan_kind::ac_first, deposit>(snapshots, budget_end);
        case scan_kind::ac_refine: return run_as<scan_kind::ac_refine, deposit>(snapshots, budget_end);
        }
        return 0;
    }

private:
    using held_s = bit_reader_c::held_s;

    void hold_32(held_s& in) {  // see bit_reader_c: the checks stay where they are
        if (in.bits < 32) in = reader_.refilled(in);
    }
    void hold_1(held_s& in) {
        if (in.bits < 1) in = reader_.refilled(in);
    }
    static uint32_t peek(const held_s& in, int n) {  // 1 <= n <= 32, held
        return static_cast<uint32_t>(in.acc >> (64 - n));
    }
    static void drop(held_s& in, int n) {  // n <= 32, held
        in.acc <<= n;
        in.bits -= n;
    }

    struct part_s {
        const jpeg_huffman_s* dc = nullptr;
        const jpeg_huffman_s* ac = nullptr;
        int blocks = 0;  // of the component in each unit
    };

    template <scan_kind kind, bool deposit>
    uint64_t run_as(std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
        constexpr bool band = kind == scan_kind::ac_first || kind == scan_kind::ac_refine;
        uint64_t last_snapshot = 0;
        while (unit_ < scan_.units) {
            if (unit_ >= next_restart_) {  // the interval's multiples, without a division per unit
                uint64_t interval = frame_.restart_interval;
                if (unit_ && unit_ % interval == 0 && restarted_at_ != unit_ && !take_restart()) return 0;
                next_restart_ = (unit_ / interval + 1) * interval;
            }
            if (snapshots && (snapshots->empty() || position() >= last_snapshot + snapshot_every)) {
                snapshots->push_back(state());
                last_snapshot = position();
            }
            bit_reader_c::held_s in = reader_.held();
            bool ok;
            if (band && eob_run_ > 0) {
                ok = skip_band_run(in);
            } else {
                ok = decode_unit<kind, deposit>(in);
                unit_ += ok;
            }
            reader_.put_back(in);
            if (!ok || reader_.overrun() || position() > budget_end) return 0;
        }
        auto marker = reader_.marker_after_padding();
        return marker ? *marker : 0;
    }

    template <scan_kind kind, bool deposit>
    bool decode_unit(held_s& in) {
        if constexpr (kind == scan_kind::ac_first || kind == scan_kind::ac_refine) {
            if (unit_ >= mask_count_) return false;
            uint64_t nonzero = masks_[unit_];  // a local copy: a write through the pointer may alias anything
            bool ok = kind == scan_kind::ac_first ? first_ac(in, *parts_[0].ac, nonzero)
                                                  : refine_ac<deposit>(in, *parts_[0].ac, nonzero);
            masks_[unit_] = nonzero;
            return ok;
        } else {
            for (size_t p = 0; p < part_count_; ++p) {
                const part_s& part = parts_[p];
                for (int i = 0; i < part.blocks; ++i) {
                    if constexpr (kind == scan_kind::sequential) {
                        if (!sequential_block(in, *part.dc, *part.ac)) return false;
                    } else if constexpr (kind == scan_kind::dc_first) {
                        if (!dc_value(in, *part.dc)) return false;
                    } else {
                        hold_1(in);  // one more bit of the DC value
                        drop(in, 1);
                    }
                }
            }
            return true;
        }
    }

    bool take_restart() {
        auto marker = reader_.marker_after_padding();
        if (!marker) return false;
        bool ok = false;
        uint64_t at = *marker + 1;
        uint8_t code = reader_.byte_at(at, ok);
        while (ok && code == 0xFF) code = reader_.byte_at(++at, ok);
        if (!ok || code != 0xD0 + (restarts_ & 7)) return false;
        ++restarts_;
        reader_.restart(at + 1);
        eob_run_ = 0;
        restarted_at_ = unit_;
        return true;
    }

    // The blocks an end-of-band run of a progressive AC scan passes over in one go, up to the
    // next restart: no codes, only a refinement's correction bits for the values known.
    bool skip_band_run(held_s& in) {
        uint64_t until = scan_.units;
        if (frame_.restart_interval) until = std::min(until, (unit_ / frame_.restart_interval + 1) * frame_.restart_interval);
        uint64_t count = std::min<uint64_t>(eob_run_, until - unit_);
        if (unit_ + count > mask_count_) return false;
        if (scan_.ah) {
            const uint64_t band = band_end_ & ~((uint64_t{1} << scan_.ss) - 1);
            uint64_t bits = 0;
            for (uint64_t block = unit_; block < unit_ + count; ++block) bits += bit_count(masks_[block] & band);
            for (; bits > 32; bits -= 32) {
                hold_32(in);
                drop(in, 32);
            }
            hold_32(in);
            drop(in, static_cast<int>(bits));
        }
        unit_ += count;
        eob_run_ -= static_cast<uint32_t>(count);
        return true;
    }

    // A code longer than the fast table's bits: its value, or -1 when there is none.
    int decode_slow(held_s& in, const jpeg_huffman_s& table) {
        uint32_t code = peek(in, 16);
        for (int length = jpeg_huffman_s::fast_bits + 1; length <= 16; ++length) {
            int32_t prefix = static_cast<int32_t>(code >> (16 - length));
            if (prefix <= table.maxcode[length]) {
                drop(in, length);
                size_t index = static_cast<size_t>(table.value_index[length] + prefix - table.mincode[length]);
                return index < table.values.size() ? table.values[index] : -1;
            }
        }
        return -1;
    }

    // The size category of a DC difference or AC value (or a run's length), whose bits follow:
    // up to 15 of them may be taken with drop or peek_held after this.
    int decode(held_s& in, const jpeg_huffman_s& table) {
        hold_32(in);
        if (uint16_t entry = table.fast[peek(in, jpeg_huffman_s::fast_bits)]) {
            drop(in, entry >> 8);
            return entry & 0xFF;
        }
        return decode_slow(in, table);
    }

    // The same, with the value's own bits (its low four bits' worth) dropped too: for AC codes,
    // whose bits are only passed over.
    int decode_with_bits(held_s& in, const jpeg_huffman_s& table) {
        hold_32(in);
        if (uint16_t entry = table.fast_with_bits[peek(in, jpeg_huffman_s::fast_bits)]) {
            drop(in, entry >> 8);
            return entry & 0xFF;
        }
        int value = decode_slow(in, table);
        if (value >= 0) drop(in, value & 15);
        return value;
    }

    bool dc_value(held_s& in, const jpeg_huffman_s& table) {
        int s = decode(in, table);
        if (s < 0 || s > max_dc_) return false;
        drop(in, s);
        return true;
    }

    bool sequential_block(held_s& in, const jpeg_huffman_s& dc, const jpeg_huffman_s& ac) {
        if (!dc_value(in, dc)) return false;
        for (int k = 1; k < 64;) {
            int rs = decode_with_bits(in, ac);
            if (rs < 0) return false;
            int r = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (r != 15) return true;  // end of block
                k += 16;
                if (k > 64) return false;
                continue;
            }
            k += r + 1;
            if (k > 64 || size > max_ac_) return false;
        }
        return true;
    }

    bool first_ac(held_s& in, const jpeg_huffman_s& table, uint64_t& nonzero) {
        for (int k = scan_.ss; k <= scan_.se;) {
            int rs = decode_with_bits(in, table);
            if (rs < 0) return false;
            int r = rs >> 4, size = rs & 15;
            if (size == 0) {
                if (r < 15) {
                    eob_run_ = (1u << r) - 1;
                    if (r) {
                        eob_run_ += peek(in, r);
                        drop(in, r);
                    }
                    return true;
                }
                k += 16;
                if (k > scan_.se + 1) return false;
                continue;
            }
            k += r;
            if (k > scan_.se) return false;
            nonzero |= uint64_t{1} << k;
            ++k;
        }
        return true;
    }

    void skip_bits(held_s& in, int count) {  // up to 64
        if (count > 32) {
            hold_32(in);
            drop(in, 32);
            count -= 32;
        }
        hold_32(in);
        drop(in, count);
    }

    template <bool deposit>
    bool refine_ac(held_s& in, const jpeg_huffman_s& table, uint64_t& nonzero) {
        int k = scan_.ss;
        const uint64_t upto = band_end_;
        if (eob_run_ == 0) {
            for (; k <= scan_.se; ++k) {
                int rs = decode_with_bits(in, table);  // a new value's sign bit with it
                if (rs < 0) return false;
                int r = rs >> 4, size = rs & 15;
                if (size) {
                    if (size != 1) return false;
                } else if (r != 15) {
                    eob_run_ = 1u << r;
                    if (r) {
                        eob_run_ += peek(in, r);
                        drop(in, r);
                    }
                    break;
                }
                // On to the (r+1)-th coefficient still zero, with a correction bit for each
                // one passed that is not.
                uint64_t ahead = upto & (~uint64_t{0} << k);
                uint64_t zeros = ~nonzero & ahead;
#ifdef CALLOWAY_JPEG_PDEP
                if constexpr (deposit)
                    zeros = nth_set_bit_deposit(zeros, r);
                else
#endif
                    for (int i = 0; i < r && zeros; ++i) zeros &= zeros - 1;
                uint64_t passed = ahead & ((zeros & (0 - zeros)) - 1);  // all ahead when none is left
                skip_bits(in, bit_count(nonzero & passed));
                k = zeros ? std::countr_zero(zeros) : scan_.se + 1;
                if (size) {
                    if (!zeros) return false;
                    nonzero |= zeros & (0 - zeros);
                }
            }
        }
        if (eob_run_) {  // a correction bit for each coefficient already known not zero
            if (k <= scan_.se) skip_bits(in, bit_count(nonzero & upto & (~uint64_t{0} << k)));
            --eob_run_;
        }
        return true;
    }

    bit_reader_c reader_;
    jpeg_frame_s& frame_;
    const scan_s& scan_;
    scan_kind kind_ = scan_kind::sequential;
    std::array<part_s, 4> parts_{};
    size_t part_count_ = 0;
    uint64_t* masks_ = nullptr;  // progressive AC scans: their component's, one per block
    uint64_t mask_count_ = 0;
    uint64_t band_end_ = 0;  // the coefficients up to the band's end
    int max_dc_ = 11, max_ac_ = 10;
    uint64_t unit_ = 0;
    uint32_t eob_run_ = 0;
    uint32_t restarts_ = 0;
    uint64_t restarted_at_ = 0;
    uint64_t next_restart_ = ~0ull;  // the next unit at which a restart may be due
};

// The decoding loop with everything it calls built in; on x86-64 once more for processors with
// a popcount instruction (refinement scans count known coefficients all the time), and once
// for those with a fast bit-deposit too, chosen when the library loads.
#ifdef CALLOWAY_JPEG_PDEP
[[gnu::target_clones("popcnt", "default"), gnu::flatten]]
uint64_t run_decoder_counting(scan_decoder_c& decoder, std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
    return decoder.run<false>(snapshots, budget_end);
}

[[gnu::target("popcnt,bmi2"), gnu::flatten]]
uint64_t run_decoder_depositing(scan_decoder_c& decoder, std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
    return decoder.run<true>(snapshots, budget_end);
}

// AMD processors before Zen 3 have the instruction but run it in microcode, far slower than
// the loop it replaces.
bool deposit_is_fast() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           (__builtin_cpu_is("intel") || __builtin_cpu_is("znver3"));
}

uint64_t run_decoder(scan_decoder_c& decoder, std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
    static const bool deposit = deposit_is_fast();
    return deposit ? run_decoder_depositing(decoder, snapshots, budget_end)
                   : run_decoder_counting(decoder, snapshots, budget_end);
}
#else
#if defined(__GNUC__)
[[gnu::flatten]]
#endif
uint64_t run_decoder(scan_decoder_c& decoder, std::vector<decoder_state_s>* snapshots, uint64_t budget_end) {
    return decoder.run<false>(snapshots, budget_end);
}
#endif

uint32_t ceil_div(uint32_t a, uint32_t b) {
    return (a + b - 1) / b;
}

// The SOS segment at sos (its marker's offset); nothing when it does not fit the frame.
std::optional<scan_s> read_scan(source_c& file, uint64_t sos, const jpeg_frame_s& frame) {
    platform::byte_reader head = file.view(sos, 4 + 1 + 4 * 2 + 3);
    if (!head.has(0, 5)) return std::nullopt;
    size_t count = head.u8(4);
    platform::byte_reader segment = file.view(sos + 5, count * 2 + 3);
    if (count == 0 || count > 4 || !segment.has(0, count * 2 + 3)) return std::nullopt;
    scan_s scan;
    for (size_t i = 0; i < count; ++i) {
        uint8_t id = segment.u8(i * 2);
        uint8_t tables = segment.u8(i * 2 + 1);
        auto it = std::find_if(frame.components.begin(), frame.components.end(),
                               [id](const jpeg_component_s& c) { return c.id == id; });
        if (it == frame.components.end() || (tables >> 4) > 3 || (tables & 15) > 3) return std::nullopt;
        scan.components.push_back({static_cast<size_t>(it - frame.components.begin()),
                                   static_cast<uint8_t>(tables >> 4), static_cast<uint8_t>(tables & 15)});
    }
    scan.ss = segment.u8(count * 2);
    scan.se = segment.u8(count * 2 + 1);
    scan.ah = segment.u8(count * 2 + 2) >> 4;
    scan.al = segment.u8(count * 2 + 2) & 15;
    bool dc_needed = !frame.progressive || (scan.ss == 0 && scan.ah == 0);
    bool ac_needed = !frame.progressive || scan.ss > 0;
    for (const scan_component_s& c : scan.components) {
        if (dc_needed && !frame.dc[c.dc_table].defined) return std::nullopt;
        if (ac_needed && !frame.ac[c.ac_table].defined) return std::nullopt;
    }
    if (frame.progressive) {
        if (scan.ss > scan.se || scan.se > 63 || (scan.ss == 0 && scan.se != 0) || (scan.ss > 0 && count != 1))
            return std::nullopt;
    }
    if (count == 1) {
        const jpeg_component_s& c = frame.components[scan.components[0].component];
        scan.units = uint64_t{c.blocks_wide} * c.blocks_high;
    } else {
        scan.units = uint64_t{ceil_div(frame.width, 8u * frame.h_max)} * ceil_div(frame.height, 8u * frame.v_max);
    }
    return scan;
}

// The masks a scan changes: a progressive AC scan's component's; null for other scans.
std::vector<uint64_t>* changed_masks(jpeg_frame_s& frame, const scan_s& scan) {
    if (!frame.progressive || scan.ss == 0) return nullptr;
    return &frame.components[scan.components[0].component].nonzero;
}

}  // namespace

bool read_huffman_tables(source_c& file, uint64_t offset, uint64_t end, jpeg_frame_s& frame) {
    while (offset < end) {
        platform::byte_reader head = file.view(offset, 17);
        if (!head.has(0, 17)) return false;
        uint8_t kind = head.u8(0) >> 4, id = head.u8(0) & 15;
        if (kind > 1 || id > 3) return false;
        uint8_t counts[16];
        size_t total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i] = head.u8(1 + i);
        if (total == 0 || total > 256 || offset + 17 + total > end) return false;
        platform::byte_reader values = file.view(offset + 17, total);
        if (!values.has(0, total)) return false;
        jpeg_huffman_s& table = kind == 0 ? frame.dc[id] : frame.ac[id];
        if (!build_table(table, counts, std::vector<uint8_t>(values.data(), values.data() + total))) return false;
        offset += 17 + total;
    }
    return offset == end;
}

bool read_frame(source_c& file, uint64_t offset, uint64_t end, uint8_t marker, jpeg_frame_s& frame) {
    platform::byte_reader head = file.view(offset, 6);
    if (!head.has(0, 6)) return false;
    frame.precision = head.u8(0);
    frame.height = head.be16(1);
    frame.width = head.be16(3);
    size_t count = head.u8(5);
    if (count == 0 || count > 4 || offset + 6 + count * 3 > end || frame.width == 0) return false;
    // Huffman-coded sequential or progressive frames are decoded; others (arithmetic coding,
    // lossless, hierarchical, a height given later by DNL) are only walked.
    frame.progressive = marker == 0xC2;
    frame.decodable = (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && frame.height != 0 &&
                      (frame.precision == 8 || frame.precision == 12);
    platform::byte_reader list = file.view(offset + 6, count * 3);
    if (!list.has(0, count * 3)) return false;
    frame.components.clear();
    frame.h_max = frame.v_max = 1;
    for (size_t i = 0; i < count; ++i) {
        jpeg_component_s c;
        c.id = list.u8(i * 3);
        c.h = list.u8(i * 3 + 1) >> 4;
        c.v = list.u8(i * 3 + 1) & 15;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
        frame.h_max = std::max(frame.h_max, c.h);
        frame.v_max = std::max(frame.v_max, c.v);
        frame.components.push_back(std::move(c));
    }
    uint64_t blocks = 0;
    for (jpeg_component_s& c : frame.components) {
        c.blocks_wide = ceil_div(ceil_div(frame.width * c.h, frame.h_max), 8);
        c.blocks_high = ceil_div(ceil_div(frame.height * c.v, frame.v_max), 8);
        blocks += uint64_t{c.blocks_wide} * c.blocks_high;
    }
    if (frame.progressive && frame.decodable) {
        if (blocks > max_mask_bytes / sizeof(uint64_t)) {  // too large to follow here: walked only
            frame.decodable = false;
        } else {
            for (jpeg_component_s& c : frame.components) c.nonzero.assign(uint64_t{c.blocks_wide} * c.blocks_high, 0);
        }
    }
    return true;
}

jpeg_scan_result_s decode_scan(source_c& file, uint64_t sos, uint64_t data, jpeg_frame_s& frame,
                               std::vector<uint64_t>* undo) {
    auto scan = read_scan(file, sos, frame);
    if (!scan) return {0, data};
    if (undo) {
        undo->clear();
        if (std::vector<uint64_t>* masks = changed_masks(frame, *scan)) undo->assign(masks->begin(), masks->end());
    }
    scan_decoder_c decoder(file, data, frame, *scan);
    uint64_t end = run_decoder(decoder, nullptr, ~0ull);
    if (end) return {end, 0};
    return {0, std::max(decoder.position(), data)};
}

std::optional<jpeg_rejoin_s> rejoin_scan(source_c& file, uint64_t sos, uint64_t data, jpeg_frame_s& frame,
                                         const std::vector<uint64_t>& undo, uint64_t failed_at) {
    auto scan = read_scan(file, sos, frame);
    if (!scan) return std::nullopt;
    // A progressive scan of AC values marks the blocks it reaches; each run's marks are undone
    // from the masks saved before the scan, over the blocks that run reached.
    std::vector<uint64_t>* marked = changed_masks(frame, *scan);
    if (marked && marked->size() != undo.size()) return std::nullopt;
    auto restore = [&](uint64_t first_unit, uint64_t last_unit) {
        if (!marked) return;
        size_t first = static_cast<size_t>(std::min<uint64_t>(first_unit, marked->size()));
        size_t last = static_cast<size_t>(std::min<uint64_t>(last_unit, marked->size()));
        if (first < last) std::copy(undo.begin() + first, undo.begin() + last, marked->begin() + first);
    };
    restore(0, ~0ull);
    // The states met on the way to the failure, from one piece.
    std::vector<decoder_state_s> snapshots;
    {
        scan_decoder_c decoder(file, data, frame, *scan);
        run_decoder(decoder, &snapshots, failed_at);
        restore(0, decoder.unit() + 1);
    }
    uint64_t budget = rejoin_budget;
    uint64_t from = failed_at > rejoin_window + data ? failed_at - rejoin_window : data;
    // Each joint with the latest state whose bytes all lie before it.
    std::vector<std::pair<uint64_t, const decoder_state_s*>> starts;
    for (uint64_t joint : joint_candidates(file, from, failed_at)) {
        auto it = std::find_if(snapshots.rbegin(), snapshots.rend(),
                               [joint](const decoder_state_s& s) { return s.bits.next <= joint && !s.bits.at_marker; });
        if (it != snapshots.rend()) starts.emplace_back(joint, &*it);
    }
    if (starts.empty()) return std::nullopt;
    // Decoding breaks down soon after a wrong byte: the joint is near the failure, the gap anything.
    for (const auto& [joint, snapshot] : starts) {
        for (uint64_t gap : gap_candidates(file, joint)) {
            if (file.stopping()) return std::nullopt;
            const decoder_state_s* it = snapshot;
            source_c pieces = file.with_gap(joint, gap);
            scan_decoder_c decoder(pieces, data, frame, *scan);
            decoder.set_state(*it);
            uint64_t start = it->bits.next;
            uint64_t end = run_decoder(decoder, nullptr, start + budget);
            restore(it->unit, decoder.unit() + 1);
            uint64_t spent = decoder.position() > start ? decoder.position() - start : 0;
            if (end) return jpeg_rejoin_s{end, joint, gap};
            if (spent >= budget) return std::nullopt;
            budget -= std::min(budget, std::max<uint64_t>(spent, attempt_cost));
            if (budget == 0) return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace calloway

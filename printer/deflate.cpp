// One block with the fixed codes: each position either starts the longest match found among
// the last few places with the same three bytes (within 32 KiB) or is a literal.
#include "printer/deflate.h"

#include <algorithm>
#include <array>

namespace {

// Turns a text into one complete zlib stream, held in memory from start to end. The main loop
// walks the input once, finds earlier copies through hash chains and hands literals and matches to
// the bit packer, which appends to the same vector that gets the header and the checksum. The
// packer must be flushed before the checksum, whose bytes go to the vector directly.
constexpr int MIN_MATCH = 3, MAX_MATCH = 258, WINDOW = 32768, CHAIN = 32;
constexpr int HASH_BITS = 12;

// Bits into bytes, least significant first, as deflate packs them.
class Bits {
public:
    explicit Bits(std::vector<uint8_t>& out) : out_(out) {}
    // Fewer than 8 bits stay in acc_ between calls, so a value always fits above them. It must
    // have no bits set beyond count, or they would spoil the next value.
    void put(uint32_t value, int count) {
        acc_ |= static_cast<uint64_t>(value) << count_;
        count_ += count;
        while (count_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // A Huffman code, which is sent most significant bit first.
    void code(uint32_t bits, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((bits >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }
    // Pads the last partial byte with zero bits; on a byte boundary it adds nothing.
    void flush() {
        if (count_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// The fixed literal/length code of a symbol (0-287).
void symbol(Bits& bits, int s) {
    if (s < 144)
        bits.code(static_cast<uint32_t>(0x30 + s), 8);
    else if (s < 256)
        bits.code(static_cast<uint32_t>(0x190 + s - 144), 9);
    else if (s < 280)
        bits.code(static_cast<uint32_t>(s - 256), 7);
    else
        bits.code(static_cast<uint32_t>(0xC0 + s - 280), 8);
}

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Takes the largest base not above the value and sends the rest as extra bits. Length 20 at
// distance 6 gives symbol 269 with 1 in two bits, then distance code 4 with 1 in one bit. Length
// must be at least 3 and distance at least 1, or the searches run off the tables.
void match(Bits& bits, int length, int distance) {
    int l = 28;
    while (LENGTH_BASE[l] > length)
        --l;
    symbol(bits, 257 + l);
    bits.put(static_cast<uint32_t>(length - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
    int d = 29;
    while (DISTANCE_BASE[d] > distance)
        --d;
    bits.code(static_cast<uint32_t>(d), 5);
    bits.put(static_cast<uint32_t>(distance - DISTANCE_BASE[d]), DISTANCE_EXTRA[d]);
}

uint32_t hash3(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

} // namespace

std::vector<uint8_t> zlib_compress(std::string_view text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const int n = static_cast<int>(text.size());
    std::vector<uint8_t> out = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
    out.reserve(text.size() / 2 + 16);
    Bits bits(out);
    bits.put(1, 1); // the last block
    bits.put(1, 2); // with the fixed codes
    // Newest position for each hash; -1 means none, as 0 is a real position.
    std::array<int, 1 << HASH_BITS> head;
    head.fill(-1);
    std::vector<int> previous(static_cast<size_t>(n), -1);
    const auto insert = [&](int at) {
        // The last two positions have no three bytes to hash.
        if (at + MIN_MATCH > n) return;
        const uint32_t h = hash3(data + at);
        previous[static_cast<size_t>(at)] = head[h];
        head[h] = at;
    };
    for (int i = 0; i < n;) {
        int best = 0, best_distance = 0;
        if (i + MIN_MATCH <= n) {
            const int limit = std::min(MAX_MATCH, n - i);
            int tries = CHAIN;
            // Positions fall along a chain, so the first one outside the window ends the search.
            for (int j = head[hash3(data + i)]; j >= 0 && i - j <= WINDOW && tries-- > 0;
                 j = previous[static_cast<size_t>(j)]) {
                int l = 0;
                // The copy may run into the bytes being coded: "aaaa" becomes a literal and a
                // match of length 3 at distance 1.
                while (l < limit && data[j + l] == data[i + l])
                    ++l;
                // On equal lengths the nearer match stays, which never needs more distance bits.
                if (l > best) {
                    best = l;
                    best_distance = i - j;
                    if (l == limit) break;
                }
            }
        }
        // Different bytes can share a hash, so a candidate may match for fewer than three.
        if (best >= MIN_MATCH) {
            match(bits, best, best_distance);
            // Positions inside the match are entered too, so later matches can start there.
            for (int k = 0; k < best; ++k)
                insert(i + k);
            i += best;
        } else {
            symbol(bits, data[i]);
            insert(i);
            ++i;
        }
    }
    symbol(bits, 256); // the end of the block
    bits.flush();
    uint32_t a = 1, b = 0; // Adler-32, big-endian after the data
    // Empty input leaves a at 1 and b at 0, a checksum of 1.
    for (int i = 0; i < n; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

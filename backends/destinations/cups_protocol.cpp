// The field lists of the program's talk with its CUPS client.
#include "backends/destinations/cups_protocol.h"

#include <cstdint>

#include "host/le32.h"

// Packs fields end to end, each behind its length, and unpacks them again: "ab" and "" become 02
// 00 00 00 61 62 00 00 00 00.
std::string encode_fields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        uint8_t length[4];
        put_le32(length, static_cast<uint32_t>(f.size()));
        out.append(reinterpret_cast<const char*>(length), sizeof length);
        out += f;
    }
    return out;
}

// An empty message gives true and no fields, so callers check the count themselves.
bool decode_fields(const std::string& message, std::vector<std::string>& fields) {
    fields.clear();
    size_t at = 0;
    while (at < message.size()) {
        if (message.size() - at < 4) return false;
        const size_t n = get_le32(reinterpret_cast<const uint8_t*>(message.data() + at));
        at += 4;
        // A length of 9 with 5 bytes left fails here; fields decoded earlier stay in the list.
        if (n > message.size() - at) return false;
        fields.push_back(message.substr(at, n));
        at += n;
    }
    return true;
}

// The field lists of the program's talk with its CUPS client.
#include "backends/destinations/cups_protocol.h"

#include <cstdint>

std::string encode_fields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        const uint32_t n = static_cast<uint32_t>(f.size());
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xFF);
        out += f;
    }
    return out;
}

bool decode_fields(const std::string& message, std::vector<std::string>& fields) {
    fields.clear();
    size_t at = 0;
    while (at < message.size()) {
        if (message.size() - at < 4) return false;
        size_t n = 0;
        for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<uint8_t>(message[at + i]);
        at += 4;
        if (n > message.size() - at) return false;
        fields.push_back(message.substr(at, n));
        at += n;
    }
    return true;
}

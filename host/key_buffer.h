// The BIOS type-ahead buffer, the same in every backend: 15 keys; a key that finds it full is
// lost, as on a PC.
#pragma once

#include <array>
#include <cstddef>

#include "host/host.h"

class KeyBuffer {
public:
    static constexpr size_t CAPACITY = 15;
    bool push(KeyStroke key); // false when full: the key is lost
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    KeyStroke pop(); // the oldest key; the buffer must not be empty

private:
    std::array<KeyStroke, CAPACITY> keys_{};
    size_t first_ = 0, count_ = 0;
};

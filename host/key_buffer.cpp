// The 15-key type-ahead ring.
#include "host/key_buffer.h"

bool KeyBuffer::push(KeyStroke key) {
    if (count_ == CAPACITY) return false;
    // The slot index wraps: with first_ 13 and count_ 4, 17 % 15 stores at 2.
    keys_[(first_ + count_) % CAPACITY] = key;
    ++count_;
    return true;
}

KeyStroke KeyBuffer::pop() {
    const KeyStroke k = keys_[first_];
    first_ = (first_ + 1) % CAPACITY;
    --count_;
    return k;
}

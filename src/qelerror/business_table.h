// The businesses of one tracker shard: identifier -> value, found by the identifier's
// hash. Slots of open addressing (linear probing, at most three quarters full) hold the
// hash, the identifier's length and first 8 bytes and the business, so that a lookup
// reads a business only where all of those are equal (and not at all for an identifier
// of up to 8 bytes); a removal shifts back the slots that follow instead of leaving a
// mark.
// Each business is one block of its own, so that one taken out can be destroyed after
// the shard's lock is released.
#ifndef QELERROR_BUSINESS_TABLE_H
#define QELERROR_BUSINESS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/hash.h"

namespace qel {

// How a business is looked for: its identifier, the identifier's hash and its first 8
// bytes (zero past its end), which tell most identifiers apart, and short ones whole,
// in the table's own slots.
struct BusinessKey {
    uint64_t hash;
    uint64_t head;
    std::string_view id;

    static uint64_t HeadOf(std::string_view id) { return name_words::FirstBytes(id.data(), id.size()); }
};

template <typename Value>
class BusinessTable {
public:
    struct Business {
        explicit Business(std::string business_id) : id(std::move(business_id)) {}
        std::string id;
        Value value{};
    };
    using Taken = std::unique_ptr<Business>;

    BusinessTable() = default;
    BusinessTable(const BusinessTable&) = delete;
    BusinessTable& operator=(const BusinessTable&) = delete;
    ~BusinessTable() {
        for (size_t i = 0; i < capacity_; ++i) delete slots_[i].business;
    }

    // The value of the business of `key`; null when there is none.
    Value* Find(const BusinessKey& key) const {
        if (count_ == 0) return nullptr;
        for (size_t at = Home(key.hash);; at = (at + 1) & (capacity_ - 1)) {
            const Slot& slot = slots_[at];
            if (slot.business == nullptr) return nullptr;
            if (Holds(slot, key)) return &slot.business->value;
        }
    }

    // A business of identifier `id` with a value-initialized value, for Insert: made
    // before the lock of its table is taken. Throws std::bad_alloc.
    static Taken Make(std::string_view id) { return std::make_unique<Business>(std::string(id)); }

    // Enters `business`, the business of `key` (not in the table). Throws std::bad_alloc
    // (when the slots must grow), changing nothing.
    Value& Insert(const BusinessKey& key, Taken business) {
        if ((count_ + 1) * 4 > capacity_ * 3) Grow();
        size_t at = Home(key.hash);
        while (slots_[at].business != nullptr) at = (at + 1) & (capacity_ - 1);
        slots_[at] = Slot{key.hash, key.head, static_cast<uint32_t>(key.id.size()), business.get()};
        ++count_;
        return business.release()->value;
    }

    // Takes the business of `key` out of the table; null when there is none.
    Taken Remove(const BusinessKey& key) {
        if (count_ == 0) return nullptr;
        size_t at = Home(key.hash);
        for (;; at = (at + 1) & (capacity_ - 1)) {
            const Slot& slot = slots_[at];
            if (slot.business == nullptr) return nullptr;
            if (Holds(slot, key)) break;
        }
        Taken taken(slots_[at].business);
        // The slots after it that probing would no longer reach move back into the hole.
        size_t hole = at;
        for (size_t next = (at + 1) & (capacity_ - 1); slots_[next].business != nullptr;
             next = (next + 1) & (capacity_ - 1)) {
            const size_t home = Home(slots_[next].hash);
            // `next` may fill the hole unless its home lies cyclically in (hole, next].
            const bool home_after_hole = ((next - home) & (capacity_ - 1)) < ((next - hole) & (capacity_ - 1));
            if (home_after_hole) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = Slot{};
        --count_;
        return taken;
    }

    void swap(BusinessTable& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(count_, other.count_);
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t hash = 0;
        uint64_t head = 0;
        uint32_t size = 0;
        Business* business = nullptr;  // null: free
    };

    // An identifier of up to 8 bytes is its head; a longer one is compared past it.
    static bool Holds(const Slot& slot, const BusinessKey& key) {
        return slot.hash == key.hash && slot.head == key.head && slot.size == key.id.size() &&
               (key.id.size() <= 8 || std::memcmp(slot.business->id.data() + 8, key.id.data() + 8, key.id.size() - 8) == 0);
    }

    // The hash's high bits choose the slot: its low bits chose the shard.
    size_t Home(uint64_t hash) const { return static_cast<size_t>(hash >> 32) & (capacity_ - 1); }

    void Grow() {
        const size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
        std::unique_ptr<Slot[]> slots(new Slot[capacity]);
        std::swap(slots_, slots);
        const size_t old_capacity = capacity_;
        capacity_ = capacity;
        for (size_t i = 0; i < old_capacity; ++i) {
            if (slots[i].business == nullptr) continue;
            size_t at = Home(slots[i].hash);
            while (slots_[at].business != nullptr) at = (at + 1) & (capacity_ - 1);
            slots_[at] = slots[i];
        }
    }

    std::unique_ptr<Slot[]> slots_;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t count_ = 0;
};

}  // namespace qel

#endif

// Numbers distinct keys in the order they are first seen, in one flat table. For the hundreds of
// thousands of names and placements a large model file can hold, where a node-based hash map spends its
// time allocating, chasing and freeing one node per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class CFlatIndex {
public:
    explicit CFlatIndex(std::size_t expected = 0) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        m_slots.assign(slots, 0);
        m_keys.reserve(expected);
    }

    // The number of `key`: the one it got when it was first seen (and false), else the next one (and
    // true).
    std::pair<std::size_t, bool> Insert(const Key& key) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = Mix(Hash{}(key)) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = m_slots[slot];
            if (entry == 0) {
                m_keys.push_back(key);
                m_slots[slot] = static_cast<std::uint32_t>(m_keys.size());
                if (2 * m_keys.size() > m_slots.size()) Grow();
                return {m_keys.size() - 1, true};
            }
            if (Equal{}(m_keys[entry - 1], key)) return {entry - 1, false};
        }
    }

    std::size_t Size() const { return m_keys.size(); }

private:
    // The hashes given may keep their differences in a few bits (floats, small integers); the table
    // takes the low bits.
    static std::size_t Mix(std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    void Grow() {
        m_slots.assign(2 * m_slots.size(), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            std::size_t slot = Mix(Hash{}(m_keys[i])) & mask;
            while (m_slots[slot] != 0) slot = (slot + 1) & mask;
            m_slots[slot] = static_cast<std::uint32_t>(i + 1);
        }
    }

    std::vector<Key> m_keys;
    // 0: empty; else the number of the key there, plus one.
    std::vector<std::uint32_t> m_slots;
};

// Ring: a fixed-capacity circular queue. Element i (0 = oldest) lives at
// data[(read_pos + i) mod capacity]. Storage is allocated only by reset();
// no writer checks the capacity, so callers size the ring first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/buffer.h"

template <typename T>
struct Ring {
    int32_t capacity = 0;
    int32_t count = 0;
    T* data = nullptr;
    int32_t read_pos = 0;
    int32_t write_pos = 0;

    Ring() = default;
    ~Ring() { release(); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // Reallocates (uninitialised) when n differs from the capacity; always empties the ring.
    void reset(int32_t n) {
        if (n != capacity) {
            release();
            if (n != 0) data = new T[n];
            capacity = n;
        }
        count = 0;
        read_pos = 0;
        write_pos = 0;
    }

    // Frees the storage; the ring is then empty with capacity 0.
    void release() {
        delete[] data;
        data = nullptr;
        capacity = 0;
        count = 0;
        read_pos = 0;
        write_pos = 0;
    }

    void push(T value) {
        data[write_pos] = value;
        if (++write_pos == capacity) write_pos = 0;
        ++count;
    }

    T& at(int32_t i) { return data[wrap(int64_t{read_pos} + i)]; }
    const T& at(int32_t i) const { return data[wrap(int64_t{read_pos} + i)]; }

    void pop() {
        if (++read_pos == capacity) read_pos = 0;
        --count;
    }

    // Appends n values: at most two block copies. Requires count + n <= capacity.
    void write(const T* values, int32_t n) {
        if (n <= 0) return;
        const int32_t first = std::min(n, capacity - write_pos);
        std::memcpy(data + write_pos, values, sizeof(T) * static_cast<size_t>(first));
        if (n > first) std::memcpy(data, values + first, sizeof(T) * static_cast<size_t>(n - first));
        advance_write(n);
    }

    // Appends source.at(from) .. source.at(from + n - 1); the source is unchanged.
    void write(const Ring& source, int32_t from, int32_t n) {
        if (n <= 0) return;
        const int32_t start = source.wrap(int64_t{source.read_pos} + from);
        const int32_t first = std::min(n, source.capacity - start);
        write(source.data + start, first);
        if (n > first) write(source.data, n - first);
    }

    void write_zeros(int32_t n) {
        if (n <= 0) return;
        const int32_t first = std::min(n, capacity - write_pos);
        std::fill(data + write_pos, data + write_pos + first, T{});
        if (n > first) std::fill(data, data + (n - first), T{});
        advance_write(n);
    }

    // Discards the n oldest elements; n >= count empties the ring.
    void drop(int32_t n) {
        if (n < count) {
            read_pos = wrap(int64_t{read_pos} + n);
            count -= n;
        } else {
            count = 0;
            read_pos = 0;
            write_pos = 0;
        }
    }

    // Keeps the m oldest elements; m <= 0 empties the ring.
    void trim(int32_t m) {
        if (m >= count) return;
        if (m <= 0) {
            count = 0;
            read_pos = 0;
            write_pos = 0;
            return;
        }
        write_pos -= count - m;
        if (write_pos < 0) write_pos += capacity;
        count = m;
    }

    // Copies the elements, oldest first, to out (requires out.capacity >= count).
    template <typename B>
    void copy_to(B& out) const {
        out.len = count;
        if (count <= 0) return;
        const int32_t first = std::min(count, capacity - read_pos);
        std::memcpy(out.data, data + read_pos, sizeof(T) * static_cast<size_t>(first));
        if (count > first)
            std::memcpy(out.data + first, data, sizeof(T) * static_cast<size_t>(count - first));
    }

private:
    // Positions stay below the capacity, so one subtraction brings them back.
    int32_t wrap(int64_t pos) const { return static_cast<int32_t>(pos >= capacity ? pos - capacity : pos); }

    void advance_write(int32_t n) {
        write_pos = wrap(int64_t{write_pos} + n);
        count += n;
    }
};

using FloatRing = Ring<float>;
using IntRing = Ring<int32_t>;

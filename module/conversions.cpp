/*
 * Turns Python arguments into the library's types and results back into Python arrays.
 * sample_count checks an array's size, memory and element type; ndarray_to_ring then copies the
 * samples into a FloatRing, through a bulk path for C-contiguous arrays and an element-by-element
 * walk otherwise, narrowing float64 to float. dict_to_string_map turns keyword options into text.
 * ring_to_ndarray_f32 copies a result ring into new heap memory that a capsule frees through
 * free_float_array.
 */
#include "module/conversions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "module/unaligned_load.h"

namespace {

constexpr int64_t kMaxSamples = INT32_MAX;  // rings count in 32 bits

// Number of elements, refusing arrays too large for a ring.
int32_t element_count(const nb::ndarray<>& x) {
    int64_t n = 1;
    for (size_t d = 0; d < x.ndim(); ++d) {
        const int64_t extent = static_cast<int64_t>(x.shape(d));
        // A zero extent makes the array empty whatever the other extents are, and returning here
        // also keeps the division below from dividing by zero.
        if (extent == 0) return 0;
        // Saturates instead of multiplying when the product would pass the limit: for shape
        // (65536, 65536), 32767 is below 65536, so n becomes 2^31 and the throw below fires.
        if (n > kMaxSamples / extent) n = kMaxSamples + 1;
        else n *= extent;
    }
    if (n > kMaxSamples)
        throw std::length_error("Sample arrays of 2^31 or more elements are not supported.");
    return static_cast<int32_t>(n);
}

bool is_c_contiguous(const nb::ndarray<>& x) {
    int64_t expected = 1;
    for (size_t d = x.ndim(); d-- > 0;) {
        // Strides count elements; an axis of extent 1 is never stepped along, so its stride is not
        // checked.
        if (x.shape(d) != 1 && x.stride(d) != expected) return false;
        expected *= static_cast<int64_t>(x.shape(d));
    }
    return true;
}

// Visits the elements of a strided array in row-major order.
template <typename T, typename Visit>
void for_each_row_major(const nb::ndarray<>& x, int32_t n, Visit&& visit) {
    const unsigned char* base = static_cast<const unsigned char*>(x.data());
    const size_t ndim = x.ndim();
    std::vector<int64_t> index(ndim, 0);
    int64_t offset = 0;  // in elements
    // Works like an odometer over the shape: the last axis advances, and on reaching its extent it
    // rewinds and carries. For shape (2, 3) with strides (1, 2), the offsets visited are 0, 2, 4,
    // 1, 3, 5.
    for (int32_t k = 0; k < n; ++k) {
        visit(load_unaligned<T>(base + offset * static_cast<int64_t>(sizeof(T))));
        for (size_t d = ndim; d-- > 0;) {
            offset += x.stride(d);
            if (++index[d] < static_cast<int64_t>(x.shape(d))) break;
            offset -= x.stride(d) * index[d];
            index[d] = 0;
        }
    }
}

}  // namespace

int32_t sample_count(const nb::ndarray<>& x) {
    const int32_t n = element_count(x);
    if (x.device_type() != nb::device::cpu::value)
        throw std::invalid_argument("The sample array must be in host (CPU) memory.");
    const nb::dlpack::dtype dt = x.dtype();
    const bool is_float = dt.code == static_cast<uint8_t>(nb::dlpack::dtype_code::Float);
    if (!is_float || (dt.bits != 32 && dt.bits != 64))
        throw std::runtime_error("Only float32 or float64 types supported.");
    return n;
}

void ndarray_to_ring(const nb::ndarray<>& x, FloatRing& ring) {
    const int32_t n = sample_count(x);
    ring.reset(n);
    const nb::dlpack::dtype dt = x.dtype();
    // The ring is reset even for an empty array before returning.
    if (n == 0) return;
    const bool contiguous = is_c_contiguous(x);
    if (dt.bits == 32) {
        // ring.write copies bytes (memcpy), which suits any alignment.
        if (contiguous) ring.write(static_cast<const float*>(x.data()), n);
        else for_each_row_major<float>(x, n, [&ring](float v) { ring.push(v); });
    } else {
        if (contiguous) {
            // Narrows a block at a time into local storage and copies each block
            // into the ring, so the narrowing loop carries none of the ring's
            // bookkeeping and vectorises.
            const unsigned char* src = static_cast<const unsigned char*>(x.data());
            constexpr int32_t kBlock = 256;
            float block[kBlock];
            // The increment adds the block just written. For n = 600, the blocks hold 256, 256 and
            // 88 values.
            for (int32_t done = 0, m = 0; done < n; done += m) {
                m = std::min(n - done, kBlock);
                const unsigned char* from = src + sizeof(double) * static_cast<size_t>(done);
                for (int32_t i = 0; i < m; ++i) block[i] = static_cast<float>(load_unaligned<double>(from + sizeof(double) * i));
                ring.write(block, m);
            }
        } else {
            for_each_row_major<double>(x, n, [&ring](double v) { ring.push(static_cast<float>(v)); });
        }
    }
}

OptionMap dict_to_string_map(const nb::dict& d) {
    OptionMap map;
    // Each value is converted with str() before its key, and either conversion failing raises the
    // pending Python error. Keys with the same text keep the later value.
    for (auto [key, value] : d) {
        const nb::str value_text(value);
        const char* value_utf8 = value_text.c_str();
        if (!value_utf8) throw nb::python_error();
        const nb::str key_text(key);
        const char* key_utf8 = key_text.c_str();
        if (!key_utf8) throw nb::python_error();
        map[std::string(key_utf8)] = std::string(value_utf8);
    }
    return map;
}

void free_float_array(void* data) noexcept { delete[] static_cast<float*>(data); }

ResultArray ring_to_ndarray_f32(const FloatRing& ring) {
    const int32_t count = ring.count;
    // The count is checked before the new[] call.
    if (count < 0) throw std::bad_array_new_length();
    std::unique_ptr<float[]> memory(new float[count]);
    // Result rings are contiguous from storage index 0.
    for (int32_t i = 0; i < count; ++i) memory[i] = ring.data[i];
    // The capsule is built while unique_ptr still owns the memory, so the memory is freed if
    // building the capsule throws; ownership passes to the capsule only afterwards.
    nb::capsule owner(memory.get(), free_float_array);
    float* data = memory.release();
    const size_t shape[1] = {static_cast<size_t>(count)};
    return ResultArray(data, 1, shape, owner);
}

#include "module/curve_buffers.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "module/unaligned_load.h"

namespace {

// A Python buffer view released when it goes out of scope.
struct BufferView {
    Py_buffer view{};
    bool held = false;
    ~BufferView() {
        if (held) PyBuffer_Release(&view);
    }
};

enum class ElementKind { Float32, Float64, Other };

// Element kind from the buffer's struct-module format; only native byte order.
ElementKind element_kind(const Py_buffer& view) {
    const char* format = view.format != nullptr ? view.format : "B";
    if (*format == '@' || *format == '=') ++format;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    else if (*format == '<') ++format;
#else
    else if (*format == '>' || *format == '!') ++format;
#endif
    if (std::strcmp(format, "f") == 0 && view.itemsize == 4) return ElementKind::Float32;
    if (std::strcmp(format, "d") == 0 && view.itemsize == 8) return ElementKind::Float64;
    return ElementKind::Other;
}

// Copies the item under key into a new buffer and stores it in the map.
void load_item(const nb::dict& curves, const std::string& key, CurveStore& store) {
    auto buffer = std::make_unique<FloatBuffer>();
    nb::object key_object = nb::str(key.c_str());
    PyObject* raw_item = PyObject_GetItem(curves.ptr(), key_object.ptr());
    if (raw_item == nullptr) throw nb::python_error();
    nb::object item = nb::steal(raw_item);

    BufferView view;
    if (PyObject_GetBuffer(item.ptr(), &view.view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
        // An item without the buffer protocol (a list, say), or an array that
        // is not C-contiguous (strided, reversed, Fortran order; NumPy raises
        // ValueError, a memoryview BufferError): name the key.
        nb::python_error error;
        const std::string reason = nb::str(error.value()).c_str();
        if (error.matches(PyExc_TypeError))
            throw nb::type_error(
                (key + ": curve arrays must be NumPy arrays of float32 or float64 (" + reason + ").").c_str());
        if (error.matches(PyExc_ValueError) || error.matches(PyExc_BufferError))
            throw nb::value_error(
                (key + ": curve arrays must be C-contiguous (" + reason + "); np.ascontiguousarray makes a copy that is.")
                    .c_str());
        throw error;
    }
    view.held = true;

    const ElementKind kind = element_kind(view.view);
    if (kind == ElementKind::Other)
        throw nb::type_error((key + ": curve arrays must hold native-endian float32 or float64 values.").c_str());
    const int64_t count = static_cast<int64_t>(view.view.len) / view.view.itemsize;
    if (count > INT32_MAX) throw std::length_error(key + ": curve arrays of 2^31 or more values are not supported.");
    const int32_t k = static_cast<int32_t>(count);
    buffer->reset(k);
    if (kind == ElementKind::Float32) {
        // append copies bytes (memcpy), which suits any alignment.
        buffer->append(static_cast<const float*>(view.view.buf), k);
    } else {
        const unsigned char* bytes = static_cast<const unsigned char*>(view.view.buf);
        for (int32_t i = 0; i < k; ++i)
            buffer->data[i] = static_cast<float>(load_unaligned<double>(bytes + sizeof(double) * i));
        buffer->len = k;
    }

    store.buffers.push_back(std::move(buffer));
    store.map[key] = store.buffers.back().get();
}

}  // namespace

void load_curve_buffers(const nb::dict& curves, const char* name, CurveStore& store) {
    const std::string times_key = std::string(name) + "_ts";
    nb::object key_object = nb::str(times_key.c_str());
    const int contained = PyDict_Contains(curves.ptr(), key_object.ptr());
    if (contained < 0) throw nb::python_error();
    if (contained == 0) return;
    load_item(curves, times_key, store);
    load_item(curves, std::string(name) + "_vs", store);
}

// The extension module velmor._velmor: the C interface (velmor.h) for
// Python. Every buffer argument is read in place through the buffer protocol
// (bytes, bytearray, memoryview, mmap, array, ...), the unpacked and packed
// bytes are written straight into the bytes object that is returned, and the
// GIL is released while the codec runs. find stands on the core's scan
// (velmor/Find.h) itself, for its range of offsets.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velmor/Errors.h"
#include "velmor/Find.h"
#include "velmor/RLE.h"
#include "velmor/velmor.h"

namespace py = pybind11;

namespace {

// The Python exception class of each status, set by velmor/__init__.py.
py::dict& ErrorClasses() {
    static auto* classes = new py::dict();
    return *classes;
}

// Raises the class of status, made with the window's text and the status.
[[noreturn]] void Raise(int status) {
    const py::int_ key(status);
    if (!ErrorClasses().contains(key)) {
        PyErr_SetString(PyExc_RuntimeError, velmor_error_text(status));
        throw py::error_already_set();
    }
    const py::object type = ErrorClasses()[key];
    const py::object error = type(py::str(velmor_error_text(status)), status);
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

void Check(int status) {
    if (status != VELMOR_OK) Raise(status);
}

// A read-only view of any object with a contiguous buffer; no copy.
class View {
public:
    explicit View(const py::handle& object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~View() { PyBuffer_Release(&view_); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(view_.buf); }
    std::size_t Size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

// A new bytes object of size bytes, not yet filled.
py::bytes NewBytes(std::size_t size) {
    PyObject* object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (object == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(object);
}

char* BytesData(py::bytes& bytes) { return PyBytes_AS_STRING(bytes.ptr()); }

// Cuts a bytes object that no one else holds down to size bytes.
py::bytes Shrink(py::bytes bytes, std::size_t size) {
    PyObject* object = bytes.release().ptr();
    if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(object);
}

// The offset into a buffer of size bytes and the unpacked size, which the
// module velmor checked with the arguments' names; checked again here, where
// a mistake would read outside the buffer.
std::size_t CheckedOffset(std::int64_t offset, std::size_t size) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > size) Raise(VELMOR_ERROR_RANGE);
    return static_cast<std::size_t>(offset);
}

std::size_t CheckedSize(std::int64_t size) {
    if (size < 0 || size > VELMOR_MAX_UNPACKED_SIZE) Raise(VELMOR_ERROR_RANGE);
    return static_cast<std::size_t>(size);
}

using PackFunction = int (*)(const void*, size_t, void*, size_t, size_t*);
using UnpackFunction = int (*)(const void*, size_t, void*, size_t, size_t*);

py::bytes Pack(const py::handle& data, PackFunction pack, std::size_t capacityFor(std::size_t)) {
    const View input(data);
    const std::size_t capacity = capacityFor(input.Size());
    py::bytes output = NewBytes(capacity);
    char* out = BytesData(output);
    std::size_t packed = 0;
    int status = VELMOR_OK;
    {
        py::gil_scoped_release release;
        status = pack(input.Data(), input.Size(), out, capacity, &packed);
    }
    Check(status);
    return Shrink(std::move(output), packed);
}

py::tuple Unpack(const py::handle& buffer, std::int64_t offset, std::int64_t size, UnpackFunction unpack) {
    const View input(buffer);
    const std::size_t at = CheckedOffset(offset, input.Size());
    const std::size_t count = CheckedSize(size);
    py::bytes output = NewBytes(count);
    char* out = BytesData(output);
    std::size_t packed = 0;
    int status = VELMOR_OK;
    {
        py::gil_scoped_release release;
        status = unpack(input.Data() + at, input.Size() - at, out, count, &packed);
    }
    Check(status);
    return py::make_tuple(std::move(output), packed);
}

std::size_t DataCapacity(std::size_t size) {
    // Above the limit the C interface refuses by the size alone.
    return size > VELMOR_MAX_DATA_INPUT ? 0 : velmor_packed_bound(size);
}

std::size_t MapCapacity(std::size_t size) { return size > VELMOR_MAX_MAP_INPUT ? 0 : size; }

// The blocks of buffer at offsets first to last - 1 that unpack to dump, as
// (offset, matched bytes, packed size), longest first. The module velmor
// checked the arguments with their names; a dump that cannot match, or a
// range outside the buffer, is a range error here too.
py::list Find(const py::handle& buffer, const py::handle& dump, bool isMap, std::int64_t minLength,
              std::int64_t first, std::int64_t last) {
    const View file(buffer);
    const View wanted(dump);
    const std::size_t from = CheckedOffset(first, file.Size());
    const std::size_t to = CheckedOffset(last, file.Size());
    if (minLength < 1 || minLength > INT32_MAX) Raise(VELMOR_ERROR_RANGE);
    std::vector<velmor::FindMatch> found;
    int status = VELMOR_OK;
    {
        py::gil_scoped_release release;
        try {
            const velmor::TFindPattern pattern(isMap ? velmor::FindKind::Map : velmor::FindKind::Data,
                                               std::span<const std::uint8_t>(wanted.Data(), wanted.Size()),
                                               static_cast<std::int32_t>(minLength));
            found = velmor::FindBlocks(std::span<const std::uint8_t>(file.Data(), file.Size()), from, to,
                                       pattern);
            velmor::SortLongestFirst(found);
        } catch (const velmor::ELimitError&) {
            status = VELMOR_ERROR_RANGE;
        } catch (const std::bad_alloc&) {
            status = VELMOR_ERROR_OUT_OF_MEMORY;
        } catch (...) {
            status = VELMOR_ERROR_INTERNAL;
        }
    }
    Check(status);
    py::list matches;
    for (const velmor::FindMatch& match : found)
        matches.append(py::make_tuple(match.offset, match.length, match.packedSize));
    return matches;
}

} // namespace

// For the benchmark (python/bench_decompress.py): the seconds that repeats
// calls of the C++ codec take to unpack size bytes of packed, with nothing of
// Python in between, the yardstick for velmor.decompress.
double TimeCppDecompress(const py::handle& packed, std::size_t size, int repeats) {
    const View input(packed);
    std::vector<std::uint8_t> output(size);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        velmor::TRLE codec;
        const velmor::TResultPair result = codec.DecompressData(
            std::span<const std::uint8_t>(input.Data(), input.Size()), std::span<std::uint8_t>(output));
        if (velmor::UnpackedPart(result) != size) Raise(VELMOR_ERROR_OVERRUN);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PYBIND11_MODULE(_velmor, m) {
    m.doc() = "The C interface of VELMOR RLE CODEC; use the module velmor.";

    m.def("_time_cpp_decompress", TimeCppDecompress);
    m.def("_set_error_classes", [](py::dict classes) { ErrorClasses() = std::move(classes); });
    m.def("version_string", [] { return std::string(velmor_version_string()); });
    m.def("version_number", [] { return velmor_version_number(); });
    m.def("error_text", [](int status) { return std::string(velmor_error_text(status)); });
    m.def("error_name", [](int status) { return std::string(velmor_error_name(status)); });

    m.def("compress", [](const py::handle& data, bool best) {
        return Pack(data, best ? velmor_compress_best : velmor_compress, DataCapacity);
    });
    m.def("compress_map", [](const py::handle& grid, bool best) {
        return Pack(grid, best ? velmor_compress_map_best : velmor_compress_map, MapCapacity);
    });
    m.def("decompress", [](const py::handle& buffer, std::int64_t offset, std::int64_t size) {
        return Unpack(buffer, offset, size, velmor_decompress);
    });
    m.def("decompress_map", [](const py::handle& buffer, std::int64_t offset, std::int64_t size) {
        return Unpack(buffer, offset, size, velmor_decompress_map);
    });
    m.def("measure_block", [](const py::handle& buffer, std::int64_t offset, std::int64_t size, bool isMap) {
        const View input(buffer);
        const std::size_t at = CheckedOffset(offset, input.Size());
        const std::size_t count = CheckedSize(size);
        std::size_t packed = 0;
        std::size_t first = 0;
        int status = VELMOR_OK;
        {
            py::gil_scoped_release release;
            status = velmor_measure_block(input.Data(), input.Size(), at, count, isMap ? 1 : 0, &packed,
                                          &first, nullptr);
        }
        Check(status);
        return py::make_tuple(first, packed);
    });
    m.def("find", Find);
}

// What the fuzz targets share: a check that reports a difference from the
// model and aborts (libFuzzer and the corpus replay both report an abort as a
// finding), and a reader that takes values from the front of a fuzz input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Marks memory that the code under test must not touch, where the build has
// AddressSanitizer (clang's and GCC's).
#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_FUZZ_ASAN 1
#endif
#endif
#ifdef VELMOR_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#define VELMOR_FUZZ_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VELMOR_FUZZ_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VELMOR_FUZZ_POISON(address, size) ((void)(address), (void)(size))
#define VELMOR_FUZZ_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace velmor::fuzz {

// Takes bytes from the front of the input; an exhausted input gives zeros.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const noexcept { return size_ == 0; }
    std::size_t Left() const noexcept { return size_; }
    const std::uint8_t* Rest() const noexcept { return data_; }

    std::uint8_t Byte() noexcept {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // count bytes (at most 8), the first one lowest.
    std::uint64_t Little(int count) noexcept {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return value;
    }

    // An output length: mostly below 4,096, sometimes any 16-bit length, and
    // sometimes 65,536 to 66,559 (which the codecs count modulo 65,536: the
    // wrap, with the short count that it leaves; a longer one would only
    // repeat the 16-bit lengths at twice the cost of a run).
    std::size_t OutputLength() noexcept {
        const std::uint8_t kind = Byte() % 32;
        const auto bits = static_cast<std::size_t>(Little(2));
        if (kind < 30) return bits % 4096;
        return kind == 30 ? bits : 65536 + bits % 1024;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace velmor::fuzz

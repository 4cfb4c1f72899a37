// The processor's name as it gives it (the brand string of CPUID), for the
// benchmarks to print beside their figures: the codec's loops and the C
// library's copies rank differently from one processor to the next.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace velmor::bench {

inline std::string ProcessorName() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    unsigned regs[12] = {};
    if (__get_cpuid_max(0x80000000U, nullptr) < 0x80000004U) return "x86 (no brand string)";
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002U + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2],
                    &regs[4 * leaf + 3]);
    char text[49] = {};
    std::memcpy(text, regs, 48);
    std::string name(text);
    const auto first = name.find_first_not_of(' ');
    const auto last = name.find_last_not_of(' ');
    return first == std::string::npos ? std::string("x86") : name.substr(first, last - first + 1);
#else
    return "unknown processor";
#endif
}

} // namespace velmor::bench

// Names for the cases of the parameterised tests. CTest takes its test names
// from the programs' test listings, where a case without a name of its own
// would show as the raw bytes of its parameter (pointers and all), different
// from machine to machine. Every table names its cases with one of these,
// and the programs are registered under GoogleTest's names alone
// (velmor_discover_tests in tests/CMakeLists.txt).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velmor::testing {

// A case name made of a text: letters and digits as they are, every other
// byte spelled out ("$1F0" gives "Dollar1F0", "" gives "Empty").
inline std::string TextName(std::string_view text) {
    if (text.empty()) return "Empty";
    std::string name;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            name += ch;
        } else if (ch == ' ') {
            name += "Space";
        } else if (ch == '\t') {
            name += "Tab";
        } else if (ch == '$') {
            name += "Dollar";
        } else if (ch == '+') {
            name += "Plus";
        } else if (ch == '-') {
            name += "Minus";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "Byte%02X", byte);
            name += hex;
        }
    }
    return name;
}

// Names each case by its name member.
struct ByCaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// Names each case by its text: the parameter itself, or its text member.
struct ByText {
    std::string operator()(const ::testing::TestParamInfo<const char*>& info) const {
        return TextName(info.param);
    }
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TextName(info.param.text);
    }
};

} // namespace velmor::testing

// What the error box says for each kind of failure: the program's own
// messages as they are, memory as "Out of memory", never a library's text.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ErrorBox.h"
#include "velmor/Errors.h"

namespace velmor::win32 {
namespace {

template <typename Error> std::exception_ptr Failure(Error error) { return std::make_exception_ptr(error); }

TEST(FailureMessage, NamesEachKindOfFailure) {
    struct Case {
        std::exception_ptr failure;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {Failure(EConvertError("'$zz' is not a valid integer value")), "'$zz' is not a valid integer value"},
        {Failure(EAccessViolation(std::string(kOverrunMessage))), std::string(kOverrunMessage)},
        {Failure(std::bad_alloc()), "Out of memory"},
        {Failure(std::length_error("vector::_M_default_append")), "Out of memory"},
        {Failure(std::out_of_range("basic_string::substr: __pos")), "Internal error"},
        {Failure(42), "Internal error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureMessage(c.failure), c.shown);
}

} // namespace
} // namespace velmor::win32

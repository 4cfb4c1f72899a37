#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "frame/EntryErrors.h"
#include "frame/ErrorText.h"

namespace velmor::frame {
namespace {

TEST(ShownErrorMessage, AddsAFullStopAfterCharactersThatSortAfterIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Range check error", "Range check error."},
        {"I/O error 105", "I/O error 105."},
        {"Ошибка! Попытка записи вне границы массива.", "Ошибка! Попытка записи вне границы массива."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Cannot open file \"/a\". No such file or directory",
         "Cannot open file \"/a\". No such file or directory."},
        {"", ""},
        {"ends with a bang!", "ends with a bang!"},
        {"ends with a dash -", "ends with a dash -"},
        {"ends with a slash/", "ends with a slash/."},
        {"ends in Cyrillic я", "ends in Cyrillic я."},
        {"ends with a quote\"", "ends with a quote\""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ShownErrorMessage(message), shown) << message;
}

TEST(FailureMessage, GivesTheProgramsTextsAndNoneOfTheLibrarys) {
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(ERangeError("Range check error")), "Range check error"},
        {std::make_exception_ptr(EEntryRangeError("Range check error", Entry::Size, "-1", {0, 65535})),
         "Range check error"},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {std::make_exception_ptr(std::length_error("vector::_M_default_append")), "Out of memory"},
        {std::make_exception_ptr(
             std::system_error(std::make_error_code(std::errc::no_space_on_device), "filesystem error")),
         std::make_error_code(std::errc::no_space_on_device).message()},
        {std::make_exception_ptr(std::out_of_range("basic_string::substr")), "Internal error"},
    };
    for (const auto& [error, message] : cases) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            EXPECT_EQ(FailureMessage(e), message) << e.what();
        }
    }
}

} // namespace
} // namespace velmor::frame

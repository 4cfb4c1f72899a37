/*
 * Checks how failures turn into text: when a message gains a closing full stop, which message and
 * code an exception maps to, and whether the error table is well formed. The first two tests loop
 * over case tables with non-fatal checks, so one wrong case does not hide the rest. The last walks
 * kErrorTable itself, so a new entry is covered without touching the test.
 */
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <system_error>

#include "block/EntryErrors.h"
#include "block/ErrorText.h"
#include "velmor/ErrorTable.h"

namespace velmor::block {
namespace {

TEST(ShownErrorMessage, AddsAFullStopAfterCharactersThatSortAfterIt) {
    // The last character decides: '/' (0x2F) sorts just after '.' (0x2E) and gains a stop, while
    // '!' (0x21) and '-' (0x2D) sort before it and gain none. The Cyrillic letter ends in a byte
    // above 0x7F, which a signed char comparison would wrongly place before the stop.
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

TEST(FailureMessage, GivesTheProgramsTextsAndCodesAndNoneOfTheLibrarys) {
    struct Case {
        std::exception_ptr error;
        std::string message;
        ErrorCode code;
    };
    // Both std::bad_alloc and std::length_error count as out of memory, while std::out_of_range is
    // an internal error. For std::system_error only the code's own message is expected, without
    // the "filesystem error" prefix; it is computed here because its wording depends on the
    // platform.
    const Case cases[] = {
        {std::make_exception_ptr(ERangeError("Range check error")), "Range check error",
         ErrorCode::RangeCheck},
        {std::make_exception_ptr(EEntryRangeError("Range check error", Entry::Size, "-1", {0, 65535})),
         "Range check error", ErrorCode::RangeCheck},
        {std::make_exception_ptr(
             EEntryLimitError(ErrorCode::MapSizeTooSmall, Entry::Size, "9", {2240, 65535})),
         "Размер карты должен быть не меньше 2240 байт.", ErrorCode::MapSizeTooSmall},
        {std::make_exception_ptr(EAccessViolation()), std::string(kOverrunMessage), ErrorCode::Overrun},
        {std::make_exception_ptr(EReadError("Stream read error")), "Stream read error",
         ErrorCode::StreamRead},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory", ErrorCode::OutOfMemory},
        {std::make_exception_ptr(std::length_error("vector::_M_default_append")), "Out of memory",
         ErrorCode::OutOfMemory},
        {std::make_exception_ptr(
             std::system_error(std::make_error_code(std::errc::no_space_on_device), "filesystem error")),
         std::make_error_code(std::errc::no_space_on_device).message(), ErrorCode::System},
        {std::make_exception_ptr(std::out_of_range("basic_string::substr")), "Internal error",
         ErrorCode::Internal},
    };
    for (const auto& [error, message, code] : cases) {
        try {
            // An exception_ptr can't be inspected directly; rethrowing it and catching by
            // reference keeps the dynamic type.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            EXPECT_EQ(FailureMessage(e), message) << e.what();
            EXPECT_EQ(FailureCode(e), code) << e.what();
        }
    }
}

TEST(ErrorTable, NamesEveryCodeOnceInLowerCase) {
    std::set<std::string> names;
    for (const ErrorEntry& entry : kErrorTable) {
        const std::string name = entry.name;
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << name;
        // An explanation is the English of a fixed text.
        if (entry.explanation != nullptr) {
            EXPECT_NE(entry.text, nullptr) << name;
        }
    }
}

} // namespace
} // namespace velmor::block

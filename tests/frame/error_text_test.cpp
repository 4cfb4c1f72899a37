#include <gtest/gtest.h>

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

} // namespace
} // namespace velmor::frame

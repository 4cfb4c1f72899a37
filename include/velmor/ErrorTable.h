// The one table of the program's error codes: for each ErrorCode its stable
// English name (velmor_error_name, Python's Error.name), its text where the
// text is fixed (as the window shows it, before the error box's full stop),
// the English explanation that the command line prints after that text, and
// its status in the C interface (velmor.h).
#pragma once

#include <array>
#include <cstddef>

#include "velmor/Errors.h"
#include "velmor/velmor.h"

namespace velmor {

struct ErrorEntry {
    ErrorCode code;
    const char* name;        // stable, English, lower case with underscores
    const char* text;        // the fixed message, or nullptr when each error has its own
    const char* explanation; // the command line's English for text, or nullptr
    int status;              // the C interface's status
};

inline constexpr std::array kErrorTable = {
    ErrorEntry{ErrorCode::None, "ok", "No error", nullptr, VELMOR_OK},
    ErrorEntry{
        ErrorCode::Overrun, "overrun", kOverrunMessage.data(),
        "Out of bounds: the packed block ends before everything is unpacked. It is cut short by the end "
        "of the file or by the 16383 bytes read from the offset, or no block of that size lies there.",
        VELMOR_ERROR_OVERRUN},
    ErrorEntry{ErrorCode::RangeCheck, "range", "Range check error", nullptr, VELMOR_ERROR_RANGE},
    ErrorEntry{ErrorCode::MapFileTooShort, "map_too_short",
               "Файл карты должен содержать не меньше 2240 байт.",
               "A map file must hold at least 2240 bytes: a grid of 28 x 40 16-bit words.",
               VELMOR_ERROR_MAP_TOO_SHORT},
    ErrorEntry{ErrorCode::MapSizeTooSmall, "map_size", "Размер карты должен быть не меньше 2240 байт.",
               "A map's size must be at least 2240 bytes: its whole grid.", VELMOR_ERROR_MAP_SIZE},
    // Both state the largest size that can be packed.
    ErrorEntry{ErrorCode::DataInputTooLarge, "data_too_large",
               "Файл слишком велик: сжать можно файл размером не больше 2130836486 байт.",
               "The file is too large: data files of at most 2130836486 bytes can be packed.",
               VELMOR_ERROR_DATA_TOO_LARGE},
    ErrorEntry{ErrorCode::MapInputTooLarge, "map_too_large",
               "Файл слишком велик: сжать можно файл карты размером не больше 2147483647 байт.",
               "The file is too large: map files of at most 2147483647 bytes can be packed.",
               VELMOR_ERROR_MAP_TOO_LARGE},
    ErrorEntry{ErrorCode::BufferTooSmall, "buffer_too_small", "Output buffer too small", nullptr,
               VELMOR_ERROR_BUFFER_TOO_SMALL},
    ErrorEntry{ErrorCode::NullPointer, "null_pointer", "Null pointer", nullptr, VELMOR_ERROR_NULL_POINTER},
    ErrorEntry{ErrorCode::OutOfMemory, "out_of_memory", "Out of memory", nullptr, VELMOR_ERROR_OUT_OF_MEMORY},
    ErrorEntry{ErrorCode::Internal, "internal", "Internal error", nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Overlap, "overlap", "Input and output overlap", nullptr, VELMOR_ERROR_OVERLAP},
    ErrorEntry{ErrorCode::MapCodecLimit, "map_codec_limit", "Map too large for the map codec", nullptr,
               VELMOR_ERROR_MAP_CODEC_LIMIT},
    ErrorEntry{ErrorCode::NotANumber, "not_a_number", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Limit, "limit", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::TextOutput, "text_output", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::StreamRead, "stream_read", "Stream read error", nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::StreamWrite, "stream_write", "Stream write error", nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::FileOpen, "file_open", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::FileCreate, "file_create", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::System, "system", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Usage, "usage", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Project, "project", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::ProjectTable, "project_table", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Patch, "patch", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Block, "block", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::ReaderGone, "reader_gone", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
    ErrorEntry{ErrorCode::Window, "window", nullptr, nullptr, VELMOR_ERROR_INTERNAL},
};

// A row a code, in the order of the codes; the C interface's own statuses are
// the rows of their number.
constexpr bool ErrorTableInOrder() {
    for (std::size_t i = 0; i < kErrorTable.size(); ++i) {
        if (static_cast<std::size_t>(kErrorTable[i].code) != i) return false;
        if (i <= VELMOR_ERROR_MAP_CODEC_LIMIT && kErrorTable[i].status != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(ErrorTableInOrder());
static_assert(static_cast<std::size_t>(ErrorCode::Window) + 1 == kErrorTable.size());

constexpr const ErrorEntry& ErrorEntryOf(ErrorCode code) {
    return kErrorTable[static_cast<std::size_t>(code)];
}

// The fixed text of a code (one that has one).
constexpr const char* ErrorText(ErrorCode code) { return ErrorEntryOf(code).text; }

// The row of a C status (0 to VELMOR_ERROR_MAP_CODEC_LIMIT), or nullptr.
constexpr const ErrorEntry* ErrorEntryOfStatus(int status) {
    if (status < 0 || status > VELMOR_ERROR_MAP_CODEC_LIMIT) return nullptr;
    return &kErrorTable[static_cast<std::size_t>(status)];
}

} // namespace velmor

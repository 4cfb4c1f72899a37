// The C interface (velmor.h) on any input, against the models: the status,
// the sizes that it reports (on a failure too, through the _ex calls), the
// bytes that it writes and no byte beyond them. The input's first byte picks
// the function; the rest gives sizes, capacities and the bytes to work on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "Models.h"
#include "velmor/velmor.h"

using namespace velmor::fuzz;

namespace {

// Outputs are filled with this before a call, so a byte that still holds it afterwards counts as
// not written. A stray write of the same value would go unnoticed.
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kMapWords = VELMOR_MAP_BYTES / 2;

// The grid index of the word at index w of the codec's order.
std::size_t GridWord(std::size_t w) {
    // The codec goes down each column before it moves to the next, while the grid is stored row by
    // row. So w = 1 gives index VELMOR_MAP_COLUMNS, one row down, and w = VELMOR_MAP_ROWS gives 1,
    // the top of the second column. Callers keep w below kMapWords.
    return (w % VELMOR_MAP_ROWS) * VELMOR_MAP_COLUMNS + w / VELMOR_MAP_ROWS;
}

void Decompress(FuzzInput& in) {
    const std::size_t size = in.OutputLength();
    const Bytes packed(in.Rest(), in.Rest() + in.Left());
    Bytes out(size, kUntouched);
    // Start values that differ from what a refusal reports: used and written must turn to 0, while
    // packedSize must keep its 7 on any failure.
    std::size_t used = 1, written = 1, packedSize = 7;
    const int status = velmor_decompress_ex(packed.data(), packed.size(), out.data(), size, &used, &written);
    // The plain call writes to the same array, so the checks of out below cover what both calls
    // leave there.
    FUZZ_CHECK(velmor_decompress(packed.data(), packed.size(), out.data(), size, &packedSize) == status);
    if (size > VELMOR_MAX_UNPACKED_SIZE) {
        FUZZ_CHECK(status == VELMOR_ERROR_RANGE && used == 0 && written == 0 && packedSize == 7);
        return;
    }
    // The model stops at size bytes or where the packed bytes run out, so a short model.out means
    // a cut stream. The bytes before the cut must still be delivered and counted.
    const DataModelResult model = UnpackDataModel(packed, size);
    FUZZ_CHECK(used == model.consumed && written == model.out.size());
    FUZZ_CHECK(std::equal(model.out.begin(), model.out.end(), out.begin()));
    FUZZ_CHECK(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(),
                           [](std::uint8_t b) { return b == kUntouched; }));
    if (model.out.size() == size) {
        FUZZ_CHECK(status == VELMOR_OK && packedSize == model.consumed);
    } else {
        FUZZ_CHECK(status == VELMOR_ERROR_OVERRUN && packedSize == 7);
    }
}

void DecompressMap(FuzzInput& in) {
    // Starting 8 below the map's size lets picks of 0 to 7 reach the refusal of a too small
    // output, and 8 gives exactly one map.
    const std::size_t size = VELMOR_MAP_BYTES - 8 + in.OutputLength();
    const Bytes packed(in.Rest(), in.Rest() + in.Left());
    Bytes out(size, kUntouched);
    std::size_t used = 1, written = 1;
    const int status =
        velmor_decompress_map_ex(packed.data(), packed.size(), out.data(), size, &used, &written);
    if (size > VELMOR_MAX_UNPACKED_SIZE || size < VELMOR_MAP_BYTES) {
        FUZZ_CHECK(status == (size < VELMOR_MAP_BYTES ? VELMOR_ERROR_MAP_SIZE : VELMOR_ERROR_RANGE));
        FUZZ_CHECK(used == 0 && written == 0);
        return;
    }
    // It reads at most as many bytes as it unpacks.
    const Bytes readable(packed.begin(),
                         packed.begin() + static_cast<std::ptrdiff_t>(std::min(size, packed.size())));
    // An odd size rounds down to whole words; the last byte is checked through expected.
    const MapModelResult model = UnpackMapModel(readable, size / 2);
    FUZZ_CHECK(status == (model.complete ? VELMOR_OK : VELMOR_ERROR_OVERRUN));
    // A whole map writes the whole output (an odd last byte is a zero);
    // a cut one, the words before the cut.
    FUZZ_CHECK(used == (model.bits + 7) / 8 && written == (model.complete ? size : 2 * model.words.size()));
    // The grid's words in their cells (bit 15 never set), zeros elsewhere.
    Bytes expected(size, 0);
    // The model may hold fewer words than the grid (a cut stream) or more (an output longer than a
    // map); words past the grid must have left zeros.
    for (std::size_t w = 0; w < std::min(model.words.size(), kMapWords); ++w) {
        // Words are stored high byte first.
        expected[2 * GridWord(w)] = static_cast<std::uint8_t>(model.words[w] >> 8);
        expected[2 * GridWord(w) + 1] = static_cast<std::uint8_t>(model.words[w]);
    }
    // The whole output is compared, so no fill byte may remain even after a cut stream. The words
    // lie scattered down the columns, so written counts bytes and isn't the length of a filled
    // prefix.
    FUZZ_CHECK(out == expected);
}

void Compress(FuzzInput& in, bool best) {
    // Taken before Rest(), so that these two bytes don't become part of the data.
    const std::size_t capacityPick = static_cast<std::size_t>(in.Little(2));
    const Bytes data(in.Rest(), in.Rest() + in.Left());
    const std::size_t bound = velmor_packed_bound(data.size());
    Bytes whole(bound);
    std::size_t packedSize = 0;
    FUZZ_CHECK((best ? velmor_compress_best : velmor_compress)(data.data(), data.size(), whole.data(), bound,
                                                               &packedSize) == VELMOR_OK);
    FUZZ_CHECK(packedSize <= bound);
    const DataModelResult model = UnpackDataModel(
        Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(packedSize)), data.size());
    // Equal sizes here mean that the stream has no surplus bytes at its end.
    FUZZ_CHECK(model.out == data && model.consumed == packedSize);

    // Any capacity: the same bytes when they fit, and nothing past them.
    const std::size_t capacity = capacityPick % (bound + 2);
    // The 16 bytes past the capacity are real memory, so a short overrun shows as a changed fill
    // byte.
    Bytes slot(capacity + 16, kUntouched);
    std::size_t slotSize = 7;
    const int status = (best ? velmor_compress_best : velmor_compress)(data.data(), data.size(), slot.data(),
                                                                       capacity, &slotSize);
    // What counts is the real packed size, not the bound: a capacity below the bound must succeed
    // if the stream fits.
    if (packedSize <= capacity) {
        FUZZ_CHECK(status == VELMOR_OK && slotSize == packedSize);
        FUZZ_CHECK(
            std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(packedSize), slot.begin()));
    } else {
        FUZZ_CHECK(status == VELMOR_ERROR_BUFFER_TOO_SMALL && slotSize == 7);
    }
    // After a failure the check starts at 0: a stream that doesn't fit must leave no partial
    // output.
    FUZZ_CHECK(std::all_of(slot.begin() + static_cast<std::ptrdiff_t>(status == VELMOR_OK ? packedSize : 0),
                           slot.end(), [](std::uint8_t b) { return b == kUntouched; }));
}

void CompressMap(FuzzInput& in, bool best) {
    const std::size_t extra = in.Byte() % 8;
    Bytes grid(in.Rest(), in.Rest() + in.Left());
    // Cuts a long input and pads a short one with zeros, so the grid is always one map plus 0 to 7
    // bytes.
    grid.resize(VELMOR_MAP_BYTES + extra, 0);
    Bytes packed(grid.size() + 16, kUntouched);
    std::size_t packedSize = 0;
    // The capacity given is the grid's own size, so this also checks that packing never needs more
    // room than the grid takes.
    const int status = (best ? velmor_compress_map_best : velmor_compress_map)(
        grid.data(), grid.size(), packed.data(), grid.size(), &packedSize);
    FUZZ_CHECK(status == VELMOR_OK && packedSize <= grid.size());
    FUZZ_CHECK(std::all_of(packed.begin() + static_cast<std::ptrdiff_t>(packedSize), packed.end(),
                           [](std::uint8_t b) { return b == kUntouched; }));
    // The stream unpacks to the grid's words (bit 15 cleared) in the codec's
    // order, then zero words.
    packed.resize(packedSize);
    const MapModelResult model = UnpackMapModel(packed, grid.size() / 2);
    FUZZ_CHECK(model.complete);
    for (std::size_t w = 0; w < model.words.size(); ++w) {
        // Grid bytes FF 12 must come back as 7F12.
        const std::uint16_t word = w < kMapWords
                                       ? static_cast<std::uint16_t>(((grid[2 * GridWord(w)] & 0x7FU) << 8) |
                                                                    grid[2 * GridWord(w) + 1])
                                       : 0;
        FUZZ_CHECK(model.words[w] == word);
    }
}

void MeasureBlock(FuzzInput& in) {
    const bool isMap = (in.Byte() & 1U) != 0;
    const std::size_t size = isMap ? VELMOR_MAP_BYTES + in.Byte() : in.OutputLength() % 8192;
    const auto offsetPick = static_cast<std::size_t>(in.Little(2));
    const Bytes file(in.Rest(), in.Rest() + in.Left());
    // The + 1 allows an offset at the very end, which leaves an empty window, and avoids a
    // division by zero for an empty file.
    const std::size_t offset = offsetPick % (file.size() + 1);
    std::size_t packedSize = 7, first = 7, last = 7;
    const int status = velmor_measure_block(file.data(), file.size(), offset, size, isMap ? 1 : 0,
                                            &packedSize, &first, &last);
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(offset);
    // The model sees only this window, so a block that needs more bytes than it holds must be
    // reported as an overrun.
    const Bytes window(from, from + static_cast<std::ptrdiff_t>(
                                        std::min<std::size_t>(file.size() - offset, VELMOR_READ_WINDOW)));
    std::size_t consumed = 0;
    bool complete = false;
    if (isMap) {
        const MapModelResult model =
            UnpackMapModel(Bytes(window.begin(),
                                 window.begin() + static_cast<std::ptrdiff_t>(std::min(window.size(), size))),
                           size / 2);
        complete = model.complete;
        consumed = (model.bits + 7) / 8;
    } else {
        const DataModelResult model = UnpackDataModel(window, size);
        complete = model.out.size() == size;
        consumed = model.consumed;
    }
    if (!complete) {
        FUZZ_CHECK(status == VELMOR_ERROR_OVERRUN && packedSize == 7 && first == 7 && last == 7);
        return;
    }
    FUZZ_CHECK(status == VELMOR_OK && packedSize == consumed && first == offset);
    // The last offset is inclusive: offset 5 with 3 bytes consumed gives 7. A block that consumes
    // nothing reports the offset itself, as offset - 1 would wrap at 0.
    FUZZ_CHECK(last == (consumed == 0 ? offset : offset + consumed - 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // Stored corpus files depend on this numbering: reordering the cases would change which
    // function each file tests. The default is reached only by remainder 6.
    switch (in.Byte() % 7) {
    case 0:
        Decompress(in);
        break;
    case 1:
        DecompressMap(in);
        break;
    case 2:
        Compress(in, false);
        break;
    case 3:
        Compress(in, true);
        break;
    case 4:
        CompressMap(in, false);
        break;
    case 5:
        CompressMap(in, true);
        break;
    default:
        MeasureBlock(in);
        break;
    }
    return 0;
}

#include "project/Pointers.h"

#include <array>

namespace velmor::project {
namespace {

constexpr std::int64_t kBankedReach = 0x40'0000; // 4 MiB: what a bank layout maps

} // namespace

std::optional<std::int64_t> AddressOf(const PointerEntry& pointer, std::int64_t offset) {
    std::int64_t address = offset;
    switch (pointer.map) {
    case AddressMap::Linear:
        break;
    case AddressMap::LoRom:
        if (offset < 0 || offset >= kBankedReach) return std::nullopt;
        address = ((offset / 0x8000) << 16) | 0x8000 | (offset % 0x8000);
        break;
    case AddressMap::HiRom:
        if (offset < 0 || offset >= kBankedReach) return std::nullopt;
        address = 0xC0'0000 + offset;
        break;
    }
    return address + pointer.base;
}

bool HoldsAddress(const PointerEntry& pointer, std::int64_t address) {
    return address >= 0 && address < (std::int64_t{1} << (8 * PointerWidth(pointer.format)));
}

std::int64_t BankSize(AddressMap map) {
    return map == AddressMap::LoRom ? 0x8000 : map == AddressMap::HiRom ? 0x1'0000 : 0;
}

const char* AddressMapName(AddressMap map) {
    static constexpr std::array<const char*, 3> kNames = {"linear", "lorom", "hirom"};
    return kNames[static_cast<std::size_t>(map)];
}

std::int64_t ReadPointer(const PointerEntry& pointer, FileBytes& file) {
    const std::vector<std::int64_t> bytes = PointerBytes(pointer);
    std::int64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        std::uint8_t byte = 0;
        file.Read(bytes[i], std::span(&byte, 1));
        value = (value << 8) | byte;
    }
    return value;
}

std::vector<std::pair<std::int64_t, std::uint8_t>> PointerWrites(const PointerEntry& pointer,
                                                                 std::int64_t value) {
    std::vector<std::pair<std::int64_t, std::uint8_t>> writes;
    for (const std::int64_t at : PointerBytes(pointer)) {
        writes.emplace_back(at, static_cast<std::uint8_t>(value & 0xFF));
        value >>= 8;
    }
    return writes;
}

} // namespace velmor::project

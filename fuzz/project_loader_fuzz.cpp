// Any bytes as a project file: the loader either refuses them with a message
// that names the project file, a line and a column, or gives a table that
// holds what a table promises (relative paths, plain and distinct block
// names, numbers within their ranges, pointers that share no byte, free
// ranges that overlap neither each other nor a pointer). Any other outcome is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "project/ProjectFile.h"
#include "velmor/MapGrid.h"

using namespace velmor::project;

namespace {

const std::string kProjectName = "fuzz.toml";

bool StartsWithPlace(const std::string& message) {
    // "fuzz.toml:<line>:<column>: " with both numbers at least 1.
    std::size_t at = kProjectName.size();
    if (message.compare(0, at, kProjectName) != 0) return false;
    for (int field = 0; field < 2; ++field) {
        if (at >= message.size() || message[at] != ':') return false;
        ++at;
        const std::size_t digits = at;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9')
            ++at;
        if (at == digits || message[digits] == '0') return false;
    }
    return message.compare(at, 2, ": ") == 0 && message.size() > at + 2;
}

bool PlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    }
    return name.back() != '.' && name.back() != ' ' && name.front() != ' ';
}

bool InsideFolder(const std::string& path, bool climb) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    if (climb) return true;
    return path != ".." && !path.starts_with("../") && path.find("/../") == std::string::npos &&
           !path.ends_with("/..");
}

std::string Folded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

} // namespace

// A table of 768 bytes holds a dozen blocks, enough for every rule of the
// loader; longer texts only cost the parser more (and libFuzzer's count of
// what they reach), so the rest of a longer input is left out.
constexpr std::size_t kLongestTable = 768;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, kLongestTable));
    ProjectTable table;
    try {
        table = LoadProject(text, kProjectName);
    } catch (const EProjectError& e) {
        FUZZ_CHECK(StartsWithPlace(e.Message()));
        return 0;
    }
    FUZZ_CHECK(table.projectName == kProjectName);
    FUZZ_CHECK(InsideFolder(table.file, true));
    FUZZ_CHECK(InsideFolder(table.folder, false));
    std::set<std::string> names;
    std::set<std::int64_t> pointerBytes;
    for (const BlockEntry& block : table.blocks) {
        FUZZ_CHECK(PlainName(block.name));
        FUZZ_CHECK(names.insert(Folded(block.name)).second);
        FUZZ_CHECK(block.place.line >= 1 && block.place.column >= 1);
        FUZZ_CHECK(block.offset >= 0);
        if (block.kind == BlockKind::Map) {
            FUZZ_CHECK(block.size == static_cast<std::int32_t>(velmor::kMapBytes));
        } else {
            FUZZ_CHECK(block.size >= 1 && block.size <= kMaxDataSize);
        }
        if (block.room) FUZZ_CHECK(*block.room >= 1 && *block.room <= kReadWindow);
        FUZZ_CHECK(BlockPlace(table, block).starts_with(kProjectName + ":"));
        for (const PointerEntry& pointer : block.pointers) {
            const std::vector<std::int64_t> bytes = PointerBytes(pointer);
            FUZZ_CHECK(bytes.size() == static_cast<std::size_t>(PointerWidth(pointer.format)));
            for (const std::int64_t byte : bytes) {
                FUZZ_CHECK(byte >= 0 && byte <= kMaxOffset + 3);
                FUZZ_CHECK(pointerBytes.insert(byte).second); // no byte taken twice
            }
        }
    }
    // Free ranges do not overlap each other, nor hold a pointer's byte.
    std::map<std::int64_t, std::int64_t> free;
    for (const FreeRange& range : table.free) {
        FUZZ_CHECK(range.size >= 1 && range.offset >= 0 && range.offset + range.size <= kMaxOffset + 1);
        FUZZ_CHECK(!range.fill || range.fill == table.fill);
        const auto next = free.lower_bound(range.offset);
        FUZZ_CHECK(next == free.end() || next->first >= range.offset + range.size);
        FUZZ_CHECK(next == free.begin() || std::prev(next)->second <= range.offset);
        free.emplace(range.offset, range.offset + range.size);
        const auto pointer = pointerBytes.lower_bound(range.offset);
        FUZZ_CHECK(pointer == pointerBytes.end() || *pointer >= range.offset + range.size);
    }
    return 0;
}

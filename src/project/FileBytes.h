// The bytes of the file that holds a project's blocks, as the project layer
// reads them: its length, and the bytes at an offset, from memory or through
// the caller's reader of the file. The project layer reads only the windows of
// its blocks (and the stretches a patch needs), so that a project costs what
// its blocks cost, whatever the size of the file.
#pragma once

#include <cstdint>
#include <span>

namespace velmor::project {

class FileBytes {
public:
    virtual ~FileBytes() = default;
    virtual std::int64_t Length() = 0;
    // Fills out with the file's bytes from offset on; offset + out.size()
    // lies within Length(). A reader that fails throws its own exception.
    virtual void Read(std::int64_t offset, std::span<std::uint8_t> out) = 0;
    // How many bytes from offset on are known to be zero without reading
    // them (a hole of a sparse file); 0 when none are known so.
    virtual std::int64_t ZerosAt(std::int64_t offset) {
        (void)offset;
        return 0;
    }
};

// A file held in memory.
class MemoryBytes final : public FileBytes {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t Length() override { return static_cast<std::int64_t>(bytes_.size()); }
    void Read(std::int64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace velmor::project

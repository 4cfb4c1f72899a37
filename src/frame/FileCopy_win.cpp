// The streams' copies on Windows: in pieces through memory, read at the
// source's offset and written at the output's position. No reflinks here,
// and holes are not looked for.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "frame/FileMessages.h"
#include "frame/FileStream.h"
#include "velmor/Errors.h"

namespace velmor::frame {
namespace {

// The piece of a copy.
constexpr DWORD kChunk = 1 << 20;

HANDLE Handle(const OwnedHandle& handle) { return reinterpret_cast<HANDLE>(handle.Get()); }

} // namespace

bool TFileStream::CloneFrom(TFileStream&) { return false; }

std::int64_t TFileStream::HoleAt(std::int64_t) { return 0; }

void TFileStream::CopyFrom(TFileStream& source, std::int64_t offset, std::int64_t count) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk)));
    while (count > 0) {
        const auto want = static_cast<DWORD>(std::min<std::int64_t>(count, kChunk));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!::ReadFile(Handle(source.handle_), chunk.data(), want, &got, &at) || got == 0)
            throw EReadError(kStreamReadError);
        WriteBuffer(chunk.data(), got);
        offset += got;
        count -= got;
    }
}

} // namespace velmor::frame

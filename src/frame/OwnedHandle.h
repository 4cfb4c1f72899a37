// An open file's descriptor (POSIX) or handle (Windows), closed when its
// owner goes. -1 stands for none on both systems (INVALID_HANDLE_VALUE).
#pragma once

#include <cstdint>
#include <utility>

namespace velmor::frame {

class OwnedHandle {
public:
    static constexpr std::intptr_t kNone = -1;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(std::intptr_t handle) noexcept : handle_(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    std::intptr_t Get() const noexcept { return handle_; }
    bool IsOpen() const noexcept { return handle_ != kNone; }
    // Gives the handle up without closing it.
    std::intptr_t Release() noexcept { return std::exchange(handle_, kNone); }
    // Closes the handle (each system's close), if one is open.
    void Close() noexcept;

private:
    std::intptr_t handle_ = kNone;
};

} // namespace velmor::frame

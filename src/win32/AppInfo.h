// The program's name as the window, the error box and the resources show it.
#pragma once

namespace velmor::win32 {

// The application title: the caption of the main window and of the error box.
inline constexpr const wchar_t* kAppTitle = L"VELMOR RLE CODEC";

} // namespace velmor::win32

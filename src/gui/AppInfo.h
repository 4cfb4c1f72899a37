// The program's name and version as the window, the error box and the
// application object show them.
#pragma once

namespace velmor::gui {

// The application title: the caption of the main window and of the error box.
inline constexpr const char* kAppTitle = "VELMOR RLE CODEC";
inline constexpr const char* kAppVersion = "1.0.0.1";
inline constexpr const char* kAppDescription = "RLE compressor, decompressor";

} // namespace velmor::gui

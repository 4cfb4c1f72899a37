// A build without libpng (the Windows build: Debian has none for MinGW):
// render is refused before anything is written.
#include "cli/Arguments.h"
#include "cli/PngFile.h"

namespace velmor::cli {

ByteArray EncodePng(const project::Picture&) {
    throw EUsageError("this build of velmor-rle writes no PNG files: render needs the Linux build");
}

project::TileImage DecodePng(const ByteArray&, const std::string&) {
    throw EUsageError("this build of velmor-rle reads no PNG files: render needs the Linux build");
}

} // namespace velmor::cli

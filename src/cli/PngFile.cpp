#include "cli/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <new>

namespace velmor::cli {
namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<ByteArray*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

void Quiet(png_structp, png_const_charp) {}

// Writes the rows; false when libpng failed (it jumps back here). Nothing in
// this frame needs destroying when it does.
bool WriteRows(png_structp png, png_infop info, const project::Picture& picture, ByteArray& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto stride = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + static_cast<std::size_t>(y) * stride);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

ByteArray EncodePng(const project::Picture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    ByteArray out;
    const bool written = info != nullptr && WriteRows(png, info, picture, out);
    png_destroy_write_struct(&png, &info);
    // libpng fails only for want of memory here: the picture is well formed.
    if (!written) throw std::bad_alloc();
    return out;
}

} // namespace velmor::cli

#include "cli/PngFile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <new>
#include <vector>

#include "project/ProjectFile.h"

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

// The reader's place in the file's bytes.
struct Source {
    const ByteArray& bytes;
    std::size_t at = 0;
};

void Take(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->at) png_error(png, "the file ends early");
    std::copy_n(source->bytes.data() + source->at, length, data);
    source->at += length;
}

// Reads the picture into image; false when libpng failed (it jumps back
// here). rows is the caller's, so that nothing in this frame needs
// destroying when it does.
bool ReadRows(png_structp png, png_infop info, Source& source, project::TileImage& image,
              std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, Take);
    png_read_info(png, info);
    const png_byte type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0) {
            for (int i = 0; i < count; ++i)
                image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    image.rgba.assign(stride * static_cast<std::size_t>(image.height), 0);
    rows.resize(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = image.rgba.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

project::TileImage DecodePng(const ByteArray& bytes, const std::string& path) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        throw project::EProjectError("\"" + path + "\" is not a PNG file");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    // A picture of tiles or colours is small; a larger one is refused
    // before its rows are made.
    png_set_user_limits(png, 4096, 4096);
    Source source{bytes};
    project::TileImage image;
    std::vector<png_bytep> rows;
    const bool read = ReadRows(png, info, source, image, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) throw project::EProjectError("\"" + path + "\" is a PNG file that cannot be read");
    return image;
}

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

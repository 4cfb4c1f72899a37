/*
 * velmor.h: the C interface of VELMOR RLE CODEC, for programs in C and for
 * every language that can call a C library (C#, Java, Python's ctypes, ...).
 *
 * The library is libvelmor.so.1 on Linux and velmor.dll on Windows. Every
 * function works on buffers that the caller owns, takes their sizes and gives
 * the sizes it used; none keeps a pointer after it returns, none allocates
 * memory that the caller must free, and all may be called from several
 * threads at once.
 *
 * Every function but the version, bound and text functions returns a status:
 * VELMOR_OK (0) or one of the VELMOR_ERROR_* codes below, whose text
 * velmor_error_text() gives: the same text that the program's window shows
 * for that failure. On a failure the output sizes are left as they were and
 * the bytes of an output buffer are unspecified.
 *
 * Packed data: byte packets, no header, length or end marker: the unpacker is
 * told the unpacked size. Packed map: a stream of 2-bit and 16-bit codes of
 * the 16-bit big-endian words of a grid of 28 rows by 40 columns (2,240
 * bytes, row by row, as map files hold it); bit 15 of a word is not stored.
 */
#ifndef VELMOR_VELMOR_H
#define VELMOR_VELMOR_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(VELMOR_BUILDING_LIBRARY)
#define VELMOR_API __declspec(dllexport)
#elif defined(VELMOR_STATIC)
#define VELMOR_API
#else
#define VELMOR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELMOR_API __attribute__((visibility("default")))
#else
#define VELMOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------ */

#define VELMOR_VERSION_MAJOR 1
#define VELMOR_VERSION_MINOR 0
#define VELMOR_VERSION_PATCH 0
#define VELMOR_VERSION_TWEAK 1
/* 1.0.0.1 is 1000001: MAJOR * 1000000 + MINOR * 10000 + PATCH * 100 + TWEAK. */
#define VELMOR_VERSION_NUMBER                                                                                \
    (VELMOR_VERSION_MAJOR * 1000000 + VELMOR_VERSION_MINOR * 10000 + VELMOR_VERSION_PATCH * 100 +            \
     VELMOR_VERSION_TWEAK)
#define VELMOR_VERSION_STRING "1.0.0.1"

/* The version of the loaded library, as VELMOR_VERSION_NUMBER and
   VELMOR_VERSION_STRING give the header's. */
VELMOR_API unsigned velmor_version_number(void);
VELMOR_API const char* velmor_version_string(void);

/* ---- Status codes --------------------------------------------------------- */

enum velmor_status {
    VELMOR_OK = 0,
    /* "Ошибка! Попытка записи вне границы массива.": the packed bytes end
       before everything is unpacked. */
    VELMOR_ERROR_OVERRUN = 1,
    /* "Range check error.": an offset outside the file, or an unpacked size
       above 65,535. */
    VELMOR_ERROR_RANGE = 2,
    /* "Файл карты должен содержать не меньше 2240 байт.": a map to pack
       shorter than its grid. */
    VELMOR_ERROR_MAP_TOO_SHORT = 3,
    /* "Размер карты должен быть не меньше 2240 байт.": a map unpacked into
       fewer bytes than its grid. */
    VELMOR_ERROR_MAP_SIZE = 4,
    /* "Файл слишком велик: сжать можно файл размером не больше 2130836486
       байт.": data above VELMOR_MAX_DATA_INPUT bytes. */
    VELMOR_ERROR_DATA_TOO_LARGE = 5,
    /* "Файл слишком велик: сжать можно файл карты размером не больше
       2147483647 байт.": a map above VELMOR_MAX_MAP_INPUT bytes. */
    VELMOR_ERROR_MAP_TOO_LARGE = 6,
    /* "Output buffer too small.": an output buffer below the size that the
       function asks for (the caller's mistake; the window has no such
       failure). */
    VELMOR_ERROR_BUFFER_TOO_SMALL = 7,
    /* "Null pointer.": a buffer or an output size that is NULL where the
       function needs one. */
    VELMOR_ERROR_NULL_POINTER = 8,
    /* "Out of memory.": the library's own work memory could not be had. */
    VELMOR_ERROR_OUT_OF_MEMORY = 9,
    /* "Internal error.": a failure that the library does not expect. */
    VELMOR_ERROR_INTERNAL = 10
};

/* The text of a status, UTF-8, as the window shows it (with its full stop);
   "No error." for VELMOR_OK and "Unknown error." for a number that is no
   status. The text is static: never free it. */
VELMOR_API const char* velmor_error_text(int status);

/* ---- Limits and buffer sizes ---------------------------------------------- */

#define VELMOR_MAP_ROWS 28
#define VELMOR_MAP_COLUMNS 40
#define VELMOR_MAP_BYTES 2240            /* one grid: 28 x 40 words of 2 bytes */
#define VELMOR_READ_WINDOW 16383         /* a block lies within this many bytes from its offset */
#define VELMOR_MAX_UNPACKED_SIZE 65535   /* the largest unpacked size of one call */
#define VELMOR_MAX_DATA_INPUT 2130836486 /* the largest data input of a compress */
#define VELMOR_MAX_MAP_INPUT 2147483647  /* the largest map input of a compress */

/* The room that packing size bytes of data needs: size and one header byte
   for every started 128 bytes (MaxPackedDataSize of the C++ library). */
#define VELMOR_PACKED_BOUND(size) ((size) + ((size) + 127) / 128)
VELMOR_API size_t velmor_packed_bound(size_t size);

/* ---- Data ------------------------------------------------------------------ */

/* Packs src_size bytes of src into dst as the window's Compress does, and sets
   *packed_size. dst must hold velmor_packed_bound(src_size) bytes (the packer
   writes only the packed ones); src_size at most VELMOR_MAX_DATA_INPUT. src
   and dst must not overlap. */
VELMOR_API int velmor_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                               size_t* packed_size);

/* The same in the fewest packed bytes (velmor-rle compress --best): every
   unpacker gives the same bytes back. dst must hold
   velmor_packed_bound(src_size) bytes; the bytes after the packed ones up to
   that bound end up 0. */
VELMOR_API int velmor_compress_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                    size_t* packed_size);

/* Unpacks the block at src[0] into the dst_size bytes of dst (at most
   VELMOR_MAX_UNPACKED_SIZE) and sets *packed_size to the packed bytes that the
   block takes. src_size bounds the block: VELMOR_ERROR_OVERRUN when it ends
   before dst_size bytes are unpacked. src and dst must not overlap. */
VELMOR_API int velmor_decompress(const void* src, size_t src_size, void* dst, size_t dst_size,
                                 size_t* packed_size);

/* ---- Maps ------------------------------------------------------------------ */

/* Packs a map as the window's Compress does with "Work with Map": src holds
   the grid row by row (src_size at least VELMOR_MAP_BYTES; bytes after the
   grid are packed too, as zero words). dst must hold src_size bytes. */
VELMOR_API int velmor_compress_map(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                   size_t* packed_size);

/* The same in the fewest packed bits (velmor-rle compress --map --best). */
VELMOR_API int velmor_compress_map_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                        size_t* packed_size);

/* Unpacks the map block at src[0] into dst, the grid row by row, zeros after
   it; dst_size from VELMOR_MAP_BYTES to VELMOR_MAX_UNPACKED_SIZE
   (VELMOR_MAP_BYTES for exactly one grid). Sets *packed_size.
   VELMOR_ERROR_OVERRUN when the block ends inside a code. */
VELMOR_API int velmor_decompress_map(const void* src, size_t src_size, void* dst, size_t dst_size,
                                     size_t* packed_size);

/* The map codec's order: it takes a grid's words column by column, so the
   word before a cell is the cell above it. grid and words each hold
   VELMOR_MAP_BYTES bytes and must not overlap. velmor_compress_map and
   velmor_decompress_map reorder by themselves; these are for callers who
   keep words in the codec's order. */
VELMOR_API int velmor_grid_to_codec_order(const void* grid, void* words);
VELMOR_API int velmor_codec_order_to_grid(const void* words, void* grid);

/* ---- Blocks inside files ----------------------------------------------------- */

/* Measures the packed block at offset of a file held in memory, as the
   window's Decompress reads it: from at most VELMOR_READ_WINDOW bytes from the
   offset on, unpacking unpacked_size bytes (is_map: a map, unpacked_size from
   VELMOR_MAP_BYTES on). Sets *packed_size, and *first and *last to the offsets
   of the block's first and last byte (the range of the window's report;
   *last is offset - 1 for an empty block). first and last may be NULL.
   VELMOR_ERROR_RANGE when offset lies past the end of the file or
   unpacked_size above VELMOR_MAX_UNPACKED_SIZE; VELMOR_ERROR_OVERRUN when no
   block of that size lies within the read window. The file is only read. */
VELMOR_API int velmor_measure_block(const void* file, size_t file_size, size_t offset, size_t unpacked_size,
                                    int is_map, size_t* packed_size, size_t* first, size_t* last);

#ifdef __cplusplus
}
#endif

#endif /* VELMOR_VELMOR_H */

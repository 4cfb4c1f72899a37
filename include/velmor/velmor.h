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
 * velmor_error_text() gives (the same text that the program's window shows
 * for that failure) and whose stable English name velmor_error_name() gives.
 * On a failure the output sizes are left as they were (the ..._ex functions
 * report how far they got instead) and the bytes of an output buffer are
 * unspecified. Any size_t is taken: a size beyond what a function can use is
 * refused by its status or, for an input that is only read, bounded by what
 * the function can read. An input and an output that share a byte are
 * refused (VELMOR_ERROR_OVERLAP); an empty buffer may be NULL.
 *
 * The packed formats (data packets, the map's bit stream of the words of a
 * grid of 28 rows by 40 columns, 2,240 bytes row by row as map files hold
 * it) are described in docs/format.md of the sources.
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
    VELMOR_ERROR_INTERNAL = 10,
    /* "Input and output overlap.": an input buffer and an output buffer
       share bytes (the caller's mistake; the window has no such failure). */
    VELMOR_ERROR_OVERLAP = 11,
    /* "Map too large for the map codec.": a map above
       VELMOR_MAX_MAP_CODEC_INPUT bytes, whose packed stream the map codec's
       32-bit bit count cannot hold. */
    VELMOR_ERROR_MAP_CODEC_LIMIT = 12
};

/* The text of a status, UTF-8, as the window shows it (with its full stop);
   "No error." for VELMOR_OK and "Unknown error." for a number that is no
   status. The text is static: never free it. */
VELMOR_API const char* velmor_error_text(int status);

/* The stable English name of a status, for logs and programs: "ok",
   "overrun", "range", "map_too_short", "map_size", "data_too_large",
   "map_too_large", "buffer_too_small", "null_pointer", "out_of_memory",
   "internal", "overlap", "map_codec_limit"; "unknown" for a number that is
   no status. A name never changes once given. Static: never free it. */
VELMOR_API const char* velmor_error_name(int status);

/* ---- Limits and buffer sizes ---------------------------------------------- */

#define VELMOR_MAP_ROWS 28
#define VELMOR_MAP_COLUMNS 40
#define VELMOR_MAP_BYTES 2240            /* one grid: 28 x 40 words of 2 bytes */
#define VELMOR_READ_WINDOW 16383         /* a block lies within this many bytes from its offset */
#define VELMOR_MAX_UNPACKED_SIZE 65535   /* the largest unpacked size of one call */
#define VELMOR_MAX_DATA_INPUT 2130836486 /* the largest data input of a compress */
#define VELMOR_MAX_MAP_INPUT 2147483647  /* the largest map input that the window takes */
/* The largest map that the map codec packs: the stream of a larger one
   passes its 32-bit bit count (VELMOR_ERROR_MAP_CODEC_LIMIT). */
#define VELMOR_MAX_MAP_CODEC_INPUT 2147467947

/* The largest packed size of size bytes of data: size and one header byte
   for every started 128 bytes (MaxPackedDataSize of the C++ library); 0 for
   a size above VELMOR_MAX_DATA_INPUT, which no compress takes. The macro
   gives the same as a constant expression of type size_t, for any integer
   size (a negative one is above the largest input). */
#define VELMOR_PACKED_BOUND(size)                                                                            \
    ((size_t)(size) > (size_t)VELMOR_MAX_DATA_INPUT ? (size_t)0                                              \
                                                    : (size_t)(size) + ((size_t)(size) + 127) / 128)
VELMOR_API size_t velmor_packed_bound(size_t size);

/* ---- Data ------------------------------------------------------------------ */

/* Packs src_size bytes of src (at most VELMOR_MAX_DATA_INPUT) into dst as the
   window's Compress does, and sets *packed_size. Any dst_capacity is taken:
   VELMOR_ERROR_BUFFER_TOO_SMALL only when the packed bytes do not fit, so a
   block can be packed straight into its place in a file;
   velmor_packed_bound(src_size) bytes always suffice. Only the packed bytes
   of dst are written. */
VELMOR_API int velmor_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                               size_t* packed_size);

/* The same in the fewest packed bytes (velmor-rle compress --best): every
   unpacker gives the same bytes back. */
VELMOR_API int velmor_compress_best(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                    size_t* packed_size);

/* Unpacks the block at src[0] into the dst_size bytes of dst (at most
   VELMOR_MAX_UNPACKED_SIZE) and sets *packed_size to the packed bytes that the
   block takes. src_size bounds the block (SIZE_MAX: no bound but the block's
   own end): VELMOR_ERROR_OVERRUN when it ends before dst_size bytes are
   unpacked. */
VELMOR_API int velmor_decompress(const void* src, size_t src_size, void* dst, size_t dst_size,
                                 size_t* packed_size);

/* velmor_decompress that reports how far it got, as it ends, whatever its
   status: *src_used packed bytes read and *dst_written bytes of dst unpacked
   (on VELMOR_ERROR_OVERRUN the bytes of the cut block unpacked before its
   end, which dst holds; 0 and 0 when the call is refused before it reads).
   src_used and dst_written may be NULL. */
VELMOR_API int velmor_decompress_ex(const void* src, size_t src_size, void* dst, size_t dst_size,
                                    size_t* src_used, size_t* dst_written);

/* ---- Maps ------------------------------------------------------------------ */

/* Packs a map as the window's Compress does with "Work with Map": src holds
   the grid row by row (src_size from VELMOR_MAP_BYTES to
   VELMOR_MAX_MAP_CODEC_INPUT). The bytes after the grid are not read: each
   word after it is packed as a zero word, so that the stream unpacks to the
   grid and zeros after it. Any dst_capacity is taken, as by velmor_compress;
   src_size bytes always suffice. Only the packed bytes of dst are written. */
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

/* velmor_decompress_map that reports how far it got, as velmor_decompress_ex
   does: on VELMOR_ERROR_OVERRUN dst holds the words unpacked before the cut
   in their cells of the grid, zeros elsewhere, and *dst_written counts their
   bytes (2 a word). */
VELMOR_API int velmor_decompress_map_ex(const void* src, size_t src_size, void* dst, size_t dst_size,
                                        size_t* src_used, size_t* dst_written);

/* The map codec's order: it takes a grid's words column by column, so the
   word before a cell is the cell above it. grid and words each hold
   VELMOR_MAP_BYTES bytes (VELMOR_ERROR_OVERLAP when they share one).
   velmor_compress_map and
   velmor_decompress_map reorder by themselves; these are for callers who
   keep words in the codec's order. */
VELMOR_API int velmor_grid_to_codec_order(const void* grid, void* words);
VELMOR_API int velmor_codec_order_to_grid(const void* words, void* grid);

/* ---- Blocks inside files ----------------------------------------------------- */

/* Measures the packed block at offset of a file held in memory, as the
   window's Decompress reads it: from at most VELMOR_READ_WINDOW bytes from the
   offset on, unpacking unpacked_size bytes (is_map: a map, unpacked_size from
   VELMOR_MAP_BYTES on). Sets *packed_size, and *first and *last to the offsets
   of the block's first and last byte (the range of the window's report). An
   empty block (*packed_size 0) has no last byte: *last is then offset, as
   *first. first and last may be NULL.
   VELMOR_ERROR_RANGE when offset lies past the end of the file or
   unpacked_size above VELMOR_MAX_UNPACKED_SIZE; VELMOR_ERROR_OVERRUN when no
   block of that size lies within the read window. The file is only read. */
VELMOR_API int velmor_measure_block(const void* file, size_t file_size, size_t offset, size_t unpacked_size,
                                    int is_map, size_t* packed_size, size_t* first, size_t* last);

/* ---- Finding blocks by what they unpack to ------------------------------------ */

/* One block that velmor_find found: the offset of its first packed byte, the
   bytes of the dump that it unpacks to (a map: 2 a word, in the codec's
   column order), and its packed size (a map: of its whole grid). */
typedef struct velmor_find_match {
    unsigned long long offset;
    size_t matched;
    size_t packed_size;
} velmor_find_match;

/* Finds every offset of a file held in memory whose packed block unpacks to
   what dump holds, each block read from at most VELMOR_READ_WINDOW bytes from
   its offset. is_map 0: dump holds unpacked data; a match unpacks to it from
   its first byte, at least min_length bytes of it (0: all of it). is_map 1:
   dump is a grid, row by row (a shorter one holds the first rows); a match is
   a whole grid whose words agree with the dump's, bit 15 aside, for at least
   min_length bytes (0: every cell it holds). Writes the first capacity
   matches, longest first and then by offset, to matches (which may be NULL
   when capacity is 0) and sets *count to the number of all matches: call
   again with a larger array when it exceeds capacity. VELMOR_ERROR_RANGE for
   an empty dump, a min_length above what the dump holds, or a data dump of
   more than VELMOR_MAX_UNPACKED_SIZE bytes with min_length 0. Only reads. */
VELMOR_API int velmor_find(const void* file, size_t file_size, const void* dump, size_t dump_size, int is_map,
                           size_t min_length, velmor_find_match* matches, size_t capacity, size_t* count);

#ifdef __cplusplus
}
#endif

#endif /* VELMOR_VELMOR_H */

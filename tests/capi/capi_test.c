/* The C interface from a C program: every function of velmor.h, its results
   against packed bytes worked out by hand (the same as velmor-rle's), and a
   table of calls (arguments -> status, sizes at the edges, capacities below
   the bound, overlapping buffers, how far a failed unpacking got). Prints "capi_test: ok" and exits with 0
   when every check holds; otherwise names each failed check and exits with 1. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velmor/velmor.h"

static int failures = 0;

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

#define CHECK_STATUS(call, expected)                                                                         \
    do {                                                                                                     \
        int status_ = (call);                                                                                \
        if (status_ != (expected)) {                                                                         \
            fprintf(stderr, "%s:%d: %s gave %d (%s), expected %d\n", __FILE__, __LINE__, #call, status_,     \
                    velmor_error_text(status_), (int)(expected));                                            \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

static void test_version(void) {
    CHECK(velmor_version_number() == VELMOR_VERSION_NUMBER);
    CHECK(velmor_version_number() == 1000001u);
    CHECK(strcmp(velmor_version_string(), VELMOR_VERSION_STRING) == 0);
    /* The project's version, as CMake gives it. */
    CHECK(strcmp(velmor_version_string(), VELMOR_PROJECT_VERSION) == 0);
}

static void test_error_texts(void) {
    static const struct {
        int status;
        const char* text;
    } texts[] = {
        {VELMOR_OK, "No error."},
        {VELMOR_ERROR_OVERRUN, "Ошибка! Попытка записи вне границы массива."},
        {VELMOR_ERROR_RANGE, "Range check error."},
        {VELMOR_ERROR_MAP_TOO_SHORT, "Файл карты должен содержать не меньше 2240 байт."},
        {VELMOR_ERROR_MAP_SIZE, "Размер карты должен быть не меньше 2240 байт."},
        {VELMOR_ERROR_DATA_TOO_LARGE,
         "Файл слишком велик: сжать можно файл размером не больше 2130836486 байт."},
        {VELMOR_ERROR_MAP_TOO_LARGE,
         "Файл слишком велик: сжать можно файл карты размером не больше 2147483647 байт."},
        {VELMOR_ERROR_BUFFER_TOO_SMALL, "Output buffer too small."},
        {VELMOR_ERROR_NULL_POINTER, "Null pointer."},
        {VELMOR_ERROR_OUT_OF_MEMORY, "Out of memory."},
        {VELMOR_ERROR_INTERNAL, "Internal error."},
        {VELMOR_ERROR_OVERLAP, "Input and output overlap."},
        {VELMOR_ERROR_MAP_CODEC_LIMIT, "Map too large for the map codec."},
        {-1, "Unknown error."},
        {13, "Unknown error."},
    };
    static const char* const names[] = {"ok",
                                        "overrun",
                                        "range",
                                        "map_too_short",
                                        "map_size",
                                        "data_too_large",
                                        "map_too_large",
                                        "buffer_too_small",
                                        "null_pointer",
                                        "out_of_memory",
                                        "internal",
                                        "overlap",
                                        "map_codec_limit",
                                        "unknown"};
    size_t i;
    for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        if (strcmp(velmor_error_text(texts[i].status), texts[i].text) != 0) {
            fprintf(stderr, "text of %d: \"%s\"\n", texts[i].status, velmor_error_text(texts[i].status));
            ++failures;
        }
    }
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (strcmp(velmor_error_name((int)i), names[i]) != 0) {
            fprintf(stderr, "name of %d: \"%s\"\n", (int)i, velmor_error_name((int)i));
            ++failures;
        }
    }
    CHECK(strcmp(velmor_error_name(-1), "unknown") == 0);
}

static void test_bounds(void) {
    CHECK(velmor_packed_bound(0) == 0 && velmor_packed_bound(1) == 2 && velmor_packed_bound(128) == 129 &&
          velmor_packed_bound(129) == 131);
    /* The largest input packs into at most 2^31 - 1 bytes; above it no size. */
    CHECK(velmor_packed_bound(VELMOR_MAX_DATA_INPUT) == 2147483647u);
    CHECK(velmor_packed_bound((size_t)VELMOR_MAX_DATA_INPUT + 1) == 0);
    CHECK(velmor_packed_bound((size_t)-1 - 1000) == 0 && velmor_packed_bound((size_t)-1) == 0);
    /* The macro: a size_t constant, the same numbers, for any integer. */
    CHECK(VELMOR_PACKED_BOUND(129) == 131 && sizeof(VELMOR_PACKED_BOUND(129)) == sizeof(size_t));
    CHECK(VELMOR_PACKED_BOUND(VELMOR_MAX_DATA_INPUT) == 2147483647u);
    CHECK(VELMOR_PACKED_BOUND(2147483647) == 0 && VELMOR_PACKED_BOUND(-1) == 0);
}

enum call {
    COMPRESS,
    COMPRESS_BEST,
    DECOMPRESS,
    COMPRESS_MAP,
    COMPRESS_MAP_BEST,
    DECOMPRESS_MAP,
    GRID_TO_CODEC,
    CODEC_TO_GRID
};

/* One call of the table: its arguments, the status it gives, and the size it
   sets (packed bytes; for an unpacking the packed bytes read, which the _ex
   call reports on a failure too) with the bytes that an unpacking wrote. */
struct row {
    const char* what;
    enum call call;
    const void* src;
    size_t src_size;
    void* dst;
    size_t dst_size;
    int status;
    size_t size;
    size_t written;
};

static int run_row(const struct row* r, size_t* size) {
    switch (r->call) {
    case COMPRESS:
        return velmor_compress(r->src, r->src_size, r->dst, r->dst_size, size);
    case COMPRESS_BEST:
        return velmor_compress_best(r->src, r->src_size, r->dst, r->dst_size, size);
    case DECOMPRESS:
        return velmor_decompress(r->src, r->src_size, r->dst, r->dst_size, size);
    case COMPRESS_MAP:
        return velmor_compress_map(r->src, r->src_size, r->dst, r->dst_size, size);
    case COMPRESS_MAP_BEST:
        return velmor_compress_map_best(r->src, r->src_size, r->dst, r->dst_size, size);
    case DECOMPRESS_MAP:
        return velmor_decompress_map(r->src, r->src_size, r->dst, r->dst_size, size);
    case GRID_TO_CODEC:
        return velmor_grid_to_codec_order(r->src, r->dst);
    case CODEC_TO_GRID:
        return velmor_codec_order_to_grid(r->src, r->dst);
    }
    return -1;
}

static void check_row(const struct row* r) {
    const size_t untouched = 12345;
    size_t size = untouched, used = untouched, written = untouched;
    int status = run_row(r, &size);
    if (status != r->status) {
        fprintf(stderr, "%s: status %d (%s), expected %d (%s)\n", r->what, status, velmor_error_name(status),
                r->status, velmor_error_name(r->status));
        ++failures;
    }
    /* The size is set on success and left as it was on a failure. */
    if (size != (status == VELMOR_OK && r->call < GRID_TO_CODEC ? r->size : untouched)) {
        fprintf(stderr, "%s: size %lu, expected %lu\n", r->what, (unsigned long)size, (unsigned long)r->size);
        ++failures;
    }
    if (r->call != DECOMPRESS && r->call != DECOMPRESS_MAP) return;
    /* The _ex call: the same status, and how far it got whatever the status. */
    status = r->call == DECOMPRESS
                 ? velmor_decompress_ex(r->src, r->src_size, r->dst, r->dst_size, &used, &written)
                 : velmor_decompress_map_ex(r->src, r->src_size, r->dst, r->dst_size, &used, &written);
    if (status != r->status || used != r->size || written != r->written) {
        fprintf(stderr, "%s (_ex): status %d, read %lu, wrote %lu; expected %d, %lu, %lu\n", r->what, status,
                (unsigned long)used, (unsigned long)written, r->status, (unsigned long)r->size,
                (unsigned long)r->written);
        ++failures;
    }
}

/* A grid whose cell in row r and column c holds 28c + r: in the codec's order
   the words count up from 0, so every word is a counter code (1 1). */
static void counting_grid(unsigned char* grid) {
    int r, c;
    for (r = 0; r < VELMOR_MAP_ROWS; ++r) {
        for (c = 0; c < VELMOR_MAP_COLUMNS; ++c) {
            const int word = 28 * c + r;
            grid[2 * (VELMOR_MAP_COLUMNS * r + c)] = (unsigned char)(word >> 8);
            grid[2 * (VELMOR_MAP_COLUMNS * r + c) + 1] = (unsigned char)(word & 0xFF);
        }
    }
}

static void test_calls(void) {
    static const unsigned char aaaab[] = "AAAAB";
    static const unsigned char packed[] = {0xFD, 'A', 0x00, 'B'};
    static unsigned char grid[VELMOR_MAP_BYTES], ones[VELMOR_MAP_BYTES], out[VELMOR_MAP_BYTES + 16];
    static unsigned char space[VELMOR_MAP_BYTES * 2];
    const size_t huge = (size_t)-1;
    const size_t over_data = (size_t)VELMOR_MAX_DATA_INPUT + 1;
    const size_t over_map = (size_t)VELMOR_MAX_MAP_INPUT + 1;
    const size_t over_codec = (size_t)VELMOR_MAX_MAP_CODEC_INPUT + 1;
    size_t i;
    /* C99 takes these addresses in an automatic array's initialiser. */
    const struct row rows[] = {
        /* Data: any capacity that holds the result; the bound is 6. */
        {"compress, bound", COMPRESS, aaaab, 5, out, 6, VELMOR_OK, 4, 0},
        {"compress, exact room", COMPRESS, aaaab, 5, out, 4, VELMOR_OK, 4, 0},
        {"compress, no capacity limit", COMPRESS, aaaab, 5, out, huge, VELMOR_OK, 4, 0},
        {"compress, a byte short", COMPRESS, aaaab, 5, out, 3, VELMOR_ERROR_BUFFER_TOO_SMALL, 0, 0},
        {"compress, no output", COMPRESS, aaaab, 5, NULL, 0, VELMOR_ERROR_BUFFER_TOO_SMALL, 0, 0},
        {"compress_best, exact room", COMPRESS_BEST, aaaab, 5, out, 4, VELMOR_OK, 4, 0},
        {"compress_best, a byte short", COMPRESS_BEST, aaaab, 5, out, 3, VELMOR_ERROR_BUFFER_TOO_SMALL, 0, 0},
        {"compress, empty", COMPRESS, NULL, 0, NULL, 0, VELMOR_OK, 0, 0},
        {"compress, NULL input", COMPRESS, NULL, 5, out, 6, VELMOR_ERROR_NULL_POINTER, 0, 0},
        {"compress, NULL output", COMPRESS, aaaab, 5, NULL, 6, VELMOR_ERROR_NULL_POINTER, 0, 0},
        /* Refused by the size alone, before a byte is read. */
        {"compress, above the largest", COMPRESS, aaaab, over_data, out, 6, VELMOR_ERROR_DATA_TOO_LARGE, 0,
         0},
        {"compress, SIZE_MAX", COMPRESS, aaaab, huge, out, huge, VELMOR_ERROR_DATA_TOO_LARGE, 0, 0},
        {"compress_best, SIZE_MAX", COMPRESS_BEST, aaaab, huge, out, 6, VELMOR_ERROR_DATA_TOO_LARGE, 0, 0},
        /* Overlaps: sharing one byte is enough; touching is not sharing. */
        {"compress, output inside input", COMPRESS, space, 5, space + 4, 6, VELMOR_ERROR_OVERLAP, 0, 0},
        {"compress, input inside output", COMPRESS, space + 2, 5, space, 6, VELMOR_ERROR_OVERLAP, 0, 0},
        {"compress, output after input", COMPRESS, space, 5, space + 5, 6, VELMOR_OK, 4, 0},
        {"compress_best, same buffer", COMPRESS_BEST, space, 5, space, 6, VELMOR_ERROR_OVERLAP, 0, 0},

        /* Unpacking: size is the packed bytes read, written the bytes unpacked. */
        {"decompress", DECOMPRESS, packed, 4, out, 5, VELMOR_OK, 4, 5},
        {"decompress, bytes after the block", DECOMPRESS, packed, 4, out, 4, VELMOR_OK, 2, 4},
        {"decompress, SIZE_MAX input", DECOMPRESS, packed, huge, out, 5, VELMOR_OK, 4, 5},
        {"decompress, 2^63 input", DECOMPRESS, packed, huge / 2 + 1, out, 5, VELMOR_OK, 4, 5},
        {"decompress, cut after the run", DECOMPRESS, packed, 2, out, 5, VELMOR_ERROR_OVERRUN, 2, 4},
        {"decompress, cut in the literal", DECOMPRESS, packed, 3, out, 5, VELMOR_ERROR_OVERRUN, 3, 4},
        {"decompress, cut in the run", DECOMPRESS, packed, 1, out, 5, VELMOR_ERROR_OVERRUN, 1, 0},
        {"decompress, nothing to unpack", DECOMPRESS, NULL, 0, NULL, 0, VELMOR_OK, 0, 0},
        {"decompress, 65,536 bytes", DECOMPRESS, packed, 4, out, 65536, VELMOR_ERROR_RANGE, 0, 0},
        {"decompress, SIZE_MAX output", DECOMPRESS, packed, 4, out, huge, VELMOR_ERROR_RANGE, 0, 0},
        {"decompress, NULL input", DECOMPRESS, NULL, 4, out, 5, VELMOR_ERROR_NULL_POINTER, 0, 0},
        {"decompress, NULL output", DECOMPRESS, packed, 4, NULL, 5, VELMOR_ERROR_NULL_POINTER, 0, 0},
        {"decompress, output over input", DECOMPRESS, space + 16, 4, space + 18, 5, VELMOR_ERROR_OVERLAP, 0,
         0},
        {"decompress, output after input", DECOMPRESS, space + 16, 4, space + 20, 5, VELMOR_OK, 4, 5},

        /* Maps: the grid packs into 280 bytes of FF. */
        {"compress_map, room of the map", COMPRESS_MAP, grid, VELMOR_MAP_BYTES, out, VELMOR_MAP_BYTES,
         VELMOR_OK, 280, 0},
        {"compress_map, exact room", COMPRESS_MAP, grid, VELMOR_MAP_BYTES, out, 280, VELMOR_OK, 280, 0},
        {"compress_map, a byte short", COMPRESS_MAP, grid, VELMOR_MAP_BYTES, out, 279,
         VELMOR_ERROR_BUFFER_TOO_SMALL, 0, 0},
        {"compress_map_best, exact room", COMPRESS_MAP_BEST, grid, VELMOR_MAP_BYTES, out, 280, VELMOR_OK, 280,
         0},
        {"compress_map_best, a byte short", COMPRESS_MAP_BEST, grid, VELMOR_MAP_BYTES, out, 279,
         VELMOR_ERROR_BUFFER_TOO_SMALL, 0, 0},
        /* A word after the grid: a zero word, after the counter 1,120 and the
           word 1,119 a literal of 16 bits. */
        {"compress_map, a byte after the grid", COMPRESS_MAP, grid, VELMOR_MAP_BYTES + 1, out, huge,
         VELMOR_OK, 280, 0},
        {"compress_map, a word after the grid", COMPRESS_MAP, grid, VELMOR_MAP_BYTES + 2, out, huge,
         VELMOR_OK, 282, 0},
        {"compress_map, short of the grid", COMPRESS_MAP, grid, VELMOR_MAP_BYTES - 1, out, huge,
         VELMOR_ERROR_MAP_TOO_SHORT, 0, 0},
        {"compress_map, above the codec's limit", COMPRESS_MAP, grid, over_codec, out, huge,
         VELMOR_ERROR_MAP_CODEC_LIMIT, 0, 0},
        {"compress_map_best, above the codec's limit", COMPRESS_MAP_BEST, grid, (size_t)VELMOR_MAX_MAP_INPUT,
         out, huge, VELMOR_ERROR_MAP_CODEC_LIMIT, 0, 0},
        {"compress_map, above the largest", COMPRESS_MAP, grid, over_map, out, huge,
         VELMOR_ERROR_MAP_TOO_LARGE, 0, 0},
        {"compress_map, SIZE_MAX", COMPRESS_MAP, grid, huge, out, huge, VELMOR_ERROR_MAP_TOO_LARGE, 0, 0},
        {"compress_map, NULL output", COMPRESS_MAP, grid, VELMOR_MAP_BYTES, NULL, 280,
         VELMOR_ERROR_NULL_POINTER, 0, 0},
        {"compress_map, output inside the map", COMPRESS_MAP, space, VELMOR_MAP_BYTES, space + 1000, 280,
         VELMOR_ERROR_OVERLAP, 0, 0},
        {"decompress_map", DECOMPRESS_MAP, ones, 280, out, VELMOR_MAP_BYTES, VELMOR_OK, 280,
         VELMOR_MAP_BYTES},
        {"decompress_map, SIZE_MAX input", DECOMPRESS_MAP, ones, huge, out, VELMOR_MAP_BYTES, VELMOR_OK, 280,
         VELMOR_MAP_BYTES},
        {"decompress_map, half a word after the grid", DECOMPRESS_MAP, ones, 280, out, VELMOR_MAP_BYTES + 1,
         VELMOR_OK, 280, VELMOR_MAP_BYTES + 1},
        /* Four codes of 2 bits a byte: 1,116 words before the cut. A map block
           is read up to the unpacked size, at most: the bytes after its
           codes are zero here. */
        {"decompress_map, cut", DECOMPRESS_MAP, ones, 279, out, VELMOR_MAP_BYTES, VELMOR_ERROR_OVERRUN, 279,
         2 * 1116},
        {"decompress_map, below the grid", DECOMPRESS_MAP, ones, 280, out, VELMOR_MAP_BYTES - 1,
         VELMOR_ERROR_MAP_SIZE, 0, 0},
        {"decompress_map, 65,536 bytes", DECOMPRESS_MAP, ones, 280, out, 65536, VELMOR_ERROR_RANGE, 0, 0},
        {"decompress_map, output over input", DECOMPRESS_MAP, space + 100, 280, space, VELMOR_MAP_BYTES,
         VELMOR_ERROR_OVERLAP, 0, 0},
        {"grid_to_codec_order", GRID_TO_CODEC, grid, 0, out, 0, VELMOR_OK, 0, 0},
        {"grid_to_codec_order, NULL", GRID_TO_CODEC, NULL, 0, out, 0, VELMOR_ERROR_NULL_POINTER, 0, 0},
        {"grid_to_codec_order, in place", GRID_TO_CODEC, space, 0, space, 0, VELMOR_ERROR_OVERLAP, 0, 0},
        {"codec_order_to_grid, overlapping", CODEC_TO_GRID, space + VELMOR_MAP_BYTES - 1, 0, space, 0,
         VELMOR_ERROR_OVERLAP, 0, 0},
        {"codec_order_to_grid, side by side", CODEC_TO_GRID, space + VELMOR_MAP_BYTES, 0, space, 0, VELMOR_OK,
         0, 0},
    };
    counting_grid(grid);
    memset(ones, 0xFF, 280);
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        memcpy(space, aaaab, 5);
        memcpy(space + 16, packed, 4);
        check_row(&rows[i]);
    }
    /* The packed one goes where it was told, and no byte further. */
    memset(out, 0xEE, sizeof out);
    CHECK_STATUS(velmor_compress(aaaab, 5, out, 4, &i), VELMOR_OK);
    CHECK(memcmp(out, packed, 4) == 0 && out[4] == 0xEE);
    memset(out, 0xEE, sizeof out);
    CHECK_STATUS(velmor_compress_best(aaaab, 5, out, sizeof out, &i), VELMOR_OK);
    CHECK(memcmp(out, packed, 4) == 0 && out[4] == 0xEE && out[5] == 0xEE);
    memset(out, 0xEE, sizeof out);
    CHECK_STATUS(velmor_compress_map(grid, VELMOR_MAP_BYTES, out, sizeof out, &i), VELMOR_OK);
    CHECK(out[279] == 0xFF && out[280] == 0xEE);
    /* A cut block: the bytes unpacked before the end are there. */
    memset(out, 0xEE, sizeof out);
    CHECK_STATUS(velmor_decompress_ex(packed, 3, out, 5, NULL, NULL), VELMOR_ERROR_OVERRUN);
    CHECK(memcmp(out, "AAAA", 4) == 0);
    /* A cut map: the words before the cut in their cells, zeros in the rest
       (codec words 1,116 to 1,119: rows 24 to 27 of the last column). */
    CHECK_STATUS(velmor_decompress_map_ex(ones, 279, out, VELMOR_MAP_BYTES, NULL, NULL),
                 VELMOR_ERROR_OVERRUN);
    {
        int cut_right = 1, r;
        for (r = 0; r < VELMOR_MAP_ROWS; ++r) {
            const size_t cell = 2 * (size_t)(VELMOR_MAP_COLUMNS * r + VELMOR_MAP_COLUMNS - 1);
            const int expected = r < 24 ? 28 * (VELMOR_MAP_COLUMNS - 1) + r : 0;
            cut_right &=
                out[cell] == (unsigned char)(expected >> 8) && out[cell + 1] == (unsigned char)expected;
        }
        CHECK(cut_right && memcmp(out, grid, 2 * (VELMOR_MAP_COLUMNS - 1)) == 0);
    }
}

/* A map of 256 MiB: past the bit writer's 2^28 bytes when its output is as
   long as the map, while its stream takes an eighth of that (1 1 for the
   first zero word, 1 0 for every other). Optimised builds only (the Windows
   build under wine; the Python tests call the release library with it): the
   sanitized debug build takes most of a minute for its 2^27 words. */
static void test_large_map(void) {
#ifdef NDEBUG
    const size_t size = (size_t)1 << 28;
    unsigned char* map = calloc(size, 1);
    unsigned char* packed = malloc(size / 8);
    size_t packed_size = 0;
    CHECK(map != NULL && packed != NULL);
    if (map != NULL && packed != NULL) {
        CHECK_STATUS(velmor_compress_map(map, size, packed, size / 8, &packed_size), VELMOR_OK);
        CHECK(packed_size == size / 8 && packed[0] == 0xEA && packed[1] == 0xAA &&
              packed[size / 8 - 1] == 0xAA);
    }
    free(map);
    free(packed);
#endif
}

static void test_maps(void) {
    static unsigned char grid[VELMOR_MAP_BYTES], words[VELMOR_MAP_BYTES], back[VELMOR_MAP_BYTES];
    static unsigned char packed[VELMOR_MAP_BYTES], out[VELMOR_MAP_BYTES + 1];
    size_t packed_size = 0, i;
    int in_order = 1, all_ones = 1;

    counting_grid(grid);
    CHECK_STATUS(velmor_grid_to_codec_order(grid, words), VELMOR_OK);
    for (i = 0; i < VELMOR_MAP_BYTES / 2; ++i)
        in_order &= words[2 * i] == (unsigned char)(i >> 8) && words[2 * i + 1] == (unsigned char)(i & 0xFF);
    CHECK(in_order);
    CHECK_STATUS(velmor_codec_order_to_grid(words, back), VELMOR_OK);
    CHECK(memcmp(back, grid, VELMOR_MAP_BYTES) == 0);

    /* 1,120 counter codes of 2 bits: 280 bytes of FF. */
    CHECK_STATUS(velmor_compress_map(grid, VELMOR_MAP_BYTES, packed, sizeof packed, &packed_size), VELMOR_OK);
    for (i = 0; i < 280; ++i)
        all_ones &= packed[i] == 0xFF;
    CHECK(packed_size == 280 && all_ones);
    CHECK_STATUS(velmor_compress_map_best(grid, VELMOR_MAP_BYTES, packed, sizeof packed, &packed_size),
                 VELMOR_OK);
    CHECK(packed_size == 280);

    /* Unpacked into one byte more than the grid (half a word, which is not
       unpacked): the grid, then a zero. */
    memset(out, 0xEE, sizeof out);
    CHECK_STATUS(velmor_decompress_map(packed, 280, out, sizeof out, &packed_size), VELMOR_OK);
    CHECK(packed_size == 280 && memcmp(out, grid, VELMOR_MAP_BYTES) == 0);
    CHECK(out[VELMOR_MAP_BYTES] == 0);
}

static void test_measure_block(void) {
    /* Three bytes, the block FD 41 00 42 (AAAAB) at offset 3, two more. */
    static const unsigned char file[] = {1, 2, 3, 0xFD, 'A', 0x00, 'B', 9, 9};
    enum { kLiterals = 16300 };
    unsigned char* big;
    unsigned char* out;
    size_t packed_size = 0, first = 0, last = 0, i;

    CHECK_STATUS(velmor_measure_block(file, sizeof file, 3, 5, 0, &packed_size, &first, &last), VELMOR_OK);
    CHECK(packed_size == 4 && first == 3 && last == 6);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, 3, 5, 0, &packed_size, NULL, NULL), VELMOR_OK);
    /* An empty block has no last byte: last is its offset, as first. */
    CHECK_STATUS(velmor_measure_block(file, sizeof file, sizeof file, 0, 0, &packed_size, &first, &last),
                 VELMOR_OK);
    CHECK(packed_size == 0 && first == sizeof file && last == sizeof file);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, 0, 0, 0, &packed_size, &first, &last), VELMOR_OK);
    CHECK(packed_size == 0 && first == 0 && last == 0);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, (size_t)-1, 0, 0, &packed_size, NULL, NULL),
                 VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, sizeof file + 1, 0, 0, &packed_size, NULL, NULL),
                 VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, 7, 5, 0, &packed_size, NULL, NULL),
                 VELMOR_ERROR_OVERRUN);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, 0, 65536, 0, &packed_size, NULL, NULL),
                 VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_measure_block(file, sizeof file, 0, 2239, 1, &packed_size, NULL, NULL),
                 VELMOR_ERROR_MAP_SIZE);
    CHECK_STATUS(velmor_measure_block(NULL, 5, 0, 0, 0, &packed_size, NULL, NULL), VELMOR_ERROR_NULL_POINTER);

    /* Bytes without a run pack as literals, 16,428 bytes for 16,300: longer
       than the read window, so the block is not measured whole there, while
       the codec unpacks it from the whole buffer. */
    big = malloc(VELMOR_PACKED_BOUND(kLiterals));
    out = malloc(kLiterals);
    CHECK(big != NULL && out != NULL);
    if (big == NULL || out == NULL) return;
    for (i = 0; i < kLiterals; ++i)
        out[i] = (unsigned char)(i % 251);
    CHECK_STATUS(velmor_compress(out, kLiterals, big, VELMOR_PACKED_BOUND(kLiterals), &packed_size),
                 VELMOR_OK);
    CHECK(packed_size == 16428);
    CHECK_STATUS(velmor_measure_block(big, packed_size, 0, kLiterals, 0, &first, NULL, NULL),
                 VELMOR_ERROR_OVERRUN);
    CHECK_STATUS(velmor_decompress(big, packed_size, out, kLiterals, &first), VELMOR_OK);
    CHECK(first == 16428 && out[kLiterals - 1] == (kLiterals - 1) % 251);
    free(big);
    free(out);

    /* The largest block: 65,535 bytes without runs take 66,047 packed bytes,
       more than the codec's 16-bit count of packed bytes holds. */
    big = malloc(VELMOR_PACKED_BOUND(VELMOR_MAX_UNPACKED_SIZE));
    out = malloc(VELMOR_MAX_UNPACKED_SIZE);
    CHECK(big != NULL && out != NULL);
    if (big == NULL || out == NULL) return;
    for (i = 0; i < VELMOR_MAX_UNPACKED_SIZE; ++i)
        out[i] = (unsigned char)(i % 251);
    CHECK_STATUS(velmor_compress(out, VELMOR_MAX_UNPACKED_SIZE, big,
                                 VELMOR_PACKED_BOUND(VELMOR_MAX_UNPACKED_SIZE), &packed_size),
                 VELMOR_OK);
    CHECK(packed_size == 66047);
    memset(out, 0, VELMOR_MAX_UNPACKED_SIZE);
    CHECK_STATUS(velmor_decompress(big, packed_size, out, VELMOR_MAX_UNPACKED_SIZE, &first), VELMOR_OK);
    CHECK(first == 66047 && out[VELMOR_MAX_UNPACKED_SIZE - 1] == (VELMOR_MAX_UNPACKED_SIZE - 1) % 251);

    /* A map block inside a file. */
    {
        static unsigned char grid[VELMOR_MAP_BYTES], map_file[10 + VELMOR_MAP_BYTES];
        counting_grid(grid);
        CHECK_STATUS(
            velmor_compress_map(grid, VELMOR_MAP_BYTES, map_file + 10, VELMOR_MAP_BYTES, &packed_size),
            VELMOR_OK);
        CHECK_STATUS(velmor_measure_block(map_file, sizeof map_file, 10, VELMOR_MAP_BYTES, 1, &packed_size,
                                          &first, &last),
                     VELMOR_OK);
        CHECK(packed_size == 280 && first == 10 && last == 289);
    }
    free(big);
    free(out);
}

static void test_find(void) {
    /* Noise, the block FD 41 02 42 43 44 (AAAABCD) at offset 3, noise. */
    static const unsigned char file[] = {1, 2, 3, 0xFD, 'A', 0x02, 'B', 'C', 'D', 9, 9};
    static const unsigned char dump[] = {'A', 'A', 'A', 'A', 'B', 'C', 'D', 'E'};
    velmor_find_match found[2];
    size_t count = 99;

    CHECK_STATUS(velmor_find(file, sizeof file, dump, 7, 0, 0, found, 2, &count), VELMOR_OK);
    CHECK(count == 1 && found[0].offset == 3 && found[0].matched == 7 && found[0].packed_size == 6);
    /* A longer dump matches with a lower min_length; a count beyond capacity. */
    CHECK_STATUS(velmor_find(file, sizeof file, dump, sizeof dump, 0, 0, found, 2, &count), VELMOR_OK);
    CHECK(count == 0);
    CHECK_STATUS(velmor_find(file, sizeof file, dump, sizeof dump, 0, 5, NULL, 0, &count), VELMOR_OK);
    CHECK(count == 1);
    CHECK_STATUS(velmor_find(file, sizeof file, dump, sizeof dump, 0, 9, found, 2, &count),
                 VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_find(file, sizeof file, dump, 0, 0, 0, found, 2, &count), VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_find(file, sizeof file, dump, 7, 0, 0, NULL, 2, &count), VELMOR_ERROR_NULL_POINTER);
}

int main(void) {
    test_version();
    test_error_texts();
    test_bounds();
    test_calls();
    test_large_map();
    test_maps();
    test_measure_block();
    test_find();
    if (failures != 0) {
        fprintf(stderr, "capi_test: %d checks failed\n", failures);
        return 1;
    }
    printf("capi_test: ok\n");
    return 0;
}

/* The C interface from a C program: every function of velmor.h, its results
   against packed bytes worked out by hand (the same as velmor-rle's), and its
   refusals with their codes and texts. Prints "capi_test: ok" and exits with 0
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
        {-1, "Unknown error."},
        {11, "Unknown error."},
    };
    size_t i;
    for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        if (strcmp(velmor_error_text(texts[i].status), texts[i].text) != 0) {
            fprintf(stderr, "text of %d: \"%s\"\n", texts[i].status, velmor_error_text(texts[i].status));
            ++failures;
        }
    }
}

static void test_data(void) {
    static const unsigned char input[] = "AAAAB";
    static const unsigned char packed_expected[] = {0xFD, 'A', 0x00, 'B'};
    unsigned char packed[VELMOR_PACKED_BOUND(129)];
    unsigned char out[8];
    unsigned char run[129];
    size_t packed_size = 0;

    CHECK(velmor_packed_bound(0) == 0 && velmor_packed_bound(1) == 2 && velmor_packed_bound(128) == 129 &&
          velmor_packed_bound(129) == 131);
    CHECK(VELMOR_PACKED_BOUND(129) == 131);

    CHECK_STATUS(velmor_compress(input, 5, packed, sizeof packed, &packed_size), VELMOR_OK);
    CHECK(packed_size == 4 && memcmp(packed, packed_expected, 4) == 0);
    CHECK_STATUS(velmor_decompress(packed, packed_size, out, 5, &packed_size), VELMOR_OK);
    CHECK(packed_size == 4 && memcmp(out, input, 5) == 0);

    /* 129 equal bytes: the window's packer never writes header 80, the
       shortest packing does. */
    memset(run, 'A', sizeof run);
    CHECK_STATUS(velmor_compress(run, sizeof run, packed, sizeof packed, &packed_size), VELMOR_OK);
    CHECK(packed_size == 4 && memcmp(packed,
                                     "\x81"
                                     "A"
                                     "\x00"
                                     "A",
                                     4) == 0);
    CHECK_STATUS(velmor_compress_best(run, sizeof run, packed, sizeof packed, &packed_size), VELMOR_OK);
    CHECK(packed_size == 2 && memcmp(packed,
                                     "\x80"
                                     "A",
                                     2) == 0);

    /* Empty input: nothing packed; NULL is fine for an empty buffer. */
    packed_size = 99;
    CHECK_STATUS(velmor_compress(NULL, 0, NULL, 0, &packed_size), VELMOR_OK);
    CHECK(packed_size == 0);
    CHECK_STATUS(velmor_decompress(NULL, 0, NULL, 0, &packed_size), VELMOR_OK);

    /* Refusals. */
    CHECK_STATUS(velmor_compress(input, 5, packed, 5, &packed_size), VELMOR_ERROR_BUFFER_TOO_SMALL);
    CHECK_STATUS(velmor_compress_best(input, 5, packed, 5, &packed_size), VELMOR_ERROR_BUFFER_TOO_SMALL);
    CHECK_STATUS(velmor_compress(input, 5, packed, sizeof packed, NULL), VELMOR_ERROR_NULL_POINTER);
    CHECK_STATUS(velmor_compress(NULL, 5, packed, sizeof packed, &packed_size), VELMOR_ERROR_NULL_POINTER);
    /* Refused by its size before a byte is read. */
    CHECK_STATUS(
        velmor_compress(input, (size_t)VELMOR_MAX_DATA_INPUT + 1, packed, sizeof packed, &packed_size),
        VELMOR_ERROR_DATA_TOO_LARGE);
    CHECK_STATUS(velmor_decompress(packed_expected, 2, out, 5, &packed_size), VELMOR_ERROR_OVERRUN);
    CHECK_STATUS(velmor_decompress(packed_expected, 4, out, 65536, &packed_size), VELMOR_ERROR_RANGE);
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

    /* Refusals. */
    CHECK_STATUS(velmor_decompress_map(packed, 279, out, VELMOR_MAP_BYTES, &packed_size),
                 VELMOR_ERROR_OVERRUN);
    CHECK_STATUS(velmor_decompress_map(packed, 280, out, 100, &packed_size), VELMOR_ERROR_MAP_SIZE);
    CHECK_STATUS(velmor_decompress_map(packed, 280, out, 65536, &packed_size), VELMOR_ERROR_RANGE);
    CHECK_STATUS(velmor_compress_map(grid, 100, packed, sizeof packed, &packed_size),
                 VELMOR_ERROR_MAP_TOO_SHORT);
    CHECK_STATUS(
        velmor_compress_map(grid, (size_t)VELMOR_MAX_MAP_INPUT + 1, packed, sizeof packed, &packed_size),
        VELMOR_ERROR_MAP_TOO_LARGE);
    CHECK_STATUS(velmor_compress_map_best(grid, VELMOR_MAP_BYTES, packed, 100, &packed_size),
                 VELMOR_ERROR_BUFFER_TOO_SMALL);
    CHECK_STATUS(velmor_grid_to_codec_order(NULL, words), VELMOR_ERROR_NULL_POINTER);
    CHECK_STATUS(velmor_codec_order_to_grid(words, NULL), VELMOR_ERROR_NULL_POINTER);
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
    /* An empty block at the end of the file ends one byte before it. */
    CHECK_STATUS(velmor_measure_block(file, sizeof file, sizeof file, 0, 0, &packed_size, &first, &last),
                 VELMOR_OK);
    CHECK(packed_size == 0 && first == sizeof file && last == sizeof file - 1);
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

int main(void) {
    test_version();
    test_error_texts();
    test_data();
    test_maps();
    test_measure_block();
    if (failures != 0) {
        fprintf(stderr, "capi_test: %d checks failed\n", failures);
        return 1;
    }
    printf("capi_test: ok\n");
    return 0;
}

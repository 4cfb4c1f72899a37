/* A C program of someone else's on the installed velmor-dev: packs and
   unpacks a few bytes through velmor.h. Prints "c consumer: ok" and the
   library's version. */
#include <stdio.h>
#include <string.h>

#include <velmor/velmor.h>

int main(void) {
    static const char data[] = "AAAAB";
    unsigned char packed[VELMOR_PACKED_BOUND(5)];
    char back[5];
    size_t packed_size = 0, used = 0;
    int status = velmor_compress(data, 5, packed, sizeof packed, &packed_size);
    if (status == VELMOR_OK) status = velmor_decompress(packed, packed_size, back, sizeof back, &used);
    if (status != VELMOR_OK || packed_size != 4 || used != 4 || memcmp(back, data, 5) != 0) {
        fprintf(stderr, "c consumer: %s\n", velmor_error_name(status));
        return 1;
    }
    printf("c consumer: ok %s\n", velmor_version_string());
    return 0;
}

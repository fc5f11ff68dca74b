/* Renders a module once through with libxmp at 48 kHz stereo and prints
 * the number of samples and their CRC-32, so that the desktop library and
 * its WebAssembly build can be compared on the same file. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <xmp.h>

static uint32_t crc_table[256];

static void make_crc_table(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

static uint32_t crc32_update(uint32_t crc, const unsigned char* p, size_t n) {
  crc = ~crc;
  while (n-- > 0) crc = crc_table[(crc ^ *p++) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  make_crc_table();
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, argv[1]) != 0) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  if (xmp_start_player(ctx, 48000, 0) != 0) return 1;
  struct xmp_frame_info fi;
  uint32_t crc = 0;
  unsigned long long samples = 0;
  unsigned long ticks = 0;
  for (;;) {
    if (xmp_play_frame(ctx) != 0) break;
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    crc = crc32_update(crc, (const unsigned char*)fi.buffer, (size_t)fi.buffer_size);
    samples += (unsigned long long)fi.buffer_size / 2u;
    ++ticks;
  }
  printf("xmp %s: %lu ticks, %llu samples, crc32 %08x\n", xmp_version, ticks, samples, crc);
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return 0;
}

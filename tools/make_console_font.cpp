// Turns a gzip'd PC screen font (PSF1 or PSF2, 8 x 16, with a Unicode
// table) into one C++ source that defines zed::console_font_glyphs: 256
// glyphs of 16 rows in code page 437 order, so that the text screen shows
// the bytes the intro prints as a PC would. Usage:
//   make_console_font FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/cp437.hpp"
#include "core/result.hpp"

namespace {

// Unpacks the font into memory, parses it into glyph rows plus a map from code point to glyph,
// then walks the 256 byte values and prints each one's rows as numbers. A byte's glyph comes from
// the font if it has one, else from synthesise, else it stays blank and is listed on stderr.
// Reading and parsing hand failures back as Result values, which main prints before returning 1.
// The generated text is built up whole before the output file is opened.
constexpr std::size_t glyph_rows = 16;

struct Font {
  // Glyph g occupies the bytes from g * glyph_rows on, one byte per row of eight pixels.
  std::vector<std::uint8_t> glyphs;  // glyph_rows bytes per glyph
  std::size_t count = 0;
  // Several code points may share a glyph. If one code point is listed twice, emplace keeps the
  // first glyph.
  std::map<char32_t, std::size_t> by_code_point;
};

// zlib passes a file without a gzip header through unchanged, so an uncompressed font is read as
// well.
zed::Result<std::vector<std::uint8_t>> read_gzip(const char* path) {
  const zed::Failure unreadable{std::string("cannot read ") + path};
  gzFile in = gzopen(path, "rb");
  if (in == nullptr) return unreadable;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const int n = gzread(in, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(in);
      return unreadable;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // A gzip stream cut off in the middle can show up here and not in gzread, so the result of
  // closing counts as part of the read.
  if (gzclose(in) != Z_OK) return unreadable;
  return bytes;
}

// Reads four bytes, lowest first, without a bounds check: the caller makes sure that at + 3 is
// inside. The casts come before the shifts so that a high top byte doesn't overflow a signed int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One UTF-8 sequence of the PSF2 table; returns false on a malformed one.
bool decode_utf8(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end, char32_t& cp) {
  // The caller guarantees at < end. The lead byte's high bits tell how many bytes follow: E2 96 80
  // starts with 2, becomes 0x96, then 0x2580.
  const std::uint8_t lead = b[at];
  int extra = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0u) == 0xC0u) {
    cp = lead & 0x1Fu;
    extra = 1;
  } else if ((lead & 0xF0u) == 0xE0u) {
    cp = lead & 0x0Fu;
    extra = 2;
  } else if ((lead & 0xF8u) == 0xF0u) {
    cp = lead & 0x07u;
    extra = 3;
  } else {
    // Also reached for 0xFE and 0xFF, the table's own markers, which is why parse tests for them
    // before calling.
    return false;
  }
  ++at;
  for (int i = 0; i < extra; ++i, ++at) {
    if (at >= end || (b[at] & 0xC0u) != 0x80u) return false;
    cp = (cp << 6) | (b[at] & 0x3Fu);
  }
  return true;
}

// Only single code points map a glyph; a sequence (after 0xFE in PSF2,
// 0xFFFE in PSF1) names a combination that a byte of code page 437 never is.
zed::Result<Font> parse(const std::vector<std::uint8_t>& b) {
  Font font;
  // The first bytes tell the two formats apart. Requiring 32 bytes covers all the header fields
  // read below.
  if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86) {
    const std::uint32_t header = le32(b, 8), flags = le32(b, 12), length = le32(b, 16);
    const std::uint32_t charsize = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
    if (width != 8 || height != glyph_rows || charsize != glyph_rows) return zed::Failure{"not an 8 x 16 font"};
    if ((flags & 1u) == 0) return zed::Failure{"the font has no Unicode table"};
    // Widened before multiplying, so that a large length doesn't wrap at 32 bits. A 32-byte header
    // and 512 glyphs put the table at 32 + 8192 = 8224.
    const std::size_t table = header + static_cast<std::size_t>(length) * charsize;
    if (table > b.size()) return zed::Failure{"the font is cut short"};
    font.count = length;
    font.glyphs.assign(b.begin() + header, b.begin() + static_cast<std::ptrdiff_t>(table));
    std::size_t at = table;
    // The table names no glyph numbers: its entries follow glyph order, each closed by 0xFF. If it
    // ends early, the remaining glyphs just get no code points.
    for (std::size_t g = 0; g < length && at < b.size(); ++g) {
      bool in_sequence = false;
      while (at < b.size() && b[at] != 0xFF) {
        if (b[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        char32_t cp = 0;
        if (!decode_utf8(b, at, b.size(), cp)) return zed::Failure{"malformed Unicode table"};
        // Code points inside a sequence are still decoded, as that is what moves at forward, but
        // they are not recorded.
        if (!in_sequence) font.by_code_point.emplace(cp, g);
      }
      ++at;
    }
    return font;
  }
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    const std::uint8_t mode = b[2], charsize = b[3];
    if (charsize != glyph_rows) return zed::Failure{"not an 8 x 16 font"};
    if ((mode & 0x02u) == 0) return zed::Failure{"the font has no Unicode table"};
    const std::size_t count = (mode & 0x01u) != 0 ? 512 : 256;
    // The header has four bytes, so 256 glyphs put the table at 4 + 4096 = 4100.
    const std::size_t table = 4 + count * glyph_rows;
    if (table > b.size()) return zed::Failure{"the font is cut short"};
    font.count = count;
    font.glyphs.assign(b.begin() + 4, b.begin() + static_cast<std::ptrdiff_t>(table));
    std::size_t at = table;
    // Entries are 16-bit units, so at + 1 must be inside too.
    for (std::size_t g = 0; g < count && at + 1 < b.size(); ++g) {
      bool in_sequence = false;
      for (; at + 1 < b.size(); at += 2) {
        const unsigned u = b[at] | static_cast<unsigned>(b[at + 1]) << 8;
        // Leaves at on the terminator; the step after the loop moves past it to the next glyph's
        // entry.
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) {
          in_sequence = true;
        } else if (!in_sequence) {
          font.by_code_point.emplace(static_cast<char32_t>(u), g);
        }
      }
      at += 2;
    }
    return font;
  }
  return zed::Failure{"not a PSF font"};
}

// The block elements that the font may lack are plain geometry: halves
// of the cell, and the dark shade as the inverse of the light one.
bool synthesise(const Font& font, char32_t cp, std::uint8_t (&rows)[glyph_rows]) {
  // Where this returns false it does so on the first row, before writing anything, so the caller's
  // zeroed rows remain a blank cell.
  for (std::size_t y = 0; y < glyph_rows; ++y) {
    switch (cp) {
      case 0x2580: rows[y] = y < glyph_rows / 2 ? 0xFF : 0x00; break;
      case 0x2584: rows[y] = y < glyph_rows / 2 ? 0x00 : 0xFF; break;
      // The highest bit is the leftmost pixel, so 0xF0 fills the left half.
      case 0x258C: rows[y] = 0xF0; break;
      case 0x2590: rows[y] = 0x0F; break;
      case 0x2593: {
        auto light = font.by_code_point.find(0x2591);
        if (light == font.by_code_point.end()) return false;
        // The complement is computed as an int and cut back to eight bits: 0x22 becomes 0xDD.
        rows[y] = static_cast<std::uint8_t>(~font.glyphs[light->second * glyph_rows + y]);
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_console_font FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  const zed::Result<std::vector<std::uint8_t>> bytes = read_gzip(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "make_console_font: %s\n", bytes.error().c_str());
    return 1;
  }
  const zed::Result<Font> parsed = parse(bytes.value());
  if (!parsed) {
    std::fprintf(stderr, "make_console_font: %s: %s\n", argv[1], parsed.error().c_str());
    return 1;
  }
  const Font& font = parsed.value();

  std::string out =
      "// Generated by make_console_font from a Terminus console font (SIL Open\n"
      "// Font License 1.1): 256 glyphs of 8 x 16 in code page 437 order.\n"
      "#include \"text/console_font.hpp\"\n\n"
      "namespace zed {\n\nconst std::uint8_t console_font_glyphs[256][16] = {\n";
  std::string missing;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t cp = zed::cp437_glyph(static_cast<std::uint8_t>(byte));
    std::uint8_t rows[glyph_rows] = {};
    // The font's own glyph takes precedence; synthesise is asked only when there is none.
    if (auto it = font.by_code_point.find(cp); it != font.by_code_point.end()) {
      for (std::size_t y = 0; y < glyph_rows; ++y) rows[y] = font.glyphs[it->second * glyph_rows + y];
    } else if (!synthesise(font, cp, rows)) {
      // A code point the font lacks shows as a blank cell.
      char hex[16];
      std::snprintf(hex, sizeof hex, " %02X", byte);
      missing += hex;
    }
    out += "    {";
    for (std::size_t y = 0; y < glyph_rows; ++y) out += std::to_string(rows[y]) + (y + 1 < glyph_rows ? "," : "");
    out += "},\n";
  }
  out += "};\n\n}  // namespace zed\n";
  // A warning, not a failure: the file is still written.
  if (!missing.empty()) std::fprintf(stderr, "make_console_font: blank cells for the bytes%s (not in the font)\n", missing.c_str());

  std::FILE* f = std::fopen(argv[2], "wb");
  // fclose is part of the test because buffered bytes may reach the disk only then, and a full
  // disk would show up there.
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_console_font: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

/*
 * Serialises a Module into the bytes of a tracker file in one forward pass: title, instrument
 * headers, order table, optional signature, pattern cells, then sample data. Nothing is patched
 * afterwards, so each count or length must be settled before the data it describes. Two helpers
 * append fixed-width names and big-endian words to the same growing buffer.
 */
#include "mod_file.hpp"

#include <algorithm>

namespace zed::mod {
namespace {

// Longer names are cut at width and shorter ones padded with zeros, so the fields after them keep
// their offsets.
void put_name(std::vector<std::uint8_t>& out, const std::string& name, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{0});
  }
}

void put_word(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

}  // namespace

std::vector<std::uint8_t> write(const Module& module) {
  std::vector<std::uint8_t> out;
  put_name(out, module.title, 20);
  for (int s = 0; s < module.instrument_slots; ++s) {
    const std::size_t i = static_cast<std::size_t>(s);
    if (i < module.samples.size()) {
      const Sample& smp = module.samples[i];
      put_name(out, smp.name, 22);
      put_word(out, static_cast<std::uint32_t>(smp.data.size() / 2));
      out.push_back(0);  // finetune
      out.push_back(std::min<std::uint8_t>(smp.volume, 64));
      // Lengths are stored in words, so 4 bytes is the shortest loop written as one; a repeat of
      // one word marks an unlooped sample.
      if (smp.loop_length >= 4) {
        put_word(out, smp.loop_start / 2);
        put_word(out, smp.loop_length / 2);
      } else {
        put_word(out, 0);
        put_word(out, 1);
      }
    } else {
      put_name(out, "", 22);
      put_word(out, 0);
      out.push_back(0);
      out.push_back(0);
      put_word(out, 0);
      put_word(out, module.empty_repeat_words);
    }
  }
  const auto length = module.song_length >= 0 ? module.song_length : static_cast<int>(module.orders.size());
  out.push_back(static_cast<std::uint8_t>(length));
  out.push_back(module.restart);
  std::uint8_t highest = 0;
  // The order table always takes 128 bytes. The highest number is taken over the whole table, so
  // orders past an explicit song_length still cause their patterns to be stored.
  for (std::size_t i = 0; i < 128; ++i) {
    const std::uint8_t o = i < module.orders.size() ? module.orders[i] : std::uint8_t{0};
    highest = std::max(highest, o);
    out.push_back(o);
  }
  if (module.instrument_slots > 15) {
    std::string sig = module.signature;
    if (sig.empty()) sig = module.channels == 4 ? "M.K." : std::to_string(module.channels) + "CHN";
    sig.resize(4, ' ');
    for (char c : sig) out.push_back(static_cast<std::uint8_t>(c));
  }
  // Every pattern up to the highest one named in the order list is stored,
  // unless the layout says otherwise.
  const std::size_t stored = module.stored_patterns >= 0 ? static_cast<std::size_t>(module.stored_patterns)
                                                         : std::size_t{highest} + 1u;
  static const Pattern empty{};
  const auto used = static_cast<std::size_t>(std::clamp(module.channels, 1, max_channels));
  for (std::size_t p = 0; p < stored; ++p) {
    const Pattern& pattern = p < module.patterns.size() ? module.patterns[p] : empty;
    for (const auto& row : pattern) {
      for (std::size_t c = 0; c < used; ++c) {
        const Cell& cell = row[c];
        // A note outside the 36 periods makes at() throw; with note at -1 the raw period is used.
        const std::uint16_t period = cell.note >= 0 ? periods.at(static_cast<std::size_t>(cell.note)) : cell.period;
        // The instrument number is split across bytes 0 and 2. Instrument 17, period 428 (0x1AC),
        // effect 0xC and param 0x40 give 11 AC 1C 40.
        out.push_back(static_cast<std::uint8_t>((cell.instrument & 0xF0u) | ((period >> 8) & 0x0Fu)));
        out.push_back(static_cast<std::uint8_t>(period & 0xFFu));
        out.push_back(static_cast<std::uint8_t>(((cell.instrument & 0x0Fu) << 4) | (cell.effect & 0x0Fu)));
        out.push_back(cell.param);
      }
    }
  }
  // Sample data follows in slot order without separators, so a reader finds each sample by adding
  // up the header lengths; an odd-sized one would shift those after it.
  for (const Sample& smp : module.samples) {
    for (std::int8_t v : smp.data) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace zed::mod

/*
 * Provides a sound card that plays nothing: its commands answer 0 at once and keep no state, so a
 * caller can drive it without a null check.
 */
#include "platform/sound_card.hpp"

namespace zed {
namespace {

// No card: init finds nothing, every other command returns 0.
class NoCard final : public SoundCard {
 public:
  std::uint16_t init(std::uint16_t) override { return 0; }
  std::uint16_t load(const char*) override { return 0; }
  std::uint16_t play(std::uint16_t) override { return 0; }
  std::uint16_t position(std::uint16_t) override { return 0; }
  std::uint16_t shut_down() override { return 0; }
  [[nodiscard]] std::uint32_t song_ends_heard() const override { return 0; }
  // Nothing is rendered, so a sink never receives samples from this card.
  void on_retrace(std::uint64_t) override {}
};

}  // namespace

std::unique_ptr<SoundCard> make_sound_card(SoundCardKind kind, const RetraceClock& clock) {
  (void)kind;
  (void)clock;
  return std::make_unique<NoCard>();
}

}  // namespace zed

#pragma once

// The key presses the window has handed its web view since the view's page
// loaded. The page gets them one at a time, each once it has finished with
// the one before, while a close request reaches it at once: with this count
// in the close request, the page can wait until it has had every key that
// came before the close.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zuvi::host {

// What tells one press from another: the display server's time of the press
// and the key, with the modifiers held.
struct KeyPress {
  std::uint32_t time = 0;
  std::uint16_t keycode = 0;
  std::uint32_t keyval = 0;
  std::uint32_t state = 0;
  bool operator==(const KeyPress&) const = default;
};

class KeyPresses {
 public:
  // How many counted presses are remembered for their return. The view hands
  // a press back only once the page is done with it, so this is how far the
  // page may fall behind the keyboard before a returned press counts twice.
  static constexpr std::size_t remembered = 512;

  // Notes a press the view gets; answers whether it counted. A press the
  // page left unhandled comes back through the window to the view once more
  // (so that the window's own shortcuts may take it): the same press, not
  // counted again.
  bool note(const KeyPress& press);
  [[nodiscard]] std::uint64_t count() const { return count_; }
  // A new page starts at none. The presses the old one had are still known,
  // so that one handed back after the load is not counted for the new page.
  void restart() { count_ = 0; }

 private:
  std::deque<KeyPress> counted_;
  std::uint64_t count_ = 0;
};

}  // namespace zuvi::host

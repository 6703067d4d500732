#pragma once
// The prompt service of an unattended run (no display): each box's title and
// text go to a stream (standard error), and the box is answered with its
// default button, as pressing Enter would answer it.

#include <iosfwd>

#include "common/prompt.h"

namespace kx {

class HeadlessPrompter final : public PromptService {
 public:
  explicit HeadlessPrompter(std::ostream& out);
  BoxAnswer ask(const BoxRequest& request) override;

 private:
  std::ostream& m_out;
};

// True when the program runs without a display: neither DISPLAY nor
// WAYLAND_DISPLAY is set, or the Qt platform is "offscreen".
bool runningWithoutDisplay();

// True when a display named by the environment answers: a Wayland
// compositor's socket, or an X server the X client library connects to.
bool displayReachable();

}  // namespace kx

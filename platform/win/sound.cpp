/*
 * Routes sounds through one replaceable process-wide output, which is a terminal bell by default.
 * RecordingSound installs itself for its lifetime, logs each call and returns its settable
 * results, then reinstates the output it displaced.
 */
#include "platform/win/sound.h"

#include <fcntl.h>
#include <unistd.h>

namespace kx::win {

namespace {

class TerminalSound final : public SoundOutput {
 public:
  bool playWave(const std::string&, bool) override { return false; }
  // The type is ignored; failing to open /dev/tty or to write the bell byte gives false.
  bool beep(std::uint32_t) override {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "\a", 1) == 1;
    ::close(fd);
    return ok;
  }
};

TerminalSound g_terminalSound;
SoundOutput* g_output = &g_terminalSound;

}  // namespace

SoundOutput& soundOutput() { return *g_output; }

SoundOutput* setSoundOutput(SoundOutput* output) {
  SoundOutput* previous = g_output;
  // Null reinstates the terminal bell, so soundOutput never dereferences null.
  g_output = output ? output : &g_terminalSound;
  return previous;
}

RecordingSound::RecordingSound() : m_previous(setSoundOutput(this)) {}

RecordingSound::~RecordingSound() { setSoundOutput(m_previous); }

bool RecordingSound::playWave(const std::string& path, bool loop) {
  m_calls.push_back({true, path, loop, 0});
  return waveResult;
}

bool RecordingSound::beep(std::uint32_t type) {
  m_calls.push_back({false, {}, false, type});
  return beepResult;
}

}  // namespace kx::win

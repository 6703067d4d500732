#pragma once
// Sounds: playing a wave file and the standard beeps. The output is
// replaceable, so that tests record sounds instead of making them. The
// default plays no wave files (there is no wave player on this platform, so
// callers fall back to a beep) and beeps with the terminal bell when there is
// a terminal; the desktop program installs an output that uses its windowing
// system's bell.

#include <cstdint>
#include <string>
#include <vector>

namespace kx::win {

// Beep types, as the Windows message beep takes them.
inline constexpr std::uint32_t kBeepSimple = 0xFFFFFFFFu;
inline constexpr std::uint32_t kBeepOk = 0x0u;
inline constexpr std::uint32_t kBeepHand = 0x10u;
inline constexpr std::uint32_t kBeepQuestion = 0x20u;
inline constexpr std::uint32_t kBeepExclamation = 0x30u;
inline constexpr std::uint32_t kBeepAsterisk = 0x40u;  // the information sound

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts playing a wave file (a local path) without waiting; with loop it
  // repeats until the next sound. False when it cannot be played.
  virtual bool playWave(const std::string& path, bool loop) = 0;
  // Sounds a beep of the given type. False when no beep could be made.
  virtual bool beep(std::uint32_t type) = 0;
};

SoundOutput& soundOutput();
// Installs an output (not owned; null restores the default) and returns the
// previous one.
SoundOutput* setSoundOutput(SoundOutput* output);

// Test double: records every sound, answers with the results it is given,
// installs itself and restores the previous output when it goes away.
class RecordingSound final : public SoundOutput {
 public:
  struct Call {
    bool wave = false;       // a wave file (else a beep)
    std::string path;        // wave: the file
    bool loop = false;       // wave: repeated
    std::uint32_t type = 0;  // beep: its type
  };
  RecordingSound();
  ~RecordingSound() override;
  RecordingSound(const RecordingSound&) = delete;
  RecordingSound& operator=(const RecordingSound&) = delete;

  bool playWave(const std::string& path, bool loop) override;
  bool beep(std::uint32_t type) override;

  bool waveResult = true;
  bool beepResult = true;
  const std::vector<Call>& calls() const { return m_calls; }

 private:
  std::vector<Call> m_calls;
  SoundOutput* m_previous = nullptr;
};

}  // namespace kx::win

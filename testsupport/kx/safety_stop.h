#pragma once
// A test waits for marks of the program's own progress, never for a span of
// the wall clock. A clock stops a wait only as a safety stop far beyond any
// passing run, so that a fault fails the test instead of hanging the whole
// run; its failure says it was the safety stop. Header only.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace kx::test {

inline constexpr std::chrono::minutes kSafetyStop{3};
inline constexpr int kSafetyStopMs = std::chrono::milliseconds(kSafetyStop).count();  // for Qt's waits

// The failure text of a wait the safety stop ended: what did not happen.
inline std::string safetyStopped(const std::string& what) {
  return "safety stop: " + what + " within " + std::to_string(kSafetyStop.count()) +
         " minutes, far beyond any passing run";
}

// Runs work on a thread of its own and waits for it up to the safety stop.
// Work still running then cannot be stopped from outside: the test program
// ends at once, the failure said on standard error (the whole run's report
// names a program that ended without its report, with its last lines).
template <class Work>
void finishWithinSafetyStop(const std::string& what, Work work) {
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(kSafetyStop) != std::future_status::ready) {
    std::fprintf(stderr, "%s\n", safetyStopped(what + " did not end").c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  done.get();
}

}  // namespace kx::test

#pragma once
// A prompt service for tests that act at the moment a box is asked.

#include <functional>
#include <utility>

#include "common/prompt.h"

namespace kx {

// Answers boxes as the scripted prompter does; before each box is answered,
// runs the action with it.
class OnEachBox final : public PromptService {
 public:
  OnEachBox(PromptService& answering, std::function<void(const BoxRequest&)> action)
      : m_answering(answering), m_action(std::move(action)) {
    m_previous = setPrompts(this);
  }
  ~OnEachBox() override { setPrompts(m_previous); }
  BoxAnswer ask(const BoxRequest& request) override {
    m_action(request);
    return m_answering.ask(request);
  }

 private:
  PromptService& m_answering;
  std::function<void(const BoxRequest&)> m_action;
  PromptService* m_previous = nullptr;
};

}  // namespace kx

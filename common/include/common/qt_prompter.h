#pragma once
// The prompt service of the program: real message boxes, the option box and
// the file dialogs. The program installs it once its application object exists.

#include "common/prompt.h"

namespace kx {

class QtPrompter final : public PromptService {
 public:
  BoxAnswer ask(const BoxRequest& request) override;
};

}  // namespace kx

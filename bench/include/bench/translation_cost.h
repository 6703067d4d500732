#pragma once
// What translating a Jet statement costs against running a statement on a
// database file, measured in one run: translation must stay far below a
// statement's execution.

#include <filesystem>
#include <ostream>

namespace kx::bench {

struct TranslationCost {
  double translationMicros = 0;  // the dearest of the measured statements, per translation
  double statementMicros = 0;    // one row inserted and committed into a file, per statement
  double ratio() const { return statementMicros > 0 ? translationMicros / statementMicros : 0; }
};

// Measures in a scratch database below folder.
TranslationCost measureTranslationCost(const std::filesystem::path& folder);

// The goal: a translation costs at most a tenth of a statement on a file.
constexpr double kTranslationRatioGoal = 0.1;

void printTranslationCost(std::ostream& out, const TranslationCost& cost);

}  // namespace kx::bench

// The validation rules, the only behaviour of the column classes that is not
// data. A row names its rule; the rule receives the row's list and text.
#include <array>
#include <utility>

#include "schema/field_catalogue.h"

namespace kx::schema {

bool oneOf(const Value& value, std::string_view list, std::string_view /*equal*/) {
  // A substring test, as the one-letter code columns use it: a list that
  // begins with a blank admits a blank, and "DN" passes "CDN".
  return list.find(value.asText()) != std::string_view::npos;
}

bool equalOrOneOf(const Value& value, std::string_view list, std::string_view equal) {
  // The runtime's non-exact comparison: the value begins with the text.
  const std::string text = value.asText();
  if (!equal.empty() && text.compare(0, equal.size(), equal) == 0) return true;
  return oneOf(value, list, {});
}

Rule findRule(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Rule>, 2> kRules{{
      {"one_of", &oneOf},
      {"equal_or_one_of", &equalOrOneOf},
  }};
  for (const auto& [ruleName, rule] : kRules)
    if (ruleName == name) return rule;
  return nullptr;
}

}  // namespace kx::schema

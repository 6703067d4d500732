#pragma once
// The writer's own rules, shared by its source files; nothing outside the
// writer includes this.

#include <functional>
#include <string>
#include <vector>

#include "jet/ast.h"

namespace kx::jet::detail {

[[noreturn]] void unsupported(const std::string& piece);
// Jet's own syntax has no meaning in Ingres mode.
[[noreturn]] void unsupportedIngres(const std::string& piece);
bool isComparison(const std::string& op);
// A value SQLite computes as a number whatever its operands hold.
bool surelyNumeric(const Expr& e);
// + and - between two values surely numbers: SQLite's own operators serve.
bool nativeArithmetic(const Expr& e);
// How tightly the SQLite text written for e binds (higher binds tighter).
int precedence(const Expr& e, bool ingres);
// Computed text: compared, grouped and sorted without regard to case.
bool computedText(const Expr& e);
bool isDateType(const std::string& declared);
// An expression whose SQLite form is a truth value, 1 or 0 (or Null).
bool truthValued(const Expr& e);
// A text literal holding a number, as the SQLite number it stands for where
// Jet compares it with a number ("2024", " 7 ", "-1.5", "1e3"); empty for
// anything else.
std::string numberInText(const Expr& e);
// Every entry of a FROM list, those inside parenthesised joins included
// (a join group itself too, for its ON).
void forEachTable(const std::vector<TableRef>& refs, const std::function<void(const TableRef&)>& f);

enum class FunctionForm { Rename, IIf, DatePart, Now, Today, Time, IsNull, Nz, Switch, Choose };

// What a function gives: text, a number, a date, or what its arguments give.
enum class Yields { Text, Number, Date, Any };

struct FunctionRule {
  const char* jet;
  const char* sqlite;
  int minArgs;
  int maxArgs;
  FunctionForm form;
  Yields yields;
};

const FunctionRule* functionRule(const std::string& lowerName);

}  // namespace kx::jet::detail

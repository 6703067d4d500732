// The writer's expressions: operators, functions with the rule each follows,
// and Like patterns.
#include <cctype>

#include "jet/lexer.h"
#include "jet/select_checks.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {
namespace detail {

// Jet's like wildcards: '*' and '%' any run, '?' and '_' one character, '#' a
// digit, [...] a character class. The plain ones map onto SQLite's LIKE.
// SQLite's LIKE folds the case of ASCII letters only.
bool needsJetLike(const std::string& pattern) {
  // Returns true when the pattern holds a '#' or '[' wildcard, or any byte of 0x80 or above (part
  // of a non-ASCII character); each of these sends the pattern to jet_like instead of SQLite's
  // LIKE.
  for (char c : pattern)
    if (c == '#' || c == '[' || static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Maps Jet's '*' and '?' onto '%' and '_' one character at a time, so "a*b?" becomes "a%b_". A '%'
// or '_' already in the pattern passes through unchanged, as it is a wildcard in both. Callers use
// this only after needsJetLike has returned false.
std::string likePattern(const std::string& pattern) {
  std::string out = pattern;
  for (char& c : out) {
    if (c == '*') c = '%';
    if (c == '?') c = '_';
  }
  return out;
}

// Upper bound on the argument count of Switch and Choose, whose argument lists have no fixed
// length.
constexpr int kMany = 256;

// The Jet functions the layer knows; an unknown one is an error. Most come
// from the layer's SQLite extension (jet_...), with Jet's meaning on Null.
constexpr FunctionRule kFunctions[] = {
    // aggregates
    {"count", "count", 1, 1, FunctionForm::Rename, Yields::Number},
    {"sum", "sum", 1, 1, FunctionForm::Rename, Yields::Number},
    {"avg", "avg", 1, 1, FunctionForm::Rename, Yields::Number},
    {"max", "max", 1, 1, FunctionForm::Rename, Yields::Any},
    {"min", "min", 1, 1, FunctionForm::Rename, Yields::Any},
    {"first", "first", 1, 1, FunctionForm::Rename, Yields::Any},
    {"last", "last", 1, 1, FunctionForm::Rename, Yields::Any},
    {"stdev", "jet_stdev", 1, 1, FunctionForm::Rename, Yields::Number},
    {"stdevp", "jet_stdevp", 1, 1, FunctionForm::Rename, Yields::Number},
    {"var", "jet_var", 1, 1, FunctionForm::Rename, Yields::Number},
    {"varp", "jet_varp", 1, 1, FunctionForm::Rename, Yields::Number},
    // text
    {"ucase", "jet_ucase", 1, 1, FunctionForm::Rename, Yields::Text},
    {"lcase", "jet_lcase", 1, 1, FunctionForm::Rename, Yields::Text},
    {"len", "jet_len", 1, 1, FunctionForm::Rename, Yields::Number},
    {"trim", "jet_trim", 1, 1, FunctionForm::Rename, Yields::Text},
    {"ltrim", "jet_ltrim", 1, 1, FunctionForm::Rename, Yields::Text},
    {"rtrim", "jet_rtrim", 1, 1, FunctionForm::Rename, Yields::Text},
    {"mid", "jet_mid", 2, 3, FunctionForm::Rename, Yields::Text},
    {"left", "jet_left", 2, 2, FunctionForm::Rename, Yields::Text},
    {"right", "jet_right", 2, 2, FunctionForm::Rename, Yields::Text},
    {"instr", "jet_instr", 2, 4, FunctionForm::Rename, Yields::Number},
    {"instrrev", "jet_instrrev", 2, 4, FunctionForm::Rename, Yields::Number},
    {"space", "jet_space", 1, 1, FunctionForm::Rename, Yields::Text},
    {"string", "jet_string", 2, 2, FunctionForm::Rename, Yields::Text},
    {"replace", "jet_replace", 3, 6, FunctionForm::Rename, Yields::Text},
    {"strcomp", "jet_strcomp", 2, 3, FunctionForm::Rename, Yields::Number},
    {"strreverse", "jet_strreverse", 1, 1, FunctionForm::Rename, Yields::Text},
    {"asc", "jet_asc", 1, 1, FunctionForm::Rename, Yields::Number},
    {"ascw", "jet_asc", 1, 1, FunctionForm::Rename, Yields::Number},
    {"chr", "jet_chr", 1, 1, FunctionForm::Rename, Yields::Text},
    {"chrw", "jet_chr", 1, 1, FunctionForm::Rename, Yields::Text},
    {"format", "jet_format", 1, 4, FunctionForm::Rename, Yields::Text},
    // Null
    {"isnull", "", 1, 1, FunctionForm::IsNull, Yields::Number},
    {"nz", "ifnull", 1, 2, FunctionForm::Nz, Yields::Any},
    // conversions
    {"cstr", "jet_cstr", 1, 1, FunctionForm::Rename, Yields::Text},
    {"str", "jet_str", 1, 1, FunctionForm::Rename, Yields::Text},
    {"clng", "jet_clng", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cint", "jet_cint", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cbyte", "jet_cbyte", 1, 1, FunctionForm::Rename, Yields::Number},
    {"ccur", "jet_ccur", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cdbl", "jet_cdbl", 1, 1, FunctionForm::Rename, Yields::Number},
    {"csng", "jet_csng", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cbool", "jet_cbool", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cdate", "jet_cdate", 1, 1, FunctionForm::Rename, Yields::Date},
    {"cvdate", "jet_cdate", 1, 1, FunctionForm::Rename, Yields::Date},
    {"val", "jet_val", 1, 1, FunctionForm::Rename, Yields::Number},
    {"isnumeric", "jet_isnumeric", 1, 1, FunctionForm::Rename, Yields::Number},
    {"isdate", "jet_isdate", 1, 1, FunctionForm::Rename, Yields::Number},
    // dates
    {"now", "", 0, 0, FunctionForm::Now, Yields::Date},
    {"date", "", 0, 0, FunctionForm::Today, Yields::Date},
    {"time", "", 0, 0, FunctionForm::Time, Yields::Date},
    {"year", "yyyy", 1, 1, FunctionForm::DatePart, Yields::Number},
    {"month", "m", 1, 1, FunctionForm::DatePart, Yields::Number},
    {"day", "d", 1, 1, FunctionForm::DatePart, Yields::Number},
    {"hour", "jet_hour", 1, 1, FunctionForm::Rename, Yields::Number},
    {"minute", "jet_minute", 1, 1, FunctionForm::Rename, Yields::Number},
    {"second", "jet_second", 1, 1, FunctionForm::Rename, Yields::Number},
    {"weekday", "jet_weekday", 1, 2, FunctionForm::Rename, Yields::Number},
    {"datepart", "jet_datepart", 2, 4, FunctionForm::Rename, Yields::Number},
    {"dateadd", "jet_dateadd", 3, 3, FunctionForm::Rename, Yields::Date},
    {"datediff", "jet_datediff", 3, 5, FunctionForm::Rename, Yields::Number},
    {"dateserial", "jet_dateserial", 3, 3, FunctionForm::Rename, Yields::Date},
    {"datevalue", "jet_datevalue", 1, 1, FunctionForm::Rename, Yields::Date},
    {"timeserial", "jet_timeserial", 3, 3, FunctionForm::Rename, Yields::Date},
    {"timevalue", "jet_timevalue", 1, 1, FunctionForm::Rename, Yields::Date},
    {"monthname", "jet_monthname", 1, 2, FunctionForm::Rename, Yields::Text},
    {"weekdayname", "jet_weekdayname", 1, 3, FunctionForm::Rename, Yields::Text},
    // choices
    {"iif", "", 3, 3, FunctionForm::IIf, Yields::Any},
    {"switch", "", 2, kMany, FunctionForm::Switch, Yields::Any},
    {"choose", "", 2, kMany, FunctionForm::Choose, Yields::Any},
    // numbers
    {"abs", "abs", 1, 1, FunctionForm::Rename, Yields::Number},
    {"int", "jet_int", 1, 1, FunctionForm::Rename, Yields::Any},
    {"fix", "jet_fix", 1, 1, FunctionForm::Rename, Yields::Any},
    {"round", "jet_round", 1, 2, FunctionForm::Rename, Yields::Number},
    {"sgn", "jet_sgn", 1, 1, FunctionForm::Rename, Yields::Number},
    {"sqr", "jet_sqr", 1, 1, FunctionForm::Rename, Yields::Number},
    {"exp", "jet_exp", 1, 1, FunctionForm::Rename, Yields::Number},
    {"log", "jet_log", 1, 1, FunctionForm::Rename, Yields::Number},
    {"sin", "jet_sin", 1, 1, FunctionForm::Rename, Yields::Number},
    {"cos", "jet_cos", 1, 1, FunctionForm::Rename, Yields::Number},
    {"tan", "jet_tan", 1, 1, FunctionForm::Rename, Yields::Number},
    {"atn", "jet_atn", 1, 1, FunctionForm::Rename, Yields::Number},
    {"hex", "jet_hex", 1, 1, FunctionForm::Rename, Yields::Text},
    {"oct", "jet_oct", 1, 1, FunctionForm::Rename, Yields::Text},
};

// The rule of a function as written: Left$ is Left.
const FunctionRule* functionRule(const std::string& lowerName) {
  // Works on a view of the name, so dropping the '$' copies nothing; the caller passes the name
  // already lowercased.
  std::string_view name = lowerName;
  // Only one trailing '$' is removed: "left$" is looked up as "left" and gets jet_left.
  if (!name.empty() && name.back() == '$') name.remove_suffix(1);
  // A linear scan of the table; the first entry whose Jet name matches wins. A name not in the
  // table gives nullptr, which function() reports as unsupported.
  for (const FunctionRule& rule : kFunctions)
    if (name == rule.jet) return &rule;
  return nullptr;
}

}  // namespace detail

using namespace detail;

// Writes a child expression and adds parentheses when its own binding would otherwise regroup it.
// A child binding looser than the parent is always wrapped. On the right side a tie is also
// wrapped, so a - (b - c) keeps its parentheses where a left-side tie needs none. At precedence 12
// or above a tie is left bare.
std::string SqliteWriter::operand(const Expr& e, int parentPrecedence, bool right) {
  const int p = valuePrecedence(e);
  std::string s = expr(e);
  if (p < parentPrecedence || (right && p == parentPrecedence && p < 12)) return "(" + s + ")";
  return s;
}

// An expression whose text compares, groups and sorts without regard to case.
std::string SqliteWriter::caseBlind(const Expr& e) {
  // In Ingres mode, and for anything but computed text, the plain text is returned as is.
  std::string s = expr(e);
  if (ingres() || !computedText(e)) return s;
  // COLLATE binds tighter than SQLite's binary operators, so without parentheses it would attach
  // to the last operand only, not the whole expression.
  if (precedence(e, false) < 12) s = "(" + s + ")";
  return s + " COLLATE NOCASE";
}

std::string SqliteWriter::expr(const Expr& e) {
  // Truth-valued expressions are dispatched before the switch. In Ingres mode they are written as
  // conditions, with Not taken apart first. Otherwise truthAsValue turns them into a value. Paren
  // is left out so its parentheses are kept and its inner expression takes this path on recursion.
  if (ingres()) {
    if (e.kind == ExprKind::Unary && e.op == "not") return "NOT " + operand(*e.args[0], 3, false);
    if (e.kind != ExprKind::Paren && truthValued(e)) return truth(e);
  } else if (e.kind != ExprKind::Paren && truthValued(e)) {
    return truthAsValue(e);
  }
  switch (e.kind) {
    case ExprKind::Number:
      return e.text;
    case ExprKind::String:
      return quoteString(e.text);
    case ExprKind::Date:
      // A Jet #date# literal has no Ingres form. Elsewhere it is written as a quoted text literal.
      if (ingres()) unsupportedIngres("#" + e.text + "#");
      return quoteString(e.text);
    case ExprKind::Null:
      return "NULL";
    case ExprKind::Boolean:
      // True and False are Jet-only; e.text holds "0" or the true value's text.
      if (ingres()) unsupportedIngres(e.text == "0" ? "False" : "True");
      return e.text;
    case ExprKind::Param:
      return "?";
    case ExprKind::Column: {
      std::string q;
      // A "session." qualifier (8 characters) names a temporary table, so session.t is written in
      // SQLite's temp schema followed by the quoted table name.
      if (e.qualifier.rfind("session.", 0) == 0)
        q = "temp." + quoteName(e.qualifier.substr(8)) + ".";
      else if (!e.qualifier.empty())
        q = quoteName(e.qualifier) + ".";
      // e.star writes qualifier.* or a bare *; otherwise the quoted column name.
      return q + (e.star ? "*" : quoteName(e.text));
    }
    case ExprKind::Unary: {
      // Not of a number works bit by bit: Not 0 is -1.
      if (e.op == "not") return "jet_not(" + expr(*e.args[0]) + ")";
      // A sign of anything but a number follows Jet's operand rules.
      if (!ingres() && e.op == "-" && !plainNumber(*e.args[0])) return "jet_neg(" + expr(*e.args[0]) + ")";
      // "- -1" must not become "--1", which SQLite reads as a comment.
      std::string inner = operand(*e.args[0], 11, false);
      // Any inner text starting with a sign is wrapped: the operand's precedence may leave "-1"
      // bare, and "-" + "-1" would start a comment.
      if (inner[0] == '-' || inner[0] == '+') inner = "(" + inner + ")";
      return e.op + inner;
    }
    case ExprKind::Binary:
      return binary(e);
    case ExprKind::Function:
      return function(e);
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::IsNull:
    case ExprKind::Like:
    case ExprKind::Exists:
      return truth(e);
    case ExprKind::Subquery:
      // A subquery cannot create a table; the guard rejects it before anything is written.
      if (!e.query->intoTable.empty()) unsupported("select ... into in a subquery");
      // singleValue decides whether the subquery's rows must be checked for a second row.
      return "(" + singleValue(*e.query) + ")";
    case ExprKind::Paren:
      return "(" + expr(*e.args[0]) + ")";
  }
  return {};
}

std::string SqliteWriter::binary(const Expr& e) {
  const Expr& l = *e.args[0];
  const Expr& r = *e.args[1];
  // In Ingres mode operators are written natively. Only comparisons use the fixed binding 5;
  // and/or are uppercased.
  if (ingres()) {
    // Ingres divides whole numbers as whole numbers, as SQLite does, and
    // compares text with regard to case.
    if (e.op == "\\" || e.op == "mod" || e.op == "&" || e.op == "^")
      unsupportedIngres(e.op == "mod" ? "Mod" : e.op);
    const int p = isComparison(e.op) ? 5 : precedence(e, true);
    const std::string op = e.op == "or" ? "OR" : e.op == "and" ? "AND" : e.op;
    return operand(l, p, false) + " " + op + " " + operand(r, p, true);
  }
  // Jet's own arithmetic comes from the layer's SQLite extension.
  if (e.op == "\\") return "jet_intdiv(" + expr(l) + ", " + expr(r) + ")";
  if (e.op == "mod") return "jet_mod(" + expr(l) + ", " + expr(r) + ")";
  if (e.op == "^") return "jet_pow(" + expr(l) + ", " + expr(r) + ")";
  // Both sides of & pass through textOf, so a number or date joins as its text.
  if (e.op == "&") return "jet_concat(" + textOf(l) + ", " + textOf(r) + ")";
  // + and - stay native only when nativeArithmetic shows both operands are surely numbers.
  // Multiplication stays native only when both sides are plain factors.
  if (e.op == "+" && !nativeArithmetic(e)) return "jet_add(" + expr(l) + ", " + expr(r) + ")";
  if (e.op == "-" && !nativeArithmetic(e)) return "jet_sub(" + expr(l) + ", " + expr(r) + ")";
  if (e.op == "*" && !(plainFactor(l) && plainFactor(r))) return "jet_mul(" + expr(l) + ", " + expr(r) + ")";
  // Jet divides in floating point, also two whole numbers, and fails on a
  // zero divisor where SQLite gives Null.
  if (e.op == "/") return "jet_div(" + expr(l) + ", " + expr(r) + ")";
  const int p = precedence(e, ingres());
  if (isComparison(e.op)) {
    // Rejects operand types Jet cannot compare before any text is written.
    checkComparable(l, r, m_types);
    // When either side is compared as a date, both sides go through dayOperand, which is told
    // which side it is on.
    if (comparedAsDays({&l, &r})) return dayOperand(l, false) + " " + e.op + " " + dayOperand(r, true);
    // A computed number meets text holding a number: Jet compares two numbers.
    if (computedNumber(l) && !numberInText(r).empty())
      return operand(l, 5, false) + " " + e.op + " " + numberInText(r);
    if (computedNumber(r) && !numberInText(l).empty())
      return numberInText(l) + " " + e.op + " " + operand(r, 5, true);
    // Jet compares text without regard to case, whatever the column declares.
    std::string left = operand(l, 5, false);
    std::string right = operand(r, 5, true);
    // Only one side gets the collation, the left one when it is a text literal or computed text.
    // SQLite uses the left operand's explicit collation first, so the right side gets it only when
    // the left has none.
    const bool blindLeft = l.kind == ExprKind::String || computedText(l);
    // The second argument is true for the ordering comparisons (<, >, <=, >=) and false for = and
    // <>.
    const std::string collation = textCollation(e, isComparison(e.op) && e.op != "=" && e.op != "<>");
    if (blindLeft) left += collation;
    if (!blindLeft && (r.kind == ExprKind::String || computedText(r))) right += collation;
    return left + " " + e.op + " " + right;
  }
  std::string op = e.op == "or" ? "OR" : e.op == "and" ? "AND" : e.op;
  // The right operand gets p + 1, so a right operand that binds as tightly as this and/or is
  // treated as binding looser, as operand() does for ties.
  if (e.op == "or" || e.op == "and")
    return conditionOperand(l, p) + " " + op + " " + conditionOperand(r, p + 1);
  return operand(l, p, false) + " " + op + " " + operand(r, p, true);
}

std::string SqliteWriter::function(const Expr& e) {
  static constexpr const char* kIngresFunctions[] = {"count", "sum", "avg", "max", "min"};
  // Ingres mode allows only the five aggregates in kIngresFunctions. unsupportedIngres never
  // returns.
  if (ingres()) {
    bool known = false;
    for (const char* f : kIngresFunctions) known = known || e.text == f;
    if (!known) unsupportedIngres(e.op + "(");
  }
  // e.text is the lowercase name the rule lookup matches; e.op is the name as written, which every
  // error message quotes.
  const FunctionRule* rule = functionRule(e.text);
  if (!rule) unsupported(e.op + "(");
  // Only count accepts * as its argument.
  if (e.star) {
    if (e.text != "count") unsupported(e.op + "(*)");
    return "count(*)";
  }
  const int n = static_cast<int>(e.args.size());
  // Switch takes condition/value pairs, so an odd count is refused: Switch(a, 1, b) has n = 3 and
  // fails here.
  if (n < rule->minArgs || n > rule->maxArgs || (rule->form == FunctionForm::Switch && n % 2 != 0))
    unsupported(e.op + "( with " + std::to_string(n) + (n == 1 ? " argument" : " arguments"));
  std::vector<std::string> a;
  const bool ordering = e.text == "max" || e.text == "min";
  // SQLite's own sum, avg and abs would read a stored date's text as its
  // year; Jet counts a date as its day number there.
  const bool days = e.text == "sum" || e.text == "avg" || e.text == "abs";
  for (size_t i = 0; i < e.args.size(); ++i) {
    const Expr& arg = *e.args[i];
    // The test of IIf and every even-position argument of Switch are conditions; all other
    // arguments are values.
    const bool test =
        (rule->form == FunctionForm::IIf && i == 0) || (rule->form == FunctionForm::Switch && i % 2 == 0);
    // The first matching case decides. Conditions come first, then the case-blind arguments of Max
    // and Min, then text arguments, then dates turned into day numbers for Sum, Avg and Abs.
    a.push_back(test                      ? condition(arg)
                : ordering                ? caseBlind(arg)
                : textArgument(e, i)      ? textOf(arg)
                : days && dateValued(arg) ? "jet_daynumber(" + expr(arg) + ")"
                                          : expr(arg));
  }
  switch (rule->form) {
    case FunctionForm::Rename: {
      std::string out = std::string(rule->sqlite) + "(";
      // Arguments follow the SQLite name in their written order, separated by ", ".
      for (size_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + a[i];
      return out + ")";
    }
    case FunctionForm::IIf:
      return "CASE WHEN " + a[0] + " THEN " + a[1] + " ELSE " + a[2] + " END";
    case FunctionForm::Switch: {
      std::string out = "CASE";
      // Each pair becomes one WHEN; when no test holds, CASE without ELSE gives Null.
      for (size_t i = 0; i < a.size(); i += 2) out += " WHEN " + a[i] + " THEN " + a[i + 1];
      return out + " END";
    }
    case FunctionForm::Choose: {
      // Choose(i, x, y) becomes CASE jet_fix(i) WHEN 1 THEN x WHEN 2 THEN y END. An index outside
      // 1 to n matches no WHEN and gives Null.
      std::string out = "CASE jet_fix(" + a[0] + ")";
      for (size_t i = 1; i < a.size(); ++i) out += " WHEN " + std::to_string(i) + " THEN " + a[i];
      return out + " END";
    }
    case FunctionForm::IsNull:
      // Jet's True is -1, so IsNull yields -1 or 0, never Null.
      return "CASE WHEN " + a[0] + " IS NULL THEN -1 ELSE 0 END";
    case FunctionForm::Nz:
      // Without a second argument a query gives an empty text for Null.
      return "ifnull(" + a[0] + ", " + (a.size() > 1 ? a[1] : "''") + ")";
    case FunctionForm::DatePart:
      // A number is a day count from 1899-12-30, as everywhere in Jet.
      return "jet_datepart('" + std::string(rule->sqlite) + "', " + a[0] + ")";
    case FunctionForm::Now:
      // Now, Date and Time all read the local clock. Date appends a midnight time. Time puts the
      // time of day on 1899-12-30, Jet's day zero.
      return "datetime('now', 'localtime')";
    case FunctionForm::Today:
      return "(date('now', 'localtime') || ' 00:00:00')";
    case FunctionForm::Time:
      return "('1899-12-30 ' || time('now', 'localtime'))";
  }
  // unsupported never returns, so control never runs past the end of the function.
  unsupported(e.op + "(");
}

std::string SqliteWriter::like(const Expr& e) {
  const Expr& value = *e.args[0];
  const Expr& pattern = *e.args[1];
  // Ingres mode writes the pattern as given, with no wildcard translation.
  if (ingres()) {
    // Ingres knows only % and _; its other characters stand for themselves.
    return operand(value, 5, false) + (e.negated ? " NOT LIKE " : " LIKE ") + operand(pattern, 5, true);
  }
  // A date value is first turned into its text, and the match always goes to jet_like, whatever
  // the pattern.
  if (dateValued(value))
    return std::string(e.negated ? "NOT " : "") + "jet_like(" + textOf(value) + ", " + expr(pattern) + ")";
  // Only a literal pattern can be checked in advance. Like "a*" becomes LIKE 'a%', while "a#" or a
  // computed pattern goes to jet_like.
  if (pattern.kind == ExprKind::String && !needsJetLike(pattern.text)) {
    return operand(value, 5, false) + (e.negated ? " NOT LIKE " : " LIKE ") +
           quoteString(likePattern(pattern.text));
  }
  // Negation is written as NOT before the call, since jet_like is an ordinary function and has no
  // NOT form of its own.
  return std::string(e.negated ? "NOT " : "") + "jet_like(" + expr(value) + ", " + expr(pattern) + ")";
}

}  // namespace kx::jet

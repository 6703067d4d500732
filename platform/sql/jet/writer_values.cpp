// The writer's values that Jet and SQLite see differently: truth values, which
// are -1 in Jet, and dates read as text.
#include <cctype>

#include "jet/lexer.h"
#include "jet/select_checks.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {
namespace detail {

// An expression whose SQLite form is a truth value, 1 or 0 (or Null). Used
// as a value it must give Jet's True, -1.
bool truthValued(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Binary:
      return isComparison(e.op) || e.op == "and" || e.op == "or";
    case ExprKind::Unary:
      return e.op == "not" && truthValued(*e.args[0]);
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::IsNull:
    case ExprKind::Like:
    case ExprKind::Exists:
      return true;
    case ExprKind::Paren:
      return truthValued(*e.args[0]);
    default:
      return false;
  }
}

// Blanks around, an optional sign, digits with an optional point (one digit
// at least), an optional exponent: the number written without the blanks and
// a plus sign, which SQLite reads as the same number.
std::string numberInText(const Expr& e) {
  if (e.kind == ExprKind::Paren) return numberInText(*e.args[0]);
  if (e.kind != ExprKind::String) return {};
  const std::string& t = e.text;
  const auto digit = [&](size_t i) { return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); };
  size_t i = t.find_first_not_of(' ');
  const size_t end = t.find_last_not_of(' ') + 1;
  if (i == std::string::npos) return {};
  std::string out;
  if (t[i] == '+' || t[i] == '-') out = t[i++] == '-' ? "-" : "";
  const size_t start = i;
  bool digits = false;
  while (digit(i)) ++i, digits = true;
  if (i < end && t[i] == '.') {
    ++i;
    while (digit(i)) ++i, digits = true;
  }
  if (!digits) return {};
  if (i < end && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < end && (t[j] == '+' || t[j] == '-')) ++j;
    if (!digit(j)) return {};
    while (digit(j)) ++j;
    i = j;
  }
  if (i != end) return {};
  return out + t.substr(start, end - start);
}

}  // namespace detail

using namespace detail;

// An expression read as a truth value: WHERE, HAVING, ON, the test of IIf
// and Switch, the operands of And, Or and Not there. Comparisons keep
// SQLite's own form; any other value is true when it is not zero.
std::string SqliteWriter::condition(const Expr& e) {
  if (ingres()) return expr(e);
  switch (e.kind) {
    case ExprKind::Paren:
      return "(" + condition(*e.args[0]) + ")";
    case ExprKind::Unary:
      if (e.op == "not") return "NOT " + conditionOperand(*e.args[0], 3);
      break;
    case ExprKind::Binary:
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::IsNull:
    case ExprKind::Like:
    case ExprKind::Exists:
      if (truthValued(e)) return truth(e);
      break;
    default:
      break;
  }
  return expr(e);
}

std::string SqliteWriter::conditionOperand(const Expr& e, int parentPrecedence) {
  const std::string s = condition(e);
  return precedence(e, ingres()) < parentPrecedence ? "(" + s + ")" : s;
}

// A truth value read as a value is Jet's True (-1) or False (0). And and Or
// of values that are no truth values work bit by bit in Jet; they are refused.
std::string SqliteWriter::truthAsValue(const Expr& e) {
  if (e.kind == ExprKind::Binary && (e.op == "and" || e.op == "or")) {
    for (const auto& a : e.args)
      if (!truthValued(*a) && a->kind != ExprKind::Boolean)
        unsupported(std::string(e.op == "and" ? "And" : "Or") + " of values that are no comparisons");
  }
  return "-(" + truth(e) + ")";
}

// How tightly the value form of e binds.
int SqliteWriter::valuePrecedence(const Expr& e) {
  if (ingres()) return precedence(e, true);
  // * and a sign of anything but plain numbers are written as calls.
  if (e.kind == ExprKind::Binary && e.op == "*")
    return plainFactor(*e.args[0]) && plainFactor(*e.args[1]) ? 9 : 12;
  if (e.kind == ExprKind::Unary && e.op == "-") return plainNumber(*e.args[0]) ? 11 : 12;
  if (e.kind == ExprKind::Unary && e.op == "not") return truthValued(e) ? 11 : 12;
  if (truthValued(e) && e.kind != ExprKind::Paren) return 11;
  return precedence(e, false);
}

// The SQLite form of a comparison, And, Or, In, Between, Is Null, Like or
// Exists: 1, 0 or Null.
std::string SqliteWriter::truth(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Binary:
      return binary(e);
    case ExprKind::In: {
      if (!ingres()) {
        for (size_t i = 1; i < e.args.size(); ++i) checkComparable(*e.args[0], *e.args[i], m_types);
      }
      if (const std::string days = inAsDays(e); !days.empty()) return days;
      // A computed number in a list: text holding a number is that number.
      const bool numbers = !ingres() && computedNumber(*e.args[0]);
      const auto item = [&](size_t i) { return numbers ? numberInText(*e.args[i]) : std::string(); };
      bool text = false;
      for (size_t i = 1; i < e.args.size(); ++i)
        text = text || (e.args[i]->kind == ExprKind::String && item(i).empty());
      text = (text || computedText(*e.args[0])) && !ingres();
      std::string left = operand(*e.args[0], 5, false);
      if (text)
        left = (precedence(*e.args[0], ingres()) < 12 ? "(" + left + ")" : left) + textCollation(e, false);
      std::string out = left + (e.negated ? " NOT IN (" : " IN (");
      if (e.query) {
        out += subquery(*e.query);
      } else {
        for (size_t i = 1; i < e.args.size(); ++i) {
          const std::string number = item(i);
          out += (i > 1 ? ", " : "") + (number.empty() ? expr(*e.args[i]) : number);
        }
      }
      return out + ")";
    }
    case ExprKind::Between: {
      if (!ingres())
        for (size_t i = 1; i < 3; ++i) checkComparable(*e.args[0], *e.args[i], m_types);
      if (comparedAsDays({e.args[0].get(), e.args[1].get(), e.args[2].get()}))
        return dayOperand(*e.args[0], false) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
               dayOperand(*e.args[1], false) + " AND " + dayOperand(*e.args[2], false);
      // A computed number between bounds of text holding numbers: numbers.
      const bool numbers = !ingres() && computedNumber(*e.args[0]);
      std::string bound[2];
      bool text = false;
      for (size_t i = 1; i < 3; ++i) {
        bound[i - 1] = numbers ? numberInText(*e.args[i]) : std::string();
        text = text || (e.args[i]->kind == ExprKind::String && bound[i - 1].empty());
        if (bound[i - 1].empty()) bound[i - 1] = operand(*e.args[i], 5, false);
      }
      std::string left = operand(*e.args[0], 5, false);
      if (!ingres() && (text || computedText(*e.args[0])))
        left = (precedence(*e.args[0], ingres()) < 12 ? "(" + left + ")" : left) + textCollation(e, true);
      return left + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + bound[0] + " AND " + bound[1];
    }
    case ExprKind::IsNull:
      return operand(*e.args[0], 5, false) + (e.negated ? " IS NOT NULL" : " IS NULL");
    case ExprKind::Like:
      return like(e);
    case ExprKind::Exists:
      return "EXISTS (" + subquery(*e.query) + ")";
    case ExprKind::Unary:
      return "NOT " + conditionOperand(*e.args[0], 3);
    default:
      return condition(e);
  }
}

// x [Not] In (list or subquery) where a date meets a number: each date is
// compared as its day number (a subquery's dates through its one column).
// Empty when no date meets a number.
std::string SqliteWriter::inAsDays(const Expr& e) {
  const Expr& left = *e.args[0];
  const std::string in = e.negated ? " NOT IN (" : " IN (";
  if (e.query) {
    if (dateValued(left) && itemHolds(*e.query, &SqliteWriter::numberValued))
      return dayOperand(left, false) + in + subquery(*e.query) + ")";
    if (!numberValued(left) || !itemHolds(*e.query, &SqliteWriter::dateValued)) return {};
    return operand(left, 5, false) + in +
           "SELECT jet_daynumber(kx_value) FROM (SELECT NULL AS kx_value WHERE 0 UNION ALL SELECT * FROM (" +
           subquery(*e.query) + ")))";
  }
  std::vector<const Expr*> values;
  for (const auto& a : e.args) values.push_back(a.get());
  if (!comparedAsDays(values)) return {};
  std::string out = dayOperand(left, false) + in;
  for (size_t i = 1; i < e.args.size(); ++i) out += (i > 1 ? ", " : "") + dayOperand(*e.args[i], false);
  return out + ")";
}

// A value that holds a date: a date literal, a date column (as the catalogue
// declares it), a function giving a date, a date moved by a number of days,
// or a choice among dates. Anything the catalogue does not know is no date.
bool SqliteWriter::dateValued(const Expr& e) {
  if (ingres()) return false;
  switch (e.kind) {
    case ExprKind::Date:
      return true;
    case ExprKind::Paren:
      return dateValued(*e.args[0]);
    case ExprKind::Column: {
      const ColumnTypes::Origin o = m_types.origin(e);
      if (!o.derivedItem) return isDateType(o.declaredType);
      const Select& q = *o.derivedQuery;
      const InReach reach(m_types, q.from, q.fromSource.present() ? schemaOf(q.fromSource, false) : "main");
      return dateValued(*o.derivedItem);
    }
    case ExprKind::Subquery:
      return itemHolds(*e.query, &SqliteWriter::dateValued);
    case ExprKind::Binary:
      if (e.op == "+") return dateValued(*e.args[0]) != dateValued(*e.args[1]);
      if (e.op == "-") return dateValued(*e.args[0]) && !dateValued(*e.args[1]);
      return false;
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      if (!rule || e.star) return false;
      if (rule->yields == Yields::Date) return true;
      if (rule->yields != Yields::Any) return false;
      // What the arguments give: a choice among dates is a date.
      for (size_t i = rule->form == FunctionForm::IIf || rule->form == FunctionForm::Choose ? 1 : 0;
           i < e.args.size(); ++i) {
        if (rule->form == FunctionForm::Switch && i % 2 == 0) continue;
        if (dateValued(*e.args[i])) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// The one item of a subquery, read in the subquery's scope, holds what
// `holds` asks for (a date, a number).
bool SqliteWriter::itemHolds(const Select& q, bool (SqliteWriter::*holds)(const Expr&)) {
  if (ingres() || q.items.size() != 1) return false;
  const InReach reach(m_types, q.from, q.fromSource.present() ? schemaOf(q.fromSource, false) : "main");
  return (this->*holds)(*q.items[0].expr);
}

// A value that holds a number as far as its form, the function table or the
// catalogue tells: a number and its arithmetic, a truth value, a column the
// catalogue declares a number, a function giving a number, a choice among
// numbers. A date is none, nor is anything the catalogue does not know.
bool SqliteWriter::numberValued(const Expr& e) {
  if (ingres() || dateValued(e)) return false;
  if (surelyNumeric(e) || truthValued(e)) return true;
  switch (e.kind) {
    case ExprKind::Paren:
      return numberValued(*e.args[0]);
    case ExprKind::Unary:
      return e.op == "not" || numberValued(*e.args[0]);
    case ExprKind::Column:
      // Another file's number column is a number too: a date compared with
      // it is compared as its day number.
      return m_types.kindOf(e, nullptr, true) == ColumnTypes::Kind::Number;
    case ExprKind::Subquery:
      return itemHolds(*e.query, &SqliteWriter::numberValued);
    case ExprKind::Binary:
      return (e.op == "+" || e.op == "-") && numberValued(*e.args[0]) && numberValued(*e.args[1]);
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      if (!rule) return false;
      if (e.star || rule->yields == Yields::Number) return true;
      if (rule->yields != Yields::Any) return false;
      // What the arguments give: a choice among numbers is a number.
      bool any = false;
      for (size_t i = rule->form == FunctionForm::IIf || rule->form == FunctionForm::Choose ? 1 : 0;
           i < e.args.size(); ++i) {
        if (rule->form == FunctionForm::Switch && i % 2 == 0) continue;
        if (e.args[i]->kind == ExprKind::Null) continue;
        if (!numberValued(*e.args[i])) return false;
        any = true;
      }
      return any;
    }
    default:
      return false;
  }
}

// In Jet a date is its day number: compared with a number (=, <>, <, >, <=,
// >=, In, Between) it is compared as that number, where SQLite would put the
// stored text above any number. Dates with dates stay as they are.
bool SqliteWriter::comparedAsDays(const std::vector<const Expr*>& values) {
  if (ingres()) return false;
  bool date = false;
  for (const Expr* v : values) date = date || dateValued(*v);
  if (!date) return false;
  for (const Expr* v : values)
    if (numberValued(*v)) return true;
  return false;
}

// A number computed by an expression: SQLite gives it no affinity, and
// would put any text above it. A column compares as its declared type does.
bool SqliteWriter::computedNumber(const Expr& e) {
  if (e.kind == ExprKind::Paren) return computedNumber(*e.args[0]);
  return e.kind != ExprKind::Column && numberValued(e);
}

std::string SqliteWriter::dayOperand(const Expr& e, bool right) {
  if (dateValued(e)) return "jet_daynumber(" + expr(e) + ")";
  return operand(e, 5, right);
}

// An operand SQLite's own * and sign serve as Jet's: a value surely a number,
// or a column or function that gives numbers as far as the catalogue or the
// function table tells (a column it does not know included). Text, dates
// and anything else go to jet_mul / jet_neg, which count a date in days and
// refuse text that holds no number.
bool SqliteWriter::plainNumber(const Expr& e) {
  if (surelyNumeric(e)) return true;
  switch (e.kind) {
    case ExprKind::Paren:
      return plainNumber(*e.args[0]);
    case ExprKind::Null:
      return true;
    case ExprKind::Column:
      return !e.star && !dateValued(e) && !textValued(e);
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      return rule && (e.star || rule->yields == Yields::Number);
    }
    default:
      return false;
  }
}

// An operand SQLite's own * serves as Jet's: as for plainNumber, but no
// column. A column declared as a number may still hold text or a blob in the
// stand-in, which Jet's * refuses as a type mismatch where SQLite's counts
// it as 0 (or as the number the text begins with).
bool SqliteWriter::plainFactor(const Expr& e) {
  if (e.kind == ExprKind::Paren) return plainFactor(*e.args[0]);
  return e.kind != ExprKind::Column && plainNumber(e);
}

// A value read as text: a date as Jet writes it (1/15/2024, 1/15/2024
// 10:30:00 AM), anything else as it is.
std::string SqliteWriter::textOf(const Expr& e) {
  if (dateValued(e)) return "jet_datetext(" + expr(e) + ")";
  return expr(e);
}

// Whether argument i of a text function is read as text (dates become Jet's
// date text there).
bool SqliteWriter::textArgument(const Expr& f, size_t i) {
  static constexpr const char* kFirst[] = {"cstr",  "len",  "trim",  "ltrim", "rtrim",      "ucase",
                                           "lcase", "left", "right", "mid",   "strreverse", "asc"};
  const std::string name =
      !f.text.empty() && f.text.back() == '$' ? f.text.substr(0, f.text.size() - 1) : f.text;
  for (const char* n : kFirst)
    if (name == n) return i == 0;
  if (name == "instr") return f.args.size() == 2 ? i < 2 : i == 1 || i == 2;
  if (name == "instrrev" || name == "strcomp") return i < 2;
  if (name == "replace") return i < 3;
  return false;
}

// Text compared without regard to case. SQLite's NOCASE folds ASCII letters
// only and orders by bytes; JETTEXT (from the extension) folds every letter
// and orders an accented letter with its base letter, as Jet does. NOCASE
// stays where both give the same answer, an equality with ASCII text, so the
// columns' indexes still serve it.
std::string SqliteWriter::textCollation(const Expr& comparison, bool range) {
  bool plain = !range;
  for (const auto& a : comparison.args) {
    if (a->kind != ExprKind::String) continue;
    for (char c : a->text)
      if (static_cast<unsigned char>(c) >= 0x80) plain = false;
  }
  return plain ? " COLLATE NOCASE" : " COLLATE JETTEXT";
}

// Text as far as the expression or the catalogue tells: it sorts in Jet's
// order (JETTEXT), accented letters with their base letters.
bool SqliteWriter::textValued(const Expr& e) {
  if (ingres()) return false;
  if (e.kind == ExprKind::Paren) return textValued(*e.args[0]);
  if (computedText(e)) return true;
  if (e.kind != ExprKind::Column) return false;
  const ColumnTypes::Origin o = m_types.origin(e);
  if (!o.derivedItem) {
    const std::string t = lower(o.declaredType);
    for (const char* kind : {"char", "text", "clob", "memo"})
      if (t.find(kind) != std::string::npos) return true;
    return false;
  }
  const Select& q = *o.derivedQuery;
  const InReach reach(m_types, q.from, q.fromSource.present() ? schemaOf(q.fromSource, false) : "main");
  return textValued(*o.derivedItem);
}

}  // namespace kx::jet

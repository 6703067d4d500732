/*
 * Prints benchmark results as fixed-width text tables. For each size it shows the conversion's
 * phases against the plain-copy limit, then the whole program's time, memory and writes, then the
 * path through a working copy. A summary across sizes follows, with growth figures and goal
 * checks, and it treats the last run as the largest. Numbers go through small formatters that
 * print "-" where a figure is missing or a ratio is not finite, so a zero divisor shows as a dash.
 */
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kx::bench {

namespace {

// The 64-byte buffer holds what the patterns used here produce; snprintf cuts longer text rather
// than overrunning it.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string seconds(double s) { return format("%.3f", s); }
// A negative byte count means no figure and prints "-"; otherwise bytes are divided by 1048576, so
// 5242880 bytes print as 5.0.
std::string megabytes(std::int64_t bytes) { return bytes < 0 ? "-" : format("%.1f", bytes / 1048576.0); }
double programRatio(const SizeRun& run) {
  // NAN instead of a division by zero when the limit took no time, which ratio then prints as "-".
  return run.limit.seconds > 0 ? run.program.seconds / run.limit.seconds : NAN;
}
double writtenRatio(const SizeRun& run) {
  return run.limitBytesWritten > 0 ? static_cast<double>(run.program.bytesWritten) / run.limitBytesWritten
                                   : NAN;
}
std::string ratio(double r) { return std::isfinite(r) ? format("%.1f", r) : "-"; }
std::string perSecond(std::int64_t rows, double s) {
  return s > 0 ? format("%.0f", static_cast<double>(rows) / s) : "-";
}

// Pads with spaces on the left by default and on the right when right is false; text at or past
// width is never cut, so it pushes the later columns over.
std::string pad(const std::string& text, std::size_t width, bool right = true) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

void row(std::ostream& out, const std::string& name, const std::string& a, const std::string& b,
         const std::string& c, const std::string& d, const std::string& e) {
  // Column widths 26, 11, 10, 9, 11 and 12 line up with the header row that callers print first
  // through this same function.
  out << pad(name, 26, false) << pad(a, 11) << pad(b, 10) << pad(c, 9) << pad(d, 11) << pad(e, 12) << "\n";
}

// "limit / program" seconds of each round, in the order they ran.
std::string roundsText(const SizeRun& run) {
  std::string text;
  // Runs over the longer of the two lists and fills a missing side with "-": limit rounds 1.0 and
  // 1.2 with one program round 3.0 give "1.000 / 3.000, 1.200 / -".
  for (std::size_t i = 0; i < std::max(run.limitRounds.size(), run.programRounds.size()); ++i) {
    text += i == 0 ? "" : ", ";
    text += i < run.limitRounds.size() ? seconds(run.limitRounds[i]) : "-";
    text += " / ";
    text += i < run.programRounds.size() ? seconds(run.programRounds[i]) : "-";
  }
  return text;
}

// Seconds spent in the copies alone, without the attach and commit that limit.seconds also covers.
double tablesLimit(const LimitResult& limit) {
  double sum = 0;
  for (const LimitTable& t : limit.tables) sum += t.seconds;
  return sum;
}

}  // namespace

std::vector<std::string> rowDifferences(const SizeRun& run) {
  std::vector<std::string> out;
  for (const auto& [table, copied] : run.copiedRows) {
    const auto it = run.convertedRows.find(table);
    // A table missing from the conversion counts as -1 rows, so it is reported too; a listed entry
    // reads like "orders 98 (copy 100)".
    const std::int64_t converted = it == run.convertedRows.end() ? -1 : it->second;
    if (converted != copied)
      out.push_back(table + " " + std::to_string(converted) + " (copy " + std::to_string(copied) + ")");
  }
  return out;
}

bool allCompleted(const std::vector<SizeRun>& runs) {
  // Fails on any unfinished conversion, reported problem or failed table on either path, and on
  // any non-zero program exit status.
  for (const SizeRun& run : runs)
    for (const EngineResult* engine : {&run.engine, &run.fromWorkingCopy})
      if (!engine->completed || !engine->problems.empty() || !engine->failedTables.empty()) return false;
  for (const SizeRun& run : runs)
    if (run.program.status != 0) return false;
  return true;
}

void printReaderRates(std::ostream& out, const std::vector<ReaderRate>& rates) {
  // With no rates nothing is printed, not even the header.
  if (rates.empty()) return;
  out << "\nAccess reader on real Access files (libmdb; per pass)\n";
  out << pad("file", 26, false) << pad("rows", 11) << pad("read s", 10) << pad("rows/s", 10)
      << pad("import s", 10) << pad("rows/s", 11) << "\n";
  for (const ReaderRate& r : rates)
    out << pad(r.file, 26, false) << pad(std::to_string(r.rows), 11) << pad(format("%.4f", r.readSeconds), 10)
        << pad(perSecond(r.rows, r.readSeconds), 10) << pad(format("%.4f", r.importSeconds), 10)
        << pad(perSecond(r.rows, r.importSeconds), 11) << "\n";
}

void printSizeRun(std::ostream& out, const SizeRun& run) {
  const EngineResult& engine = run.engine;
  const LimitResult& limit = run.limit;
  out << "\n== " << run.notices << " notices ==\n";
  out << "fixture " << run.fixture.filename().string()
      << (run.fixtureBuilt ? " (generated in " + seconds(run.fixtureSeconds) + " s)" : " (cached)") << "\n";
  row(out, "phase", "engine s", "limit s", "x limit", "rows", "rows/s");
  for (const Phase& p : engine.phases) {
    if (p.kind == PhaseKind::Table) {
      // Table phases are matched to the plain copy by name; with no match the limit and ratio
      // columns stay blank.
      const LimitTable* plain = limit.table(p.name);
      // A negative row count means none was recorded and is shown as 0.
      const std::int64_t rows = p.rows >= 0 ? p.rows : 0;
      row(out, "table " + p.name, seconds(p.seconds), plain ? seconds(plain->seconds) : "",
          plain && plain->seconds > 0 ? ratio(p.seconds / plain->seconds) : "", std::to_string(rows),
          perSecond(rows, p.seconds));
    } else {
      const std::string name = p.kind == PhaseKind::Adjustment ? "adjustment " + p.name : p.name;
      row(out, name, seconds(p.seconds), "", "", "", "");
    }
  }
  out << std::string(79, '-') << "\n";
  // Totals by kind; set-up and wrap-up share one line.
  double copying = 0, keyLists = 0, adjustments = 0, history = 0, other = 0;
  for (const Phase& p : engine.phases) {
    if (p.kind == PhaseKind::Table) copying += p.seconds;
    if (p.kind == PhaseKind::KeyLists) keyLists += p.seconds;
    if (p.kind == PhaseKind::Adjustment) adjustments += p.seconds;
    if (p.kind == PhaseKind::History) history += p.seconds;
    if (p.kind == PhaseKind::SetUp || p.kind == PhaseKind::WrapUp) other += p.seconds;
  }
  row(out, "all key lists", seconds(keyLists), "", "", "", "");
  row(out, "all tables", seconds(copying), seconds(tablesLimit(limit)),
      ratio(tablesLimit(limit) > 0 ? copying / tablesLimit(limit) : NAN), std::to_string(engine.rows()),
      perSecond(engine.rows(), copying));
  row(out, "all adjustments", seconds(adjustments), "", "", "", "");
  row(out, "history", seconds(history), "", "", "", "");
  // The limit's set-up and wrap-up is its whole time minus the per-table copies, that is
  // attaching, listing tables and committing.
  row(out, "set-up and wrap-up", seconds(other), seconds(limit.seconds - tablesLimit(limit)), "", "", "");
  row(out, "total", seconds(engine.seconds), seconds(limit.seconds),
      ratio(limit.seconds > 0 ? engine.seconds / limit.seconds : NAN), std::to_string(engine.rows()),
      perSecond(engine.rows(), engine.seconds));

  const ProgramResult& program = run.program;
  const std::size_t rounds = run.programRounds.size();
  // The round count appears only when more than one round ran.
  out << "whole program (kestrin, batch mode): "
      << (rounds > 1 ? "fastest of " + std::to_string(rounds) + ": " : "") << seconds(program.seconds)
      << " s against the limit's " << seconds(limit.seconds) << " s (x" << ratio(programRatio(run)) << ")";
  if (rounds > 1) out << "; rounds, limit / program: " << roundsText(run);
  // Peak RSS is held in kB and shown in MB by dividing by 1024.
  out << "; exit status " << program.status << ", peak RSS " << format("%.1f", program.peakRssKb / 1024.0)
      << " MB, written to storage " << megabytes(program.bytesWritten) << " MB (the plain copy "
      << megabytes(run.limitBytesWritten) << " MB, x" << ratio(writtenRatio(run))
      << "; through the page cache " << megabytes(program.bytesDirtied)
      << " MB, the rest deleted before it reached storage)\n";
  if (program.status != 0) out << "THE PROGRAM DID NOT COMPLETE:\n" << program.errors;

  const EngineResult& road = run.fromWorkingCopy;
  out << "as an Access source: import " << seconds(run.importSeconds) << " s (" << run.importRows << " rows, "
      << perSecond(run.importRows, run.importSeconds) << " rows/s), conversion of the working copy "
      << seconds(road.seconds) << " s; whole " << seconds(run.fromAccessSeconds()) << " s against "
      << seconds(engine.seconds) << " s from SQLite (x"
      << ratio(engine.seconds > 0 ? run.fromAccessSeconds() / engine.seconds : NAN) << ")\n";
  if (!road.completed) out << "THE CONVERSION OF THE WORKING COPY DID NOT COMPLETE\n";
  for (const std::string& problem : road.problems) out << "problem (working copy): " << problem << "\n";
  if (!engine.completed) out << "THE CONVERSION DID NOT COMPLETE\n";
  if (!engine.failedTables.empty()) out << "failed tables:\n" << engine.failedTables;
  for (const std::string& problem : engine.problems) out << "problem: " << problem << "\n";
  // Lists each table whose converted row count differs from the plain copy's.
  const auto differences = rowDifferences(run);
  if (!differences.empty()) {
    out << "rows unlike the plain copy (adjusted tables):";
    for (const std::string& d : differences) out << " " << d << ";";
    out << "\n";
  }
}

void printSummary(std::ostream& out, const std::vector<SizeRun>& runs) {
  out << "\n== Summary ==\n";
  out << pad("notices", 9) << pad("rows", 11) << pad("convert s", 11) << pad("rows/s", 10)
      << pad("limit s", 10) << pad("rows/s", 11) << pad("convert/limit", 15) << "\n";
  for (const SizeRun& run : runs) {
    // Ratio of conversion to limit time for each size, printed as "-" when the limit took no time.
    const double r = run.limit.seconds > 0 ? run.engine.seconds / run.limit.seconds : NAN;
    out << pad(std::to_string(run.notices), 9) << pad(std::to_string(run.engine.rows()), 11)
        << pad(seconds(run.engine.seconds), 11) << pad(perSecond(run.engine.rows(), run.engine.seconds), 10)
        << pad(seconds(run.limit.seconds), 10) << pad(perSecond(run.limit.rows(), run.limit.seconds), 11)
        << pad(ratio(r), 15) << "\n";
  }
  out << "\nthe whole program (kestrin in batch mode) per size\n"
      << pad("notices", 9) << pad("program s", 11) << pad("limit s", 10) << pad("ratio", 8)
      << pad("peak RSS MB", 13) << pad("written MB", 12) << pad("copy MB", 10) << pad("written/copy", 14)
      << "\n";
  for (const SizeRun& run : runs)
    out << pad(std::to_string(run.notices), 9) << pad(seconds(run.program.seconds), 11)
        << pad(seconds(run.limit.seconds), 10) << pad(ratio(programRatio(run)), 8)
        << pad(format("%.1f", run.program.peakRssKb / 1024.0), 13)
        << pad(megabytes(run.program.bytesWritten), 12) << pad(megabytes(run.limitBytesWritten), 10)
        << pad(ratio(writtenRatio(run)), 14) << "\n";
  // Each run is compared with the one before it: going from 1000 to 10000 notices prints x10.0 for
  // size, beside the conversion and limit time factors.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const SizeRun& a = runs[i - 1];
    const SizeRun& b = runs[i];
    const double size = static_cast<double>(b.notices) / a.notices;
    out << "growth " << a.notices << " -> " << b.notices << " notices (x" << ratio(size) << "): conversion x"
        << ratio(b.engine.seconds / a.engine.seconds) << ", limit x"
        << ratio(b.limit.seconds / a.limit.seconds) << "\n";
  }
  // Everything below reads runs.back(), so an empty list stops here after the headers.
  if (runs.empty()) return;

  out << "\n"
      << pad("notices", 9) << pad("import s", 11) << pad("rows/s", 10) << pad("from Access", 13)
      << pad("from SQLite", 13) << pad("Access/SQLite", 15) << "\n";
  for (const SizeRun& run : runs)
    out << pad(std::to_string(run.notices), 9) << pad(seconds(run.importSeconds), 11)
        << pad(perSecond(run.importRows, run.importSeconds), 10) << pad(seconds(run.fromAccessSeconds()), 13)
        << pad(seconds(run.engine.seconds), 13)
        << pad(ratio(run.engine.seconds > 0 ? run.fromAccessSeconds() / run.engine.seconds : NAN), 15)
        << "\n";

  // Each phase's seconds by size: a phase that grows faster than the
  // number of notices shows here first.
  out << "\nseconds by phase" << std::string(10, ' ');
  for (const SizeRun& run : runs) out << pad(std::to_string(run.notices), 10);
  out << "\n";
  // One line per distinct phase, in order of first appearance across all runs; table phases share
  // a key with an empty name, so all tables merge into one line.
  std::vector<std::pair<PhaseKind, std::string>> lines;
  for (const SizeRun& run : runs) {
    for (const Phase& p : run.engine.phases) {
      const std::pair<PhaseKind, std::string> line{p.kind, p.kind == PhaseKind::Table ? "" : p.name};
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
  for (const auto& [kind, name] : lines) {
    const std::string caption = kind == PhaseKind::Table        ? "all tables"
                                : kind == PhaseKind::Adjustment ? "adjustment " + name
                                                                : name;
    out << pad(caption, 26, false);
    for (const SizeRun& run : runs) {
      double sum = 0;
      for (const Phase& p : run.engine.phases)
        if (p.kind == kind && (kind == PhaseKind::Table || p.name == name)) sum += p.seconds;
      out << pad(seconds(sum), 10);
    }
    out << "\n";
  }

  const SizeRun& largest = runs.back();
  // Met or not where the goal is set; a smaller run only shows the figure.
  const auto judged = [&largest](bool met) -> std::string {
    if (largest.notices >= kGoalsFromNotices) return met ? "met" : "NOT met";
    return "the goal is set at " + std::to_string(kGoalsFromNotices) + " notices and does not apply at " +
           std::to_string(largest.notices);
  };
  const double r = largest.engine.seconds / largest.limit.seconds;
  out << "goal: conversion of " << largest.notices << " notices within " << ratio(kGoalRatio)
      << "x the limit: " << ratio(r) << "x, " << judged(r <= kGoalRatio) << "\n";
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const SizeRun& a = runs[i - 1];
    const SizeRun& b = runs[i];
    // Growth goals are checked only between sizes exactly ten times apart; other steps are
    // skipped.
    if (b.notices != 10 * a.notices) continue;
    const double growth = b.engine.seconds / a.engine.seconds;
    // The 1.1 factor allows ten percent over the goal: with a goal of x10, growth up to x11 counts
    // as met.
    out << "goal: linear growth " << a.notices << " -> " << b.notices << " within about x"
        << ratio(kGoalGrowthPerTenfold) << ": x" << ratio(growth) << ", "
        << (growth <= kGoalGrowthPerTenfold * 1.1 ? "met" : "NOT met") << "\n";
  }
  const double share =
      largest.fromAccessSeconds() > 0 ? largest.importSeconds / largest.fromAccessSeconds() : 0;
  out << "goal: reading an Access source of " << largest.notices << " notices at most "
      << format("%.0f", kGoalImportShare * 100) << "% of its conversion: " << format("%.0f", share * 100)
      << "%, " << judged(share <= kGoalImportShare) << "\n";
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const SizeRun& a = runs[i - 1];
    const SizeRun& b = runs[i];
    // Sizes with no import time are skipped so the growth has a divisor, and max with 1 does the
    // same for the row factor.
    if (b.notices != 10 * a.notices || a.importSeconds <= 0) continue;
    const double growth = b.importSeconds / a.importSeconds;
    out << "goal: import linear in rows " << a.notices << " -> " << b.notices << " (rows x"
        << ratio(static_cast<double>(b.importRows) / std::max<std::int64_t>(1, a.importRows))
        << ") within about x" << ratio(kGoalGrowthPerTenfold) << ": x" << ratio(growth) << ", "
        << (growth <= kGoalGrowthPerTenfold * 1.1 ? "met" : "NOT met") << "\n";
  }
  for (const SizeRun& run : runs) {
    // The whole-program ratio goal starts at kProgramRatioFromNotices, with a bound from
    // goalProgramRatio for each size; the memory and write goals apply at every size.
    if (run.notices >= kProgramRatioFromNotices) {
      const double pr = programRatio(run);
      const double goal = goalProgramRatio(run.notices);
      out << "goal: whole program at " << run.notices << " notices within " << format("%.2f", goal)
          << "x the limit: " << format("%.2f", pr) << "x, " << (pr <= goal ? "met" : "NOT met") << "\n";
    }
    const double rss = run.program.peakRssKb / 1024.0;
    out << "goal: peak memory at " << run.notices << " notices under " << format("%.0f", kGoalPeakRssMb)
        << " MB: " << format("%.1f", rss) << " MB, " << (rss < kGoalPeakRssMb ? "met" : "NOT met") << "\n";
    const double wr = writtenRatio(run);
    // When the copy wrote nothing the write ratio is NAN, which fails the comparison and so prints
    // NOT met.
    out << "goal: bytes written at " << run.notices << " notices within " << ratio(kGoalWrittenRatio)
        << "x the copy's: x" << format("%.2f", wr) << ", " << (wr <= kGoalWrittenRatio ? "met" : "NOT met")
        << "\n";
  }
  out << (allCompleted(runs) ? "all conversions completed without problems\n"
                             : "SOME CONVERSIONS FAILED OR REPORTED PROBLEMS (see above)\n");
}

}  // namespace kx::bench

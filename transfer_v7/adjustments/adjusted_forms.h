#pragma once
// The statements' parts the adjusted copies share with the work done ahead
// (prepared_rows.h): the same rows whichever connection reads them. The
// names in them are the system's own; schemas are the callers' identifiers.

#include <string>
#include <vector>

namespace kx::adjust::forms {

// "<schema>"."<table>"
std::string table(const std::string& schema, const std::string& name);
// Compared with an ASCII literal without regard to case, as the translated
// statements of the adjustments compare.
std::string is(const std::string& column, const std::string& literal);

// grp_id, q_rows, q_date, g_rows, g_date, j_rows: the Q, G and J rows of
// each group of the source's fdg_ref and the dates of its Q and G rows.
std::string datesPerGroup(const std::string& sourceSchema);

// The source's fdg_ref rows the date adjustment keeps (neither Q nor G rows,
// nor the J rows of the groups of notices with ntf_rsn "N", those read from
// the grp and notice of groupsSchema), each with the number the
// renumbering gives it, as the given columns.
std::string keptDateRows(const std::string& sourceSchema, const std::string& groupsSchema,
                         const std::vector<std::string>& columns);

// s_row, n_pub, first, second: the source's gpub rows of the QOLT pairs (a
// plain QOLT row right after a row of its group, both of section type B),
// by row: the first takes the number of the second (n_pub), the second
// goes. next(seq) is the number after seq.
std::string qoltRows(const std::string& sourceSchema, const std::string& nextOpen,
                     const std::string& nextClose);

}  // namespace kx::adjust::forms

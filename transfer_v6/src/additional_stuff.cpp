// The dispatcher of the version-6 propagation and adjustment steps.

#include <array>
#include <functional>

#include "common/prompt.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

using Step = std::function<bool(KRVv6DatabasePair&, const std::string&)>;

// Compared with the step word exactly, in this order; the first match runs.
const std::array<std::pair<const char*, Step>, 12> kSteps = {{
    {"orbit", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2Orbit(s); }},
    {"s_beam", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2SBeam(s); }},
    {"e_ant", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2EAnt(s); }},
    {"grp1", [](KRVv6DatabasePair& p, const std::string& s) { return p.ResetPux1AValues(s); }},
    {"grp2", [](KRVv6DatabasePair& p, const std::string& s) { return p.Adjustment2Groups(s); }},
    {"e_as_stn", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2EAsStn(s); }},
    {"gpub_ssn", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2GPub(s); }},
    {"beam_tr", [](KRVv6DatabasePair& p, const std::string& s) { return p.Propagate2BeamTR(s); }},
    {"provn", [](KRVv6DatabasePair& p, const std::string& s) { return p.Adjustment2Provns(s); }},
    {"cmr_syst", [](KRVv6DatabasePair& p, const std::string&) { return p.PropagateRS49Data(); }},
    {"cmr_grp_lnk", [](KRVv6DatabasePair& p, const std::string&) { return p.PropagateCmrGrpLnk(); }},
    {"mod_char", [](KRVv6DatabasePair& p, const std::string&) { return p.Adjustment2ModChars(); }},
}};

// The step word padded with blanks on the right to 11 characters.
std::string padded(std::string word) {
  // A shorter word is filled with blanks to 11 characters and a longer one is kept whole. For
  // example, "orbit" (5 characters) gets 6 blanks, and "cmr_grp_lnk" (exactly 11) is returned
  // unchanged, so the completion lines line up in the log.
  if (word.size() < 11) word.resize(11, ' ');
  return word;
}

}  // namespace

// Looks the word up in kSteps and runs the matching step, passing the status text as its string.
// The last three entries ignore that text. The step's own result is returned, and an unknown word
// returns false.
bool KRVv6DatabasePair::AdditionalStuff(const std::string& word, const std::string& status) {
  // The status and separator go out before the lookup, so an unknown word shows them as well.
  message(status + " ...");
  log(std::string(60, '-'));
  for (const auto& [name, step] : kSteps) {
    if (word != name) continue;
    const bool ok = step(*this, status);
    // The completion line is written only on success. Any failure is left for the step itself to
    // report.
    if (ok) log("Special processing for table " + padded(word) + " completed @" + timeOfDay(), true);
    // Returns at the first match, so no later entry is looked at.
    return ok;
  }
  // Reached only when no entry matched, including an empty word.
  kx::infoBox("Programming Error: AdditionalStuff", "No propagation coding for table: " + word);
  return false;
}

}  // namespace kx

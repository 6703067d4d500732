/*
 * Builds, from one seeded Rng, a Plan of notices and groups that the fixture builder writes out as
 * tables. makePlan draws each notice's kind, reason, receipt day and beams, then appends that
 * notice's groups to one plan-wide list, recording where its run starts and how long it is.
 * chooseAntenna fills beam and earth antennas, and networkOrganisation cycles organisation codes
 * by row number. All draws share one Rng in a fixed order, so moving any call changes the whole
 * fixture for a given seed.
 */
#include "fixture_plan.h"

#include <chrono>
#include <cstdio>

#include "layout/reference_data.h"

namespace kx::layout::fixture {

// The network organisation of the n-th row: in turn a satellite system of the
// reference rows, one of the fixed codes, another organisation, a country
// code, and now and then none.
Val networkOrganisation(int n) {
  const auto& systems = builtInReferenceRows("satsys");
  // The trailing +1 is the slot for none; with two reference systems, kinds is 2+3+4+12+1=22, and
  // n=21 or 43 gives no organisation.
  const std::size_t kinds = systems.rows.size() + std::size(kFixedOrganisations) +
                            std::size(kOtherOrganisations) + std::size(kAdministrations) + 1;
  std::size_t i = static_cast<std::size_t>(n) % kinds;
  // The result is dereferenced unchecked, so every satsys row must carry an org_sym.
  if (i < systems.rows.size()) return *systems.value(i, "org_sym");
  i -= systems.rows.size();
  if (i < std::size(kFixedOrganisations)) return std::string(kFixedOrganisations[i]);
  i -= std::size(kFixedOrganisations);
  if (i < std::size(kOtherOrganisations)) return std::string(kOtherOrganisations[i]);
  i -= std::size(kOtherOrganisations);
  if (i < std::size(kAdministrations)) return std::string(kAdministrations[i]);
  return Val();
}

std::string isoDay(int dayNumber) {
  using namespace std::chrono;
  // Day 0 is 1995-01-02; dayNumber 30 gives 1995-02-01.
  year_month_day ymd(sys_days(year{1995} / January / 2) + days(dayNumber));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// Earth-station antennas (E/R) and space beams (S): one third take a pattern
// the reference conversion knows, one third a reference type as it stands,
// one third a description that neither knows.
Antenna chooseAntenna(Rng& rng, char antType, char emiRcp) {
  const std::string type(1, antType), dir(1, emiRcp);
  Antenna a;
  // The thirds are not exact: a case-0 draw that picks no conversion falls through to the types,
  // and then to the default.
  switch (rng.between(0, 2)) {
    case 0:
      for (const auto& c : referenceAntennaConversions()) {
        // Each matching row is taken with 60% chance, so a later match can win over an earlier
        // one.
        if (type == c.inAntType && dir == c.inEmiRcp && rng.chance(60)) {
          // Pattern is set only when the source has one; otherwise it stays empty while the
          // coefficients are still copied.
          if (c.inPattern) a.pattern = c.inPattern;
          a.coefa = c.inCoefa;
          a.coefb = c.inCoefb;
          a.coefc = c.inCoefc;
          a.coefd = c.inCoefd;
          a.phi1 = c.inPhi1;
          return a;
        }
      }
      [[fallthrough]];
    case 1:
      for (const auto& t : referenceAntennaTypes()) {
        if (type == t.antType && dir == t.emiRcp && rng.chance(50)) {
          if (t.pattern) a.pattern = t.pattern;
          a.coefa = t.coefa;
          a.coefb = t.coefb;
          a.coefc = t.coefc;
          a.coefd = t.coefd;
          a.phi1 = t.phi1;
          a.patternId = t.patternId;
          return a;
        }
      }
      [[fallthrough]];
    default:
      // Only coefa and coefb are set here; the other coefficients and patternId stay empty.
      a.pattern = antType == 'S' ? "SB-ODD-09" : "ES-ODD-77";
      a.coefa = 30.0;
      a.coefb = 20.0;
      return a;
  }
}

Plan makePlan(const FixtureOptions& options) {
  Rng rng(options.seed);
  Plan plan;
  plan.notices.reserve(options.notices);
  for (int i = 0; i < options.notices; ++i) {
    Notice n;
    n.index = i;
    n.id = FixtureBuilder::noticeId(i);
    const int k = rng.between(0, 99);
    // k 0–39 gives G (40%), 40–59 gives N (20%), 60–84 gives S (25%), 85–99 gives T (15%).
    n.kind = k < 40 ? 'G' : k < 60 ? 'N' : k < 85 ? 'S' : 'T';
    // Repeated codes weight the draw; for G, N and C each come up 2 times in 9.
    static const char* const kGeoReasons[] = {"N", "N", "C", "C", "B", "F", "P", "U", "A"};
    static const char* const kNonGeoReasons[] = {"N", "C", "C", "U", "F", "A"};
    static const char* const kEarthReasons[] = {"N", "C", "D", "D", "U"};
    n.reason = n.kind == 'G'   ? rng.pick(kGeoReasons)
               : n.kind == 'N' ? rng.pick(kNonGeoReasons)
                               : rng.pick(kEarthReasons);
    // The reason is cleared after the draw, so the Rng sequence does not depend on
    // noticesWithoutReason.
    if (i < options.noticesWithoutReason) n.reason.clear();
    // Offset by notice index, so each U notice gets its own id.
    if (n.reason == "U") n.rs49Id = kFirstRs49Id + i;
    n.day = isoDay(rng.between(0, 4700));
    const bool space = n.kind == 'G' || n.kind == 'N';
    const int beams = space ? rng.between(1, 3) : rng.between(1, 2);
    for (int b = 0; b < beams; ++b) {
      Beam beam;
      // Beams alternate E, R, E.
      beam.emiRcp = (b % 2 == 0) ? 'E' : 'R';
      char name[16];
      // The second space beam is named "B02R", and the first earth beam "A01E".
      std::snprintf(name, sizeof name, space ? "B%02d%c" : "A%02d%c", b + 1, beam.emiRcp);
      beam.name = name;
      beam.antenna = chooseAntenna(rng, space ? 'S' : 'E', beam.emiRcp);
      beam.diagram = rng.chance(50) ? rng.between(1, 99) : 0;
      n.beams.push_back(std::move(beam));
    }
    n.orbits = n.kind == 'N' ? rng.between(1, 2) : 0;
    n.horizon = !space && rng.chance(70);
    // Groups of all notices share plan.groups, so each notice keeps the start of its own run.
    n.firstGroup = static_cast<int>(plan.groups.size());
    for (int b = 0; b < beams; ++b) {
      // One beam in five gets two groups.
      const int count = rng.chance(20) ? 2 : 1;
      for (int g = 0; g < count; ++g) {
        Group group;
        group.index = static_cast<int>(plan.groups.size());
        group.id = kFirstGroupId + group.index;
        group.notice = i;
        group.beam = b;
        group.earthStations = space ? rng.between(0, 2) : 0;
        // The associated earth station works opposite to its beam: it receives what the beam
        // emits.
        group.earth.emiRcp = n.beams[b].emiRcp == 'E' ? 'R' : 'E';
        group.earth.name = n.beams[b].name;
        group.earth.antenna = chooseAntenna(rng, 'E', group.earth.emiRcp);
        group.earth.diagram = rng.chance(50) ? rng.between(1, 99) : 0;
        plan.groups.push_back(group);
      }
    }
    n.groupCount = static_cast<int>(plan.groups.size()) - n.firstGroup;
    plan.notices.push_back(std::move(n));
  }
  return plan;
}

}  // namespace kx::layout::fixture

#pragma once
// The plan of a generated fixture: its notices, groups, beams and antennas,
// drawn from one seed. The fixture builder writes the tables from it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "layout/fixture_builder.h"

namespace kx::layout::fixture {

// splitmix64: small, fast, and the same sequence on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  std::uint64_t m_state;
};

using Val = std::variant<std::monostate, std::int64_t, double, std::string>;

// An antenna description as a notice carries it: a pattern name (or none)
// with its coefficients, and the pattern identifier of the reference type it
// matches, if any.
struct Antenna {
  std::optional<std::string> pattern;
  std::optional<double> coefa, coefb, coefc, coefd, phi1;
  std::optional<int> patternId;
};

struct Beam {
  char emiRcp;
  std::string name;
  Antenna antenna;
  int diagram;  // 0: none
};

struct Group {
  std::int64_t id;
  int notice;
  int beam;
  int index;          // among all groups
  int earthStations;  // associated earth stations (e_as_stn rows)
  Beam earth;         // the antenna of the associated earth stations
};

struct Notice {
  std::int64_t id;
  int index;
  char kind;           // G, N, S, T
  std::string reason;  // empty: none
  std::int64_t rs49Id = 0;
  std::vector<Beam> beams;
  int firstGroup = 0;
  int groupCount = 0;
  int orbits = 0;
  bool horizon = false;
  std::string day;  // "yyyy-mm-dd" of receipt
};

struct Plan {
  std::vector<Notice> notices;
  std::vector<Group> groups;
};

inline constexpr std::int64_t kFirstNoticeId = 90000001;
inline constexpr std::int64_t kFirstGroupId = 110000001;
inline constexpr std::int64_t kFirstRs49Id = 7000001;

inline constexpr const char* kAdministrations[] = {"F",   "D",   "USA", "J",   "G",   "I",
                                                   "CHN", "IND", "B",   "AUS", "CAN", "RUS"};
// Organisations that are no satellite system of the reference rows; with the
// reference satellite systems, the three fixed codes, country codes and none
// they make the network-organisation column of the notices and provisions.
inline constexpr const char* kOtherOrganisations[] = {"INT", "ARB", "TEL", "APT"};
inline constexpr const char* kFixedOrganisations[] = {"INM", "IT", "SYM"};
inline constexpr const char* kBssPlans[] = {"00DN", "00U1", "00U2", "00UP", "30_2", "3013", "30AA", "30AB"};
inline constexpr const char* kFssPlans[] = {"30B1", "30B2", "A30B"};
inline constexpr const char* kProvisions[] = {"9.6-RES553", "9.6-21.4-22G", "11.2-RES553", "9.1",
                                              "9.7",        "11.2",         "9.21",        "9.6"};
inline constexpr const char* kCoordinationProvisions[] = {"9.7", "9.21", "9.11", "9.12", "7.7"};
inline constexpr const char* kEmissions[] = {"36M0G7W", "27M0F8F", "1M20G7W", "250KG7D", "8M00G7F"};

// The network organisation of the n-th row: in turn a satellite system of the
// reference rows, one of the fixed codes, another organisation, a country
// code, and now and then none.
Val networkOrganisation(int n);
// The receipt day dayNumber days after 2 January 1995, as "yyyy-mm-dd".
std::string isoDay(int dayNumber);
Antenna chooseAntenna(Rng& rng, char antType, char emiRcp);
Plan makePlan(const FixtureOptions& options);

}  // namespace kx::layout::fixture

#include "layout/reference_data.h"

#include <chrono>
#include <cstdio>

namespace kx::layout {

namespace {

constexpr auto none = std::nullopt;

// Earth-station (E), space-station (S) and receiving-only (R) patterns, with
// the sub-types the conversion distinguishes: none, broadcasting plan (B),
// steerable (C), fixed-satellite plan (F), and the generic O and W.
const AntennaType kAntennaTypes[] = {
    {1, "E", nullptr, "E", "ES-REF-29", 29.0, 25.0, none, none, none, "N", "Earth station, reference 29-25"},
    {2, "E", nullptr, "R", "ES-REF-29", 29.0, 25.0, none, none, none, "N", "Earth station, reference 29-25"},
    {3, "E", "O", "E", "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0, "N", "Earth station, generic 32-25"},
    {4, "E", "W", "R", "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0, "N", "Earth station, generic 32-25"},
    {5, "E", "B", "R", "ES-BSS-R", 29.0, 25.0, none, none, none, "N", "Broadcasting plan receiver"},
    {6, "E", "F", "E", "ES-FSS-E", 32.0, 25.0, none, none, none, "N", "Fixed-satellite plan earth station"},
    {7, "E", nullptr, "E", nullptr, none, none, none, none, none, "N", "Earth station without pattern"},
    {8, "S", nullptr, "E", "SB-REF-01", none, none, none, none, none, "N", "Space beam, reference"},
    {9, "S", nullptr, "R", "SB-REF-01", none, none, none, none, none, "N", "Space beam, reference"},
    {10, "S", "B", "E", "SB-BSS-01", 3.0, none, none, none, none, "N", "Broadcasting plan space beam"},
    {11, "S", "C", "E", "CB_STEER", none, none, none, none, none, "Y", "Steerable space beam"},
    {12, "S", "F", "R", "SB-FSS-02", 2.5, 0.0, none, none, none, "N", "Fixed-satellite plan space beam"},
    {13, "R", nullptr, "R", "RA-REF-01", 15.0, none, none, none, none, "N", "Receiving only"},
};

// Old antenna descriptions and what they become; one recodes a pattern to
// another name, one gives a pattern to antennas that had none.
const AntennaConversion kConversions[] = {
    {"E", "E", "ES-OLD-29", 29.0, 25.0, none, none, none, "ES-REF-29", 29.0, 25.0, none, none, none},
    {"E", "R", "ES-OLD-29", 29.0, 25.0, none, none, none, "ES-REF-29", 29.0, 25.0, none, none, none},
    {"E", "E", nullptr, none, none, none, none, none, "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0},
    {"E", "R", "ES-OLD-32", 32.0, 25.0, 10.0, none, 1.0, "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0},
    {"S", "E", "SB-OLD-01", none, none, none, none, none, "SB-REF-01", none, none, none, none, none},
    {"S", "R", "SB-OLD-01", none, none, none, none, none, "SB-REF-01", none, none, none, none, none},
    {"S", "E", "SB-OLD-BSS", 3.0, none, none, none, none, "SB-BSS-01", 3.0, none, none, none, none},
};

constexpr int kFirstQolt = 2400;
constexpr int kQoltCount = 520;  // ten years of weekly issues
constexpr std::chrono::year_month_day kFirstQoltDate{std::chrono::year{1999}, std::chrono::January,
                                                     std::chrono::day{5}};

}  // namespace

std::span<const AntennaType> referenceAntennaTypes() { return kAntennaTypes; }
std::span<const AntennaConversion> referenceAntennaConversions() { return kConversions; }

int firstQoltNumber() { return kFirstQolt; }
int qoltIssueCount() { return kQoltCount; }

std::optional<std::string> qoltDate(int qoltNumber) {
  if (qoltNumber < kFirstQolt || qoltNumber >= kFirstQolt + kQoltCount) return std::nullopt;
  std::chrono::sys_days day =
      std::chrono::sys_days(kFirstQoltDate) + std::chrono::days(7 * (qoltNumber - kFirstQolt));
  std::chrono::year_month_day ymd(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u 00:00:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace kx::layout

// Columns of the geostationary position and space-station beam tables.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"geo_pd_arc_fr", FieldBase::FieldSpec, nullptr, "pd_arc_fr", false, "Pd Arc Fr", "", "geo_pd_arc_fr", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"geo_pd_ew_fr", FieldBase::FieldSpec, nullptr, "pd_ew_fr", false, "Pd Ew Fr", "", "geo_pd_ew_fr", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"geo_pd_arc_to", FieldBase::FieldSpec, nullptr, "pd_arc_to", false, "Pd Arc To", "", "geo_pd_arc_to", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"geo_pd_ew_to", FieldBase::FieldSpec, nullptr, "pd_ew_to", false, "Pd Ew To", "", "geo_pd_ew_to", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"geo_prot_ratio", FieldBase::FieldSpec, nullptr, "prot_ratio", false, "Prot Ratio", "", "geo_prot_ratio", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_beamlet", FieldBase::FieldSpec, nullptr, "beamlet", false, "Beamlet", "beamlet", "s_beam_beamlet", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_bore_long", FieldBase::FieldSpec, nullptr, "bore_long", false, "Bore Long", "longitude coodinate of the satellite bore site", "s_beam_bore_long", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_bore_lat", FieldBase::FieldSpec, nullptr, "bore_lat", false, "Bore Lat", "latitude coodinate of the satellite bore site", "s_beam_bore_lat", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_maj_axis", FieldBase::FieldSpec, nullptr, "maj_axis", false, "Maj Axis", "major axis of the satellite beam projection", "s_beam_maj_axis", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_min_axis", FieldBase::FieldSpec, nullptr, "min_axis", false, "Min Axis", "minor axis of the satellite beam projection", "s_beam_min_axis", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_orient", FieldBase::FieldSpec, nullptr, "orient", false, "Orient", "orientation of the satellite beam", "s_beam_orient", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_rot_acc", FieldBase::FieldSpec, nullptr, "rot_acc", false, "Rot Acc", "satellite beam rotational accuracy", "s_beam_rot_acc", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_gain_x", FieldBase::FieldSpec, nullptr, "gain_x", false, "Gain X", "crospolar gain (for shaped beams only)", "s_beam_gain_x", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"s_beam_beamgrp_id", FieldBase::FieldSpec, nullptr, "beamgrp_id", false, "Beamgrp Id", "", "s_beam_beamgrp_id", 'C', 2, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

// Returns a view of the static array above, valid for the program's life. Every numeric row here
// is 22 wide with no decimals, the east/west flags are one-character 'C' columns and beamgrp_id is
// two characters wide. The geo_ and s_beam_ class names are lower case; class lookup ignores case
// (the spec test creates a_dummy_seq), and the sweep test lowercases names before its duplicate
// check, so a new class must differ from the existing ones by more than case.
std::span<const FieldRow> satelliteBeam() { return kRows; }

}  // namespace kx::schema::catalogue

// Field specifications that table classes build in place for one column,
// named "<table class>.<column>". None sets a picture, required flag, range
// or validation.
#include "schema/field_catalogue.h"

namespace kx::schema {

namespace {

// clang-format off
#define KX_IN_PLACE(cls, col, symbol, caption, description, help, type, width, dec) \
  {cls "." col, FieldBase::FieldSpec, nullptr, col, symbol, caption, description, help, type, width, dec, nullptr, \
   Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1}

// Each entry's class name is built by string-literal concatenation, so ZOR4_GRP and sensitivity
// become "ZOR4_GRP.sensitivity", and the column argument also fills the column slot. Entries made
// by the macro use the FieldSpec base with empty, not absent, description and help texts, and a
// min length of -1. The coord_st entry is written out because it uses the typed String base: the
// sweep test requires typed bases to carry type '\0', and this row also sets the symbol flag and
// leaves help absent.
constexpr FieldRow kInPlace[] = {
    KX_IN_PLACE("ZOR4_NOTICE", "f_val_cat", false, "val category", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_NOTICE", "f_rs46", false, "rs46 flag", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_S_BEAM", "sr_type", false, "sensor type", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_GRP", "sensitivity", false, "sensitivity", "", "", 'N', 6, 1),
    KX_IN_PLACE("ZOR4_GRP", "sr_type", false, "sensor type", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_GRP", "f_ap30b_art6", false, "ap30b art6 flag", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_GRP", "plan_categ", false, "plan category", "", "", 'C', 4, 0),
    KX_IN_PLACE("ZOR4_GRP", "plan_status", false, "plan status", "", "", 'C', 4, 0),
    {"ZOR4_PROVN.coord_st", FieldBase::String, nullptr, "coord_st", true, "coord_st",
     "code indicating the status of the coordination process", nullptr, '\0', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    KX_IN_PLACE("ZOR4_EMISS", "pep_max", false, "pep max", "", "", 'N', 5, 1),
    KX_IN_PLACE("ZOR4_EMISS", "pep_min", false, "pep min", "", "", 'N', 5, 1),
    KX_IN_PLACE("ZOR4_EMISS", "pwr_ds_nbw", false, "pwr ds nbw", "", "", 'N', 6, 1),
    KX_IN_PLACE("ZOR4_EMISS", "pwr_ctrl", false, "pwr ctrl", "", "", 'N', 5, 2),
    KX_IN_PLACE("ZOR4_EMISS", "pulse_rep", false, "pulse rep", "", "", 'N', 12, 5),
    KX_IN_PLACE("ZOR4_EMISS", "pulse_length", false, "pulse length", "", "", 'N', 7, 2),
    KX_IN_PLACE("ZOR4_EMISS", "attch_pep", false, "attch pep", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_EMISS", "attch_mpd", false, "attch mpd", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_EMISS", "attch_c2n", false, "attch c2n", "", "", 'C', 1, 0),
    KX_IN_PLACE("ZOR4_EMISS", "f_emi_type", false, "emi type", "", "", 'C', 1, 0),
};
#undef KX_IN_PLACE
// clang-format on

}  // namespace

// Returns a view of the static array, so the span stays valid for the program's life. The
// catalogue test walks these rows to turn a dotted specification name into the design name of its
// base class before comparing.
std::span<const FieldRow> inPlaceFieldRows() { return kInPlace; }

}  // namespace kx::schema

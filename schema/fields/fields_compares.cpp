// Comparison columns.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"A_COMPARE_NOTICE_ID", FieldBase::FieldSpec, nullptr, "cmp_ntc_id", true, "Compare ID", "ntc_id of the second network/earth station if two network/earth stations are compared", "cmp_ntc_id", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_BEAM", FieldBase::FieldSpec, nullptr, "cmp_beam", true, "Cmp Beam", "beam name of the second beam if two beams are compared", "cmp_beam", 'C', 4, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_RECORD_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_rec", true, "F Cmp Rec", "code indicating the result of the comparison of two related records", "f_cmp_rec", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_STRUCTURE_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_str", true, "F Cmp Str", "code indicating the result of the comparison of two related structures", "f_cmp_str", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"FINDING_REQUIRED_FLAG", FieldBase::FieldSpec, nullptr, "f_fdg_reqd", true, "F Fdg Reqd ", "code indicating if finding is required", "f_fdg_reqd", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_HORIZONS_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_hori", true, "F Cmp Hori", "code indicating the result of the comparison of two lists of horizon elevations", "f_cmp_hori", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_NGMAS_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_ngma", true, "F Cmp Ngma", "code indicating the result of the comparison of two lists of Noise Gammas", "f_cmp_ngma", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_ORBITS_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_orb", true, "F Cmp Orb", "code indicating the result of the comparison of two lists of orbits", "f_cmp_orb", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_STRAPS_FLAG", FieldBase::FieldSpec, nullptr, "f_cmp_strp", true, "F Cmp Strp", "code indicating the result of the comparison of two lists of Straps", "f_cmp_strp", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"CFEX_FLAG", FieldBase::FieldSpec, nullptr, "f_cfex", true, "F Cfex", "code indicationg the result of check for existing component (CFEX)", "f_cfex", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"MODIFICATION_FLAG", FieldBase::FieldSpec, nullptr, "f_mod", true, "F Mod", "code indicating that data was modified", "f_mod", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"NETWORK_PACK", FieldBase::FieldSpec, nullptr, "ntwk_pack", false, "Ntwk Pack", "", "notice_ntwk_pack", 'C', 4, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"VALIDATION_FLAG", FieldBase::FieldSpec, nullptr, "f_val", true, "F Val", "code indicating the result of validation component (VAL)", "f_val", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

// The span covers a static constexpr array, so the row pointers that fieldRows collects stay
// valid. Every row here has a plain FieldSpec base and no picture, required flag, range, rule or
// min length. As a result makeFieldSpec adds nothing beyond the type and width, and validate only
// checks the width for 'C' columns and parsing for the 'N' column. Each flag is 'C' of width 1.
// NETWORK_PACK is the only row with symbol false, so its column stays "ntwk_pack", while labelOf
// upper-cases the others, turning "cmp_beam" into "CMP_BEAM".
std::span<const FieldRow> compares() { return kRows; }

}  // namespace kx::schema::catalogue

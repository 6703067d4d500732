// Columns of the group table.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"SERVICE_AREA_NAME", FieldBase::FieldSpec, nullptr, "AREA_NAME", true, "Area Name", "name of the service area ", "area_name", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"grp_attch_reg", FieldBase::FieldSpec, nullptr, "attch_reg", false, "Attch Reg", "number of the attachment for the region affected", "grp_attch_reg", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"grp_elev_min", FieldBase::FieldSpec, nullptr, "elev_min", false, "Elev Min", "minimum elevation angle of the earth station expressed in degrees with two decimal positions", "grp_elev_min", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_GROUP_ID", FieldBase::FieldSpec, nullptr, "CMP_GRP_ID", true, "Cmp Grp Id", "grp_id of the second group if two groups are compared ", "cmp_grp_id", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_FREQS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_FREQ", true, "F Cmp Freq", "code indicating the result of the comparison of two lists of frequencies", "f_cmp_freq", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_EMISSIONS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_EMI", true, "F Cmp Emi", "code indicating the result of the comparison of two lists of emissions", "f_cmp_emi", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_ASS_ESTNS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_EAS", true, "F Cmp Eas", "code indicating the result of the comparison of two lists of associated earth stations", "grp_f_cmp_eas", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_PROVISIONS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_PROV", true, "F Cmp Prov", "code indicating the result of the comparison of two lists of provisions", "grp_f_cmp_prov", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_ASS_SATS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_SAS", true, "F Cmp Sas", "code indicating the result of the comparison of two lists of associated space stations", "grp_f_cmp_sas", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_PUBLICATIONS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_GPUB", true, "F Cmp Gpub", "code indicating the result of the comparison of two lists of notified publications", "grp_f_cmp_gpub", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"COMPARE_FINDINGS_FLAG", FieldBase::FieldSpec, nullptr, "F_CMP_FDG", true, "F Cmp Fdg", "code indicating the result of the comparison of two lists of findings", "grp_f_cmp_fdg", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

// Class names are looked up without regard to case, so "grp_attch_reg" is found as "GRP_ATTCH_REG"
// and must not clash, ignoring case, with a class in another module. Rows with symbol true are
// upper-cased by labelOf, which leaves "AREA_NAME" as it is. The two rows with symbol false keep
// "attch_reg" and "elev_min" as written. None of these rows sets a picture, required flag, range,
// rule or min length. The comparison flags are 'C' of width 1, and validate rejects a value longer
// than one character.
std::span<const FieldRow> groups() { return kRows; }

}  // namespace kx::schema::catalogue

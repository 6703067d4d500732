// Columns of the orbit, emission and special-section tables.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"SPECIAL_SECTION_REVISION", FieldBase::FieldSpec, nullptr, "ssn_rev", false, "Ssn Rev", "type of revision (M. C or A) for Special Section", "ssn_rev", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_SPECIAL_SECTION_REVISION_NO", FieldBase::FieldSpec, nullptr, "ssn_rev_no", false, "Ssn Rev No", "revision number of the special section", "ssn_rev_no", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_PERIGEE_ARGUMENT", FieldBase::FieldSpec, nullptr, "perig_arg", false, "Perig Arg", "(86)   Angular separation in degrees between the ascending node and the perigee of an elliptical orbit", "perig_arg", 'N', 22, 2, "@Z 999.99",
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_EMISS_c_to_n", FieldBase::FieldSpec, nullptr, "c_to_n", false, "C To N", "C/N  ( total / clear sky ) objective", "emiss_c_to_n", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_C_TO_N_OBJECTIVE", FieldBase::FieldSpec, nullptr, "c_to_n", true, "C To N", "C/N  ( total / clear sky ) objective", "emiss_c_to_n", 'N', 22, 1, "@Z 999.9",
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_GENERAL_CHARACTERISTIC_NO", FieldBase::FieldSpec, nullptr, "gen_no", false, "Gen No", "", "emiss_gen_no", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_POWER_DENSITY_5MHZ", FieldBase::FieldSpec, nullptr, "pwr_ds_5m", false, "Pwr Ds 5m", "power density [dBW/Hz] over 5MHz", "emiss_pwr_ds_5m", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_POWER_DENSITY_40KHZ", FieldBase::FieldSpec, nullptr, "pwr_ds_40k", false, "Pwr Ds 40k", "power density [dBW/Hz] over 40kHz", "emiss_pwr_ds_40k", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_POWER_DENSITY_AVERAGE", FieldBase::FieldSpec, nullptr, "pwr_ds_x", false, "Pwr Ds X", "power density [dBW/Hz] averaged over the necessary bandwidth", "emiss_pwr_ds_x", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

// Returns a view of the static array above, valid for the program's life. Rows are keyed by class
// name, not by column: ZOR4_EMISS_c_to_n and A_C_TO_N_OBJECTIVE both describe c_to_n but differ in
// symbol flag, decimals (0 against 1) and picture, so two classes may share a column while class
// names must stay distinct. No row here sets a rule, range or required flag, so validation of
// these columns can only come from another source.
std::span<const FieldRow> orbitEmission() { return kRows; }

}  // namespace kx::schema::catalogue

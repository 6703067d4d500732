// Columns of the service-and-class and associated-station tables.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"A_SEQUENCE_NO_ASS_ESTN", FieldBase::FieldSpec, nullptr, "seq_e_as", false, "Seq E As", "sequence number of the corresponding associated earth station", "Seq_e_as", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"SAPS4_E_SRVCLS_V2_grp_id", FieldBase::FieldSpec, nullptr, "grp_id", false, "Grp Id", "unique identifier of the group", "e_srvcls_grp_id", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"SAPS4_E_SRVCLS_V2_stn_name", FieldBase::FieldSpec, nullptr, "stn_name", false, "Stn Name", "name of the transmitting or receiving station", "e_srvcls_stn_name", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_ANTENNA_DIAMETER", FieldBase::FieldSpec, nullptr, "ant_diam", false, "Ant Diam", "The diameter of the antenna", "ant_diam", 'N', 6, 2, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_ANTENNA_EFF", FieldBase::FieldSpec, nullptr, "ant_eff", false, "Ant Eff", "plan field.  ???", "ant_eff", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_GAIN_LOBE", FieldBase::FieldSpec, nullptr, "gain_lobe", false, "Gain Lobe", "plan field.  ???", "gain_lobe", 'N', 22, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_DUMMY_SEQ", FieldBase::FieldSpec, nullptr, "DUMMYSEQ", true, "dummySeq", "Dummy sequence number for version 2 associated earth stations", "", 'N', 6, 0, "@Z",
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

std::span<const FieldRow> stations() { return kRows; }

}  // namespace kx::schema::catalogue

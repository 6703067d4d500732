// Columns of the history, Resolution 49, affected-network and group-attachment tables.
#include "schema/field_catalogue.h"

namespace kx::schema::catalogue {

namespace {

// clang-format off
constexpr FieldRow kRows[] = {
//  class, base, base class, column, symbol, caption, description, help, type, width, dec, picture,
//  required, required message, lowest, highest, range message, rule, list, equal, rule message, min length

    {"OPERATOR_ID", FieldBase::FieldSpec, nullptr, "oper_id", false, "Oper Id", "unique identifier of the KX operator", "oper_id", 'C', 8, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_DATE_HISTORY", FieldBase::MyDate, nullptr, "d_hist", false, "D Hist", "date of the operation", "d_hist", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"HISTORY_TEXT", FieldBase::FieldSpec, nullptr, "hist_text", true, "Hist Text", "comment", "hist_text", 'C', 60, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RES49_NETWORK_NAME", FieldBase::FieldSpec, nullptr, "ntwk_name", true, "Ntwk Name", "Ah : the name of the Resolution 49 satellite network system", "ntwk_name", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_RES49_NOTICE_ID", FieldBase::FieldSpec, nullptr, "rs49ntc_id", true, "Rs49ntc Id", "Aa:  the identifier of Resolution 49 notice", "rs49ntc_id", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"D_RES49_RECEIPT", FieldBase::MyDate, nullptr, "d_rs49rcv", true, "D Rs49rcv", "the date on which the Resolution 49 notice has been received", "d_rs49rcv", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"A_RES49_TARGET_ID", FieldBase::FieldSpec, nullptr, "rs49tgt_id", true, "Rs49tgt Id", "Aa : the identifier of Resolution 49 target notice", "rs49tgt_id", 'N', 11, 0, "@Z",
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_lsp_name", FieldBase::FieldSpec, nullptr, "lsp_name", false, "Lsp Name", "KX74 : name of the launch service provider", "lsp_name", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_vehicle", FieldBase::FieldSpec, nullptr, "vehicle", false, "Vehicle", "KX75 : name of the launch vehicle", "vehicle", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_d_exe", FieldBase::MyDate, nullptr, "d_exe", true, "D Exe", "KX76 : date of execution of the contract", "provider_d_exe", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_d_deliv_fr", FieldBase::MyDate, nullptr, "d_deliv_fr", true, "D Deliv Fr", "KX77 : starting limit of the anticipated launch or in-orbit 'delivery window'", "d_deliv_fr", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_d_deliv_to", FieldBase::MyDate, nullptr, "d_deliv_to", true, "D Deliv To", "KX77 : end limit of the anticipated launch or in-orbit 'delivery window'", "d_deliv_to", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_facility", FieldBase::FieldSpec, nullptr, "facility", false, "Facility", "KX78 : name of the launch facility", "facility", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_ctry", FieldBase::FieldSpec, nullptr, "ctry", false, "Ctry", "KX79 : symbol of the country or location in which the launch facility is located", "ctry", 'C', 3, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_long_deg", FieldBase::FieldSpec, nullptr, "long_deg", false, "Long Deg", "KX80 : degree part of longitude coordinate of the launch facility expressed in degrees, minutes and seconds", "long_deg", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_long_ew", FieldBase::FieldSpec, nullptr, "long_ew", false, "Long Ew", "KX80 : longitude direction indicator: East [E] or West [W]", "provider_long_ew", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_long_min", FieldBase::FieldSpec, nullptr, "long_min", false, "Long Min", "KX80 : minute part of longitude coordinate of the launch facility expressed in degrees, minutes and seconds", "long_min", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_long_sec", FieldBase::FieldSpec, nullptr, "long_sec", false, "Long Sec", "KX80 : second part of longitude coordinate of the launch facility expressed in degrees, minutes and seconds", "long_sec", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_lat_deg", FieldBase::FieldSpec, nullptr, "lat_deg", false, "Lat Deg", "KX80 : degree part of latitude coordinate of the launch facility expressed in degrees, minutes and seconds", "lat_deg", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_lat_ns", FieldBase::FieldSpec, nullptr, "lat_ns", false, "Lat Ns", "KX80 : latitude direction indicator: North [N] or South [S", "lat_ns", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_lat_min", FieldBase::FieldSpec, nullptr, "lat_min", false, "Lat Min", "KX80 : minute part of latitude coordinate of the launch facility expressed in degrees, minutes and seconds", "provider_lat_min", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_PROVIDER_lat_sec", FieldBase::FieldSpec, nullptr, "lat_sec", false, "Lat Sec", "KX80 : second part of latitude coordinate of the launch facility expressed in degrees, minutes and seconds", "provider_lat_sec", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_MANUFACT_mfct_name", FieldBase::FieldSpec, nullptr, "mfct_name", false, "Mfct Name", "KX70 : the name of the spacecraft manufacturer", "mfct_name", 'C', 20, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_MANUFACT_d_exe", FieldBase::MyDate, nullptr, "d_exe", true, "D Exe", "date of execution of the contract", "d_exe", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_MANUFACT_d_deliv_fr", FieldBase::MyDate, nullptr, "d_deliv_fr", true, "D Deliv Fr", "KX72 : starting limit of the contractual 'delivery window'", "d_deliv_fr", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_MANUFACT_d_deliv_to", FieldBase::MyDate, nullptr, "d_deliv_to", true, "D Deliv To", "KX72 : end limit of the contractual 'delivery window'", "d_deliv_to", 'C', 19, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"RS49_MANUFACT_nbr_sat", FieldBase::FieldSpec, nullptr, "nbr_sat", false, "Nbr Sat", "KX73 : number of satellites procured from the manufacturer", "nbr_sat", 'N', 6, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_TR_AFF_NTW_aff_ntc_id", FieldBase::ColumnClass, "A_NOTICE_ID", "aff_ntc_id", false, "Aff Ntc Id", "identifier of the notice affected/affecting", "", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_TR_AFF_NTW_st_aff", FieldBase::ColumnClass, "CURRENT_STATUS", "st_aff", false, "St Aff", "processing status of the affected/affecting notice", "tr_aff_ntw_st_aff", 'C', 2, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_TR_AFF_NTW_f_cause", FieldBase::FieldSpec, nullptr, "f_cause", false, "F Cause", "code indicating that the network has been identified as causing [C]  interference", "tr_aff_ntw_f_cause", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_TR_AFF_NTW_f_rec", FieldBase::FieldSpec, nullptr, "f_rec", false, "F Rec", "code indicating if the network has been identified as receiving [R]  interference", "tr_aff_ntw_f_rec", 'C', 1, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_DIAG_GRP_diag_type", FieldBase::FieldSpec, nullptr, "diag_type", false, "Diag Type", "type of the diagram", "diag_grp_diag_type", 'C', 5, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_DIAG_GRP_diag_no", FieldBase::FieldSpec, nullptr, "diag_no", false, "Diag No", "number of the diagram", "diag_grp_diag_no", 'N', 3, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_DIAG_GRP_attch_no", FieldBase::FieldSpec, nullptr, "attch_no", false, "Attch No", "number of the attachment", "diag_grp_attch_no", 'N', 3, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"ZOR4_DIAG_GRP_grp_id", FieldBase::FieldSpec, nullptr, "grp_id", false, "Grp Id", "unique identifier of the group", "diag_grp_grp_id", 'N', 11, 0, nullptr,
     Tri::NotSet, nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1},
};
// clang-format on

}  // namespace

// This module is searched last in fieldRows, so if a class name repeats an earlier one, ignoring
// case, the earlier row wins. MyDate rows become MyDateFieldSpec objects with shape 'C', 19.
// A_RES49_TARGET_ID carries "@Z", so transform shows zero as 11 spaces. The two ColumnClass rows
// are built from A_NOTICE_ID and CURRENT_STATUS, which must be found by findFieldRow or
// createFieldSpec throws. They take their label and shape from this table and keep their base's
// constraints. Column names such as d_exe repeat across rows, but lookup goes only by class name.
std::span<const FieldRow> historyRs49() { return kRows; }

}  // namespace kx::schema::catalogue

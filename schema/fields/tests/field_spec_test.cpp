// The hand-written behaviour of the column classes: validation rules, the
// own column bases and the date formatting, and the rows whose values are
// easy to get wrong (absent versus empty texts, NIL bounds, derived classes).
#include <gtest/gtest.h>

#include "schema/field_catalogue.h"

namespace kx::schema {
namespace {

// Builds a text value for the cases below.
Value T(const char* s) { return Value::text(s); }

// Membership is a case-sensitive substring test: "DN" passes NOTIFICATION_REASON because those
// letters sit together in its list, "ND" and "c" do not, and a blank passes only lists that
// contain one.
TEST(ValidationRules, MembershipIsACaseSensitiveSubstringTest) {
  struct Case {
    const char* cls;
    const char* value;
    bool ok;
  } cases[] = {
      {"NOTIFICATION_REASON", "C", true},
      {"NOTIFICATION_REASON", "c", false},
      {"NOTIFICATION_REASON", " ", false},
      {"NOTIFICATION_REASON", "DN", true},
      {"NOTIFICATION_REASON", "ND", false},
      {"SERVICE_ARC_TO_EAST_WEST", " ", true},
      {"LONGITUDE_EAST_WEST", " ", false},
      {"LATITUDE_NORTH_SOUTH", " ", false},
      {"ORBIT_TYPE", " ", true},
      {"ATTACHMENT_TYPE", " ", true},
      {"EMISSION_RECEPTION_FLAG", "R", true},
      {"EMISSION_RECEPTION_FLAG", "E", true},
      {"EMISSION_RECEPTION_FLAG", "T", true},
      {"EMISSION_RECEPTION_FLAG", " ", false},
      {"EMISSION_RECEPTION_FLAG", "X", false},
  };
  for (const auto& c : cases) {
    auto spec = createFieldSpec(c.cls);
    ASSERT_TRUE(spec->validation()) << c.cls;
    const auto& v = *spec->validation();
    // Calls the rule directly with the row's list and equal text, bypassing the NULL and required
    // handling that validate adds.
    EXPECT_EQ(v.rule(T(c.value), v.list, v.equal), c.ok) << c.cls << " '" << c.value << "'";
  }
}

TEST(ValidationRules, MessagesAndRequiredFlagsOfTheCodeClasses) {
  auto action = createFieldSpec("ACTION_AMS");
  EXPECT_EQ(action->required(), Tri::NotSet);
  // A failed rule yields the class's message; a passing value yields nullopt.
  EXPECT_EQ(action->validate(T("X")), "Action indicator must be [A], [M], or [S]");
  EXPECT_EQ(action->validate(T("M")), std::nullopt);

  auto ew = createFieldSpec("LONGITUDE_EAST_WEST");
  // LONGITUDE_EAST_WEST has a validation label with a blank description and no caption.
  // LATITUDE_NORTH_SOUTH has none, and the next test expects the generic "Invalid value" from it.
  ASSERT_TRUE(ew->validationLabel());
  EXPECT_EQ(ew->validationLabel()->description, " ");
  EXPECT_FALSE(ew->validationLabel()->caption);
  EXPECT_FALSE(createFieldSpec("LATITUDE_NORTH_SOUTH")->validationLabel());

  // The message keeps "&R" as stored; no text is expanded.
  auto orbit = createFieldSpec("ORBIT_TYPE");
  // Required is three-valued: ORBIT_TYPE is False, ACTION_AMS NotSet and NOTICE_TYPE True, and
  // only True refuses NULL.
  EXPECT_EQ(orbit->required(), Tri::False);
  EXPECT_EQ(orbit->validationLabel()->description,
            "Orbit type must have a value of &R (for Retrograde) or no value (for non-retrograde)");

  auto type = createFieldSpec("NOTICE_TYPE");
  EXPECT_EQ(type->required(), Tri::True);
  EXPECT_TRUE(type->validate(Value()).has_value());
  EXPECT_FALSE(createFieldSpec("PROVISION")->validate(Value()).has_value());
}

// A blank is a value the rule judges: only the lists that begin with a blank
// admit it, and the message is the class's own. Nothing at all (NULL, the
// empty text) passes every rule; a required column refuses blanks and NULL.
TEST(ValidationRules, ABlankBreaksEveryRuleButTheListsThatBeginWithOne) {
  // An empty optional means the value passes. A single blank passes lists that start with a blank,
  // but two blanks fail them unless the list holds two blanks together.
  const std::optional<std::string> ok;
  const std::string invalid = "Invalid value";
  struct Case {
    const char* cls;
    Value value;
    std::optional<std::string> message;
  } cases[] = {
      {"NOTIFICATION_REASON", T(" "),
       "Code must be [N] for notification,  [C] for coordination, or  [D] for earth coordination"},
      {"LONGITUDE_EAST_WEST", T(" "), " "},
      {"LATITUDE_NORTH_SOUTH", T(" "), invalid},
      {"EMISSION_RECEPTION_FLAG", T(" "), invalid},
      {"ACTION_AMS", T(" "), "Action indicator must be [A], [M], or [S]"},
      {"INTERNAL_EXTERNAL_FLAG", T(" "),
       "Code must be  [I] for internal, [E] for external, or [W] for withdrawn "},
      {"FREQUENCY_SYMBOL", T(" "), invalid},
      {"AGREEMENT", T(" "), invalid},
      {"ACTIVE_FLAG", T(" "), invalid},
      {"STATION_TYPE", T(" "), invalid},
      {"SPACE_STATION_TYPE", T(" "), invalid},
      {"LATITUDE_NORTH_SOUTH", T("  "), invalid},
      {"NOTICE_TYPE", T(" "), "A value is required"},
      {"NOTICE_TYPE", Value(), "A value is required"},
      {"SERVICE_ARC_TO_EAST_WEST", T(" "), ok},
      {"SERVICE_ARC_FROM_EAST_WEST", T(" "), ok},
      {"VISIBLE_ARC_FROM_EAST_WEST", T(" "), ok},
      {"VISIBLE_ARC_TO_EAST_WEST", T(" "), ok},
      {"ORBIT_TYPE", T(" "), ok},
      {"ATTACHMENT_TYPE", T(" "), ok},
      {"SERVICE_ARC_TO_EAST_WEST", T("  "), invalid},
      {"NOTIFICATION_REASON", Value(), ok},
      {"NOTIFICATION_REASON", T(""), ok},
      {"EMISSION_RECEPTION_FLAG", Value(), ok},
      {"LONGITUDE_EAST_WEST", T(""), ok},
      {"PROVISION", T(" "), ok},  // no rule
      {"NOTIFICATION_REASON", T("N"), ok},
      {"EMISSION_RECEPTION_FLAG", T("R"), ok},
  };
  for (const auto& c : cases) {
    // The trace adds "(NULL)" so a NULL case can be told apart from an empty text in failure
    // output.
    SCOPED_TRACE(std::string(c.cls) + " '" + c.value.asText() + "'" + (c.value.isNull() ? " (NULL)" : ""));
    EXPECT_EQ(createFieldSpec(c.cls)->validate(c.value), c.message);
  }
}

TEST(FieldRows, RangesKeepNilAndIntegerVersusRealBounds) {
  auto notice = createFieldSpec("A_NOTICE_ID");
  EXPECT_FALSE(notice->lowest().isSet());
  // No lower bound, so -5 passes; the integer upper bound of 100000000 refuses 100000001.
  EXPECT_EQ(notice->highest(), (Bound{Bound::Kind::Integer, 100000000}));
  EXPECT_EQ(notice->validate(Value::integer(-5)), std::nullopt);  // no lower bound
  EXPECT_TRUE(notice->validate(Value::integer(100000001)).has_value());

  auto tolerance = createFieldSpec("A_TOLERENCE_EAST");
  EXPECT_EQ(tolerance->lowest().kind, Bound::Kind::Integer);
  EXPECT_EQ(tolerance->highest(), (Bound{Bound::Kind::Real, 9.99}));

  auto perigee = createFieldSpec("A_PERIGEE");
  EXPECT_EQ(perigee->lowest(), (Bound{Bound::Kind::Integer, 0}));
  EXPECT_FALSE(perigee->highest().isSet());

  auto pux = createFieldSpec("A_PUX_NUMBER");
  // 10000 has five digits and so breaks the range, returning the class's own message.
  EXPECT_EQ(pux->validate(Value::integer(10000)), "Dovrant numbers must be 4 digits");
  EXPECT_EQ(pux->required(), Tri::False);

  auto group = createFieldSpec("A_GROUP_ID");
  // The minimum length of 9 refuses 12345 (five digits), while 100000001 (nine digits, below
  // 119999999) passes.
  EXPECT_EQ(group->minLength(), 9);
  EXPECT_EQ(group->required(), Tri::True);
  EXPECT_EQ(group->highest(), (Bound{Bound::Kind::Integer, 119999999}));
  EXPECT_FALSE(group->minLengthLabel());
  EXPECT_EQ(group->picture(), "");
  EXPECT_TRUE(group->validate(Value::integer(12345)).has_value());  // shorter than 9 digits
  EXPECT_EQ(group->validate(Value::integer(100000001)), std::nullopt);

  auto attachment = createFieldSpec("A_ATTACHMENT_ID");
  EXPECT_EQ(attachment->validate(Value()), "Attachment ID or number must be supplied");
  EXPECT_FALSE(attachment->rangeLabel());
}

// An empty description is kept apart from an absent one: LANGUAGE has "", while A_OPERATING_HEIGHT
// has none.
TEST(FieldRows, LabelsKeepAbsentApartFromEmpty) {
  auto language = createFieldSpec("LANGUAGE");
  EXPECT_EQ(language->label().description, "");
  EXPECT_FALSE(language->label().isSymbol);

  // Typed variants: name (a symbol) and item code only.
  auto height = createFieldSpec("A_OPERATING_HEIGHT");
  EXPECT_EQ(height->label().name, "OP_HT");
  EXPECT_TRUE(height->label().isSymbol);
  EXPECT_EQ(height->label().caption, "A4b6b");
  EXPECT_FALSE(height->label().description);
  EXPECT_FALSE(height->label().help);
  EXPECT_EQ(height->picture(), "@Z 99.99");
  // The INIT export name keeps each class's own casing, upper case for one and "Init" for the
  // other.
  EXPECT_EQ(initExportName(*findFieldRow("A_OPERATING_HEIGHT")), "A_OPERATING_HEIGHT:INIT");
  EXPECT_EQ(initExportName(*findFieldRow("A_DATE_SAT_AT_LOCATION")), "A_DATE_SAT_AT_LOCATION:Init");

  auto dummy = createFieldSpec("a_dummy_seq");  // class names match without regard to case
  EXPECT_EQ(dummy->label().name, "DUMMYSEQ");
  EXPECT_EQ(dummy->label().caption, "dummySeq");
  EXPECT_EQ(dummy->picture(), "@Z");

  EXPECT_EQ(createFieldSpec("A_LONGITUDE_NOMINAL")->label().description,
            "(8)  Nominal longitude of the satellite ( for West,    for East )");
  // type() reports 'N' while typeCode() keeps the row's '3'.
  EXPECT_EQ(createFieldSpec("A_COEFFICIENT_A")->type(), 'N');
  EXPECT_EQ(createFieldSpec("A_COEFFICIENT_A")->typeCode(), '3');
  // An unknown class name throws rather than returning null.
  EXPECT_THROW(createFieldSpec("NO_SUCH_CLASS"), std::invalid_argument);
}

TEST(FieldRows, ClassesOnAnotherColumnClassKeepItsRulesUnderTheirOwnLabel) {
  // The derived class keeps its base's required flag and upper bound (refusing NULL and 100000001)
  // under its own caption, with an empty, not absent, help text.
  auto aff = createFieldSpec("ZOR4_TR_AFF_NTW_aff_ntc_id");
  EXPECT_EQ(aff->label().caption, "Aff Ntc Id");
  EXPECT_EQ(aff->label().help, "");
  EXPECT_EQ(aff->required(), Tri::True);
  EXPECT_TRUE(aff->validate(Value()).has_value());
  EXPECT_TRUE(aff->validate(Value::integer(100000001)).has_value());

  auto st = createFieldSpec("ZOR4_TR_AFF_NTW_st_aff");
  EXPECT_EQ(st->label().caption, "St Aff");
  EXPECT_EQ(st->label().help, "tr_aff_ntw_st_aff");
  EXPECT_EQ(st->width(), 2);
}

TEST(OwnBases, FormatDate) {
  struct Case {
    Value value;
    const char* shown;
  } cases[] = {
      {Value(), ""},
      {T(""), ""},
      {T("   "), ""},
      {Value::integer(0), ""},
      {Value::integer(7), "??.??.??"},
      {Value::real(2.5), "??.??.??"},
      {T("2004-05-17 13:45:00.000"), "17.05.04"},
      {T("2004/05/17"), "17.05.04"},
      {T("not a date"), ".  ."},  // the empty date, trimmed
      {T("2004-02-30"), ".  ."},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(c.value), c.shown) << c.value.asText();
  auto received = createFieldSpec("A_DATE_RECEIVED");
  // A class on the MyDate base formats through FormatDate.
  EXPECT_EQ(received->transform(T("2004-05-17 13:45:00")), "17.05.04");
}

TEST(OwnBases, LongDateAndNumberBases) {
  LongDateFS longDate(HyperLabel::text("d_x"));
  EXPECT_EQ(longDate.width(), 20);
  EXPECT_EQ(longDate.transform(T("2004-05-17 13:45:00")), "17.05.04 @ 13:45:00");
  EXPECT_EQ(longDate.transform(T("2004/05/17 13:45:00")), "17.05.04 @ 13:45:00");
  // A date-only text still gets the " @ " separator, with an empty time after it.
  EXPECT_EQ(longDate.transform(T("2004-05-17")), "17.05.04 @ ");
  EXPECT_EQ(longDate.transform(Value()), "");

  NumericFieldSpec numeric(HyperLabel::text("n"), 'N', 6, 2);
  numeric.setPicture("@Z 999.99");
  // The picture stays empty after setPicture on this base.
  EXPECT_EQ(numeric.picture(), "");

  auto coeff = createFieldSpec("A_COEFFICIENT_A");
  auto* myNum = dynamic_cast<MyNumFieldSpec*>(coeff.get());
  ASSERT_NE(myNum, nullptr);
  EXPECT_EQ(myNum->dummyTransform(Value()), "");
  // For a non-NULL value dummyTransform gives the same text as transform.
  EXPECT_EQ(myNum->dummyTransform(Value::real(1.25)), myNum->transform(Value::real(1.25)));
}

}  // namespace
}  // namespace kx::schema

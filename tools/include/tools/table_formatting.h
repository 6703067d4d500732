#pragma once
// Fixed-width text of list values: fill functions, dates and coordinates,
// the printed line of a row and the column headings above it. Each column's
// form and width is chosen by its field key (the field name with "__" made
// "_" and then "-" made "_"), compared without regard to case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data_server.h"

namespace kx {

using FieldList = std::vector<std::string>;

// The process's date format: day, month and year in a pattern of "dd",
// "mm" and "yyyy" with separators, e.g. "dd.mm.yyyy". Until the host sets
// one it is the system locale's short date with a four-digit year.
std::string processDateFormat();
void setProcessDateFormat(std::string pattern);
// A date written in the process's date format (blanks for a blank date).
std::string processDate(const DateValue& date);

// Exactly width characters: the value's text left-aligned, filled with
// blanks or cut; nil gives blanks.
std::string MyPadR(const FieldValue& value, std::int32_t width);
// Exactly width characters: the value's text right-aligned, filled on the
// left with the fill character, or cut to its first width characters; nil
// gives the fill character width times.
std::string MyPadL(const FieldValue& value, std::int32_t width, char fill = ' ');
// MyPadL with "0", but nil gives blanks.
std::string MyPadLZeros(const FieldValue& value, std::int32_t width);

// A date, or a text holding one in year-month-day order, in the process's
// date format; "  .  .  " for an empty or invalid date.
std::string FormatDate(const FieldValue& value);

// Degrees, hemisphere, minutes and seconds of the current row, or "".
std::string FormatLatitude(DataServer& server);
std::string FormatLongitude(DataServer& server);

// The field key of a field name.
std::string fieldKey(std::string_view fieldName);

// The printed line of the source's current row, one column per field.
std::string FormatKXField4Print(const RowSource& source, const FieldList& fields);

// The column-title line (rule false) or the rule line of dashes (rule true).
std::string FormatPrintHeader(const FieldList& fields, bool rule);

// A number through a numeric picture ("9999.99"): right-aligned in the
// picture's width with its decimals; nil gives blanks. A number too wide
// for the picture gives asterisks.
std::string formatPicture(const FieldValue& value, std::string_view picture);

// The character of a Windows code-page (1252) code as UTF-8: codes below 128
// are themselves, 160 and above the Latin-1 characters, 128 to 159 the
// code page's own (euro sign, dashes, quotes, ...); the five codes the code
// page leaves unassigned give an empty text.
std::string windows1252ToUtf8(unsigned char code);

// The text of a file written by this program or by its Windows forerunners:
// taken as it is when its bytes are valid UTF-8 (a leading byte-order mark
// dropped), otherwise read as Windows-1252, byte by byte.
std::string textFromFileBytes(std::string_view bytes);

}  // namespace kx

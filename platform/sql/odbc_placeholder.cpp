// Replaced by the ODBC wrapper.

#pragma once
#include <string>

namespace kx::sql {

// The setup library named as Setup= of the project's driver entry, and the
// Jet function extension the data sources load: the installed copies when the
// running program is an installed one (its library folder holds them), the
// build tree's otherwise.
const std::string& setupLibraryPath();
const std::string& jetExtensionPath();

}  // namespace kx::sql

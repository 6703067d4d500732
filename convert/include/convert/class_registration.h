#pragma once
// Registers the classes of the linked libraries by their names: the transfer
// windows of the version steps, the SQL limitation window, and the schema
// library's table and field classes.

namespace kx {

class TransferWindowRegistry;

void registerWindowClasses(TransferWindowRegistry& registry);

}  // namespace kx

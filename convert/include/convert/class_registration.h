#pragma once
// Registers the window classes of the linked libraries by their names: the
// transfer windows of the version steps and the SQL limitation window.

namespace kx {

class TransferWindowRegistry;

void registerWindowClasses(TransferWindowRegistry& registry);

}  // namespace kx

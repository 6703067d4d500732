#pragma once
// What the browsing, printing and export tools ask of the host's windows.
//
// A list window shows a query list: it answers Server (its data server),
// Browser (its data browser), Owner (the window that owns it) and Caption.
// The shell window of the host is recognised by the SpaceShell role.

#include <string>

#include "common/roles.h"
#include "tools/data_server.h"

namespace kx {

class PrintDevice;

class ListWindowRole {
 public:
  virtual ~ListWindowRole() = default;
  virtual DataServer* Server() = 0;
  virtual DataBrowser* Browser() = 0;
  virtual Owner* owner() = 0;
  virtual std::string Caption() const = 0;
};

// The host's shell window: its status bar shows column help and it owns the
// wait windows of the exports.
class SpaceShellRole {
 public:
  virtual ~SpaceShellRole() = default;
  virtual void setStatusBarText(const std::string& text) = 0;
};

// A shell that hands out its printing device itself rather than a QPrinter
// (answered before ShellPrinter when a host has it).
class ShellPrintDeviceRole {
 public:
  virtual ~ShellPrintDeviceRole() = default;
  virtual PrintDevice* ShellPrintDevice() = 0;
};

// The owner of a window, when it has one: windows that are owned answer this.
class OwnedRole {
 public:
  virtual ~OwnedRole() = default;
  virtual Owner* owner() const = 0;
};

}  // namespace kx

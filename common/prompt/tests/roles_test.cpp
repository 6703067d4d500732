/*
 * Checks the owner-role lookup. answers<Role> gives a usable pointer only for an owner that also
 * derives from that role, and nullptr for other roles, for a plain owner and for a null owner. It
 * also checks the text statusText takes from each kind of StatusItem.
 */
#include "common/roles.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// A window that answers some messages and not others.
struct MainWindowFake : Owner, SetPointerRole, UpdateStatusRole, MnemonicRole {
  std::vector<std::optional<int>> pointers;
  std::vector<std::string> statusLine;
  // Each call is recorded so that the test can compare the whole sequence, including the empty
  // pointer.
  void SetPointer(std::optional<int> pointer) override { pointers.push_back(pointer); }
  // Stores the flattened text that statusText gives, not the item itself.
  void UpdateStatus(const StatusItem& item) override { statusLine.push_back(statusText(item)); }
  std::string Mnemonic() const override { return "Kestrin"; }
};

struct PlainOwner : Owner {};

TEST(OwnerRoles, AnswersTellsWhichMessagesAnOwnerTakes) {
  MainWindowFake main;
  PlainOwner plain;
  Owner* a = &main;
  Owner* b = &plain;
  Owner* none = nullptr;

  ASSERT_NE(answers<SetPointerRole>(a), nullptr);
  answers<SetPointerRole>(a)->SetPointer(kPointerHourglass);
  answers<SetPointerRole>(a)->SetPointer(std::nullopt);
  // This expectation relies on kPointerHourglass comparing equal to 5.
  EXPECT_EQ(main.pointers, (std::vector<std::optional<int>>{5, std::nullopt}));
  EXPECT_EQ(answers<MnemonicRole>(a)->Mnemonic(), "Kestrin");
  EXPECT_EQ(answers<WakeUpRole>(a), nullptr);
  EXPECT_EQ(answers<SetUpdateInterruptRole>(a), nullptr);

  EXPECT_EQ(answers<SetPointerRole>(b), nullptr);
  EXPECT_EQ(answers<UpdateStatusRole>(b), nullptr);
  // A null owner gives nullptr rather than failing.
  EXPECT_EQ(answers<SetPointerRole>(none), nullptr);
}

TEST(OwnerRoles, StatusTextOfNothingTextAndLabel) {
  EXPECT_EQ(statusText(StatusItem{}), "");
  EXPECT_EQ(statusText(StatusItem{std::string(" ")}), " ");
  // Only the label's description is shown, not its first two fields.
  EXPECT_EQ(statusText(StatusItem{HyperLabel{"ConvertBtn", "Convert", "Start the conversion"}}),
            "Start the conversion");
}

}  // namespace
}  // namespace kx

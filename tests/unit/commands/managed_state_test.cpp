#include "commands/managed_state.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvane::commands {
namespace {

selfupdate::LauncherUpdate release(std::string version) {
  return {.current_version = "0.3.3", .version = std::move(version), .notes = {}, .date = {}, .download_url = {},
          .signature = {}};
}

TEST(PendingLauncherUpdate, StartsEmptyAndHandsOutWhatWasStored) {
  PendingLauncherUpdate pending;
  EXPECT_EQ(pending.with([](auto& update) { return update.has_value(); }), false);
  pending.with([](auto& update) { return update.emplace(release("0.4.0")).version; });
  const auto taken = pending.with([](auto& update) { return std::exchange(update, std::nullopt); });
  ASSERT_TRUE(taken.has_value());
  ASSERT_TRUE(taken->has_value());
  EXPECT_EQ((*taken)->version, "0.4.0");
  EXPECT_EQ(pending.with([](auto& update) { return update.has_value(); }), false);
}

TEST(PendingLauncherUpdate, AHolderLeavingByAnExceptionPoisonsItForGood) {
  PendingLauncherUpdate pending;
  pending.with([](auto& update) { return update.emplace(release("0.4.0")).version; });
  EXPECT_THROW(pending.with([](auto& update) -> bool {
    update->version = "half";
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);
  // Neither a replacement nor a take gets through any more, and the content stays as the holder left it.
  EXPECT_FALSE(pending.with([](auto& update) { return update.has_value(); }).has_value());
  EXPECT_FALSE(pending.with([](auto& update) { return std::exchange(update, std::nullopt); }).has_value());
}

TEST(Busy, AHoldReleasesOnceWhicheverComesFirstAndNeverAnotherHolders) {
  Busy busy;
  auto game = busy.try_take();
  ASSERT_TRUE(game);
  // Refused while held, and left with its holder.
  EXPECT_FALSE(busy.try_take());
  EXPECT_TRUE(busy.held());

  // Released early (the game has ended); the operation started meanwhile keeps Busy when the first hold goes.
  game->release();
  EXPECT_FALSE(busy.held());
  auto update = busy.try_take();
  ASSERT_TRUE(update);
  game.reset();
  EXPECT_TRUE(busy.held());

  // A hold moved elsewhere releases once, from where it went.
  std::optional<BusyHold> moved(std::move(*update));
  update.reset();
  EXPECT_TRUE(busy.held());
  moved.reset();
  EXPECT_FALSE(busy.held());
}

}  // namespace
}  // namespace quorvane::commands

// Which registration failures mean that the running launcher a start met left the session bus meanwhile.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include "shell/gobject_ptr.h"
#include "shell/registration.h"

namespace quorvane::shell {
namespace {

TEST(RegistrationTest, OnlyAVanishedInstanceIsAttemptedAgain) {
  struct Case {
    const char* remote_name;  // as the bus names the error
    bool vanished;
  };
  const Case cases[] = {
      {"org.freedesktop.DBus.Error.NoReply", true},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", true},
      {"org.freedesktop.DBus.Error.ServiceUnknown", true},
      {"org.freedesktop.DBus.Error.AccessDenied", false},
      {"org.freedesktop.DBus.Error.Timeout", false},
      {"org.freedesktop.DBus.Error.Failed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote_name);
    const GErrorPtr error(g_dbus_error_new_for_dbus_error(c.remote_name, "message"));
    EXPECT_EQ(met_a_vanishing_instance(*error), c.vanished);
  }
}

}  // namespace
}  // namespace quorvane::shell

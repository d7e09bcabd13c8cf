#include "shell/registration.h"

#include <gio/gio.h>

#include "shell/gobject_ptr.h"

namespace quorvane::shell {

namespace {

// Attempts before g_application_run's own.
constexpr int ATTEMPTS = 4;
constexpr gulong PAUSE_MICROSECONDS = 100000;

}  // namespace

bool met_a_vanishing_instance(const GError& error) {
  // A call to a name without owner fails as NameHasNoOwner, or as ServiceUnknown when the bus may start a service
  // for it, which GLib's calls allow.
  return g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(&error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

void register_application(GApplication* application) {
  for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
    GError* raw_error = nullptr;
    if (g_application_register(application, nullptr, &raw_error)) return;
    const GErrorPtr error(raw_error);
    if (!error || !met_a_vanishing_instance(*error)) return;
    g_usleep(PAUSE_MICROSECONDS);
  }
}

}  // namespace quorvane::shell

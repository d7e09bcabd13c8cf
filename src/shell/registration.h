#pragma once

#include <glib.h>

typedef struct _GApplication GApplication;

namespace quorvane::shell {

// Whether a failed registration met a running launcher that left the session bus as it was asked for its actions
// (it was closing): the name is free by then, and a new attempt makes this start the running launcher.
bool met_a_vanishing_instance(const GError& error);

// Registers the application on the session bus before it runs, attempting again a few times, after a short pause,
// while it meets a vanishing instance. Any other failure, and the last, is left to g_application_run, which
// registers once more and reports it as it does without us.
void register_application(GApplication* application);

}  // namespace quorvane::shell

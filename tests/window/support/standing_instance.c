// Stands on the session bus as a running launcher does: owns the application id given, prints "owned" once it
// does, and answers the first method call it receives as the way it is started asks:
// - "leave": leaves the bus without replying, as a launcher whose window was just closed;
// - "refuse": replies with an AccessDenied error, and goes on standing.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// RequestName's flag that declines a place in the queue, and its answer when the caller now owns the name.
enum { DO_NOT_QUEUE = 4, PRIMARY_OWNER = 1 };

static gboolean refuse;

static GDBusMessage* answer(GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer unused) {
  (void)unused;
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  if (!refuse) _exit(0);
  GDBusMessage* reply =
      g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.AccessDenied", "refused by the test");
  g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, NULL, NULL);
  g_object_unref(reply);
  g_object_unref(message);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[2], "leave") != 0 && strcmp(argv[2], "refuse") != 0)) {
    fprintf(stderr, "usage: standing-instance <application id> leave|refuse\n");
    return 2;
  }
  refuse = strcmp(argv[2], "refuse") == 0;
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "standing-instance: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_add_filter(bus, answer, NULL, NULL);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", argv[1], (guint32)DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, NULL,
      &error);
  if (reply == NULL) {
    fprintf(stderr, "standing-instance: %s\n", error->message);
    return 1;
  }
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  if (outcome != PRIMARY_OWNER) {
    fprintf(stderr, "standing-instance: %s has another owner\n", argv[1]);
    return 1;
  }
  printf("owned\n");
  fflush(stdout);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}

// Probes the main loop of the program that owns an X window, as a window manager does: it sends the window a
// _NET_WM_PING, which GTK answers from its main loop, waits for the answer, and again 5 ms later, until it is ended.
// For each answer it prints one line, "<sent> <answered>", both in milliseconds of the real-time clock, so that
// a main loop held for a second shows as one ping answered a second late.
//
// Usage: main_loop_probe <window id>
#define _POSIX_C_SOURCE 199309L

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: main_loop_probe <window id>\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "main_loop_probe: no display\n");
    return 1;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The answer is sent to the root window, to whoever listens to its children.
  XSelectInput(display, root, SubstructureNotifyMask);
  for (unsigned long serial = 1;; ++serial) {
    XEvent request = {0};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = (long)ping;
    request.xclient.data.l[1] = (long)serial;
    request.xclient.data.l[2] = (long)window;
    const long long sent = now_ms();
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);
    for (;;) {
      XEvent answer;
      XNextEvent(display, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          (Atom)answer.xclient.data.l[0] == ping && (unsigned long)answer.xclient.data.l[1] == serial) {
        break;
      }
    }
    printf("%lld %lld\n", sent, now_ms());
    fflush(stdout);
    sleep_ms(5);
  }
}

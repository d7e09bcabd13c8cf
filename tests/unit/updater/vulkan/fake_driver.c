/* A stand-in for a system Vulkan driver, loaded by the fake loader built with FAKE_DRIVER. Like Mesa's software
   driver, it keeps memory in its static data for as long as it is loaded; like a driver with a leak, it also
   loses some. Neither is the launcher's to free. */
#include <stdlib.h>

/* Exported, so that the compiler cannot fold the kept block away. */
void* fake_driver_kept;
static void* volatile lost;

void fake_driver_start(void) {
  if (fake_driver_kept == NULL) fake_driver_kept = malloc(128);
  lost = malloc(64);
  lost = NULL;
}

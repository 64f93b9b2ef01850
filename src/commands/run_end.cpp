// What every engine's endproc ends with: the image file closed and the
// program ended with the status the upgrade procedure set.
#include "engine/engine.h"
#include "platform/dos.h"

// -1 until main opens the image, so endproc never closes a handle it was
// not given.
int rfd = -1;

// A run that ends through endproc has failed unless the upgrade procedure
// says otherwise just before its normal end.
static int exit_status = 1;

void set_exit_status(int status) { exit_status = status; }

void close_and_exit(void) {
  if (rfd >= 0) dos_close(rfd);
  dos_exit(exit_status);
}

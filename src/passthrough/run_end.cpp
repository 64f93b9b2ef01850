// What the upgrade asks of interrupt capture, where there are no IDE
// interrupts to take over: the masks and vectors stay the system's, and the
// end of the run lets the drives go.
#include "platform/dos.h"
#include "platform/passthrough.h"
#include "transport/interrupt_capture.h"

int rfd = -1;

static int exit_status = 1;

void save_org_mask(void) {}
void restore_org_mask(void) {}
void trap_irq(void) {}
void restore_all_irq(void) {}

void set_exit_status(int status)
{
  exit_status = status;
}

void endproc(void)
{
  pass_release();
  if (rfd >= 0) dos_close(rfd);
  dos_exit(exit_status);
}

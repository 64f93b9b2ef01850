// What the upgrade asks of interrupt capture, where there are no IDE
// interrupts to take over: the masks and vectors stay the system's, and the
// end of the run lets the drives go.
#include "engine/engine.h"
#include "platform/dos.h"
#include "platform/passthrough.h"

void save_org_mask(void) {}
void restore_org_mask(void) {}
void trap_irq(void) {}
void restore_all_irq(void) {}

void endproc(void) {
  pass_release();
  close_and_exit();
}

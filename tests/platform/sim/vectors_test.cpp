// The vector table's BIOS defaults: every IRQ line's handler acknowledges
// its controllers; only IRQ 14's sets the fixed-disk flag.
#include <gtest/gtest.h>

#include "platform/common/irq.h"
#include "platform/hw.h"
#include "platform/sim/hardware.h"
#include "support/support.h"

TEST(Vectors, BiosHandlerOfEveryIrqLineAcknowledges) {
  for (int irq = 0; irq < 16; ++irq) {
    if (irq == 2) continue;  // the cascade
    SCOPED_TRACE(irq);
    support::TestPc pc("[pc]\nmaster_mask = 0x00\nslave_mask = 0x00\n");
    sim::Hardware &hw = pc.hw();
    if (irq < 8)
      hw.master().set_line(irq, true);
    else
      hw.slave().set_line(irq - 8, true);
    hw.deliver_interrupts();
    EXPECT_EQ(hw.interrupts_delivered(), 1u);
    EXPECT_EQ(hw.master().isr(), 0x00);
    EXPECT_EQ(hw.slave().isr(), 0x00);
    EXPECT_EQ(hw.bios_disk_flag(), irq == 14 ? 0xFF : 0x00);
  }
}

TEST(Vectors, IrqVectorsAndOthers) {
  EXPECT_EQ(common::irq_of_vector(0x08), 0);
  EXPECT_EQ(common::irq_of_vector(0x0F), 7);
  EXPECT_EQ(common::irq_of_vector(0x70), 8);
  EXPECT_EQ(common::irq_of_vector(0x76), 14);
  EXPECT_EQ(common::irq_of_vector(0x77), 15);
  EXPECT_EQ(common::irq_of_vector(0x21), -1);
  EXPECT_NE(sim::VectorTable::bios_default(0x76), sim::VectorTable::bios_default(0x77));
  support::TestPc pc;
  // A set vector takes effect at once; getvect gives back what was set.
  isr_t bios = getvect(0x77);
  setvect(0x77, nullptr);
  EXPECT_EQ(getvect(0x77), nullptr);
  setvect(0x77, bios);
  EXPECT_EQ(getvect(0x77), sim::VectorTable::bios_default(0x77));
  EXPECT_EQ(getvect(0x21 + 256), getvect(0x21));
}

TEST(Vectors, HandlerRunsWithInterruptsHeld) {
  static int depth = 0, deepest = 0;
  struct Handlers {
    static void nested() {
      ++depth;
      if (depth > deepest) deepest = depth;
      // A higher-priority request arrives while this one is served.
      sim::Machine::current().hw().master().set_line(0, true);
      outportb(0x20, 0x20);
      outportb(0xA0, 0x20);
      --depth;
    }
  };
  support::TestPc pc("[pc]\nmaster_mask = 0x00\nslave_mask = 0x00\n");
  setvect(0x08, Handlers::nested);
  setvect(0x75, Handlers::nested);
  pc.hw().slave().set_line(5, true);
  pc.hw().deliver_interrupts();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(pc.hw().interrupts_delivered(), 2u);  // IRQ 13, then IRQ 0 after it returned
}

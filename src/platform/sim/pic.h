// One 8259 programmable interrupt controller, edge-triggered, fixed
// priority (line 0 highest), non-specific and specific EOI.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/drives/trace.h"

namespace sim {

class Pic {
 public:
  Pic(const char *name, uint8_t vector_base, uint8_t mask, Trace &trace);

  // The request input of one line; a rising edge latches the request, which
  // lasts until acknowledged or until the input falls again.
  void set_line(int line, bool level);
  // INT: an unmasked request outranks everything in service.
  bool output() const { return output_; }
  // Called whenever the output changes (the slave's drives the master's line 2).
  void on_output(std::function<void(bool)> listener) { listener_ = std::move(listener); }

  // INTA: the highest unmasked request goes in service; its line, or 7 for
  // a spurious acknowledge (no request; nothing goes in service).
  int acknowledge();

  // a0 = 0 the command port (0x20/0xA0), 1 the data port (0x21/0xA1).
  uint8_t read(int a0) const;
  void write(int a0, uint8_t value);

  uint8_t imr() const { return imr_; }
  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }
  uint8_t vector_base() const { return vector_base_; }
  const char *name() const { return name_; }

 private:
  // The one place the output is computed from IRR, ISR and IMR.
  void update();
  int highest(uint8_t bits) const;
  void eoi(int line);

  const char *name_;
  Trace &trace_;
  uint8_t vector_base_;
  uint8_t imr_;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t levels_ = 0;     // the request inputs, for edge detection
  bool read_isr_ = false;  // OCW3: the command port reads ISR instead of IRR
  int init_step_ = 0;      // ICW2..ICW4 still expected after ICW1
  bool expect_icw4_ = false;
  bool single_ = false;
  bool output_ = false;
  std::function<void(bool)> listener_;
};

}  // namespace sim

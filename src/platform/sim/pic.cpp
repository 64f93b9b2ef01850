#include "platform/sim/pic.h"

namespace sim {

Pic::Pic(const char *name, uint8_t vector_base, uint8_t mask, Trace &trace)
    : name_(name), trace_(trace), vector_base_(vector_base), imr_(mask) {}

void Pic::set_line(int line, bool level) {
  uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
  bool was = levels_ & bit;
  if (level)
    levels_ |= bit;
  else
    levels_ &= static_cast<uint8_t>(~bit);
  // Only a rise latches. A line still high after its acknowledge requests nothing more until it
  // has fallen and risen again.
  if (level && !was) {
    irr_ |= bit;
    if (trace_.on()) trace_.line("pic %s line %d raised (irr %02X imr %02X)", name_, line, irr_, imr_);
    update();
  } else if (!level && was && (irr_ & bit)) {
    // As on the 8259A, a request must last until it is acknowledged: one
    // withdrawn while masked or held off is gone.
    irr_ &= static_cast<uint8_t>(~bit);
    update();
  }
}

int Pic::highest(uint8_t bits) const {
  for (int line = 0; line < 8; ++line)
    if (bits & (1u << line)) return line;
  return 8;
}

void Pic::update() {
  int request = highest(static_cast<uint8_t>(irr_ & ~imr_));
  bool out = request < highest(isr_);
  if (out == output_) return;
  output_ = out;
  if (listener_) listener_(out);
}

int Pic::acknowledge() {
  int line = highest(static_cast<uint8_t>(irr_ & ~imr_));
  if (line >= 8 || line >= highest(isr_)) {
    if (trace_.on()) trace_.line("pic %s spurious acknowledge", name_);
    return 7;
  }
  uint8_t bit = static_cast<uint8_t>(1u << line);
  irr_ &= static_cast<uint8_t>(~bit);
  isr_ |= bit;
  update();
  return line;
}

void Pic::eoi(int line) {
  if (line >= 8) return;
  isr_ &= static_cast<uint8_t>(~(1u << line));
  if (trace_.on()) trace_.line("pic %s eoi line %d (isr %02X)", name_, line, isr_);
  update();
}

uint8_t Pic::read(int a0) const {
  if (a0) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::write(int a0, uint8_t value) {
  if (!a0) {
    // Bit 4 is tested before bit 3, since an ICW1 may have both set. The input levels survive the
    // reset, so a line held high through it needs a new rise.
    if (value & 0x10) {  // ICW1: start of initialisation
      init_step_ = 2;
      expect_icw4_ = value & 0x01;
      single_ = value & 0x02;
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      read_isr_ = false;
      if (trace_.on()) trace_.line("pic %s icw1 %02X", name_, value);
      update();
    } else if (value & 0x08) {  // OCW3
      if (value & 0x02) read_isr_ = value & 0x01;
    } else {  // OCW2
      switch (value & 0xE0) {
        case 0x20: eoi(highest(isr_)); break;
        case 0x60: eoi(value & 7); break;
        default:
          if (trace_.on()) trace_.line("pic %s ocw2 %02X ignored", name_, value);
      }
    }
    return;
  }
  // Data writes after ICW1 are consumed in order before one counts as a mask: 0x11 takes three
  // (steps 2, 3, 4), 0x13 skips step 3 and takes two.
  if (init_step_ == 2) {
    vector_base_ = static_cast<uint8_t>(value & 0xF8);
    init_step_ = single_ ? (expect_icw4_ ? 4 : 0) : 3;
    return;
  }
  if (init_step_ == 3) {
    init_step_ = expect_icw4_ ? 4 : 0;
    return;
  }
  if (init_step_ == 4) {
    init_step_ = 0;
    return;
  }
  if (trace_.on() && value != imr_) trace_.line("pic %s mask %02X -> %02X", name_, imr_, value);
  imr_ = value;
  update();
}

}  // namespace sim

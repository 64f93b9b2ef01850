// A program of the bare-PC platform alone: what the system relies on, each
// line ok or not, the same on every run. Its exit status is 7.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/entry.h"
#include "platform/hw.h"

namespace {

// Changed by the interrupt handler while cdrwflash_main runs; volatile makes the main program read
// it again after the delay.
volatile int timer_hits = 0;
isr_t saved_timer = nullptr;

// Runs inside the timer interrupt. saved_timer must be set before this is hooked, since a tick can
// arrive straight after setvect.
void counting_timer() {
  timer_hits = timer_hits + 1;
  chain_intr(saved_timer);
}

const char *verdict(bool ok) { return ok ? "ok" : "FAILED"; }

}  // namespace

int cdrwflash_main(int argc, char *argv[]) {
  // A run that leaves the machine changed, for the check at exit.
  if (argc == 2 && strcmp(argv[1], "leave") == 0) {
    // Neither the vector nor the mask is put back. The XOR flips the mask bit of IRQ 15 whatever
    // its state, so the mask written differs from the one read.
    setvect(0x77, counting_timer);
    outportb(0xA1, static_cast<uint8_t>(inportb(0xA1) ^ 0x80));
    return 7;
  }
  // Typed on the keyboard: a line, echoed and edited, then its words.
  if (argc == 2 && strcmp(argv[1], "keys") == 0) {
    clrscr();
    dos_printf("type a line:\n");
    char word[8];
    for (int i = 0; i < 2 && read_word(word, sizeof word); ++i) dos_printf("word: %s\n", word);
    return 7;
  }
  clrscr();
  dos_printf("bare PC self-test\n");
  for (int i = 0; i < argc; ++i) dos_printf("argv[%d] = \"%s\"\n", i, argv[i]);

  textcolor(10);
  cprintf("coloured line\r\n");
  // Bit 7 of a text attribute is blink, and the low bits 4 are red.
  textcolor(4 + 128);
  cprintf("blinking red\r\n");
  dos_printf("plain after colour keeps the cell's attribute\n");

  int32_t t0 = bios_ticks();
  delay(500);
  int32_t ticks = bios_ticks() - t0;
  // 9.1 ticks; a loaded host may merge a few of them.
  dos_printf("delay(500) took 5 to 30 ticks: %s\n", verdict(ticks >= 5 && ticks <= 30));

  isr_t before = getvect(0x20);
  saved_timer = before;
  setvect(0x20, counting_timer);
  delay(300);
  setvect(0x20, before);
  // Read once the old handler is back, so the count stands still. 300 ms spans about 5.5 ticks;
  // two hits suffice to show that ticks keep coming after the first was chained.
  int hits = timer_hits;
  dos_printf("a hooked IRQ 0 runs and chains: %s\n", verdict(hits >= 2 && getvect(0x20) == before));
  dos_printf("IDE vectors 0x76 and 0x77 have handlers: %s\n",
             verdict(getvect(0x76) != nullptr && getvect(0x77) != nullptr));

  // Segment 0x40 times 16 plus 0x8E is 0x48E. The byte is written through the segment form, read
  // back both ways, then restored.
  uint8_t flag = peekb(0x0040, 0x008E);
  pokeb(0x0040, 0x008E, 0x5A);
  bool poked = peekb(0x0040, 0x008E) == 0x5A && *reinterpret_cast<volatile uint8_t *>(0x48E) == 0x5A;
  pokeb(0x0040, 0x008E, flag);
  dos_printf("0040:008E is physical 0x48E: %s\n", verdict(poked));

  dos_printf("slave 8259 mask readable: %s\n", verdict(inportb(0xA1) == inportb(0xA1)));

  // volatile keeps the compiler from working out the quotients itself, so the division happens at
  // run time. Signed division truncates towards zero, hence the remainder -6 and not 1.
  volatile uint64_t dividend = 0x123456789ABCDEFull, divisor = 1000003;
  volatile int64_t negative = -0x123456789ABCDEFll, small = 7;
  dos_printf("64-bit division: %s\n",
             verdict(dividend / divisor == 81985283260ull && dividend % divisor == 637115ull &&
                     negative / small == -11712218459498127ll && negative % small == -6 && dividend / 1 == dividend));

  int h = 0;
  if (dos_open("hello.txt", &h)) {
    char text[64] = {};
    uint32_t length = dos_filelength(h);
    // One byte less than the zeroed buffer, so the text stays terminated.
    int32_t n = dos_read(h, text, sizeof text - 1);
    dos_seek(h, 6);
    char again[8] = {};
    dos_read(h, again, 5);
    int32_t at_end = dos_read(h, again + 5, 1);
    // The read at the end runs before dos_printf looks at text, so any bytes it brought in would
    // show in the "%.5s".
    dos_seek(h, length);
    dos_printf("module hello.txt: %ld bytes, \"%.5s\", after seek \"%s\", at end %ld\n", static_cast<long>(n), text,
               again, static_cast<long>(dos_read(h, text, 4)));
    (void)at_end;
    dos_close(h);
  } else {
    dos_printf("module hello.txt: not found\n");
  }
  int h2 = 0;
  dos_printf("a file that is not loaded does not open: %s\n", verdict(!dos_open("missing.bin", &h2)));

  dos_printf("%s %7s|%d %x %2x %02x %04X %02i %c %f %u %ld\n", "text", "abc", -42, 0xBEEF, 5, 0xA, 0x1F, 3, 'c',
             static_cast<double>(201 / 18.2f), 4000000000u, -7L);

  // 85 letters do not fit in 80 columns, so the last five, c to g, wrap to the next row.
  for (int i = 0; i < 85; ++i) dos_printf("%c", 'a' + i % 26);
  dos_printf("\n");
  dos_printf("tab\tstop\n");
  dos_printf("overwritten line");
  gotoxy(1, wherey());
  dos_printf("OVER\n");
  gotoxy(10, wherey());
  dos_printf("at column %d\n", wherex());
  // On a 25-row screen the first line end reaches the last row and the other two scroll.
  gotoxy(wherex(), 24);
  for (int i = 0; i < 3; ++i) dos_printf("scroll %d\n", i);
  dos_printf("last row, no line end");
  // Typed answers, when the command line says they come (on COM1).
  if (argc > 1 && strcmp(argv[argc - 1], "read") == 0) {
    char word[5];
    for (int i = 0; i < 6; ++i) {
      int got = read_word(word, sizeof word);
      // word is printed only after a successful read, as nothing else sets it.
      dos_printf("\nread_word: %d \"%s\"", got, got ? word : "");
      if (!got) break;
    }
  }
  return 7;
}

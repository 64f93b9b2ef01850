// The console's cost per spinner turn (a cursor move and two characters) and
// per line, in both renderers: a bank turns the spinner often.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "platform/host/console.h"

namespace {

// Only the address of out is stored, so the stream must outlive these settings.
host::Settings settings_for(std::ostream &out, bool terminal) {
  host::Settings s;
  s.output = &out;
  s.stdout_is_terminal = terminal;
  return s;
}

// The label is written once, outside the timed loop, and the cursor's place after it is kept: each
// turn goes back there and overwrites the same two cells.
void SpinnerTurn(benchmark::State &state) {
  std::ostringstream out;
  host::Clock clock;
  host::Console console(clock, settings_for(out, state.range(0) != 0));
  const char text[] = "downloading firmware";
  console.write_plain(text, sizeof text - 1);
  int x = console.wherex(), y = console.wherey();
  const char bar[] = "\\|/-";
  int step = 0;
  for (auto _ : state) {
    console.gotoxy(x, y);
    char turn[2] = {' ', bar[step]};
    console.write_plain(turn, 2);
    // The mask steps 0, 1, 2, 3, 0 and so never reaches the zero that ends bar.
    step = (step + 1) & 3;
    // Emptying the stream once it passes 1 MiB bounds the memory a long run takes.
    if (out.tellp() > (1 << 20)) out.str("");
  }
}
BENCHMARK(SpinnerTurn)->Arg(0)->Arg(1)->ArgName("terminal");

void Line(benchmark::State &state) {
  std::ostringstream out;
  host::Clock clock;
  host::Console console(clock, settings_for(out, state.range(0) != 0));
  const char line[] = "Drive 1 : ATAPI   CD-R/RW 52X, firmware version:1.00  \n";
  for (auto _ : state) {
    console.write_plain(line, sizeof line - 1);
    if (out.tellp() > (1 << 20)) out.str("");
  }
}
BENCHMARK(Line)->Arg(0)->Arg(1)->ArgName("terminal");

}  // namespace

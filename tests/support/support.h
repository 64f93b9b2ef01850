// A simulated PC for one test.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/machine.h"

namespace support {

class TestPc {
 public:
  // `toml` is machine-file text; empty gives the default PC. Fails the test
  // (and throws) when the text is refused. `cast`: a recording of the
  // screen goes there.
  explicit TestPc(const std::string &toml = "", const std::string &typed_input = "", std::ostream *cast = nullptr);

  sim::Machine &machine() { return *machine_; }
  sim::Hardware &hw();
  host::Console &console();
  host::Clock &clock() { return machine_->clock(); }

  // What standard output has received so far.
  std::string output() const { return output_.str(); }
  // The bus trace so far.
  std::string trace() const { return trace_.str(); }
  // A screen row (1-based) with trailing blanks removed.
  std::string row(int row);

  // Runs the entry as the program, argv[0] first; returns the exit status.
  int run(sim::Machine::Entry entry, const std::vector<std::string> &args);
  std::string errors() const { return errors_.str(); }

 private:
  std::ostringstream output_, trace_, errors_;
  std::istringstream input_;
  std::unique_ptr<sim::Machine> machine_;
};

}  // namespace support

/*
 * Builds a simulated PC from machine-file text and runs program entries on it, with input, output
 * and bus trace in string streams owned by the test's object.
 */
#include "support/support.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "platform/drives/machine_file.h"
#include "platform/host/console.h"
#include "platform/sim/hardware.h"

namespace support {

namespace {

sim::MachineConfig config_from(const std::string &toml) {
  if (toml.empty()) return sim::default_machine();
  std::string error;
  std::optional<sim::MachineConfig> config = sim::parse_machine_text(toml, "test.toml", error);
  if (!config) {
    // ADD_FAILURE only records the failure; the throw is what stops the constructor.
    ADD_FAILURE() << "machine file refused: " << error;
    throw std::runtime_error(error);
  }
  return *config;
}

}  // namespace

TestPc::TestPc(const std::string &toml, const std::string &typed_input, std::ostream *cast) : input_(typed_input) {
  host::Settings settings;
  settings.pace = host::Pace{};  // as fast as possible
  settings.stdout_is_terminal = false;
  settings.stdin_is_terminal = false;
  // The streams are members declared before machine_, so they are destroyed after it.
  settings.output = &output_;
  settings.input = &input_;
  settings.trace = &trace_;
  settings.cast = cast;
  machine_ = std::make_unique<sim::Machine>(config_from(toml), settings);
}

sim::Hardware &TestPc::hw() { return machine_->hw(); }

host::Console &TestPc::console() { return machine_->console(); }

std::string TestPc::row(int row) { return console().screen().row_text(row); }

int TestPc::run(sim::Machine::Entry entry, const std::vector<std::string> &args) {
  // The entry takes writable char pointers, which const args cannot give.
  std::vector<std::string> copies(args);
  std::vector<char *> argv;
  for (std::string &arg : copies) argv.push_back(arg.data());
  // The closing null is not counted: two arguments give a count of 2 and three pointers.
  argv.push_back(nullptr);
  return machine_->run(entry, static_cast<int>(copies.size()), argv.data(), errors_);
}

}  // namespace support

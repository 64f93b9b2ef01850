// The console side of a run: one clock, the screen with its renderer and the
// keyboard, and the files. The DOS services reach the one host that exists
// through Host::current(); the simulated PC is a host with hardware, the
// Linux pass-through program one without.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/settings.h"

namespace host {

class Console;
class Files;

// Thrown by dos_exit; caught by Host::run.
struct ProgramExit {
  int status;
};

class Host {
 public:
  explicit Host(const Settings &settings);
  virtual ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  static Host &current();
  static bool exists();
  // A host with the simulated hardware behind it: the simulated PC.
  bool has_hardware() const { return has_hardware_; }

  Clock &clock() { return clock_; }
  Console &console() { return *console_; }
  Files &files() { return *files_; }
  const Settings &settings() const { return settings_; }

  // Ends every platform call (the simulated PC delivers interrupts here).
  virtual void after_call() {}
  // The program is about to pause on its own (the simulated PC traces it).
  virtual void note_delay(uint16_t /*milliseconds*/) {}
  // Whether the program may go on with the file it just opened as `handle`;
  // when not, the host has said why and the run ends with status 1. The
  // simulated PC takes every file.
  virtual bool admit(const char * /*path*/, int /*handle*/) { return true; }
  // Around each DOS file call. The simulated PC runs it under the masks
  // DOS's disk sees; false: the call fails, as DOS's does after a critical
  // error.
  virtual bool begin_file_call() { return true; }
  virtual void end_file_call() {}

  // Runs the program's entry and returns its exit status: 124 when the time
  // limit ends it. The screen is flushed, then at_end may report on `errors`
  // and give the status its say.
  using Entry = int (*)(int, char **);
  int run(Entry entry, int argc, char *argv[], std::ostream &errors);

 protected:
  virtual int at_end(std::ostream &, int status) { return status; }
  void set_has_hardware(bool has) { has_hardware_ = has; }

 private:
  Settings settings_;
  Clock clock_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Console> console_;
  bool has_hardware_ = false;
};

// A line of the platform's own (a refusal) on the screen, on a line of its
// own.
void say_on_screen(const std::string &line);

// The program's own full path, as DOS hands it over, so the image inside the
// program file is found however the program was started.
std::string program_path(const char *given);

// A program's arguments as DOS hands them over: argv[0] its full path, then
// the rest as given, ended by a null pointer.
class ProgramArguments {
 public:
  ProgramArguments(int argc, char *argv[]);
  ProgramArguments(const ProgramArguments &) = delete;
  ProgramArguments &operator=(const ProgramArguments &) = delete;

  int count() const { return static_cast<int>(values_.size()) - 1; }
  char **values() { return values_.data(); }

 private:
  std::string program_;
  std::vector<char *> values_;
};

}  // namespace host

// A guest-side run of a command as an operator's terminal has it: on a
// pseudo-terminal, as the foreground job of a session whose leader waits for
// it (as a job-control shell does), while signals come whenever a command is
// at the SCSI device (sysfs: iorequest_cnt ahead of iodone_cnt): a terminal
// resize (SIGWINCH), kill -STOP and -CONT, or Ctrl-Z (SIGTSTP) then fg
// (SIGCONT).
// Usage: busy_run SGNAME none|winch|stop|tstp COMMAND... <ANSWERS
// Prints the media polling intervals of the device's block node seen while
// commands were at it, whether any got a signal, and returns the command's
// status once the device is idle. Statically linked for the initramfs.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// At most this many commands get a signal: a command resent after each one
// would otherwise go on for ever.
constexpr int kMostSignalled = 12;
// The device is idle once no command has been at it for 1 s (5 ms samples),
// waited for at most 10 s.
constexpr int kIdleSamples = 200;
constexpr int kMostWaitSamples = 2000;

long counter(const fs::path &file) {
  std::ifstream in(file);
  std::string text;
  in >> text;
  return text.empty() ? -1 : std::strtol(text.c_str(), nullptr, 0);
}

std::string first_line(const fs::path &file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text.empty() ? "-" : text;
}

std::string block_of(const fs::path &device) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(device / "block", ec)) return entry.path().filename();
  return "";
}

void pause_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// The session leader on the terminal's slave side: puts the command in a
// process group of its own in the foreground and waits for it, as a shell
// runs a job; so a Ctrl-Z stops it (a job whose group has no such parent
// would be orphaned, and the kernel drops its stop signals).
[[noreturn]] void run_as_job(const char *slave, char **command) {
  setsid();
  int fd = open(slave, O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) < 0) _exit(126);
  // Taking the terminal from the background would stop the taker.
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(fd, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
    execv(command[0], command);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(fd, job);
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: busy_run SGNAME none|winch|stop|tstp COMMAND...\n");
    return 2;
  }
  fs::path device = fs::path("/sys/class/scsi_generic") / argv[1] / "device";
  std::string mode = argv[2];
  fs::path poll = fs::path("/sys/block") / block_of(device) / "events_poll_msecs";

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("busy_run: a pseudo-terminal");
    return 2;
  }
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  std::string slave = ptsname(master);
  fcntl(master, F_SETFL, O_NONBLOCK);

  pid_t leader = fork();
  if (leader == 0) run_as_job(slave.c_str(), argv + 3);
  // What comes on standard input is typed at the terminal (the answers).
  char typed[256];
  for (ssize_t n; (n = read(STDIN_FILENO, typed, sizeof typed)) > 0;)
    if (write(master, typed, static_cast<size_t>(n)) != n) break;

  long signalled_at = counter(device / "iorequest_cnt");
  int signalled = 0;
  // The polling intervals seen while commands were at the device, until it
  // was 0 and then changed again (put back at the program's end).
  std::string polling, last;
  bool polling_back = false;
  int status = 0;
  for (;;) {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    if (waitpid(leader, &status, WNOHANG) == leader) break;
    long requested = counter(device / "iorequest_cnt");
    long done = counter(device / "iodone_cnt");
    if (requested > done) {
      std::string now = first_line(poll);
      if (!polling_back && now != last) {
        polling_back = last == "0";
        if (!polling_back) polling += (polling.empty() ? "" : " ") + now;
        last = now;
      }
      if (requested != signalled_at && signalled < kMostSignalled && mode != "none") {
        signalled_at = requested;
        ++signalled;
        pid_t job = tcgetpgrp(master);
        if (mode == "winch") {
          size.ws_col = size.ws_col == 80 ? 100 : 80;
          ioctl(master, TIOCSWINSZ, &size);  // the kernel sends the job SIGWINCH
        } else if (job > 0) {
          kill(-job, mode == "stop" ? SIGSTOP : SIGTSTP);
          pause_ms(100);
          kill(-job, SIGCONT);
        }
      }
    }
    pause_ms(5);
  }
  // The kernel's own commands at the program's end (a media check when the
  // polling is put back, the door unlocked) done too.
  for (int idle = 0, waited = 0; idle < kIdleSamples && waited < kMostWaitSamples; ++waited) {
    pause_ms(5);
    idle = counter(device / "iorequest_cnt") == counter(device / "iodone_cnt") ? idle + 1 : 0;
  }
  std::printf("media polling while they ran: %s\n", polling.c_str());
  std::printf("signalled: %s\n", signalled > 0 ? "yes" : "no");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

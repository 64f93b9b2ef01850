// cdrw-image: makes, inspects and embeds firmware images for cdrwflash.
#include <sys/stat.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "file_io.h"
#include "image/image.h"
#include "image_format.h"
#include "locate.h"

namespace imagetool {
namespace {

// Bad input: a message on standard error and status 1.
struct Failure {
  std::string message;
};

// Throws rather than exits, so local objects are destroyed on the way to the handler in main,
// which prints the message and returns 1.
[[noreturn]] void fail(const std::string &message) { throw Failure{message}; }

// Quotes bytes for display. Anything outside 0x20 to 0x7E, and also the quote and the backslash,
// becomes \xHH, so the result can be read back without doubt: the bytes 41 22 00 come out as
// "A\x22\x00".
std::string printable(const uint8_t *bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char c = static_cast<char>(bytes[i]);
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
      text += escaped;
    }
  }
  return '"' + text + '"';
}

Bytes read_or_fail(const std::string &path) {
  Bytes bytes;
  std::string error;
  if (!read_file(path, bytes, error)) fail(error);
  return bytes;
}

Bytes raw_firmware(const std::string &path) {
  Bytes bytes = read_or_fail(path);
  if (bytes.size() != kImageSize)
    fail(path + ": " + std::to_string(bytes.size()) + " bytes; a raw firmware file has " + std::to_string(kImageSize));
  return bytes;
}

// The length is counted in bytes, so a character that UTF-8 encodes in two bytes counts as two.
void check_length(const std::string &what, const std::string &value, size_t length) {
  if (value.size() != length)
    fail(what + " \"" + value + "\" must be exactly " + std::to_string(length) + " characters");
}

void write_or_fail(const std::string &path, const Bytes &bytes, std::optional<mode_t> mode = std::nullopt) {
  // Without a mode the choice is left to AtomicFile. The commit is tried only after a successful
  // write, and whichever step fails has put its reason in error.
  AtomicFile out(path, mode);
  std::string error;
  if (!out.write(bytes, error) || !out.commit(error)) fail(error);
}

// The bytes test firmware is made of: seeded filler, or a raw file's bytes
// that the caller then rewrites (its option says so).
Bytes firmware_bytes(const std::string &rewrite, uint64_t seed) {
  // The seed matters only when no raw file is named; with one, its bytes are used and the seed is
  // ignored.
  return rewrite.empty() ? filler(seed, kImageSize) : raw_firmware(rewrite);
}

Bytes image_file_or_fail(const std::string &path) {
  Bytes image = read_or_fail(path);
  if (image.size() != kImageSize)
    fail(path + ": " + std::to_string(image.size()) + " bytes; an image file has " + std::to_string(kImageSize));
  return image;
}

void check_trailer_sum(const std::string &path, const Bytes &image) {
  const std::string digits(image.begin(), image.begin() + 4);
  // The digits are tested before their value is used, because the conversion also returns a number
  // for characters that are not hexadecimal.
  if (!is_hex4(digits)) fail(path + ": its trailer's checksum digits are not hexadecimal");
  // The sum runs over the whole image, so the trailer's own bytes, checksum digits included, are
  // part of what the digits must state.
  if (system_hex_value(digits.c_str()) != byte_sum(image.data(), image.size()))
    fail(path + ": its trailer says " + digits + " but its bytes sum to " + hex4(byte_sum(image.data(), image.size())));
}

struct MakeImage {
  std::string output, agid, role = "N", revision = "1.00", rewrite, checksum;
  uint64_t seed = 1;

  void run() const {
    check_length("applicability id", agid, kAgidLength);
    check_length("revision", revision, kRevisionLength);
    if (role != "N" && role != "S") fail("role \"" + role + "\" must be N (normal) or S (service)");
    std::optional<uint16_t> forced;
    if (!checksum.empty()) {
      if (!is_hex4(checksum)) fail("checksum \"" + checksum + "\" must be four hexadecimal digits");
      // The digits have just been checked, so the conversion cannot throw, and the largest value,
      // FFFF, still fits in 16 bits.
      forced = static_cast<uint16_t>(std::stoul(checksum, nullptr, 16));
    }
    Bytes image = firmware_bytes(rewrite, seed);
    // The identity goes in before the image is sealed. The checksum covers these bytes too, so
    // writing them afterwards would make the trailer wrong.
    write_identity(image, role[0], revision);
    // Writing the digits changes the very sum they have to state, so a fitting value has to be
    // found and may not exist. A forced checksum is handed over as given.
    if (!seal_image(image, agid, forced)) fail("no checksum can cover itself in this image");
    write_or_fail(output, image);
  }
};

// The service firmware's checksum as four digits and a line end: into
// `checksum_file` when given (committed with `file`, if any: both or
// neither), else on standard output.
void write_with_checksum(const Bytes &image, const std::string &output, const std::string &checksum_file) {
  // The sum is taken over the image as held in memory, all of its bytes, with no trailer set
  // apart.
  const std::string digits = hex4(byte_sum(image.data(), image.size())) + "\n";
  std::optional<AtomicFile> out;
  // An empty output name means that no image file is written, which is how CheckVendor gets the
  // checksum alone.
  if (!output.empty()) out.emplace(output);
  std::optional<AtomicFile> sum;
  if (!checksum_file.empty()) sum.emplace(checksum_file);
  std::string error;
  // Both files are written in full before either is committed, so a failed write of the checksum
  // is reported while the image is still uncommitted.
  if (out && !out->write(image, error)) fail(error);
  if (sum && !sum->write(Bytes(digits.begin(), digits.end()), error)) fail(error);
  if (out && !out->commit(error)) fail(error);
  if (sum && !sum->commit(error)) fail(error);
  // Printed last: when an image file was asked for, digits on standard output mean that it has
  // already been committed.
  if (!sum) std::cout << digits;
}

struct MakeService {
  std::string output = "service.bin", revision = "0.00", rewrite, checksum_file;
  uint64_t seed = 2;

  void run() const {
    check_length("revision", revision, kRevisionLength);
    Bytes image = firmware_bytes(rewrite, seed);
    // The role is fixed to S and the image is not sealed: a service firmware gets no trailer here,
    // so its checksum has to travel separately, through write_with_checksum.
    write_identity(image, 'S', revision);
    write_with_checksum(image, output, checksum_file);
  }
};

// A drive maker's firmware file, taken as it is: 262144 bytes without the
// test mark, and for the new firmware a trailer that states its sum. For the
// service firmware, its checksum (the build's CHKSUM0). Reads, never writes
// the file.
struct CheckVendor {
  std::string file, checksum_file;
  // The options in main see to it that exactly one of these is set, so run treats "not new" as
  // service.
  bool service = false, new_firmware = false;

  void run() const {
    // Refused rather than ignored, because the path for new firmware returns before any checksum
    // is written.
    if (new_firmware && !checksum_file.empty()) fail("--checksum-file is for the service firmware");
    Bytes image = read_or_fail(file);
    const std::string what = service ? "the vendor's service firmware" : "the vendor's new firmware";
    if (image.size() != kImageSize)
      fail(file + ": " + std::to_string(image.size()) + " bytes; " + what + " has " + std::to_string(kImageSize));
    // Finding an identity record at all is the test mark; its role and revision do not matter
    // here.
    if (read_identity(image.data(), image.size()))
      fail(file + ": test firmware made by cdrw-image (the identity record at byte 32), not " + what);
    if (new_firmware) {
      check_trailer_sum(file, image);
      return;
    }
    write_with_checksum(image, "", checksum_file);
  }
};

// The same firmware with a trailer that lets the revision test pass any
// drive: the way back for a drive left on its service firmware.
struct MakeRecovery {
  std::string input, output;

  void run() const {
    Bytes image = image_file_or_fail(input);
    // The old sum must hold before the image is sealed again. Otherwise a damaged image would
    // leave here with a trailer that matches its damaged bytes.
    check_trailer_sum(input, image);
    // An image without an identity record passes, since only a record that says S proves a service
    // firmware. Bank 0 is enough to look at, as the record lies at bytes 32 to 47.
    if (auto id = read_identity(image.data(), kBankSize); id && id->role == 'S')
      fail(input + ": a service firmware; a recovery image is made from a new firmware");
    if (!seal_for_every_drive(image)) fail(input + ": no checksum can cover itself in this image");
    write_or_fail(output, image);
  }
};

// The role is a raw byte from the file, so an unknown one is shown escaped instead of being sent
// to the terminal as it is.
std::string role_text(char role) {
  if (role == 'N') return "N (normal firmware)";
  if (role == 'S') return "S (service firmware)";
  return printable(reinterpret_cast<const uint8_t *>(&role), 1) + " (unknown)";
}

void show_identity(const uint8_t *bank0, size_t count) {
  if (auto id = read_identity(bank0, count)) {
    std::cout << "role      " << role_text(id->role) << '\n';
    std::cout << "revision  " << printable(reinterpret_cast<const uint8_t *>(id->revision.data()), kRevisionLength)
              << '\n';
  } else {
    std::cout << "identity  none\n";
  }
}

// Which of the two kinds a firmware is, by its bank 0.
void show_kind(const uint8_t *bank0, size_t count) {
  if (read_identity(bank0, count))
    std::cout << "kind      test firmware, made by cdrw-image for rehearsals (the simulated PC, emulators);"
                 " refused on a real PC\n";
  else
    std::cout << "kind      vendor firmware: no test mark\n";
}

void show_trailer(const uint8_t *trailer) {
  std::cout << "trailer   checksum " << printable(trailer, 4) << ", applicability id "
            << printable(trailer + 4, kAgidLength) << '\n';
}

void show_sum(uint16_t sum, const uint8_t *trailer) {
  const bool hex = is_hex4(std::string_view(reinterpret_cast<const char *>(trailer), 4));
  // The comparison is made even when the digits are not hexadecimal, since the conversion still
  // yields a number for them; the note that follows tells the reader so.
  const bool match = sum == system_hex_value(reinterpret_cast<const char *>(trailer));
  std::cout << "checksum  " << hex4(sum) << ": " << (match ? "matches" : "does not match") << " the trailer";
  if (!hex) std::cout << " (its digits are not hexadecimal)";
  std::cout << '\n';
}

// An ELF or MZ executable: a program file, whatever its size.
bool is_program(const Bytes &bytes) {
  auto starts = [&](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  return starts(
             "\x7f"
             "ELF") ||
         starts("MZ");
}

struct Show {
  std::string file;

  void run() const {
    Bytes bytes = read_or_fail(file);
    Located found;
    std::string error;
    if (!locate(file, found, error)) fail(error);

    if (!found.read_error && found.data_address[0] != 0) {
      show_program(bytes, found);
    } else if (is_program(bytes)) {
      fail(file + ": not a firmware image (a program file without a default image)");
    } else if (bytes.size() >= kImageSize) {
      std::cout << file << ": image file, " << bytes.size() << " bytes";
      if (bytes.size() > kImageSize) std::cout << " (bytes past " << kImageSize - 1 << " are not read)";
      std::cout << '\n';
      show_kind(bytes.data(), kBankSize);
      show_trailer(bytes.data());
      show_sum(byte_sum(bytes.data(), kImageSize), bytes.data());
      show_identity(bytes.data(), kBankSize);
    } else {
      fail(file + ": " + std::to_string(bytes.size()) + " bytes, neither an image file (" + std::to_string(kImageSize) +
           " bytes) nor a program with a default image");
    }
  }

  // Shows a default image from the offsets the locator found. They come from the file's contents,
  // so each is checked against the file's length before the bytes behind it are read.
  void show_program(const Bytes &bytes, const Located &found) const {
    std::cout << file << ": program file, " << bytes.size() << " bytes, with a default image\n";
    std::cout << "trailer   at " << found.AGID_ptr << '\n';
    for (int k = 0; k < kBanks; ++k) {
      std::cout << "bank " << k << "    ";
      if (found.data_address[k] != 0)
        std::cout << "at " << found.data_address[k] << '\n';
      else
        std::cout << "not found (read from offset 0)\n";
    }
    // The addition is done in 64 bits so that it cannot wrap: 0xFFFFFFFC plus the nine bytes of
    // the trailer would be 5 in 32 bits and pass the test.
    if (static_cast<uint64_t>(found.AGID_ptr) + kTrailerSize > bytes.size()) {
      std::cout << "trailer   runs past the end of the file\n";
      return;
    }
    const uint8_t *trailer = bytes.data() + found.AGID_ptr;
    if (static_cast<uint64_t>(found.data_address[0]) + kBankSize <= bytes.size())
      show_kind(bytes.data() + found.data_address[0], kBankSize);
    show_trailer(trailer);
    // The banks are separated by headers in a program file, so the sum is carried from one bank to
    // the next instead of being taken over one range. The result compares with the trailer as that
    // of an image file does.
    uint16_t sum = 0;
    for (int k = 0; k < kBanks; ++k) {
      // A bank that was not found has address 0, so its share of the sum comes from the start of
      // the program and the checksum will normally not match.
      const uint64_t at = found.data_address[k];
      if (at + bank_size(k) > bytes.size()) {
        std::cout << "checksum  not known: bank " << k << " runs past the end of the file\n";
        return;
      }
      sum = byte_sum(bytes.data() + at, bank_size(k), sum);
    }
    show_sum(sum, trailer);
    // Needs no length check of its own, as the loop above returns early when bank 0 does not fit
    // in the file.
    show_identity(bytes.data() + found.data_address[0], kBankSize);
  }
};

struct Embed {
  std::string program, image_path, output;
  // Optional, so that an explicit padding of 0 can be told from no --pad at all, which asks for
  // the computed padding.
  std::optional<uint64_t> pad;
  bool allow_bad_checksum = false;

  void run() const {
    // Without an output name the program itself is replaced by the result.
    const std::string out_path = output.empty() ? program : output;
    Bytes image = image_file_or_fail(image_path);
    if (!allow_bad_checksum) check_trailer_sum(image_path, image);

    Bytes file = read_or_fail(program);
    // The program's mode is needed later, so that the result keeps its permissions and can still
    // be executed.
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) fail(program + ": cannot be read");
    const Layout layout = plan_layout(file.size(), pad);
    // The offsets of the trailer and the banks have to fit in 32 bits, so the whole file must end
    // within that range.
    if (layout.end > 0xFFFFFFFFull) fail(program + ": too long for 32-bit file offsets with an image behind it");

    // Zero bytes fill the gap between the program's end and the planned offset of the trailer.
    file.resize(layout.trailer, 0);
    // The order written is trailer first, then a header and its data for each bank; plan_layout
    // has computed its offsets for exactly this sequence.
    file.insert(file.end(), image.begin(), image.begin() + kTrailerSize);
    // The same header precedes each bank. Only the label is copied in, without a terminator, and
    // the bytes after it stay zero from the construction.
    Bytes header(kHeaderSize, 0);
    std::memcpy(header.data(), upgrade_label, kLabelLength);
    for (int k = 0; k < kBanks; ++k) {
      file.insert(file.end(), header.begin(), header.end());
      file.insert(file.end(), image.begin() + bank_offset(k), image.begin() + bank_offset(k) + bank_size(k));
    }

    // The mask drops the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky.
    AtomicFile out(out_path, st.st_mode & 07777);
    std::string error;
    if (!out.write(file, error)) fail(error);
    // The check runs on the temporary file before the commit, so a layout that fails it throws
    // while the destination still has its old contents.
    check_finished(out.temporary(), layout);
    if (!out.commit(error)) fail(error);
  }

  // The three conditions, on the file as written, and the locator's view of it.
  void check_finished(const std::string &path, const Layout &layout) const {
    // Reads the file back from disk instead of using the buffer in memory, so that what gets
    // checked is what was really written.
    Bytes written = read_or_fail(path);
    std::vector<std::string> problems = check_layout(written.data(), written.size(), layout.headers);
    Located found;
    std::string error;
    if (!locate(path, found, error)) fail(error);
    // The locator has to agree with the plan on every offset. It reports where a bank's data
    // begins, hence the header size added to each planned header offset below.
    bool as_planned = !found.read_error && found.AGID_ptr == layout.trailer;
    for (int k = 0; k < kBanks; ++k)
      as_planned = as_planned && found.data_address[k] == layout.headers[k] + kHeaderSize;
    if (!as_planned) problems.push_back("the locator does not find the seven banks where they were put");
    // The hint about an image already present is therefore given only along with a real problem,
    // never as a failure by itself.
    if (problems.empty()) return;
    std::string message = "the default image cannot be placed in " + program + ":";
    for (const auto &p : problems) message += "\n  " + p;
    if (!find_labels(written.data(), written.size(), layout.trailer).empty())
      message += "\n  (the program itself holds a label and zero byte: is a default image in it already?)";
    fail(message);
  }
};

}  // namespace
}  // namespace imagetool

int main(int argc, char **argv) {
  using namespace imagetool;
  CLI::App app{"Makes, inspects and embeds cdrwflash firmware images."};
  app.set_version_flag("--version", "cdrw-image " CDRW_VERSION);
  // Exactly one subcommand is required, so just one of the run calls at the end takes place.
  app.require_subcommand(1);

  // The options are bound to the fields of this object by reference. Parsing writes straight into
  // them, and a field whose option is absent keeps the default from its struct.
  MakeImage mi;
  auto *make_image = app.add_subcommand("make-image", "Make a named image file (262144 bytes, trailer at 0)");
  make_image->add_option("-o,--output", mi.output, "The image file to write")->required();
  make_image->add_option("--agid", mi.agid, "Applicability id, exactly 5 characters")->required();
  make_image->add_option("--role", mi.role, "N normal firmware (default), S service firmware");
  make_image->add_option("--revision", mi.revision, "Revision in the identity record, 4 characters (default 1.00)");
  auto *seed_opt = make_image->add_option("--seed", mi.seed, "Seed of the filler bytes (default 1)");
  make_image
      ->add_option("--rewrite", mi.rewrite,
                   "Test firmware from this raw file's bytes (262144): its bytes 0-8 and 32-47 are rewritten")
      ->excludes(seed_opt);
  make_image->add_option("--checksum", mi.checksum,
                         "Write these four hexadecimal digits instead of the image's own checksum");

  MakeService ms;
  auto *make_service = app.add_subcommand("make-service", "Make a service firmware file");
  make_service->add_option("-o,--output", ms.output, "The file to write (default service.bin)");
  make_service->add_option("--revision", ms.revision, "Revision in the identity record, 4 characters (default 0.00)");
  auto *sseed_opt = make_service->add_option("--seed", ms.seed, "Seed of the filler bytes (default 2)");
  make_service
      ->add_option("--rewrite", ms.rewrite,
                   "Test firmware from this raw file's bytes (262144): its bytes 32-47 are rewritten")
      ->excludes(sseed_opt);
  make_service->add_option("--checksum-file", ms.checksum_file,
                           "Write the checksum's four digits to this file instead of printing them");

  MakeRecovery mr;
  auto *make_recovery =
      app.add_subcommand("make-recovery", "Make a recovery image: IN's firmware, for a drive of any revision");
  make_recovery->add_option("in", mr.input, "The image file of the new firmware")->required();
  make_recovery->add_option("out", mr.output, "The recovery image to write")->required();

  CheckVendor cv;
  auto *check_vendor = app.add_subcommand(
      "check-vendor", "Check a drive maker's firmware file as a release build takes it (the file is only read)");
  check_vendor->add_option("file", cv.file, "The vendor's firmware file")->required();
  auto *cv_service = check_vendor->add_flag("--service", cv.service, "It is the service firmware: print its checksum");
  auto *cv_new = check_vendor->add_flag("--new", cv.new_firmware, "It is the new firmware: check its trailer");
  // Forbids giving both flags, while the callback below catches giving neither; together they
  // leave exactly one set.
  cv_service->excludes(cv_new);
  check_vendor->add_option("--checksum-file", cv.checksum_file,
                           "Write the service firmware's checksum to this file instead of printing it");
  check_vendor->callback([&] {
    // Thrown during parsing, so it is reported by the first handler in main like any other command
    // line error.
    if (!cv.service && !cv.new_firmware) throw CLI::RequiredError("--service or --new");
  });

  Show sh;
  auto *show = app.add_subcommand("show", "Show what an image file or a program file holds");
  show->add_option("file", sh.file, "An image file or a program with a default image")->required();

  Embed em;
  auto *embed = app.add_subcommand("embed", "Append a default image to a linked program");
  embed->add_option("program", em.program, "The linked program")->required();
  embed->add_option("--image", em.image_path, "The image file to embed")->required();
  embed->add_option("-o,--output", em.output, "Write the result here instead of over the program");
  embed->add_option("--pad", em.pad, "Put this many zero bytes before the trailer instead of the computed padding");
  embed->add_flag("--allow-bad-checksum", em.allow_bad_checksum,
                  "Embed an image whose trailer does not match its bytes");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // CLI11 also uses exceptions for --help and --version, for which exit returns 0. Its various
    // error codes are all reduced to 1, the same status as for a Failure.
    return app.exit(e) == 0 ? 0 : 1;
  }
  try {
    if (*make_image) mi.run();
    if (*make_service) ms.run();
    if (*make_recovery) mr.run();
    if (*check_vendor) cv.run();
    if (*show) sh.run();
    if (*embed) em.run();
  } catch (const Failure &f) {
    // Show may have printed part of its report before failing; flushing puts that text out ahead
    // of the message on standard error.
    std::cout.flush();
    std::cerr << "cdrw-image: " << f.message << '\n';
    return 1;
  }
  return 0;
}

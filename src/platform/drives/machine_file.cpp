/*
 * Turns the text of a TOML machine file into a MachineConfig, or into one error line that names
 * the place of the mistake. load_machine_file reads the file and parse_machine_text parses it;
 * read_machine then walks the tables and hands each drive, fault, laser and vendor firmware entry
 * to its own reader. TableReader does the checking of keys, types and ranges for them. A mistake
 * throws Refusal from any depth, and parse_machine_text catches it, so the caller gets either a
 * complete configuration or none.
 */
#include "platform/drives/machine_file.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include "platform/drives/toml_library.h"

#include "platform/drives/field_fault_reader.h"

namespace sim {

namespace {

// A mistake found in a file; becomes the one error line.
struct Refusal {
  std::string message;
};

// A refusal can quote what the file holds (the parser's description quotes
// the character it met, a key may hold a line end): it stays one line.
std::string one_line(std::string_view text) {
  std::string out;
  // Unsigned, so bytes from 0x80 up do not count as below 0x20: UTF-8 text passes unchanged, while
  // an escape byte 0x1B comes out as \x1B.
  for (unsigned char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string where(const std::string &file, const toml::source_region &r) {
  std::string w = file;
  if (r.begin.line) w += ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column);
  return w;
}

// Reads one table of a file, refusing unknown keys, wrong types and values
// out of range with the key's place in the file.
class TableReader {
 public:
  // Unknown keys are refused here, before any value is read, so a misspelt optional key is
  // reported rather than silently replaced by its default. The list must therefore name every key
  // the caller looks up, and also those another function takes from the same table. File name and
  // table are held by reference and must outlive the reader.
  TableReader(const std::string &file, const toml::table &table, const char *what,
              std::initializer_list<const char *> known)
      : file_(file), table_(table) {
    for (auto &&[key, node] : table) {
      bool ok = false;
      for (const char *k : known) ok = ok || key.str() == k;
      if (!ok) refuse(key.source(), std::string("unknown key '") + std::string(key.str()) + "' in " + what);
    }
  }

  [[noreturn]] void refuse(const toml::source_region &r, const std::string &what) const {
    throw Refusal{where(file_, r) + ": " + what};
  }
  [[noreturn]] void refuse_at(const char *key, const std::string &what) const {
    // A key that is absent has no place of its own, so the table's place is given instead.
    const toml::node *n = table_.get(key);
    refuse(n ? n->source() : table_.source(), what);
  }

  const toml::node *get(const char *key) const { return table_.get(key); }
  bool has(const char *key) const { return table_.get(key) != nullptr; }

  // An absent key gives nullopt, which callers turn into a default or a refusal; a key that is
  // present but wrong never falls back to the default. value_exact does not convert, so 5.0 or "5"
  // is refused where 5 is meant. The range is checked at 64 bits, before callers narrow the value:
  // 256 for a byte is refused instead of becoming 0.
  std::optional<int64_t> integer(const char *key, int64_t lo, int64_t hi) const {
    const toml::node *n = table_.get(key);
    if (!n) return std::nullopt;
    auto v = n->value_exact<int64_t>();
    if (!v) refuse(n->source(), std::string("'") + key + "' must be an integer");
    if (*v < lo || *v > hi)
      refuse(n->source(), std::string("'") + key + "' must be from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ", not " + std::to_string(*v));
    return v;
  }

  std::optional<std::string> text(const char *key, size_t max_length) const {
    const toml::node *n = table_.get(key);
    if (!n) return std::nullopt;
    auto v = n->value_exact<std::string>();
    if (!v) refuse(n->source(), std::string("'") + key + "' must be a string");
    // The limit is on bytes; as the loop below admits only ASCII, bytes and characters agree in
    // any accepted text.
    if (v->size() > max_length)
      refuse(n->source(), std::string("'") + key + "' is longer than " + std::to_string(max_length) + " characters");
    for (unsigned char c : *v)
      if (c < 0x20 || c > 0x7E) refuse(n->source(), std::string("'") + key + "' must be printable ASCII");
    return v;
  }

  std::optional<bool> boolean(const char *key) const {
    const toml::node *n = table_.get(key);
    if (!n) return std::nullopt;
    auto v = n->value_exact<bool>();
    if (!v) refuse(n->source(), std::string("'") + key + "' must be true or false");
    return v;
  }

  std::optional<double> number(const char *key, double lo, double hi) const {
    const toml::node *n = table_.get(key);
    if (!n) return std::nullopt;
    std::optional<double> v;
    // Whole numbers are taken too, so both 2 and 2.0 will do for seconds.
    if (auto i = n->value_exact<int64_t>())
      v = static_cast<double>(*i);
    else if (auto d = n->value_exact<double>())
      v = *d;
    if (!v) refuse(n->source(), std::string("'") + key + "' must be a number");
    // Written as a negated range test because TOML allows nan: every comparison with it is false,
    // so it is refused, which *v < lo || *v > hi would not do.
    if (!(*v >= lo && *v <= hi))
      refuse(n->source(), std::string("'") + key + "' must be from " + std::to_string(static_cast<int64_t>(lo)) +
                              " to " + std::to_string(static_cast<int64_t>(hi)));
    return v;
  }

  template <size_t N>
  std::optional<std::array<uint8_t, N>> bytes(const char *key) const {
    const toml::node *n = table_.get(key);
    if (!n) return std::nullopt;
    const toml::array *a = n->as_array();
    std::string what = std::string("'") + key + "' must be a list of " + std::to_string(N) + " bytes";
    // The length must match exactly; a short list is not padded with zeros. The null test comes
    // first, as as_array() gives null for a node that is not an array.
    if (!a || a->size() != N) refuse(n->source(), what);
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
      auto v = (*a)[i].value_exact<int64_t>();
      if (!v || *v < 0 || *v > 255) refuse((*a)[i].source(), what);
      out[i] = static_cast<uint8_t>(*v);
    }
    return out;
  }

  const toml::table &table() const { return table_; }

 private:
  const std::string &file_;
  const toml::table &table_;
};

// The description given becomes the text of the refusal, after the node's place. The reference
// returned points into the parsed document and lives as long as it does.
const toml::table &as_table(const std::string &file, const toml::node &n, const char *what) {
  const toml::table *t = n.as_table();
  if (!t) throw Refusal{where(file, n.source()) + ": " + what};
  return *t;
}

struct Named {
  const char *name;
  FaultCommand command;
};
constexpr Named kFaultCommands[] = {
    {"inquiry", FaultCommand::inquiry},         {"mode_sense", FaultCommand::mode_sense},
    {"tray_out", FaultCommand::tray_out},       {"tray_in", FaultCommand::tray_in},
    {"laser_start", FaultCommand::laser_start}, {"laser_status", FaultCommand::laser_status},
    {"laser_end", FaultCommand::laser_end},     {"upgrade_page", FaultCommand::upgrade_page},
};

// Reads one fault in two halves: what sets it off (command, bank, nth, packet) and what it does,
// of which there must be exactly one kind. The keys field, value and packet are only listed here
// as known; read_field_spec gets the table itself and fills f.field.
FaultConfig read_fault(const std::string &file, const toml::node &node) {
  const toml::table &t = as_table(file, node, "a fault must be a table");
  TableReader r(
      file, t, "a fault",
      {"command", "bank", "nth", "error", "reject", "hang", "reason", "ask_bytes", "field", "value", "packet"});
  FaultConfig f;
  if (auto problem = read_field_spec(t, f.field)) r.refuse(problem->where, problem->what);
  const toml::node *command = r.get("command");
  // A fault may go without a command if it is tied to a packet number, or if it is
  // answers_for_device1; otherwise nothing would say when it applies.
  if (!command && f.field.packet == 0 && f.field.kind != FieldKind::answers_for_device1)
    r.refuse(t.source(), "a fault needs 'command'");
  // The empty branch leaves f.command at its default and keeps the null pointer from the tests
  // that follow.
  if (!command) {
  } else if (auto name = command->value_exact<std::string>()) {
    bool found = false;
    for (const Named &n : kFaultCommands)
      if (*name == n.name) {
        f.command = n.command;
        found = true;
      }
    if (!found) r.refuse(command->source(), "unknown fault command '" + *name + "'");
  } else if (command->is_integer()) {
    f.command = FaultCommand::opcode;
    // The key is known to be present, so integer() either returns a value or refuses; the
    // dereference needs no test of its own.
    f.opcode = static_cast<uint8_t>(*r.integer("command", 0, 255));
  } else {
    r.refuse(command->source(), "'command' must be a command name or an operation code");
  }
  if (auto bank = r.integer("bank", 0, 255)) {
    // Checked after the command has been settled, since it depends on f.command.
    if (f.command != FaultCommand::upgrade_page) r.refuse_at("bank", "'bank' is for upgrade_page faults only");
    f.bank = static_cast<uint8_t>(*bank);
  }
  // Left out, nth is 1; a written 0 is accepted and kept as 0.
  f.nth = static_cast<int>(r.integer("nth", 0, 1'000'000).value_or(1));
  // Each kind found sets f.kind and is counted. With error = 4 and reject = 5 the second would
  // overwrite the first, but kinds is 2 and the table is refused; with neither, kinds is 0 and it
  // is refused as well.
  int kinds = 0;
  if (auto v = r.integer("error", 1, 255)) {
    f.kind = FaultKind::error;
    f.value = static_cast<uint32_t>(*v);
    ++kinds;
  }
  if (auto v = r.integer("reject", 1, 255)) {
    f.kind = FaultKind::reject;
    f.value = static_cast<uint32_t>(*v);
    ++kinds;
  }
  if (auto v = r.integer("reason", 0, 255)) {
    f.kind = FaultKind::reason;
    f.value = static_cast<uint32_t>(*v);
    ++kinds;
  }
  if (auto v = r.integer("ask_bytes", 1, 65535)) {
    f.kind = FaultKind::ask_bytes;
    f.value = static_cast<uint32_t>(*v);
    ++kinds;
  }
  if (auto v = r.text("hang", 32)) {
    if (*v == "busy")
      f.kind = FaultKind::hang_busy;
    else if (*v == "no_interrupt")
      f.kind = FaultKind::hang_no_interrupt;
    else
      r.refuse_at("hang", "'hang' must be \"busy\" or \"no_interrupt\"");
    ++kinds;
  }
  // A field fault counts as a kind like the others, so it cannot be combined with error, hang or
  // the rest.
  if (f.field.kind != FieldKind::none) {
    f.kind = FaultKind::field;
    ++kinds;
  }
  if (kinds != 1) r.refuse(t.source(), "a fault needs exactly one of error, reject, hang, reason, ask_bytes");
  return f;
}

LaserEntry read_laser(const std::string &file, const toml::node &node) {
  const toml::table &t = as_table(file, node, "a laser entry must be a table");
  TableReader r(file, t, "a laser entry", {"seconds", "result", "status", "running"});
  LaserEntry e;
  // Passing the member's own value to value_or keeps the default set in LaserEntry when the key is
  // absent; the other readers use the same form.
  e.seconds = r.number("seconds", 0, 86400).value_or(e.seconds);
  if (auto result = r.text("result", 16)) {
    if (*result == "ok")
      e.result = LaserResult::ok;
    else if (*result == "fail")
      e.result = LaserResult::fail;
    else if (*result == "never")
      e.result = LaserResult::never;
    else
      r.refuse_at("result", "'result' must be \"ok\", \"fail\" or \"never\"");
  }
  e.status = r.bytes<4>("status").value_or(e.status);
  e.running = r.bytes<4>("running").value_or(e.running);
  return e;
}

VendorFirmwareConfig read_vendor_firmware(const std::string &file, const toml::node &node) {
  const toml::table &t = as_table(file, node, "a vendor firmware entry must be a table");
  TableReader r(file, t, "a vendor firmware entry", {"checksum", "role", "revision"});
  VendorFirmwareConfig v;
  auto checksum = r.integer("checksum", 0, 0xFFFF);
  auto role = r.text("role", 16);
  auto revision = r.text("revision", 4);
  // The keys are required, so they are tested together before any is dereferenced.
  if (!checksum || !role || !revision)
    r.refuse(t.source(), "a vendor firmware entry needs 'checksum', 'role' and 'revision'");
  // text() has already refused more than four characters, so this catches the shorter ones.
  if (revision->size() != 4) r.refuse_at("revision", "'revision' must be four characters");
  if (*role == "service")
    v.service = true;
  else if (*role != "normal")
    r.refuse_at("role", "'role' must be \"service\" or \"normal\"");
  v.checksum = static_cast<uint16_t>(*checksum);
  v.revision = *revision;
  return v;
}

// The parent is empty for a bare name, so pc.toml gives "." while cfg/pc.toml gives cfg.
std::filesystem::path folder_of(const std::string &name) {
  std::filesystem::path p(name);
  return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

// A state file a drive kept: role and revision.
void read_state(const std::string &path, DriveConfig &d) {
  std::error_code ec;
  // A missing state file is no mistake: the drive keeps the revision and role it already has from
  // the machine file and the defaults.
  if (!std::filesystem::exists(path, ec)) return;
  // A state file is a few lines: a folder, a device or a pipe named here
  // would be read for ever (or not at all), so only a small file is taken.
  constexpr std::uintmax_t kLongestState = 4096;
  // The kind of file is tested before anything opens it, because opening a pipe can already block.
  if (!std::filesystem::is_regular_file(path, ec)) throw Refusal{path + ": the drive's state file is not a file"};
  // On failure file_size returns the largest uintmax_t, so a size that cannot be found is refused
  // here too.
  if (std::filesystem::file_size(path, ec) > kLongestState)
    throw Refusal{path + ": the drive's state file is longer than " + std::to_string(kLongestState) + " bytes"};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A failed open shows here as well, since the stream keeps its fail bit through the copy.
  if (!in) throw Refusal{path + ": cannot read the drive's state file"};
  toml::table t;
  try {
    // Parsed under its own path, so a mistake in it is reported at its place in the state file,
    // not in the machine file.
    t = toml::parse(text.str(), path);
  } catch (const toml::parse_error &e) {
    throw Refusal{where(path, e.source()) + ": " + std::string(e.description())};
  }
  TableReader r(path, t, "a drive's state file", {"role", "revision"});
  auto role = r.text("role", 16);
  auto revision = r.text("revision", 4);
  if (!role || !revision) r.refuse(t.source(), "a drive's state file needs 'role' and 'revision'");
  if (*role == "normal")
    d.service_firmware = false;
  else if (*role == "service")
    d.service_firmware = true;
  else
    r.refuse_at("role", "'role' must be \"normal\" or \"service\"");
  // Replaces the revision from the machine file, so this function has to run after that key is
  // read.
  d.revision = *revision;
}

// Builds one drive from its table, starting from the defaults of DriveConfig and changing only
// what the file gives. Order matters in one place: type and revision are read before state,
// because the state file is read for ATAPI drives only and overrides the revision.
DriveConfig read_drive(const std::string &file, const toml::node &node) {
  const toml::table &t = as_table(file, node, "a [[drive]] must be a table");
  TableReader r(file, t, "a [[drive]]",
                {"position",
                 "type",
                 "vendor",
                 "product",
                 "revision",
                 "inquiry_extra",
                 "inquiry_bytes",
                 "reset_ms",
                 "packet_interrupt",
                 "features",
                 "shared_error_latch",
                 "block_bytes",
                 "flash_ms",
                 "tray_ms",
                 "interrupt_every_ms",
                 "upgrade_signature",
                 "laser",
                 "state",
                 "vendor_firmware",
                 "unit_attention",
                 "fault"});
  DriveConfig d;
  auto position = r.integer("position", 0, 3);
  // Position has no default, and read_machine relies on its being present and from 0 to 3.
  if (!position) r.refuse(t.source(), "a [[drive]] needs 'position' (0 to 3)");
  d.position = static_cast<int>(*position);
  if (auto type = r.text("type", 16)) {
    if (*type == "atapi")
      d.type = DeviceKind::atapi;
    else if (*type == "ata")
      d.type = DeviceKind::ata;
    else if (*type == "mute")
      d.type = DeviceKind::mute;
    else
      r.refuse_at("type", "'type' must be \"atapi\", \"ata\" or \"mute\"");
  }
  d.vendor = r.text("vendor", 8).value_or(d.vendor);
  d.product = r.text("product", 16).value_or(d.product);
  d.revision = r.text("revision", 4).value_or(d.revision);
  d.inquiry_extra = r.text("inquiry_extra", 2).value_or(d.inquiry_extra);
  d.inquiry_bytes = static_cast<int>(r.integer("inquiry_bytes", 0, 96).value_or(d.inquiry_bytes));
  d.reset_ms = static_cast<int>(r.integer("reset_ms", 0, 60'000).value_or(d.reset_ms));
  d.packet_interrupt = r.boolean("packet_interrupt").value_or(d.packet_interrupt);
  // The casts here and below lose nothing from a value in the file, as integer() has already held
  // it to the range of the target.
  d.features = static_cast<uint8_t>(r.integer("features", 0, 255).value_or(d.features));
  d.shared_error_latch = r.boolean("shared_error_latch").value_or(d.shared_error_latch);
  d.block_bytes = static_cast<int>(r.integer("block_bytes", 2, 65535).value_or(d.block_bytes));
  d.flash_ms = static_cast<int>(r.integer("flash_ms", 0, 600'000).value_or(d.flash_ms));
  d.tray_ms = static_cast<int>(r.integer("tray_ms", 0, 60'000).value_or(d.tray_ms));
  d.interrupt_every_ms = static_cast<int>(r.integer("interrupt_every_ms", 0, 60'000).value_or(d.interrupt_every_ms));
  if (auto sig = r.bytes<3>("upgrade_signature")) d.upgrade_signature = *sig;
  if (const toml::node *laser = r.get("laser")) {
    const toml::array *a = laser->as_array();
    if (!a) r.refuse(laser->source(), "'laser' must be a list of entries");
    if (a->empty()) r.refuse(laser->source(), "'laser' needs at least one entry");
    // The list from the file replaces the default entries instead of adding to them; the test
    // above keeps it from ending up empty.
    d.laser.clear();
    for (const toml::node &e : *a) d.laser.push_back(read_laser(file, e));
  }
  if (auto state = r.text("state", 4096)) {
    if (state->empty()) r.refuse_at("state", "'state' must name a file");
    std::filesystem::path p(*state);
    // A relative name counts from the machine file's folder, not the current directory:
    // drive.state in cfg/pc.toml means cfg/drive.state.
    if (p.is_relative()) p = folder_of(file) / p;
    d.state = p.string();
    // For other kinds of device the path is stored, but the file is not looked at.
    if (d.type == DeviceKind::atapi) read_state(d.state, d);
  }
  if (const toml::node *vendor = r.get("vendor_firmware")) {
    const toml::array *a = vendor->as_array();
    if (!a) r.refuse(vendor->source(), "'vendor_firmware' must be a list of entries");
    // Unlike laser, an empty list is accepted here and adds nothing.
    for (const toml::node &v : *a) d.vendor_firmware.push_back(read_vendor_firmware(file, v));
  }
  if (auto attention = r.text("unit_attention", 32)) {
    if (*attention == "none")
      d.unit_attention = UnitAttention::none;
    else if (*attention == "after_restart")
      d.unit_attention = UnitAttention::after_restart;
    else if (*attention == "twice_after_restart")
      d.unit_attention = UnitAttention::twice_after_restart;
    else
      r.refuse_at("unit_attention", "'unit_attention' must be \"none\", \"after_restart\" or \"twice_after_restart\"");
  }
  if (const toml::node *faults = r.get("fault")) {
    const toml::array *a = faults->as_array();
    if (!a) r.refuse(faults->source(), "'fault' must be a list of [[drive.fault]] tables");
    // Entries keep the order they have in the file.
    for (const toml::node &f : *a) d.faults.push_back(read_fault(file, f));
  }
  return d;
}

// Reads the top level: the optional [pc] table and the list of drives, both of which may be
// absent. Drives stay in file order, not in order of position, so a position must be looked up in
// the drive and not taken from the index.
MachineConfig read_machine(const std::string &file, const toml::table &root) {
  TableReader top(file, root, "the machine file", {"pc", "drive"});
  MachineConfig m;
  m.folder = folder_of(file).string();
  if (const toml::node *pc = top.get("pc")) {
    TableReader r(
        file, as_table(file, *pc, "[pc] must be a table"), "[pc]",
        {"master_mask", "slave_mask", "bios_disk_flag", "dos_disk_irq", "unreadable_file", "unreadable_from"});
    m.master_mask = static_cast<uint8_t>(r.integer("master_mask", 0, 255).value_or(m.master_mask));
    m.slave_mask = static_cast<uint8_t>(r.integer("slave_mask", 0, 255).value_or(m.slave_mask));
    m.bios_disk_flag = static_cast<uint8_t>(r.integer("bios_disk_flag", 0, 255).value_or(m.bios_disk_flag));
    m.dos_disk_irq = static_cast<int>(r.integer("dos_disk_irq", 3, 15).value_or(m.dos_disk_irq));
    m.unreadable_file = r.text("unreadable_file", 4095).value_or("");
    m.unreadable_from = static_cast<uint32_t>(r.integer("unreadable_from", 0, UINT32_MAX).value_or(0));
  }
  if (const toml::node *drives = top.get("drive")) {
    const toml::array *a = drives->as_array();
    if (!a) top.refuse(drives->source(), "'drive' must be a list of [[drive]] tables");
    // Indexed by position, which read_drive has limited to 0 to 3.
    bool taken[4] = {false, false, false, false};
    for (const toml::node &n : *a) {
      DriveConfig d = read_drive(file, n);
      if (taken[d.position]) {
        // read_drive has accepted this node, so it is a table and holds position; neither pointer
        // can be null. The refusal points at the second of the two drives.
        const toml::node *p = n.as_table()->get("position");
        throw Refusal{where(file, p->source()) + ": two devices at position " + std::to_string(d.position)};
      }
      taken[d.position] = true;
      m.drives.push_back(std::move(d));
    }
  }
  return m;
}

}  // namespace

// A parser error is turned into a Refusal inside the outer try, so syntax mistakes and wrong
// values leave by the same handler and both pass through one_line. error is written only on
// failure; name serves for messages and as the base of relative paths, and is not opened here.
std::optional<MachineConfig> parse_machine_text(const std::string &text, const std::string &name, std::string &error) {
  try {
    toml::table root;
    try {
      root = toml::parse(text, name);
    } catch (const toml::parse_error &e) {
      throw Refusal{where(name, e.source()) + ": " + std::string(e.description())};
    }
    return read_machine(name, root);
  } catch (const Refusal &r) {
    error = one_line(r.message);
    return std::nullopt;
  }
}

std::optional<MachineConfig> load_machine_file(const std::string &path, std::string &error) {
  std::error_code ec;
  // Tested before opening because some platforms let a folder be opened as a stream and fail only
  // on reading. With the error_code form a missing path gives false instead of throwing, and the
  // open below reports it.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": cannot read: it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the machine file";
    return std::nullopt;
  }
  // An empty file is not an error: it parses to an empty table and yields a MachineConfig with its
  // defaults, not the machine of default_machine().
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot read the machine file";
    return std::nullopt;
  }
  return parse_machine_text(text.str(), path, error);
}

// A machine that needs no file: an ATA disk at position 0 and, at position 1, a drive left wholly
// at the defaults of DriveConfig, its type included. Changing those defaults therefore changes
// this machine too.
MachineConfig default_machine() {
  MachineConfig m;
  DriveConfig disk;
  disk.position = 0;
  disk.type = DeviceKind::ata;
  DriveConfig drive;
  drive.position = 1;
  m.drives.push_back(disk);
  m.drives.push_back(drive);
  return m;
}

}  // namespace sim

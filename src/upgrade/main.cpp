// The entry: command line, image opening, drive listing and choice, and the
// loop over drives that runs the three stages of one upgrade.
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include "commands/catalogue.h"
#include "commands/discovery.h"
#include "engine/engine.h"
#include "image/image.h"
#include "platform/dos.h"
#include "platform/entry.h"
#include "upgrade/upgrade.h"

// Turns the command line into an open image and a chosen drive, then runs service download, laser
// adjustment and new firmware download on it. The position comes either from the command line,
// kept in found_drive[0], or from detection, so the later steps look it up the same way through
// driveid. Errors before the image is open leave through dos_exit; once the masks are saved, the
// run ends through endproc. The exit status is set to 0 here only on q or after the last stage of
// a single drive.
const char copyright[100] = "CDRW Firmware Upgrade program (V5.0)";

char initfile[DOS_PATH_MAX];
int16_t samefile;
int16_t portknown;
const char *strptr;
int16_t total_drives_found;
int16_t upgrade_drives;
int16_t driveid;
char ans[ANS_SIZE];
int16_t retry_count;

void show_help(const char *filename, int status) {
  dos_printf("Usage:   %s [port_id] [filename]\n", filename);
  show_port_ids();
  dos_printf("filename => firmware binary file.\n");
  dos_exit(status);
}

int32_t decimal_value(const char *text) {
  int32_t value = 0;
  int negative = 0;

  while (isspace((unsigned char)*text)) text++;
  if (*text == '-' || *text == '+') {
    negative = *text == '-';
    text++;
  }
  while (*text >= '0' && *text <= '9') {
    int digit = *text - '0';
    // Tests before multiplying. For "2147483648" the value is 214748364 when the digit 8 arrives;
    // (INT32_MAX - 8) / 10 is 214748363, so the result saturates, and further digits keep it
    // there.
    if (value > (INT32_MAX - digit) / 10) {
      value = INT32_MAX;
    } else {
      value = value * 10 + digit;
    }
    text++;
  }
  // The value never exceeds INT32_MAX, so its negation cannot overflow.
  return negative ? -value : value;
}

static uint8_t upper(uint8_t ch) { return (ch >= 'a' && ch <= 'z') ? (uint8_t)(ch - 'a' + 'A') : ch; }

// Characters 0, 1 and 3 must be equal, ignoring case, while character 2 of the drive's revision
// must not be below the image's. With AGID "AB3C", "ab5c" fits and "AB2C" does not. An AGID
// starting with four blanks fits every drive.
int firmware_fits(const char *revision) {
  const uint8_t *id = (const uint8_t *)AGID;
  const uint8_t *rev = (const uint8_t *)revision;

  if (memcmp(AGID, "    ", 4) == 0) return 1;
  if (upper(rev[2]) < upper(id[2])) return 0;
  if (upper(rev[0]) != upper(id[0])) return 0;
  if (upper(rev[1]) != upper(id[1])) return 0;
  if (upper(rev[3]) != upper(id[3])) return 0;
  return 1;
}

// The name is kept whole or refused: a cut name would open another file.
static int keep_initfile(const char *name) {
  // A name as long as the array is refused too, since strcpy also needs room for the terminating
  // zero.
  if (strlen(name) >= sizeof initfile) return 0;
  strcpy(initfile, name);
  return 1;
}

[[noreturn]] static void open_error(const char *name) {
  dos_printf("Open file: %s error", name);
  dos_exit(1);
}

static int is_family(const void *identification) { return memcmp(identification, api_cdrom_label, 15) == 0; }

static int is_upgradable(int16_t i) { return is_family(found_drive[i].model_name); }

// INQUIRY's vendor and product identification, then the revision.
constexpr int INQUIRY_ID = 8;
constexpr int INQUIRY_REVISION = 32;
constexpr int INQUIRY_ID_END = 36;

// The drive at a given position is not one the search would list: it is
// named, and flashed only when the operator answers y (the end of the input
// is no).
static int foreign_drive_taken(void) {
  char shown[INQUIRY_ID_END - INQUIRY_ID + 1];
  int i;

  for (i = INQUIRY_ID; i < INQUIRY_ID_END; i++) {
    uint8_t ch = receive_mem[i];
    shown[i - INQUIRY_ID] = (ch >= 0x20 && ch < 0x7F) ? (char)ch : '.';
  }
  shown[INQUIRY_ID_END - INQUIRY_ID] = 0;
  dos_printf("Not a known CDRW drive: %.8s %.16s, firmware version:%s\n", shown, shown + 8,
             shown + INQUIRY_REVISION - INQUIRY_ID);
  dos_printf("Upgrade this drive anyway (y: yes) ?");
  if (!read_word(ans, sizeof ans)) return 0;
  return (ans[0] == 'y' || ans[0] == 'Y') && ans[1] == 0;
}

int cdrwflash_main(int argc, char *argv[]) {
  const char *usage_name;
  int32_t value;
  int16_t i;
  uint8_t p;

  retry_count = 0;

  // Command line and image opening.
  clrscr();
  dos_printf("%s\n", copyright);

  strptr = strrchr(argv[0], '\\');
  usage_name = strptr ? strptr + 1 : argv[0];

  if (argc == 1) {
    if (!keep_initfile(argv[0])) open_error(argv[0]);
    samefile = 1;
  } else if (argc == 2) {
    if (strcmp(argv[1], "/?") == 0 || strcmp(argv[1], "/h") == 0) show_help(usage_name, 0);
    if (!keep_initfile(argv[1])) open_error(argv[1]);
    samefile = 0;
  } else if (argc == 3) {
    // Judged before it is kept in 8 bits, so that 256 does not pass as 0.
    value = decimal_value(argv[1]);
    if (value < 0 || value > 3) show_help(usage_name, 1);
    found_drive[0].drive_num = (uint8_t)value;
    portknown = 1;
    upgrade_drives = 1;
    driveid = 0;
    if (!keep_initfile(argv[2])) open_error(argv[2]);
    samefile = 0;
  } else {
    show_help(usage_name, 1);
  }

  if (!dos_open(initfile, &rfd)) open_error(initfile);

  // Drive listing and choice.
  save_org_mask();

  if (!portknown) {
    dos_printf("Detecting CDRW drives (Check 2 IDE cables, 4 ports)");
    total_drives_found = find_drives();
    if (total_drives_found == 0) {
      dos_printf("No CDRW drive are detected.\n");
      endproc();
    }
    dos_printf("Total %d drives detected but only the following drives can be upgraded.\n", total_drives_found);
    upgrade_drives = 0;
    for (i = 0; i < total_drives_found; i++) {
      if (is_upgradable(i)) {
        dos_printf("Drive %d : ", i);
        dos_printf("%s, firmware version:%s\n", found_drive[i].model_name, found_drive[i].firmware_version);
        upgrade_drives++;
        driveid = i;
      }
    }
    if (upgrade_drives == 0) {
      dos_printf("No CDRW drives can be upgraded.\n");
      endproc();
    }
  }

  filesize = dos_filelength(rfd);
  memsize = 40960;
  if (samefile == 1) FindEntryPoint();

  dos_seek(rfd, AGID_ptr);
  dos_read(rfd, CHKSUM, 4);
  CHKSUM[4] = 0;
  dos_read(rfd, AGID, 5);
  AGID[5] = 0;

  for (;;) {
    if (upgrade_drives > 1) {
      dos_printf("Which drive do you want to upgrade (q: quit) ?");
      // The end of the input is taken as q.
      if (!read_word(ans, sizeof ans) || ans[0] == 'q' || ans[0] == 'Q') {
        set_exit_status(0);
        endproc();
      }
      // Judged before it is kept in 16 bits, so that 65536 does not pass as 0.
      value = decimal_value(ans);
      if (value < 0 || value > 3) {
        dos_printf("Error drive number select\n");
        continue;
      }
      driveid = (int16_t)value;
      if (!firmware_fits(found_drive[driveid].firmware_version)) {
        dos_printf("This firmware version can not be updated.\n");
        continue;
      }
      if (driveid >= total_drives_found || !is_upgradable(driveid)) {
        dos_printf("Error drive number select\n");
        continue;
      }
    }
    if (upgrade_drives == 1) {
      if (!firmware_fits(found_drive[driveid].firmware_version)) {
        dos_printf("This firmware version can not be updated.\n");
        endproc();
      }
    }

    // Nothing has changed the drive yet: a bad file ends the run here.
    if (!check_firmware_files()) endproc();

    dos_seek(rfd, 0);

    p = found_drive[driveid].drive_num;
    set_all_port_value(search_var[p].ps_port);
    drive_sel = (uint8_t)(search_var[p].ms_port & 0xFF);

    if (portknown == 1) {
      dos_printf("Port known!!\n");
      trap_irq();
      // What a short answer leaves out reads as NUL, never as the last answer.
      memset(receive_mem, 0, INQUIRY_ID_END);
      if (!Dispatch(0x12, 1)) {
        dos_printf("No CDRW detected on this port.\n");
        endproc();
      }
      if (!is_family(receive_mem + INQUIRY_ID) && !foreign_drive_taken()) {
        set_exit_status(0);
        endproc();
      }
      dos_printf("Transfering service firmware...\n");
    }

    download_stage(SERVICE_STAGE);
    adjust_laser();
    download_stage(NEW_FIRMWARE_STAGE);

    if (upgrade_drives <= 1) {
      set_exit_status(0);
      endproc();
    }
  }
}

// The built-in command tables, the fixed packets and the dispatcher.
#include "commands/catalogue.h"

#include <string.h>

#include "build_config.h"
#include "engine/engine.h"
#include "platform/dos.h"

// The same three bytes fill bytes 3 to 5 of both the 0x55 row in atapi_cmd and UPGRADE_PAGE, so
// the two packets cannot drift apart.
#define SIG0 CDRW_VENDOR_SIGNATURE_0
#define SIG1 CDRW_VENDOR_SIGNATURE_1
#define SIG2 CDRW_VENDOR_SIGNATURE_2

// Only cmdno, io and name are read; offset and lenbyte record where each
// command keeps its length field.
constexpr CMDATTR cmdattr[30] = {
    // cmdno offset lenbyte io name
    {0x12, 4, 1, 1, "INQUIRY", nullptr, nullptr},
    {0x5A, 7, 2, 1, "MODE SENSE", nullptr, nullptr},
    {0x55, 7, 2, 2, "MODE SELECT", nullptr, nullptr},
    {0x00, 0, 0, 0, "TEST UNIT READY", nullptr, nullptr},
    {0x03, 4, 1, 1, "REQUEST SENSE", nullptr, nullptr},
    {0x1B, 0, 0, 0, "EJECT", nullptr, nullptr},
    {0x47, 0, 0, 0, "PLAY MSF", nullptr, nullptr},
    {0x45, 0, 0, 0, "PLAY 10", nullptr, nullptr},
    {0xA5, 0, 0, 0, "PLAY 12", nullptr, nullptr},
    {0xB4, 0, 0, 0, "PLAY CD", nullptr, nullptr},
    {0x4B, 0, 0, 0, "PAUSE", nullptr, nullptr},
    {0x1E, 0, 0, 0, "PAUSE", nullptr, nullptr},
    {0x43, 7, 2, 1, "READ TOC", nullptr, nullptr},
    {0x28, 7, 2, 1, "READ 10", nullptr, nullptr},
    {0x25, 0, 0, 1, "READ CD CAPACITY", nullptr, nullptr},
    {0xBE, 6, 3, 1, "READ CD", nullptr, nullptr},
    {0xB9, 7, 2, 1, "READ CD MSF", nullptr, nullptr},
    {0x44, 7, 2, 1, "READ HEADER", nullptr, nullptr},
    {0x42, 7, 2, 1, "READ SUB-CHANNEL", nullptr, nullptr},
    {0xBA, 0, 0, 0, "SCAN", nullptr, nullptr},
    {0x2B, 0, 0, 0, "SEEK", nullptr, nullptr},
    {0xBB, 0, 0, 0, "SET_CDROM_SPEED", nullptr, nullptr},
    {0x4E, 0, 0, 0, "STOP", nullptr, nullptr},
    {0xBB, 0, 0, 0, "SET_CDROM_SPEED", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
    {0, 0, 0, 0, "", nullptr, nullptr},
};

// Rows are found by their first packet byte and the lowest match wins: of the two 0x1B rows a
// lookup reaches only the one with 0x02 in byte 4. The zero rows at the end also start with 0x00,
// but the TEST UNIT READY row comes before them.
constexpr ATAPICMD atapi_cmd[30] = {
    // byte_count field
    {0x26, {0x12, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0x18, {0x5A, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}, nullptr},
    {0x00, {0x55, 0x00, 0x2B, SIG0, SIG1, SIG2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0x00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0x14, {0x03, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0x00, {0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0x00, {0x1B, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0xDD, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
    {0, {0}, nullptr},
};

// The number of defined rows of atapi_cmd; lookups scan all 30.
constexpr int16_t new_cmd_no = 8;

constexpr uint8_t TRAYOUT[12] = {0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t TRAYIN[12] = {0x1B, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Not constexpr like the tray packets: transfer_firmware writes the bank number, length and
// checksum into bytes 6 to 10 before copying it to com.
uint8_t UPGRADE_PAGE[12] = {0x55, 0x00, 0x2B, SIG0, SIG1, SIG2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// As large as the name field of CMDATTR, so the strcpy in ReadCmmdInfo fits.
char com_name[30];
uint32_t memsize;

// Sets com and byte_count_save but not cur_io_type, so ReadCmmdInfo has to run before the command
// is sent. When no row matches, it returns 0 and both keep their values.
uint8_t SetDefaultPacket(uint8_t cmd_code) {
  for (int i = 0; i < 30; i++) {
    if (atapi_cmd[i].field[0] != cmd_code) continue;
    // Loaded afresh each time, because an engine may lower byte_count_save to the length of the
    // answer.
    byte_count_save = atapi_cmd[i].byte_count;
    memcpy(com, atapi_cmd[i].field, 12);
    if (cmd_code == 0x55 && byte_count_save == 0) {
      byte_count_save = memsize;
      // The packet carries its length high byte first: a memsize of 40960 gives 0xA0 here and 0x00
      // in com[8].
      com[7] = (uint8_t)((memsize >> 8) & 0xFF);
      com[8] = (uint8_t)(memsize & 0xFF);
    }
    return 1;
  }
  return 0;
}

// A code without a row leaves cur_io_type and com_name as the previous command set them.
void ReadCmmdInfo(uint8_t cmd_code) {
  for (int i = 0; i < 30; i++) {
    if (cmdattr[i].cmdno != cmd_code) continue;
    cur_io_type = cmdattr[i].io;
    strcpy(com_name, cmdattr[i].name);
    return;
  }
}

// With ds other than 1 the caller must already have filled com and byte_count_save; cmd_code then
// selects only the direction and the name.
uint8_t Dispatch(uint8_t cmd_code, uint8_t ds) {
  if (ds == 1 && !SetDefaultPacket(cmd_code)) {
    dos_printf("Cann't find default setting\n");
    return 0;
  }
  // Has to precede the send, since the engine takes the transfer direction from cur_io_type.
  ReadCmmdInfo(cmd_code);
  return send_atapi_cmd() == 1 ? 1 : 0;
}

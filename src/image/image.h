// The firmware image: its layout, the locator of the default image inside
// the program's own file, the running checksum and the bank transfer.
#pragma once
#include <stdint.h>

constexpr uint32_t IMAGE_SIZE = 262144;
constexpr uint32_t BANK_SIZE = 40960;
constexpr uint32_t LAST_BANK_SIZE = 16384;
constexpr int BANK_COUNT = 7;
constexpr int HEADER_SIZE = 30;
extern const char upgrade_label[19];   // "ZUL CD-ROM UPGRADE"

extern uint32_t filesize;
extern uint32_t data_address[7];
extern uint32_t AGID_ptr;
extern char CHKSUM[5];
extern char AGID[6];

void FindEntryPoint(void);
uint16_t cal_checksum(const uint8_t *mem, uint16_t totalsize, uint16_t checksum);
uint8_t transfer_firmware(uint8_t bank_no, uint16_t checksum);

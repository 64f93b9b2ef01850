// The firmware image: its layout, the locator of the default image inside
// the program's own file, the running checksum and the bank transfer.
#pragma once
#include <stdint.h>

constexpr uint32_t IMAGE_SIZE = 262144;
constexpr uint32_t BANK_SIZE = 40960;
constexpr uint32_t LAST_BANK_SIZE = 16384;
constexpr int BANK_COUNT = 7;
constexpr int HEADER_SIZE = 30;
constexpr int LABEL_LENGTH = 18;
constexpr int TRAILER_SIZE = 9;

// "ZUL CD-ROM UPGRADE": the label's 18 characters, then 0xFF where a header
// holds its zero byte. The default image is appended after the linked
// program, so a plain label and zero byte anywhere in the program would be
// taken for the first header; the locator compares the 18 characters and
// the zero byte itself.
extern const char upgrade_label[20];

extern uint32_t filesize;
extern uint32_t data_address[7];
extern uint32_t AGID_ptr;
extern char CHKSUM[5];
extern char AGID[6];

void FindEntryPoint(void);
uint16_t cal_checksum(const uint8_t *mem, uint16_t totalsize, uint16_t checksum);
// 1 when the bank went to the drive with good status.
uint8_t transfer_firmware(uint8_t bank_no, uint16_t checksum);

// Locating the default image inside the program's own file: seven labelled
// headers, each directly followed by its bank, and the trailer nine bytes
// before the first header.
#include <string.h>

#include "engine/engine.h"
#include "image/image.h"
#include "platform/dos.h"

const char upgrade_label[20] = "ZUL CD-ROM UPGRADE\xFF";

uint32_t filesize;
uint32_t data_address[7];
uint32_t AGID_ptr;
char CHKSUM[5];
char AGID[6];

void FindEntryPoint(void) {
  uint32_t location;
  int total_bank_no;
  char Header[HEADER_SIZE];
  int32_t got;
  uint32_t p;
  int n;
  int k;

  for (k = 0; k < BANK_COUNT; k++) data_address[k] = 0;
  location = 0;
  total_bank_no = 0;

  do {
    got = dos_read(rfd, receive_mem, (uint16_t)BANK_SIZE);
    // A read that fails outright (-1) is taken like one that returns
    // nothing: either way the program's own file cannot be scanned.
    if (got <= 0) {
      dos_printf("Read file error\n");
      restore_all_irq();
      dos_exit(255);
    }

    p = 0;
    while (p < (uint32_t)got) {
      // memchr is the one test per byte position, done by the library's
      // fast loop; only the label's first character goes further.
      const uint8_t *hit = (const uint8_t *)memchr(receive_mem + p, upgrade_label[0], (uint32_t)got - p);
      if (hit == 0) break;
      p = (uint32_t)(hit - receive_mem);

      // Up to 30 bytes, never past the bytes read, the rest of Header zero.
      // Bytes behind the first zero byte take no part in a text comparison,
      // so they need not be cleared: one fixed-size copy in the usual case.
      if ((uint32_t)got - p >= (uint32_t)HEADER_SIZE) {
        memcpy(Header, receive_mem + p, HEADER_SIZE);
      } else {
        n = (int)((uint32_t)got - p);
        memcpy(Header, receive_mem + p, (uint32_t)n);
        memset(Header + n, 0, HEADER_SIZE - n);
      }

      // Equal as text: the 18 characters, then a zero byte that was itself
      // read (a label cut off by the end of the bytes read is no header).
      if (p + LABEL_LENGTH < (uint32_t)got && Header[LABEL_LENGTH] == 0 &&
          memcmp(Header, upgrade_label, LABEL_LENGTH) == 0) {
        if (total_bank_no == 0) AGID_ptr = location + p - TRAILER_SIZE;
        data_address[total_bank_no] = location + p + HEADER_SIZE;
        total_bank_no++;
        break;  // a window yields at most one header
      }
      p++;
    }

    location += BANK_SIZE;
  } while (location < filesize && total_bank_no < BANK_COUNT);
}

// What the Windows program decides from Windows' answers, on the host: the
// letters at the four positions, one pass-through call's answer, the
// adapter's limits (Wine does not answer that query), and the lines of the
// refused opens and locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/decisions.h"

namespace {

bool cd_e_f_h_k_l(char letter) { return std::string("EFHKL").find(letter) != std::string::npos; }

TEST(WinLetters, TheFirstFourCdDvdDrivesInLetterOrder) {
  // C: to L: are there; E, F, H, K and L are CD/DVD drives.
  uint32_t drives = 0x0FFC;
  EXPECT_EQ(win::first_cd_letters(drives, cd_e_f_h_k_l), (std::vector<char>{'E', 'F', 'H', 'K'}));
  // Letters Windows does not list are not asked about.
  EXPECT_EQ(win::first_cd_letters(1u << 4, [](char) { return true; }), (std::vector<char>{'E'}));
  EXPECT_TRUE(win::first_cd_letters(0, cd_e_f_h_k_l).empty());
}

TEST(WinLetters, NamedLettersAreCheckedToBeCdDvdDrives) {
  struct Row {
    const char *list;
    std::vector<char> letters;
    const char *error;
  } rows[] = {
      {"F:,E:", {'F', 'E'}, ""},
      {"h:", {'H'}, ""},
      {"C:", {}, "C: is not a CD/DVD drive; it is left alone"},
      {"E:,,F:", {}, "CDRWFLASH_DEVICES: an empty name in \"E:,,F:\""},
      {"E", {}, "CDRWFLASH_DEVICES: \"E\" is not a drive letter such as E:"},
      {"\\\\.\\E:", {}, "CDRWFLASH_DEVICES: \"\\\\.\\E:\" is not a drive letter such as E:"},
      {"E:,F:,H:,K:,L:", {}, "CDRWFLASH_DEVICES names one to four drives, not 5"},
  };
  for (const Row &r : rows) {
    std::string error;
    auto letters = win::named_letters(r.list, cd_e_f_h_k_l, error);
    if (*r.error == '\0') {
      ASSERT_TRUE(letters) << r.list << ": " << error;
      EXPECT_EQ(*letters, r.letters) << r.list;
    } else {
      EXPECT_FALSE(letters) << r.list;
      EXPECT_EQ(error, r.error) << r.list;
    }
  }
}

// The rehearsal switch counts only where the firmware names an emulator.
TEST(WinEmulator, OnlyQemuAndBochsAreEmulators) {
  EXPECT_TRUE(win::emulator_maker("QEMU"));
  EXPECT_TRUE(win::emulator_maker("Bochs"));
  for (const char *maker : {"", "LENOVO", "Dell Inc.", "qemu", "QEMU ", "innotek GmbH"})
    EXPECT_FALSE(win::emulator_maker(maker)) << maker;
}

TEST(WinAnswer, StatusTransferAndSenseBecomeTheErrorRegister) {
  const uint8_t flash_failed[18] = {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00};
  const uint8_t refused[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
  struct Row {
    const char *what;
    win::PassAnswer answer;
    bool good;
    uint8_t error;
  } rows[] = {
      {"good, no data", {true, 0, 0, 0, 0, nullptr, 0}, true, 0},
      {"good, a short answer from the drive", {true, 0, 1, 96, 38, nullptr, 0}, true, 0},
      {"good, a whole bank to the drive", {true, 0, 2, 40960, 40960, nullptr, 0}, true, 0},
      {"a bank cut short", {true, 0, 2, 40960, 32768, nullptr, 0}, false, 0xB0},
      {"flash write failed (3/0C/00)", {true, 0x02, 2, 40960, 40960, flash_failed, 18}, false, 0x30},
      {"refused opcode (5/20/00)", {true, 0x02, 0, 0, 0, refused, 18}, false, 0x50},
      {"CHECK without sense", {true, 0x02, 0, 0, 0, nullptr, 0}, false, 0xB0},
      {"BUSY", {true, 0x08, 0, 0, 0, nullptr, 0}, false, 0xB0},
      {"the call failed (time-out, the drive gone)", {false, 0, 2, 40960, 40960, nullptr, 0}, false, 0xB0},
  };
  for (const Row &r : rows) {
    win::Outcome o = win::outcome_of(r.answer);
    EXPECT_EQ(o.good, r.good) << r.what;
    if (!r.good) {
      EXPECT_EQ(o.error, r.error) << r.what;
    }
  }
}

// Wine never answers the adapter query, so this decision is seen here only.
TEST(WinAdapter, AMaximumTransferBelowABankIsRefused) {
  struct Row {
    win::AdapterLimits limits;
    const char *refusal;
  } rows[] = {
      {{false, 0, 0}, ""},
      {{true, 65536, 1}, ""},
      {{true, 40960, 4095}, ""},
      {{true, 40959, 0}, "moves 40959 bytes at most in one command, less than a bank: use another port"},
      {{true, 32768, 1}, "moves 32768 bytes at most in one command, less than a bank: use another port"},
      {{true, 131072, 8191}, "needs buffers aligned to 8192 bytes: use another port"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(win::adapter_refusal(r.limits), r.refusal) << r.limits.max_transfer << " " << r.limits.alignment_mask;
}

TEST(WinHold, TheLockAnswerNeverCallsNotSupportedAnotherProgram) {
  EXPECT_EQ(win::hold_of(true, 0), win::Hold::alone);
  EXPECT_EQ(win::hold_of(false, win::kErrorAccessDenied), win::Hold::other);
  for (unsigned long e : {win::kErrorInvalidFunction, win::kErrorNotSupported, win::kErrorInvalidParameter})
    EXPECT_EQ(win::hold_of(false, e), win::Hold::volume_only) << e;
  EXPECT_EQ(win::hold_of(false, 1117), win::Hold::failed);  // ERROR_IO_DEVICE
}

// Another program's lock says access denied as a missing right does: the
// lock's state tells them apart and names the program.
TEST(WinHold, AnotherProgramsLockIsNamedAMissingRightIsNot) {
  EXPECT_EQ(win::held_refusal(false, ""), "refuses the command: run it from an Administrator command prompt");
  EXPECT_EQ(win::held_refusal(true, std::string("Nero Burning ROM\0\0\0", 19)),
            "is held by another program (Nero Burning ROM): close it first");
  EXPECT_EQ(win::held_refusal(true, ""), "is held by another program (burning software?): close it first");
  EXPECT_EQ(win::held_refusal(true, "a\x1b[2Jb name far longer than a line can hold"),
            "is held by another program (a[2Jb name far longer than a): close it first");
}

TEST(WinHold, OpenRefusalsSayWhatToDo) {
  EXPECT_EQ(win::open_refusal(win::kErrorAccessDenied),
            "cannot be opened read-write: run it from an Administrator command prompt");
  EXPECT_EQ(win::open_refusal(win::kErrorSharingViolation),
            "is in use by another program: close burning software and media players");
  EXPECT_EQ(win::open_refusal(win::kErrorFileNotFound), "is not there any more: connect the drive and run it again");
  EXPECT_EQ(win::open_refusal(1117), "cannot be opened (Windows error 1117)");
}

// A drive without a disc has no volume to lock: that is no refusal; files
// of a disc that another program has open are.
TEST(WinHold, AVolumeCallFailsWithoutAVolumeOnlyForNoDiscOrNoSupport) {
  for (unsigned long e : {win::kErrorNotReady, win::kErrorNoMediaInDrive, win::kErrorUnrecognizedVolume,
                          win::kErrorInvalidParameter, win::kErrorInvalidFunction, win::kErrorNotSupported})
    EXPECT_TRUE(win::no_volume(e)) << e;
  for (unsigned long e : {win::kErrorAccessDenied, win::kErrorSharingViolation, 1117ul})
    EXPECT_FALSE(win::no_volume(e)) << e;
}

}  // namespace

/* Another program that has a drive open for itself alone (no sharing), as
   burning software may: "holder E:" says "held" once it holds the drive and
   lets it go when its standard input ends. For the Wine tests only. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char **argv) {
  char path[] = "\\\\.\\X:";
  if (argc != 2) return 2;
  path[4] = argv[1][0];
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    printf("not held: %lu\n", GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  CloseHandle(h);
  return 0;
}

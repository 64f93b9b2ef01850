// Character classes of the C locale, for the freestanding bare PC.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int isalnum(int ch);
int isalpha(int ch);
int iscntrl(int ch);
int isdigit(int ch);
int isgraph(int ch);
int islower(int ch);
int isprint(int ch);
int ispunct(int ch);
int isspace(int ch);
int isupper(int ch);
int isxdigit(int ch);
int tolower(int ch);
int toupper(int ch);

#ifdef __cplusplus
}
#endif

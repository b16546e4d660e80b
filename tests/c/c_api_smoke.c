/* Compiles the public headers as C99 and calls the entries from C. */
#include <stdio.h>
#include <string.h>

#include "orvik3d1.h"
#include "tmodel.h"
#include "x2geo.h"

/* Calls the library from C: it checks the size of tmodel and a few index helpers, then that
   opening missing files returns a status and a message. */
static tmodel model;

int main(void) {
  char msg[256];
  int p = indx(3, -3);
  int status;
  if (sizeof(tmodel) != 455744u || p != 14 || i2m(6) != -3 || imax(-1, 0) != 0) return 1;
  /* The size and msg's capacity are passed along, since the callee sees only pointers. */
  status = orvik_try_open_file_mp("/nonexistent/main.cof", "/nonexistent/sm", "/nonexistent/gsm",
                                  &model, (long)sizeof model, 0, msg, sizeof msg);
  if (status != 38 || strstr(msg, "could not be opened") == NULL) {
    printf("unexpected status %d: %s\n", status, msg);
    return 1;
  }
  printf("C API smoke test passed\n");
  return 0;
}

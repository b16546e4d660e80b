// The model loader: fills a caller-owned tmodel from the main model file and
// the SM and GSM rotation files.
//
// Every function here is non-exiting: it returns 0 or the failure status and
// sets *message (when not null) to exactly the text the exiting entry
// orvik_open_file_mp prints. Verbose echoes go to the message sink as they
// happen. On failure the record is cleared (apart from `verbose`), never
// half-loaded; for status 31 the storage is not touched. Loads keep no state
// outside the record, so loads into different records may run concurrently.
//
// Statuses: 31 storage too small; 38 main file cannot be opened; 32 epoch
// outside 2000.0..2010.0; 33 deg_int above 120; 34/35/36 deg_1st/2nd/3rd
// above 20; 39 any other fault of the main file; 21/22/23 SM rotation file
// (cannot be opened / header or degree it cannot hold / bad or out-of-sequence
// record); 11/12/13 the same for the GSM rotation file.
#pragma once

#include <string>
#include <string_view>

#include "tmodel.h"

namespace orvik::detail {

// The full load from three files.
int load_model(const char *mainfname, const char *sm2geocf, const char *gsm2geocf, tmodel *model,
               long model_nbytes, int verbose, std::string *message);

// The full load from three in-memory texts. Messages name the files "main",
// "sm" and "gsm". The record must be a whole tmodel.
int load_model_from_text(std::string_view main_text, std::string_view sm_text,
                         std::string_view gsm_text, tmodel *model, int verbose,
                         std::string *message);

// Only the main model file: clears the record, reads the sections, sets the
// degrees, coefficients, control slots 0..5 and 8..12 and the default_control
// snapshot, prints the verbose echoes. The rotation tables stay empty and
// slots 6, 7, 13, 14 stay 0, so the record is not yet a usable model (the
// rotation-file generator uses it to read the dipole of a main file).
// `name` is used in messages.
int load_main_from_text(std::string_view text, const char *name, tmodel *model, int verbose,
                        std::string *message);
int load_main_file(const char *path, tmodel *model, int verbose, std::string *message);

} // namespace orvik::detail

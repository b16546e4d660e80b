// Importers of the community model formats into model records: SHC (one or
// more blocks, each a header `nmin nmax N [order step [t_first t_last]]`, a
// row of N epochs, one line `n m v_1 .. v_N` per coefficient, m < 0 for h;
// `#` comments anywhere) and COF (header `epoch name date`, lines
// `n m g h dg dh`, ended by a line of 9s). Lines end in LF, CR LF or CR.
//
// A COF file and an SHC file of one block with spline order 2 and step 1
// (breaks at every epoch, as IGRF) become one record per time interval: the
// record's epoch is the start of the interval, its coefficients those at that
// epoch and its first time derivatives the linear rate over the interval or
// the file's secular variation (COF). A single-epoch SHC file gives one
// record without time terms. Every other SHC file (B-splines of any order up
// to 20, breaks every step-th epoch, piecewise constant, several blocks) gets
// a time-dependence layer (models/spline.hpp) and one record without time
// terms at the start of its range. The records have no external part (all
// external degrees and control slots 0) and no rotation tables.
//
// Every failure returns a non-zero status and a message that names the file,
// the line and what was expected; a malformed text never makes a reader read
// outside it, loop or allocate more than a bounded multiple of its size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tmodel.h"

namespace orvik::detail {

// Status of a file that cannot be opened (as for the main model file).
inline constexpr int kImportOpenStatus = 38;
// Status of a malformed or unsupported SHC or COF file.
inline constexpr int kImportFormatStatus = 40;
// Most epochs of an SHC block of spline order 2 (each interval of a file
// held as records takes one record of 455744 bytes; other orders: 100000).
inline constexpr int kMaxImportEpochs = 256;
// Highest degree a file may declare (lines above max_degree are read and
// dropped).
inline constexpr int kMaxFileDegree = 3000;

enum class ImportFormat { unknown, shc, cof };

struct TimeLayer; // models/spline.hpp

struct ImportedModel {
  ImportFormat format = ImportFormat::unknown;
  std::string name;      // COF: the model name of the header; SHC: the file name
  int file_degree = 0;   // highest degree in the file
  int degree = 0;        // highest degree kept (file_degree or max_degree)
  double valid_from = 0; // valid time range, decimal years
  double valid_to = 0;
  std::vector<tmodel> records; // one per interval, in time order
  // The time dependence of a model the records cannot hold (then records
  // holds one record, the coefficients at valid_from without time terms),
  // else null.
  std::shared_ptr<const TimeLayer> layer;
};

// Format of a text by its content: the first line that is neither blank nor
// a `#` comment holds seven numbers, or three or five integers (SHC), or a
// number followed by a word (COF). Anything else is unknown (for example a main model file).
ImportFormat detect_format(std::string_view text);

// max_degree: 0 keeps every degree of the file (a degree above MAX_0_DEG is
// then an error); 1..MAX_0_DEG keeps the degrees up to it. `file` names the
// file in messages. On failure `out` is left empty.
int import_shc_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                    std::string *message);
int import_cof_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                    std::string *message);
// By content (detect_format).
int import_text(std::string_view text, const char *file, int max_degree, ImportedModel *out,
                std::string *message);

// Reads a whole file within the model-file size limit (max_model_file_bytes,
// 256 MiB); false with status and message when it cannot be opened or read
// (38) or is larger (40).
bool read_import_file(const char *path, std::string *text, int *status, std::string *message);

// The file, by content, every form (a spline model with its layer).
int import_model_file(const char *path, int max_degree, ImportedModel *out, std::string *message);
// The file as model records only, for the C entries that carry records: a
// spline model (time-dependence layer) is refused with status 40 and a
// message that says where it can be evaluated.
int import_file(const char *path, int max_degree, ImportedModel *out, std::string *message);

// Index of the interval that holds day fday among intervals starting at the
// increasing days `starts`: the last start at or before it, the first
// interval before the first start (and for NaN).
std::size_t interval_of(const std::vector<double> &starts, double fday) noexcept;

} // namespace orvik::detail

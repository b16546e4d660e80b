// The class orvik.Model (loading, copies, commands, settings, information)
// and the enumeration orvik.Part. The evaluation members are bound in
// evaluate.cpp.
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "bindings.hpp"

namespace orvik::python {

// The match is exact and case-sensitive, so "Total" is refused. Declared outside the unnamed
// namespace because the grid binding calls it too.
orvik::Source source_from(const std::string &name) {
  if (name == "internal") return orvik::Source::internal;
  if (name == "external") return orvik::Source::external;
  if (name == "total") return orvik::Source::total;
  throw py::value_error("orvik: unknown source '" + name + "' (internal, external or total)");
}

namespace {

// A part given as an orvik.Part or by its name in the core's table of parts.
orvik::ExternalPart part_from(const py::object &p) {
  // The enumeration is tried first, then a string. Any other type is a TypeError, while a string
  // that names no part is a ValueError, following Python's usual split between wrong type and
  // wrong value.
  if (py::isinstance<orvik::ExternalPart>(p)) return p.cast<orvik::ExternalPart>();
  if (!py::isinstance<py::str>(p))
    throw py::type_error("orvik: an external part is an orvik.Part or its name");
  const auto name = p.cast<std::string>();
  if (const auto part = orvik::part_from_name(name)) return *part;
  // Built only on the error path. The separator is added once names is non-empty, so parts a, b
  // and c give "a, b, c" with no leading comma, and a part added to the core's table shows up here
  // by itself.
  std::string names;
  for (const orvik::PartInfo &info : orvik::external_parts)
    names += (names.empty() ? "" : ", ") + std::string(info.name);
  throw py::value_error("orvik: unknown external part '" + name + "' (one of " + names + ")");
}

// Shared by the constructor and from_dir. The arguments are C++ strings already, so the files can
// be read without the GIL; the guard ends with the try block, and the GIL is therefore held again
// when LoadFailure is thrown.
std::unique_ptr<PyModel> load(const std::string &main, const std::string &sm,
                              const std::string &gsm, bool verbose) {
  try {
    py::gil_scoped_release nogil;
    return std::make_unique<PyModel>(orvik::Model(main, sm, gsm, verbose));
  } catch (const orvik::Error &e) {
    throw LoadFailure{e.status(), e.what()};
  }
}

// The lambda has no declared return type, so it returns a Model by value: the copy is made inside
// read(), and no reference to the source model gets out. copy, __copy__ and __deepcopy__ all come
// here; the last one ignores its memo dictionary.
std::unique_ptr<PyModel> copy_of(const PyModel &self) {
  return std::make_unique<PyModel>(self.read([](const orvik::Model &m) { return m; }));
}

// A getter of the Python Model from a function of the orvik::Model.
template <class F> auto reader(F f) {
  // f is captured by value because the returned lambda outlives this call: pybind11 keeps it for
  // as long as the property exists. The result is returned by value too, so a property never hands
  // out a reference into the model.
  return [f](const PyModel &self) { return self.read(f); };
}

// orvik.Part: the parts of the external field, from the core's table.
void bind_part(py::module_ &m) {
  // part_from can recognise an orvik.Part object only once this type is registered. Names and
  // descriptions come from the core's table, so a new part needs no change here.
  py::enum_<orvik::ExternalPart> part(m, "Part",
                                      "Parts of the external field that can be switched.");
  for (const orvik::PartInfo &info : orvik::external_parts)
    part.value(std::string(info.name).c_str(), info.part, std::string(info.description).c_str());
}

const char *const kModelDoc = R"(A loaded orvik model (one model record).

Model(main, sm, gsm, verbose=False) loads the main model file and the SM and
GSM rotation files; Model.from_dir(path) loads the standard names
orvik-3.1.cof, sm2geo_coeff and gsm2geo_coeff of a directory.
Model.from_shc(path), Model.from_cof(path) and Model.load(path) import an
SHC or COF file (IGRF, WMM; load tells the format by content);
Model.named("igrf14") / ("wmm2025") finds a bundled model. A failure
raises orvik.LoadError with the library's .status and message.

Evaluation members may run from several Python threads at once; commands
and setters must not run while another thread evaluates the same Model.)";

} // namespace

// Creates the Python class once and hands the same cls to the binders at the end, which add their
// members to it from their own files.
void bind_model(py::module_ &m) {
  bind_part(m);
  py::class_<PyModel> cls(m, "Model", kModelDoc);
  // Each file name passes through text_argument with its own description, so an error tells which
  // of the three was wrong. All of this happens before load() gives up the GIL.
  cls.def(py::init([](const py::object &main, const py::object &sm, const py::object &gsm,
                      bool verbose) {
            return load(text_argument(main, "the main file name", true),
                        text_argument(sm, "the SM file name", true),
                        text_argument(gsm, "the GSM file name", true), verbose);
          }),
          py::arg("main"), py::arg("sm"), py::arg("gsm"), py::arg("verbose") = false)
      .def_static(
          "from_dir",
          [](const py::object &dir, bool verbose) {
            // Only the path names are worked out here; opening the files, and any error from that,
            // is left to load(), so both ways of construction fail alike.
            const auto p =
                orvik::ModelPaths::in_directory(text_argument(dir, "the directory name", true));
            return load(p.main, p.sm, p.gsm, verbose);
          },
          py::arg("path"), py::arg("verbose") = false,
          "Loads DIR/orvik-3.1.cof, DIR/sm2geo_coeff and DIR/gsm2geo_coeff.")
      .def("copy", &copy_of, "An independent copy of the model (record and settings).")
      .def("__copy__", &copy_of)
      .def("__deepcopy__", [](const PyModel &self, py::dict) { return copy_of(self); });

  // Commands and settings.
  cls.def(
         "command",
         [](PyModel &self, const py::object &command) {
           const std::string action = text_argument(command, "the command", false);
           // Commands go through write(), which hands out a Model that may be changed; read()
           // gives a const one. The command's own result is passed back to Python.
           return self.write([&](orvik::Model &m) { return m.command(action); });
         },
         py::arg("action"),
         R"(Applies one control command, e.g. "DEGREE 1 13", "NO GSM_IND", "RESET EST",
"VERBOSE ON". Returns the command's result (0, 1 or the restored value);
raises orvik.CommandError (status -1) for an illegal command.)")
      .def(
          "set_degree_range",
          [](PyModel &self, int lo, int hi) {
            // The setter returns nothing, so the lambda returns a 0 that is dropped, and Python
            // gets None. The other setters below follow the same pattern.
            self.write([&](orvik::Model &m) {
              m.set_degree_range(lo, hi);
              return 0;
            });
          },
          py::arg("min"), py::arg("max"),
          "Sets the internal degrees summed (like \"DEGREE min max\", with its clamping).")
      .def(
          "reset_degree_range",
          [](PyModel &self) {
            self.write([](orvik::Model &m) {
              m.reset_degree_range();
              return 0;
            });
          },
          "Restores the loaded degree range 1..degree.")
      .def_property_readonly("degree_range",
                             reader([](const orvik::Model &m) { return m.degree_range(); }),
                             "(lowest, highest) internal degree summed.")
      .def(
          "set_part",
          [](PyModel &self, const py::object &part, bool on) {
            // The part is resolved before write() is entered, so an unknown name or a wrong type
            // raises without touching the model, and no Python object is used inside the callback.
            const auto p = part_from(part);
            self.write([&](orvik::Model &m) {
              m.set_part(p, on);
              return 0;
            });
          },
          py::arg("part"), py::arg("on"),
          "Switches a part of the external field (orvik.Part or its name, e.g. 'gsm_induced') "
          "off or back on.")
      .def(
          "part_enabled",
          [](const PyModel &self, const py::object &part) {
            // Takes the same forms as set_part, and likewise resolves the name before the model is
            // read.
            const auto p = part_from(part);
            return self.read([&](const orvik::Model &m) { return m.part_enabled(p); });
          },
          py::arg("part"), "Whether a part of the external field is on.")
      .def_property(
          "verbose", reader([](const orvik::Model &m) { return m.verbose(); }),
          [](PyModel &self, bool on) {
            self.write([&](orvik::Model &m) {
              m.set_verbose(on);
              return 0;
            });
          },
          "The diagnostic echo (messages go to the message sink).");

  // Information.
  cls.def_property_readonly("degree", reader([](const orvik::Model &m) { return m.degree(); }),
                            "Degree of the static internal coefficients.")
      .def_property_readonly("epoch", reader([](const orvik::Model &m) { return m.epoch(); }),
                             "Model epoch, decimal year.")
      .def_property_readonly("epoch_day",
                             reader([](const orvik::Model &m) { return m.epoch_day(); }),
                             "Model epoch, days from 2000-01-01T00:00 UT.")
      .def_property_readonly("controls", reader([](const orvik::Model &m) { return m.controls(); }),
                             "The 15 working control slots of the record.")
      .def(
          "record",
          [](const PyModel &self) {
            // The string gets its full size first because memcpy does not grow it. The copy is
            // made inside read(), and py::bytes then copies once more, so the Python object stays
            // valid after the model changes or goes away.
            std::string bytes(orvik::record_size, '\0');
            self.read([&](const orvik::Model &m) {
              // memcpy returns its destination pointer, which merely serves as the callback's
              // result and is ignored.
              return std::memcpy(bytes.data(), m.record_data(), orvik::record_size);
            });
            return py::bytes(bytes);
          },
          "A copy of the raw model record (bytes).")
      .def("__repr__", [](const PyModel &self) {
        // All four values come from a single read() call instead of one call for each. Their order
        // in the tuple must match the names bound on the left.
        const auto [deg, lo, hi, epoch] = self.read([](const orvik::Model &m) {
          return std::tuple(m.degree(), m.degree_range().first, m.degree_range().second, m.epoch());
        });
        // Python's own repr gives the shortest text that reads back as the same number: an epoch
        // of 2020 prints as 2020.0, where std::to_string would give 2020.000000.
        return "<orvik.Model degree " + std::to_string(deg) + " (summing " + std::to_string(lo) +
               ".." + std::to_string(hi) + "), epoch " +
               py::repr(py::float_(epoch)).cast<std::string>() + ">";
      });

  bind_evaluation(cls);
  bind_range_members(cls);
  bind_grid(cls);
  bind_imported(cls);
}

} // namespace orvik::python

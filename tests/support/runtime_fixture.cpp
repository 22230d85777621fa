/*
 * Ties the runtime's life to a test and issues its statements through hand-filled parameter
 * blocks. A test sets up the fake, calls start, then writes; each writer opens a statement,
 * transfers its items in order and closes it.
 */
#include "runtime_fixture.h"

#include "unit.h"

RuntimeTest::RuntimeTest() : scope_(fake) {}

RuntimeTest::~RuntimeTest() {
  // This runs before the members are destroyed, so the units still have scope_ and fake to flush
  // into.
  if (started_) close_units();
}

void RuntimeTest::start() {
  init();
  started_ = true;
}

void RuntimeTest::close_all() {
  close_units();
  // Cleared so that the destructor does not close the units a second time.
  started_ = false;
}

std::string without_record_end(const std::string& out) {
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
    ADD_FAILURE() << "no record ended: \"" << out << "\"";
    return out;
  }
  return out.substr(0, out.size() - 2);
}

std::string escaped(const std::string& text) {
  std::string re;
  for (char c : text) {
    if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) re += '\\';
    re += c;
  }
  return re;
}

// The anchors reject extra text on either side: "a.b" becomes "^a\.b$".
std::string exactly(const std::string& text) { return "^" + escaped(text) + "$"; }

st_parameter_dt make_dt(int32_t unit, int32_t flags, int32_t line) {
  st_parameter_dt dt{};
  dt.common.flags = flags;
  dt.common.unit = unit;
  dt.common.filename = "test";
  dt.common.line = line;
  return dt;
}

void write_texts(int32_t unit, std::initializer_list<const char*> texts) {
  st_parameter_dt dt = make_dt(unit, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  for (const char* t : texts) transfer_character(&dt, t, static_cast<int32_t>(std::strlen(t)));
  st_write_done(&dt);
}

void write_reals(int32_t unit, std::initializer_list<double> values) {
  st_parameter_dt dt = make_dt(unit, IOPARM_DT_LIST_FORMAT);
  st_write(&dt);
  // The runtime takes an address and a size in bytes, here those of the loop's own copy.
  for (double v : values) transfer_real(&dt, &v, 8);
  st_write_done(&dt);
}

void write_formatted(int32_t unit, const char* fmt, std::initializer_list<double> values) {
  st_parameter_dt dt = make_dt(unit, IOPARM_DT_HAS_FORMAT);
  dt.format = fmt;
  dt.format_len = static_cast<int32_t>(std::strlen(fmt));
  st_write(&dt);
  for (double v : values) transfer_real(&dt, &v, 8);
  st_write_done(&dt);
}

// A fixture that runs statements against the fake platform: the runtime is
// started over in-memory standard descriptors and its units are closed again
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_platform.h"
#include "runtime.h"

class RuntimeTest : public ::testing::Test {
 protected:
  fake_platform fake;

  RuntimeTest();
  ~RuntimeTest() override;

  // Starts the runtime (units 5, 6, 0) over the fake; configure fake first.
  void start();
  // Closes every unit, as at process exit, so buffered output reaches fake.out.
  void close_all();

  std::string& console() { return fake.out[1]; }
  std::string& errors() { return fake.out[2]; }

 private:
  fake_platform_scope scope_;
  bool started_ = false;
};

// One record's text: out without its CR LF, which must end it (a failure is
// added when it does not).
std::string without_record_end(const std::string& out);

// A regular expression that matches exactly this text (for death tests),
// and one that matches it anywhere.
std::string exactly(const std::string& text);
std::string escaped(const std::string& text);

// A statement block of the given kind, as a program fills it.
st_parameter_dt make_dt(int32_t unit, int32_t flags, int32_t line = 1);

// One free-form WRITE of the given items to a unit.
void write_texts(int32_t unit, std::initializer_list<const char*> texts);
void write_reals(int32_t unit, std::initializer_list<double> values);
// One format-directed WRITE of the values under fmt.
void write_formatted(int32_t unit, const char* fmt, std::initializer_list<double> values);

// Built into the unit tests of a sanitizer build: LeakSanitizer reads the
// project's suppressions (tests/lsan.supp), as the programs the other tests
// run do through LSAN_OPTIONS, and says nothing of them at exit.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QUELMARIN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

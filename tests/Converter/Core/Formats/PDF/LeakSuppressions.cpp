// Poppler looks up the fonts a page names through fontconfig once per process
// and fontconfig keeps what that lookup allocates until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

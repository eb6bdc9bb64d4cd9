#pragma once
// Include in one source file of a program that draws PDF pages through Poppler.
// Poppler looks up the fonts a page names through fontconfig and leaves what the
// lookup allocates to the end of the process; LeakSanitizer is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

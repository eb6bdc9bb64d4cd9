#pragma once
// A shared library the program opens when a feature first needs it, not at
// start: a conversion that never prints or fetches a picture does not pay the
// dynamic loader for the printing and web libraries and all they bring.
#include <string>

namespace qvx {

class TSharedLibrary {
public:
  // Opens the library of this file name (a soname, "libcurl.so.4"). Purpose
  // says what needs it ("fetching web pictures"); EInOutError names both when
  // the library is not installed. The library stays loaded until the process
  // ends: the functions taken from it may be kept anywhere.
  TSharedLibrary(const std::string& FileName, const std::string& Purpose);
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The function of this name; EInOutError when the library lacks it.
  template <class F>
  F Function(const char* Name) const
  {
    return reinterpret_cast<F>(Symbol(Name));
  }

private:
  void* Symbol(const char* Name) const;

  std::string FFileName;
  void* FHandle = nullptr;
};

}  // namespace qvx

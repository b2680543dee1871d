#pragma once
// Ownership of the C libraries' objects (libcurl, OpenSSL): a unique_ptr that frees its object
// through the library's own function, so that nothing leaks on any path.
//
//   using EasyHandle = COwned<CURL, curl_easy_cleanup>;

#include <memory>

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using COwned = std::unique_ptr<T, FreeWith<Free>>;

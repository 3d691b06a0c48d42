// std::bit_cast for the browser build, whose C++ library (emscripten 3.1.6's
// libc++) does not have it yet; the build includes this header before every
// source. Elsewhere the library's own is used and this header is not included.
#pragma once
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

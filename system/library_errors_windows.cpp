// The C++ library's reports of a failed request (a length too great, an index out of range, no
// memory for a container), for the Windows programs: each ends the program at once. Nothing in
// the programs catches them, so an exception would end the program just as well; defined here,
// they keep the library's own versions out of the link, and with them its exception classes'
// strings, the library's whole string code and its own printf, which were built for a newer
// processor than the programs are.
#include <bits/functexcept.h>
#include <exception>

#include <cstdlib>

namespace std {

void __throw_bad_exception() {
    std::abort();
}
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_bad_cast() {
    std::abort();
}
void __throw_bad_typeid() {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_domain_error(const char*) {
    std::abort();
}
void __throw_invalid_argument(const char*) {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_out_of_range(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
void __throw_runtime_error(const char*) {
    std::abort();
}
void __throw_range_error(const char*) {
    std::abort();
}
void __throw_overflow_error(const char*) {
    std::abort();
}
void __throw_underflow_error(const char*) {
    std::abort();
}

}  // namespace std

// The handler of a program's end by std::terminate: the library's own one names the exception
// that caused it, with its name demangler, also built for a newer processor.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

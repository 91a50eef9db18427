/*
 * Turns an exception into log text from its demangled dynamic type name and its message.
 */
#include "runtime/FailureText.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace qw {

std::string FailureText::Kind(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails. The demangled buffer comes from malloc,
    // hence the free below.
    std::string name = status == 0 && plain != nullptr ? plain : mangled;
    std::free(plain);
    // Drop the namespaces, but not the "::" inside template arguments.
    const std::size_t angle = name.find('<');
    // Searching backwards from the "<" turns "a::Box<b::C>" into "Box<b::C>"; without one, the
    // whole name is searched.
    const std::size_t colons = name.rfind("::", angle);
    if (colons != std::string::npos) {
        name.erase(0, colons + 2);
    }
    return name;
}

std::string FailureText::Of(const std::exception& failure) {
    return Kind(failure) + ": " + failure.what();
}

std::string FailureText::OfCurrent() {
    try {
        // Rethrows the failure being handled to learn its type; with none being handled this ends
        // the program.
        throw;
    } catch (const std::exception& failure) {
        return Of(failure);
    } catch (...) {
        return "unknown: a failure of an unknown kind";
    }
}

}  // namespace qw

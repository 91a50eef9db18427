#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qw::test {

// Sets an environment variable (none: unsets it) for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(name, value ? value->c_str() : nullptr);
    }
    ~ScopedVariable() {
        Set(name_, old_ ? old_->c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    // Sets `name` to `value`, or unsets it for none; on Windows in the system's environment as well.
    static void Set(const char* name, const char* value) {
#ifdef _WIN32
        ::_putenv_s(name, value != nullptr ? value : "");
#else
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
#endif
    }
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace qw::test

// The shared library's own translation unit until the exports exist.

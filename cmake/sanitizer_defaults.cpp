// Sanitizer defaults compiled into every program and test binary of the tree, so a sanitized
// build behaves the same whether it is started by scripts/test, by ctest or by hand.
//
// Only the GUI, text and graphics libraries, and the HTTP library of the test servers, are named
// here: they keep allocations for the life of the process (caches, type registrations, the font
// configuration) and synchronise their shared state in ways ThreadSanitizer cannot see, since
// they are not instrumented. (The HTTP library's reports were memcpy/memcmp between two of its
// own server threads, wholly inside its request handling.) A leak or a race in our own code is
// reported whatever calls it.

extern "C" {

const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgtk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libX11.so\n";
}

const char* __tsan_default_suppressions() {
  // Reports raised inside these libraries' own calls of intercepted functions (strlen, memcpy,
  // ...); GObject's type registration lock taken on first use of a type, also under a painter's
  // lock (GObject never calls back into our code while holding it).
  return "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libfontconfig.so.1\n"
         "called_from_lib:libpango-1.0.so.0\n"
         "called_from_lib:libpangoft2-1.0.so.0\n"
         "called_from_lib:libpangocairo-1.0.so.0\n"
         "called_from_lib:libharfbuzz.so.0\n"
         "called_from_lib:libfreetype.so.6\n"
         "called_from_lib:libcairo.so.2\n"
         "called_from_lib:libcpp-httplib.so\n"
         "deadlock:libgobject-2.0.so.0\n"
         // GObject's class lock is recursive (a class initialised while its parent is), but
         // ThreadSanitizer never sees it created as such: taking it again reads as a double lock.
         "mutex:libgobject-2.0.so.0\n";
}

}  // extern "C"

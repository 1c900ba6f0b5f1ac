# The compiler and linker hardening that Debian builds its packages with:
# fortified libc calls (they need optimisation, so not in Debug builds), a
# stack protector, and a read-only global offset table bound at start.
# Left out under the sanitizers, which replace these checks.
option(PLOTWELL_HARDENING "Build with fortified libc calls, stack protector, full RELRO" ON)
if(PLOTWELL_HARDENING AND NOT PLOTWELL_SANITIZE)
  add_compile_options(-fstack-protector-strong
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# How objects are linked into programs. The build makes about seventy programs (tests, benchmarks,
# the game), each from the same large static libraries, so the link steps are a large share of a
# build from scratch; every program is then started again and again by the tests.

include(CheckLinkerFlag)

# A program records only the shared libraries it calls: one that never plays a movie does not load
# GStreamer, one without the network code no curl or libwebsockets, and so on. (WebKitGTK and GTK,
# the largest, are in the web page module, opened only when a page is made: see
# engine/platform/ios/overlay/WebPage.h.)
add_link_options(LINKER:--as-needed)

# lld links these programs several times faster than the default linker.
option(QF_USE_LLD "Link with lld when it is installed" ON)
if(QF_USE_LLD)
  check_linker_flag(CXX -fuse-ld=lld QF_HAVE_LLD)
  if(QF_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The debug information stays in a .dwo file beside each object instead of going through the
# linker, which then reads and writes a fraction of the bytes. Debuggers find the .dwo files by
# the paths recorded in the program. Sanitizer and fuzzer builds keep it in the objects, where
# their symbolizers read it.
option(QF_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)
if(QF_SPLIT_DWARF AND NOT QF_SANITIZE AND NOT QF_FUZZ)
  add_compile_options("$<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>")
endif()

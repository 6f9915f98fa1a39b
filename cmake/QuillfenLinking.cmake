# How objects are linked into programs. The build makes about seventy programs (tests, benchmarks,
# the game), each from the same large static libraries, so the link steps are a large share of a
# build from scratch; every program is then started again and again by the tests.

include(CheckLinkerFlag)

# A program records only the shared libraries it calls: one that never plays a movie does not load
# GStreamer, one without the network code no curl or libwebsockets, and so on. Debian's GCC asks for
# this by itself, but not clang (the fuzz builds); sanitizer builds keep GCC's choice to leave it
# off. (WebKitGTK and GTK, the largest, are in the web page module, opened only when a page is made:
# see engine/platform/ios/overlay/WebPage.h.)
if(NOT QF_SANITIZE)
  add_link_options(LINKER:--as-needed)
endif()

# lld links these programs several times faster than the default linker.
option(QF_USE_LLD "Link with lld when it is installed" ON)
if(QF_USE_LLD)
  check_linker_flag(CXX -fuse-ld=lld QF_HAVE_LLD)
  if(QF_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Not -gsplit-dwarf: it makes the links lighter still, but GCC then runs objcopy twice after every
# compile, and over the whole build that costs more than lld leaves to save.

/* Linked into every program of a sanitizer build (qf_program_support in QuillfenTargets.cmake):
 * what the leak check at exit needs to be dependable with a GL driver in the process. */

/* The sanitizers' guess at the size of a dynamic TLS block (one per thread for each dlopen()ed
 * module with thread-local storage, such as Mesa's driver) reads the allocator's own chunk header
 * as a glibc header whenever the block happens to start 16 bytes into a page; the leak checker then
 * scans a made-up range at exit and dies ("Tracer caught signal 11"). Without the interception,
 * the blocks are still found, through each thread's descriptor. Settings given in ASAN_OPTIONS
 * still apply on top. */
const char* __asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}

/* The leak checker only sees what a module holds in its globals while the module is mapped.
 * Closing an EGL display makes Mesa unload its GL driver, whose allocations then look like leaks
 * from an "<unknown module>" that no suppression can name. So modules stay loaded until exit: the
 * program's own dlclose takes precedence over the C library's for every module and releases
 * nothing. A module opened again is simply reused, as the dynamic loader allows. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

/* Memory the libraries keep or lose themselves, out of the engine's reach:
 * - SDL's window start-up keeps a D-Bus message buffer for the process's life; the system bus
 *   library is built without frame pointers, so only its module can name it.
 * - libsndfile loses the Vorbis stream header when an Ogg file fails to open (truncated files do):
 *   sf_open returns null and nothing is left to close.
 * - GLib drops its quark table on purpose each time it grows (readers take it without a lock);
 *   GStreamer's type registrations grow it past its first block of 16 KB. GLib is built without
 *   frame pointers, so only its module can name the block.
 * - libsrt, which libavformat brings in with GStreamer's libav plugin, now and then leaves one
 *   block of its start-up (120 bytes) unreferenced at exit. It is built without frame pointers, so
 *   only its module can name it.
 * - Fontconfig memory is found unreferenced at exit in every process that showed a web page (GTK's
 *   and WebKit's font set-up; never without a page), though not when the checker unwinds slowly at
 *   each allocation. Fontconfig is built without frame pointers, so only its module can name it.
 * - WebKit's own script machine, in a process that opened the web page module, lives until exit and
 *   keeps pointers to its blocks in garbage-collected memory the checker does not scan, so they
 *   look lost. JavaScriptCore is built without frame pointers, so only its module can name them;
 *   that suppression is left out of every other process (the checker asks for the list at exit),
 *   so the engine's own use of the library stays checked there. In such a process GTK also loses a
 *   copy of a page window's region when the window is hidden as its page goes.
 * - Mesa's EGL on X11 does not free the error of its window-size request when the window is gone
 *   (a window that another program destroys while a frame is drawn into it). Mesa is built without
 *   frame pointers, so only the X connection library that made the error can name it. */
static int s_webKitLoaded;

/* Called by the engine (through a weak reference) once it has loaded WebKit. */
void qf_leak_check_webkit_loaded(void)
{
    s_webKitLoaded = 1;
}

const char* __lsan_default_suppressions(void)
{
#define QF_LIBRARY_LEAKS                                                \
    "leak:libdbus-1.so\nleak:vorbis_info_init\nleak:libglib-2.0.so\n" \
    "leak:libsrt-gnutls.so\nleak:libfontconfig.so\nleak:libxcb.so\n"
#define QF_WEBKIT_LEAKS "leak:libjavascriptcoregtk-4.1.so\nleak:cairo_region_copy\n"
    return s_webKitLoaded ? QF_LIBRARY_LEAKS QF_WEBKIT_LEAKS : QF_LIBRARY_LEAKS;
#undef QF_WEBKIT_LEAKS
#undef QF_LIBRARY_LEAKS
}

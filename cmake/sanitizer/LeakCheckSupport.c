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
 * - Fontconfig memory is found unreferenced at exit in every process that showed a web page (GTK's
 *   and WebKit's font set-up; never without a page), though not when the checker unwinds slowly at
 *   each allocation. Fontconfig is built without frame pointers, so only its module can name it. */
const char* __lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n"
           "leak:vorbis_info_init\n"
           "leak:libglib-2.0.so\n"
           "leak:libfontconfig.so\n";
}

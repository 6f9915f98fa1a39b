/* Linked into every program of a sanitizer build (see QF_SANITIZE in CMakeLists.txt).
 *
 * The leak checker runs at exit and only sees the memory a module still holds in its globals
 * while the module is mapped. Closing an EGL display makes Mesa unload its GL driver, whose
 * allocations then look like leaks from an "<unknown module>" that no suppression can name. So
 * modules stay loaded until exit: the program's own dlclose takes precedence over the C
 * library's for every module and releases nothing. A loaded module that is opened again is simply
 * reused, as the dynamic loader allows. */

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

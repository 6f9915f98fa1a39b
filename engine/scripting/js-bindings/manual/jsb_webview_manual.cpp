// The web view's module as the application shell's module list names it: the generated "qfui"
// class (its callbacks, getters and creation are all generated shapes).

#include "jsb_qf_experimental_webview_auto.hpp"

bool register_all_webView(se::Object* global)
{
    return register_all_qf_experimental_webView(global);
}

#include "platform/ios/overlay/WebKitPageHistory.h"

#include <webkit2/webkit2.h>

namespace qf {
namespace overlay {
namespace WebKitPageHistory {

namespace {

// The session state WebKitGTK 2.x serializes: a version, the back-forward entries (title, frame
// state, external URL policy) and the index of the current one.
const char* const kSessionStateType = "(qa(s(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)mu)";

// The state with the current entry alone, or null when the bytes are not of that form.
GVariant* withCurrentEntryOnly(GBytes* serialized)
{
    GVariant* state = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kSessionStateType), serialized, FALSE));
    GVariant* result = nullptr;
    // A state of another form reads back as other bytes.
    GBytes* again = g_variant_get_data_as_bytes(state);
    if (g_variant_is_normal_form(state) && g_bytes_equal(again, serialized)) {
        GVariant* version = g_variant_get_child_value(state, 0);
        GVariant* entries = g_variant_get_child_value(state, 1);
        GVariant* currentIndex = g_variant_get_child_value(state, 2);
        GVariant* index = g_variant_get_maybe(currentIndex);
        if (index && g_variant_get_uint32(index) < g_variant_n_children(entries)) {
            GVariant* current = g_variant_get_child_value(entries, g_variant_get_uint32(index));
            GVariant* children[] = {
                version,
                g_variant_new_array(g_variant_get_type(current), &current, 1),
                g_variant_new_maybe(G_VARIANT_TYPE_UINT32, g_variant_new_uint32(0)),
            };
            result = g_variant_ref_sink(g_variant_new_tuple(children, G_N_ELEMENTS(children)));
            g_variant_unref(current);
        }
        if (index) {
            g_variant_unref(index);
        }
        g_variant_unref(currentIndex);
        g_variant_unref(entries);
        g_variant_unref(version);
    }
    g_bytes_unref(again);
    g_variant_unref(state);
    return result;
}

} // namespace

bool keepOnlyCurrentEntry(WebKitWebView* view)
{
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view);
    GBytes* serialized = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    GVariant* trimmed = withCurrentEntryOnly(serialized);
    g_bytes_unref(serialized);
    if (!trimmed) {
        return false;
    }
    GBytes* trimmedBytes = g_variant_get_data_as_bytes(trimmed);
    WebKitWebViewSessionState* trimmedState = webkit_web_view_session_state_new(trimmedBytes);
    g_bytes_unref(trimmedBytes);
    g_variant_unref(trimmed);
    if (!trimmedState) {
        return false;
    }
    webkit_web_view_restore_session_state(view, trimmedState);
    webkit_web_view_session_state_unref(trimmedState);
    return true;
}

} // namespace WebKitPageHistory
} // namespace overlay
} // namespace qf

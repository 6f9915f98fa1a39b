// The video player's module under the name the application shell's module list gives it.

#include "jsb_qf_experimental_video_auto.hpp"

bool register_all_video(se::Object* global)
{
    return register_all_qf_experimental_video(global);
}

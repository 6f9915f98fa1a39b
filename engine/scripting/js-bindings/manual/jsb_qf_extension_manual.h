#pragma once

namespace se {
class Object;
}

// The hand-written part of the asset-update module, registered after its generated classes: no-op
// "retain" and "release" on the prototypes of "qf.AssetsManager" and "qf.Manifest", and in the
// namespace object "jsb" the functions "loadRemoteImg", "initRemoteImg" and "initTextureAsync",
// which turn downloaded or local images into textures without blocking the frame and report to a
// script callback on the main thread. Returns true. Main thread only.
bool register_all_qf_extension_manual(se::Object* global);

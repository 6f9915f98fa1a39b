// The Spine 3.5 runtime: atlas, skeleton data readers, skeleton posing and animation state.
#pragma once

#include "Common.h"
#include "Atlas.h"
#include "Attachment.h"
#include "SkeletonData.h"
#include "Animation.h"
#include "Skeleton.h"
#include "AnimationState.h"
#include "SkeletonReaders.h"

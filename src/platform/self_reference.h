#pragma once
// The two ways the game's classes hold a static reference to themselves.
//
// KeepFirst: app-wide managers (one for the app run). The first instance created while the
// reference is empty (never set, or its object destroyed) becomes the kept one and survives
// scene loads; a later copy's object is removed at the end of the frame. Call it from Awake.
//
// RecordIfEmpty: scene managers (one per scene). The instance is recorded if the reference
// is empty; an object of an unloaded scene reads empty, so the next scene's manager takes
// its place. Call it from Awake.
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/ref.h"
#include "platform/world.h"

namespace zb {

// Returns true when `self` is now the kept instance, false when it is a copy (its object is
// destroyed at the end of the frame; the caller decides whether anything more runs).
template <class T>
bool KeepFirst(Ref<T>& slot, T* self) {
  if (!slot) {
    slot = self;
    self->world().SurviveSceneLoads(&self->gameObject());
    return true;
  }
  self->world().Destroy(&self->gameObject());
  return false;
}

// Returns true when `self` was recorded.
template <class T>
bool RecordIfEmpty(Ref<T>& slot, T* self) {
  if (slot) return false;
  slot = self;
  return true;
}

}  // namespace zb

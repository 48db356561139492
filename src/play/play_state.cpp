#include "play/play_state.h"

#include "platform/self_reference.h"

namespace zb {

Ref<PlayState> PlayState::ins;

void PlayState::Awake() {
  RecordIfEmpty(ins, this);
}

int32_t PlayState::Count(Verdict verdict) {
  switch (verdict) {
    case Verdict::Perfect:
      return ++xPer;
    case Verdict::Great:
      return ++xGre;
    case Verdict::Good:
      return ++xGoo;
    case Verdict::Miss:
      break;
  }
  return 0;
}

int32_t PlayState::PerfectPercent(int32_t xPer, int32_t numNodeAll) {
  if (numNodeAll <= 0) return 0;
  // Kept in 32-bit floats on purpose: 53 of 100 shows 52.
  volatile float share = static_cast<float>(xPer) / static_cast<float>(numNodeAll);
  volatile float percent = share * 100.0f;
  return static_cast<int32_t>(percent);
}

int32_t PlayState::DiamondsWon(int32_t xPer, int32_t xGre) {
  volatile float won = static_cast<float>(xPer + xPer + xGre) * 0.25f;
  return static_cast<int32_t>(won);
}

}  // namespace zb

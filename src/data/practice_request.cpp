/*
 * Keeps the last practised span and rate of each level in the progress store and reads them back.
 * Remember and Recall use the same three keys, each a key name with the level id behind it.
 */
#include "data/practice_request.h"

#include <algorithm>
#include <string>

#include "data/data_manager.h"

namespace zb {

int32_t PracticeMemory::StepRate(int32_t percent) {
  // Half a step, 2, added before the whole-number division rounds to the nearest step: 72 gives 74
  // / 5 * 5 = 70, 73 gives 75.
  const int32_t stepped = (percent + kPracticeRateStepPercent / 2) / kPracticeRateStepPercent *
                          kPracticeRateStepPercent;
  return std::clamp(stepped, kPracticeRateMinPercent, kPracticeRateMaxPercent);
}

PracticeRequest PracticeMemory::Recall(int32_t levelId) {
  const std::string id = std::to_string(levelId);
  PracticeRequest r;
  r.from = DATAMANAGER::getData(DATAMANAGER::KeyPracticeFrom + id) - 1;
  r.to = DATAMANAGER::getData(DATAMANAGER::KeyPracticeTo + id) - 1;
  const int32_t rate = DATAMANAGER::getData(DATAMANAGER::KeyPracticeRate + id);
  // 0 must go past StepRate, which would lift it to 50 and hide that no rate was remembered.
  r.ratePercent = rate == 0 ? 0 : StepRate(rate);
  return r;
}

void PracticeMemory::Remember(int32_t levelId, int32_t from, int32_t to, int32_t ratePercent) {
  const std::string id = std::to_string(levelId);
  // Written only when changed: a lap that changes nothing writes nothing.
  auto write = [](const std::string& key, int32_t value) {
    if (DATAMANAGER::getData(key) != value) DATAMANAGER::setData(key, value);
  };
  write(DATAMANAGER::KeyPracticeFrom + id, from + 1);
  write(DATAMANAGER::KeyPracticeTo + id, to + 1);
  write(DATAMANAGER::KeyPracticeRate + id, StepRate(ratePercent));
}

}  // namespace zb

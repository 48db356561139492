#include "platform/ads_sdk/mobile_ads.h"

#include <type_traits>

#include "platform/ads_sdk/network_core.h"
#include "platform/log.h"

namespace zb::ads {
namespace {

void WarnNoNetwork(std::string_view what) {
  LogWarning(std::string("ads: ") + std::string(what) + " ignored: no ad network is running");
}

}  // namespace

void MobileAds::Initialize(std::string_view appId) {
  if (AdNetwork* network = AdNetwork::Current()) {
    network->Initialize(appId);
  } else {
    WarnNoNetwork("MobileAds::Initialize");
  }
}

void MobileAds::SetAppPauseOption(bool pause) {
  if (AdNetwork* network = AdNetwork::Current()) {
    network->SetPauseOption(pause);
  } else {
    WarnNoNetwork("MobileAds::SetAppPauseOption");
  }
}

// --- RewardBasedVideoAd ---

RewardBasedVideoAd& RewardBasedVideoAd::Instance() {
  if (AdNetwork* network = AdNetwork::Current()) return network->RewardedVideo();
  static RewardBasedVideoAd detached{std::weak_ptr<detail::NetworkCore>()};
  return detached;
}

namespace {
// Raises an ad's events as the network reports them. The dispatch runs on the worker
// thread with the slot's gate held; it must not touch the ad after raising, since a
// handler may have ended the object. Interstitials have no rewarded event.
template <class Ad>
detail::AdSlot::Dispatch DispatchTo(Ad* ad) {
  return [ad](const detail::AdEventPayload& event, const std::function<bool()>& stillThere) {
    switch (event.kind) {
      case detail::AdEventKind::Loaded:
        ad->OnAdLoaded.Raise(ad, EventArgs{}, stillThere);
        break;
      case detail::AdEventKind::FailedToLoad:
        ad->OnAdFailedToLoad.Raise(ad, AdFailedToLoadEventArgs{event.message}, stillThere);
        break;
      case detail::AdEventKind::Rewarded:
        if constexpr (std::is_same_v<Ad, RewardBasedVideoAd>)
          ad->OnAdRewarded.Raise(ad, event.reward, stillThere);
        break;
      case detail::AdEventKind::Closed:
        ad->OnAdClosed.Raise(ad, EventArgs{}, stillThere);
        break;
    }
  };
}
}  // namespace

RewardBasedVideoAd::RewardBasedVideoAd(std::weak_ptr<detail::NetworkCore> network)
    : network_(std::move(network)) {
  // The dispatch runs on the worker thread with the slot's gate held; it must not touch
  // `this` after raising, since a handler may have ended the object.
  slot_ = std::make_shared<detail::AdSlot>(AdKind::RewardedVideo, DispatchTo(this));
}

RewardBasedVideoAd::~RewardBasedVideoAd() {
  slot_->CloseGate();
  if (auto network = network_.lock()) network->Destroy(slot_);
}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, std::string_view unitId) {
  if (auto network = network_.lock()) {
    network->Load(slot_, unitId, request);
  } else {
    WarnNoNetwork("RewardBasedVideoAd::LoadAd");
  }
}

bool RewardBasedVideoAd::IsLoaded() const {
  auto network = network_.lock();
  return network && network->IsLoaded(*slot_);
}

void RewardBasedVideoAd::Show() {
  if (auto network = network_.lock()) {
    network->Show(slot_);
  } else {
    WarnNoNetwork("RewardBasedVideoAd::Show");
  }
}

// --- InterstitialAd ---

namespace {
std::weak_ptr<detail::NetworkCore> NoNetwork() {
  return {};
}
}  // namespace

InterstitialAd::InterstitialAd(std::string unitId)
    : InterstitialAd(std::move(unitId), AdNetwork::Current()) {}

InterstitialAd::InterstitialAd(std::string unitId, AdNetwork& network)
    : InterstitialAd(std::move(unitId), &network) {}

InterstitialAd::InterstitialAd(std::string unitId, AdNetwork* network)
    : unitId_(std::move(unitId)), network_(network ? network->core_ : NoNetwork()) {
  slot_ = std::make_shared<detail::AdSlot>(AdKind::Interstitial, DispatchTo(this));
}

InterstitialAd::~InterstitialAd() {
  Destroy();
}

void InterstitialAd::Destroy() {
  // Gate first: from here on no handler of ours starts, and a running one has finished.
  slot_->CloseGate();
  if (destroyed_) return;
  destroyed_ = true;
  if (auto network = network_.lock()) network->Destroy(slot_);
}

void InterstitialAd::LoadAd(const AdRequest& request) {
  if (destroyed_) {
    LogWarning("ads: LoadAd() of interstitial '" + unitId_ + "' ignored: it was destroyed");
  } else if (auto network = network_.lock()) {
    network->Load(slot_, unitId_, request);
  } else {
    WarnNoNetwork("InterstitialAd::LoadAd");
  }
}

bool InterstitialAd::IsLoaded() const {
  auto network = network_.lock();
  return !destroyed_ && network && network->IsLoaded(*slot_);
}

void InterstitialAd::Show() {
  if (destroyed_) {
    LogWarning("ads: Show() of interstitial '" + unitId_ + "' ignored: it was destroyed");
  } else if (auto network = network_.lock()) {
    network->Show(slot_);
  } else {
    WarnNoNetwork("InterstitialAd::Show");
  }
}

}  // namespace zb::ads

#pragma once
// The button of a card in the missions and free-gift panels: its picture and the word that
// goes with it.
#include "platform/ref.h"

namespace zb {

class Sprite;

// The picture of a video button while the game runs without ads.
inline constexpr const char* kAdsOffPicture = "button_ads_off";
// The child of a card's button picture that holds the button's word.
inline constexpr const char* kButtonLabelObject = "Label";

// Shows `picture` on a card's button and the word that goes with it ("CLAIM", "CLAIMED",
// "WATCH", "ADS OFF") on the button's kButtonLabelObject child, when it has one.
void ShowButtonPicture(const Ref<Sprite>& button, const char* picture);

}  // namespace zb
